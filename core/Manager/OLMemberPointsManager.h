#pragma once
// OLMemberPointsManager: the user's member points. Pages through the history into OLMemberPointsList (the first
// page merged by id, further pages appended without repeating an id), keeps the total, and fetches and redeems
// invite codes. "ol.event.memberpoints.listupdate" is posted after a history page changed the total and again
// after it changed the list. At login the first 20 entries are fetched; reset() (logout) empties the cache,
// and replies of requests sent before it reach their callbacks but change nothing. Failures: the send path's
// error unchanged, else the operation's code (history 210000000, request a code 211000000, submit 212000000)
// with the service's code and "error_info". Main thread only.
#include "Base/OLAsyncCallback.h"
#include "Base/OLError.h"
#include "Base/OLEventHandler.h"
#include "Base/OLManagerDelegate.h"
#include "Manager/OLLoginState.h"
#include "Manager/OLFormPost.h"
#include "Manager/Model/OLMemberPoint.h"

#include <QObject>
#include <functional>

class OLNotification;

namespace OLMemberPointsError {
inline constexpr qint64 List = 210000000;
inline constexpr qint64 RequestCode = 211000000;
inline constexpr qint64 SubmitCode = 212000000;
} // namespace OLMemberPointsError

class OLMemberPointsManager : public QObject, public OLManagerDelegate {
    Q_OBJECT
public:
    static constexpr int kLoginPageCount = 20;

    // `login`: the token its requests carry. The user is the one whose folder is open
    // (OLPersistentHelper::currentUserId).
    explicit OLMemberPointsManager(const OLLoginState* login = nullptr, QObject* parent = nullptr);
    ~OLMemberPointsManager() override;

    void initialize() override;
    void reset() override;

    // Result: the page (QList<OLMemberPointPtr>, every type).
    void asyncGetMemberPointsList(const QString& userId, int count, const OLAsyncCallback& callback,
                                  OLError* error = nullptr);
    // The page after every cached entry (those of unknown type included).
    void asyncGetMemberPointsMoreList(const QString& userId, int count, const OLAsyncCallback& callback,
                                      OLError* error = nullptr);
    // Result: the code (QString).
    void asyncRequestInviteCode(const OLAsyncCallback& callback, OLError* error = nullptr);
    void asyncSubmitInviteCode(const QString& code, const OLAsyncCallback& callback, OLError* error = nullptr);

    // The cached entries of a known type, in order.
    QList<OLMemberPointPtr> memberPointsList() const;
    qint64 totalScore() const { return OLMemberPointsList::getInstance()->totalScore(); }
    // Changes the total without an event (a spend the caller knows of).
    void setTotalScore(qint64 v) { OLMemberPointsList::getInstance()->setTotalScore(v); }
    const OLEventHandler& eventMemberPointsListUpdate() const { return m_eventMemberPointsListUpdate; }

private:
    const OLLoginState* m_login = nullptr;
    void onLoginStatusChanged(const OLNotification& notification);
    void asyncGetList(const QString& userId, int start, int count, bool replace, const OLAsyncCallback& callback);
    void post(const QString& key, OLFormFields fields, qint64 code, const QString& what,
              std::function<void(const OLReplyRead&, bool stale)> done);

    OLEventHandler m_eventMemberPointsListUpdate;
    quint64 m_generation = 0; // raised at logout
};
