#pragma once
// OLFlowerManager: flowers between users. Sends one flower to a relative or friend, or several to a contest
// post; fetches users' flower counters, the flowers the user received and sent, a post's received flowers and
// the contest flowers the user sent; keeps counters, the received list and today's total in OLFlowerList.
// Notice 1200 (a flower arrived, with an object as "extraInfo") posts "ol.event.flowerreceived"; notice 1201
// changes nothing. Nothing is fetched at login; reset() (logout) empties the cache, and replies of requests sent
// before it reach their callbacks but change nothing.
//
// The daily limits ("flowerCountPerDay", "flowerCountOneUser") are the service's: a send it refuses answers the
// id -1 (today's total reached) or -2 (this receiver already got today's flowers) and fails with 80000000 and
// the service's text; any other negative id fails with 80000000 as well. The failure codes: sends 80000000
// (89000000 with the service's code and "error_info" for a reply carrying "error_code"), counters 81000000,
// lists 82000000 (also for a list reply without "flowers"); a transport failure keeps the send path's error.
// Main thread only.
#include "Base/OLAsyncCallback.h"
#include "Base/OLError.h"
#include "Base/OLEventHandler.h"
#include "Base/OLManagerDelegate.h"
#include "Manager/OLLoginState.h"
#include "Manager/Model/OLFlower.h"
#include "Manager/Model/OLShare.h"

#include <QObject>
#include <QStringList>
#include <functional>
#include <optional>

class OLNotification;
class OLBuddyManager;
class OLSipNotification;
struct OLReplyRead;

namespace OLFlowerError {
inline constexpr qint64 Send = 80000000;
inline constexpr qint64 Counts = 81000000;
inline constexpr qint64 Lists = 82000000;
inline constexpr qint64 SendRefused = 89000000;
} // namespace OLFlowerError

class OLFlowerManager : public QObject, public OLManagerDelegate {
    Q_OBJECT
public:
    // A contest post's flowers are fetched in one page of this many.
    static constexpr int kPostFlowersPage = 5000;
    // The user's own lists are fetched in one page of this many.
    static constexpr int kOwnFlowersPage = 500;

    // `login`: the token its requests carry; `buddies`: the shared records of the people in the lists (without
    // it each list gets records of its own). The notice manager routes the flower notices here.
    explicit OLFlowerManager(const OLLoginState* login = nullptr, OLBuddyManager* buddies = nullptr, QObject* parent = nullptr);
    ~OLFlowerManager() override;

    void initialize() override;
    void reset() override;

    // Contest flowers the user sent in a contest category. Result: QList<OLFlowerPtr>.
    void asyncGetMySendFlowerList(int category, const OLAsyncCallback& callback, OLError* error = nullptr);
    // The flowers a contest post received (one page of kPostFlowersPage; count is not sent). Result:
    // QList<OLFlowerPtr>, for the caller only: the user's own received list and today's total stay.
    void asyncGetReviceFlowerRefresh(const OLSharePtr& post, int count, const OLAsyncCallback& callback,
                                     OLError* error = nullptr);
    // The next page of a post's flowers: the service sends them in one page, so this answers as the refresh.
    void asyncGetReviceFlowerMore(const OLSharePtr& post, int count, const OLAsyncCallback& callback,
                                  OLError* error = nullptr);
    // One flower to a relative or friend. Result: the receiver's flowers received today (qint64), also with the
    // two refusals.
    void asyncSendFlower(const QString& userId, const OLAsyncCallback& callback, OLError* error = nullptr);
    // count flowers to a contest post (its userId, objectId and category). Result as for asyncSendFlower. The
    // caller spends the member points (10 a flower) and raises the post's count on its side.
    void asyncSendFlowerCount(const OLSharePtr& post, int count, const OLAsyncCallback& callback,
                              OLError* error = nullptr);
    // The counters of users, in order. Result: QList<OLFlowerCountPtr>.
    void asyncGetUserFlowerCount(const QStringList& userIds, const OLAsyncCallback& callback, OLError* error = nullptr);
    // The flowers the user received (also today's total). Result: QList<OLFlowerPtr>.
    void asyncGetReceivedFlowerList(const OLAsyncCallback& callback, OLError* error = nullptr);
    // The flowers the user sent (also today's total; not cached). Result: QList<OLFlowerPtr>.
    void asyncGetSendFlowerList(const OLAsyncCallback& callback, OLError* error = nullptr);

    qint64 getTodaySendFlowerTotalCount() const { return OLFlowerList::getInstance()->todaySendCount(); }
    // Null when the user's counters were never fetched.
    OLFlowerCountPtr getFlowerCount(const QString& userId) const
    {
        return OLFlowerList::getInstance()->getFlowerCountByUserId(userId);
    }
    QList<OLFlowerPtr> getReceivedFlowerList() const { return OLFlowerList::getInstance()->flowerListReceived(); }
    const OLEventHandler& eventFlowerReceived() const { return m_eventFlowerReceived; }

    // Readers of the service's replies (also used where no request is sent, such as tests and fuzzing).
    // A send reply without "error_code": success or one of the refusals, the receiver's count as the result.
    static OLAsyncResult readSendReply(const QJsonObject& json);
    // The "flowers" array of a list reply; none when the reply has no array there (an empty one is a list).
    static std::optional<QJsonArray> flowersOfReply(const QJsonObject& json);
    // "todaySendCount" when it is a number; none keeps the known total.
    static std::optional<qint64> todaySendCountOfReply(const QJsonObject& json);

    // Notices routed by the notice manager: 1200 and 1201.
    void processNotificationReceivedFlower(const OLSipNotification& notification);
    void processNotificationReceivedFlowerCount(const OLSipNotification& notification);

private:
    const OLLoginState* m_login = nullptr;
    OLBuddyManager* m_buddies = nullptr;
    void send(const QString& receiver, const OLSharePtr& post, int count, const OLAsyncCallback& callback);
    void getList(const QString& key, const QList<QPair<QString, QString>>& fields, bool ownReceived,
                 const QString& what, const OLAsyncCallback& callback);
    void post(const QString& key, QList<QPair<QString, QString>> fields, qint64 code, qint64 unreadableCode,
              const QString& what, std::function<void(const OLReplyRead&, bool stale)> done);

    OLEventHandler m_eventFlowerReceived;
    quint64 m_generation = 0; // raised at logout
};
