#pragma once
// OLAppManager: the application's lifecycle, the push token and push dispatch, and reachability.
//
// Pushes: didReceiveRemoteNotification holds a payload while the login state it is given is not 2 (logged in)
// and handles the held ones, in order, once the status event reports 2. "noticeType" 106 (a message-box notice) and 1100 (a comment
// notice) become an OLPushedMessageInfo handed to the pushed-message handler (the message-info manager's
// trigerMessageInfoPushedEvent: attaches there); other types are logged and dropped.
//
// Reachability: networkStatus() is 0 (not reachable), 1 (cellular) or 2 (Wi-Fi). It comes from Qt's network
// information backend when one reports; otherwise a machine with a non-loopback interface that is up counts as
// Wi-Fi. Each change posts "ol.event.networkstatuschanged" with the new status (a number) as result.
// setNetworkStatusForTesting replaces the platform's answer.
//
// Platform interfaces that are not on this machine (the status bar's radio item, the SIM's mobile network code)
// are read from OLRadioInfo, which the platform layer or a test sets.
#include "Base/OLEventHandler.h"
#include "Base/OLLoginStatusChangedArgs.h"
#include "Base/OLManagerDelegate.h"
#include "Manager/OLLoginState.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTimer>
#include <QVariant>
#include <QVariantMap>

#include <functional>

// The launch-options key of a push payload, and the platform notification the manager observes.
inline constexpr const char* OLLaunchOptionsRemoteNotificationKey = "UIApplicationLaunchOptionsRemoteNotificationKey";
inline constexpr const char* OLApplicationWillEnterForegroundNotification = "UIApplicationWillEnterForegroundNotification";
// User-defaults key of the push token (hexadecimal text).
inline constexpr const char* OLUserDefaultsDeviceToken = "OL_DEVICE_TOKEN";

// A message-box push, as the message-info manager takes it: the entry type (600, 601, 606, 608, 609, 620, 625,
// 630, 655, else -1; 1100 for a comment notice), the sender, and the context (the number 7 or 0 for 1100).
struct OLPushedMessageInfo {
    int type = -1;
    QString friendId;
    QVariant context;
};

// Radio facts the platform knows: the status bar's network item and the SIM's mobile network code.
// Where a decoded push goes: the message-info manager implements it.
class OLPushedMessageInfoSink
{
public:
    virtual ~OLPushedMessageInfoSink() = default;
    virtual void messageInfoPushed(const OLPushedMessageInfo& info) = 0;
};

// What the application's lifecycle tells the rest of the system: the composition root implements it (the engine
// bridge and the anonymous feed). Each step does nothing by default and no call is up.
class OLAppLifecycle
{
public:
    virtual ~OLAppLifecycle() = default;
    virtual void enterBackground() {}   // the engine bridge goes to the background
    virtual void enterForeground() {}
    virtual bool isInCall() const { return false; }
    virtual void keepAlive() {}         // one tick of the background keep-alive
    virtual void terminate() {}         // destroys the engine
};

class OLRadioInfo
{
public:
    // -1 (the default) derives the item from the reachability status.
    static void setStatusBarNetworkItem(int item);
    static int statusBarNetworkItem();
    static void setMobileNetworkCode(const QString& code);
    static QString mobileNetworkCode();
};

class OLAppManager : public QObject, public OLManagerDelegate
{
    Q_OBJECT
public:
    // `login`: the login state pushes wait for (none: never logged in).
    explicit OLAppManager(const OLLoginState* login = nullptr, QObject* parent = nullptr);
    ~OLAppManager() override;

    void initialize() override;
    // Drops pushes held for the user who logged out.
    void reset() override;

    // What other parts plug in (the message-info manager, the composition root); without them pushes are
    // dropped and the lifecycle tells no one.
    void setPushSink(OLPushedMessageInfoSink* sink) { m_pushSink = sink; }
    void setLifecycle(OLAppLifecycle* lifecycle) { m_lifecycle = lifecycle; }
    OLAppLifecycle* lifecycle() const { return m_lifecycle; }

    // Lifecycle.
    void didFinishLaunchingWithOptions(const QVariantMap& launchOptions);
    void didRegisterForRemoteNotificationsWithDeviceToken(const QByteArray& token);
    void didFailToRegisterForRemoteNotificationsWithError(const QString& error);
    void didReceiveRemoteNotification(const QVariantMap& payload);
    void handleRemoteNotifycation(const QVariantMap& payload);
    void applicationDidEnterBackground();
    void applicationWillEnterForeground();
    void applicationWillTerminate();
    // The push token stored by didRegisterForRemoteNotificationsWithDeviceToken (null when none).
    static QString deviceToken();

    OLLoginStatus loginStatus() const;
    int heldNotificationCount() const { return int(m_held.size()); }
    bool isBackgroundKeepAliveActive() const { return m_keepAlive.isActive(); }
    // One keep-alive tick (the timer's slot).
    void onKeepAliveTimer();

    // Reachability.
    int networkStatus();
    const OLEventHandler& eventNetworkStatusChanged() const { return m_eventNetworkStatusChanged; }
    // 0 none, 1 2G, 2 3G, 3 4G, 4 LTE, 5 Wi-Fi; an item it does not know gives 5.
    int netWorkType();
    // Carrier from the mobile network code: "00", "02", "07" 1; "03", "05" 2; "01", "06" 3; "20" 4; else 0.
    int mobileNetType() const;
    void setNetworkStatusForTesting(int status);

private:
    void onLoginStatusChanged(const OLNotification& notification);
    void startReachability();
    void refreshNetworkStatus();
    int platformNetworkStatus() const;
    void setNetworkStatus(int status);

    OLPushedMessageInfoSink* m_pushSink = nullptr;
    OLAppLifecycle* m_lifecycle = nullptr;
    const OLLoginState* m_login = nullptr;
    QList<QVariantMap> m_held;
    QTimer m_keepAlive;

    OLEventHandler m_eventNetworkStatusChanged;
    int m_networkStatus = 0;
    bool m_reachabilityStarted = false;
    bool m_testingStatus = false;
    bool m_useBackend = false;
    QTimer m_reachabilityPoll;
};
