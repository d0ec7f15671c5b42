#pragma once
// The Weibo users a Weibo-signed-in user follows who also use the service, as people to add: fetched at most once
// a day, right after a fresh Weibo login (status 2 coming from a logged-out state), kept in memory and announced
// through "ol.event.follow.weiboupdate" (an OLAsyncResult with the list) when not empty. People already in the
// relatives list are left out; the others are the stranger list's records (made without a detail fetch).
// The time of the last query ("OL_WEIBO_QUERY_DATE", user defaults) is shared by all accounts of the device.
// The Weibo access token goes only as the form field "sinaToken", only to an https or loopback address, and is
// never logged. The registry leaves its slot empty (OLFactory::followWBMnager answers null). Main thread only.
#include "Base/OLError.h"
#include "Base/OLEventHandler.h"
#include "Base/OLManagerDelegate.h"
#include "Manager/Model/OLBuddy.h"
#include "Manager/OLOwnAccount.h"

#include <QDateTime>
#include <QObject>
#include <memory>

class OLNotification;
class OLLoginAccount;
class OLBuddyManager;

// What the daily query reads besides the token: the login it follows (a Weibo one), the clock and the
// configuration's "DisableWeiboRecommend". The manager reads its login and configuration managers and the real
// clock unless it is given one (tests).
class OLWeiboFollowContext {
public:
    virtual ~OLWeiboFollowContext() = default;
    virtual std::shared_ptr<OLLoginAccount> loginAccount() const = 0;
    virtual QDateTime now() const = 0;
    virtual bool disabled() const = 0;
};

class OLFollowWBManagerDelegate : public OLManagerDelegate {
public:
    virtual bool AsyncGetFollowList(const QString& sinaToken, OLError* error) = 0;
    virtual const OLEventHandler& eventFollowChanged() const = 0;
};

class OLBuddyManager;
class OLConfigManager;
class OLLoginManager;

class OLFollowWBManager : public QObject, public OLFollowWBManagerDelegate {
    Q_OBJECT
public:
    static constexpr qint64 kQueryIntervalSeconds = 86400;
    static inline const QString kQueryDateKey = QStringLiteral("OL_WEIBO_QUERY_DATE");

    // What the daily query reads unless the sources say: the login (its token and account), the configuration
    // ("DisableWeiboRecommend") and the buddy records.
    explicit OLFollowWBManager(OLLoginManager* login = nullptr, OLConfigManager* config = nullptr,
                               OLBuddyManager* buddies = nullptr, QObject* parent = nullptr);

    void initialize() override;
    void reset() override { m_list.clear(); }

    // Whose token the query carries (the login manager's by default) and what it reads (see above); null
    // restores the default. Neither is owned.
    void setOwnAccount(const OLOwnAccount* account) { m_account = account; }
    void setContext(const OLWeiboFollowContext* context) { m_context = context; }

    // Empties the list and sends the query; the outcome is the event. Never fails before sending (an address
    // that would carry the token in clear is logged and nothing is sent).
    bool AsyncGetFollowList(const QString& sinaToken, OLError* error) override;
    const OLEventHandler& eventFollowChanged() const override { return m_event; }
    const QList<OLBuddyPtr>& getFollowList() const { return m_list; }

    // The daily query (see above).
    void onLoginStatusChanged(const OLNotification& notification);

private:
    OLLoginManager* m_login = nullptr;
    OLConfigManager* m_config = nullptr;
    OLBuddyManager* m_buddies = nullptr;

    QList<OLBuddyPtr> m_list;
    OLEventHandler m_event{QStringLiteral("ol.event.follow.weiboupdate")};
    const OLOwnAccount* m_account = nullptr;
    const OLWeiboFollowContext* m_context = nullptr;
};
