#pragma once
// The black list: the people whose messages and calls the user refuses. Fetched from the service after every
// login (the file blackListPath.dat in the user's folder is read first), changed on the user's request, and
// announced through "ol.event.blacklistchanged" (an OLAsyncResult whose result is the member list). Members are
// the buddy manager's shared records, so a relative on the black list is the relatives list's record. Main
// thread only.
#include "Base/OLAsyncCallback.h"
#include "Base/OLError.h"
#include "Base/OLEventHandler.h"
#include "Base/OLList.h"
#include "Base/OLManagerDelegate.h"
#include "Manager/OLLoginState.h"
#include "Manager/Model/OLBuddy.h"
#include "Manager/OLOwnAccount.h"

#include <QByteArray>
#include <QObject>
#include <functional>
#include <optional>

class OLNotification;

// One member object of a fetch reply, as read (absent texts are null).
struct OLBlackListEntry {
    QString userId;
    qint64 relatedId = OLBuddy::kNoRelatedId;
    QString name;
    QString alias;
    int gender = -1;
    QString pic;
};

namespace OLBlackListError {
inline constexpr qint64 Fetch = 70000000;
inline constexpr qint64 Add = 71000000;
inline constexpr qint64 Remove = 72000000;
} // namespace OLBlackListError

class OLBuddyManager;

class OLBlackListManager : public QObject, public OLManagerDelegate {
    Q_OBJECT
public:
    // `login`: the token its requests carry (unless an own account is set); `buddies`: the records of listed people.
    explicit OLBlackListManager(const OLLoginState* login = nullptr, OLBuddyManager* buddies = nullptr,
                                QObject* parent = nullptr);

    // Attaches the fetch to the login status (2: load the file, then fetch).
    void initialize() override;
    // Logout: empties the list (the file stays).
    void reset() override;

    // The login token the requests carry (the login manager's by default).
    void setOwnAccount(const OLOwnAccount* account) { m_account = account; }

    const QList<OLBuddyPtr>& getBlackList() const { return m_blackList.list(); }
    bool isInBlackList(const QString& userId) const;

    // The member list replaces the list (callback result QList<OLBuddyPtr>).
    bool AsyncRefreshList(OLAsyncCallback callback, OLError* error);
    // Adds a person; a member already listed stays listed once.
    bool asyncAddBuddy(const OLBuddyPtr& buddy, OLAsyncCallback callback, OLError* error);
    // Takes a member off at once; a refused or failed removal puts the member back where it was.
    bool asyncRemoveBuddy(const OLBuddyPtr& buddy, OLAsyncCallback callback, OLError* error);

    const OLEventHandler& eventBlackListChanged() const { return m_eventChanged; }

    // blackListPath.dat: a missing file changes nothing; a damaged one is logged and the list kept.
    void load();
    bool save() const;

    // Reads a fetch reply: its members in order (objects without "blackId" skipped); nothing for data that is
    // not a JSON object or carries "error_code".
    static std::optional<QList<OLBlackListEntry>> parseBlackListReply(const QByteArray& body);
    // Writes a member's fields into its record. The record of a relative keeps its own name and remark name
    // and takes only those it lacks.
    static void applyEntry(OLBuddy& record, const OLBlackListEntry& entry, bool relative);

private:
    const OLLoginState* m_login = nullptr;
    OLBuddyManager* m_buddies = nullptr;
    void onLoginStatusChanged(const OLNotification& notification);
    void changed() const;
    QString token() const;

    OLList<OLBuddy> m_blackList;
    OLEventHandler m_eventChanged{QStringLiteral("ol.event.blacklistchanged")};
    const OLOwnAccount* m_account = nullptr;
};
