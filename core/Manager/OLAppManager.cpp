/*
 * Turns platform callbacks into actions for the rest of the program: pushes are decoded and given
 * to a sink, lifecycle changes go to a lifecycle object, and reachability becomes one status
 * number. A push is handled at once or kept in a list that the login status event replays in
 * arrival order, so initialize() must have attached that event. Watching the network starts with
 * the first status request; after that, backend signals or a poll timer lead to one setter that
 * posts an event on change. The sink, the lifecycle object and the login state may each be absent.
 */
#include "Manager/OLAppManager.h"

#include "Base/OLEvents.h"
#include "Base/OLLog.h"
#include "Base/OLLoginStatusChangedArgs.h"
#include "Utils/OLAppInfo.h"
#include "Utils/OLBIData.h"
#include "Utils/OLLibUtils.h"
#include "Utils/OLUserDefaults.h"

#include <QNetworkInformation>
#include <QNetworkInterface>

#include <atomic>

namespace {

std::atomic<int> g_statusBarItem{-1};
QString& mobileNetworkCodeValue()
{
    static QString code;
    return code;
}

// Keep-alive tick in the background and the reachability re-check without a backend, in milliseconds.
constexpr int kKeepAliveIntervalMs = 600 * 1000;
constexpr int kReachabilityPollMs = 5000;

// An integer member given as a number or as a string of digits; `fallback` otherwise.
int intMember(const QVariantMap& payload, const char* key, int fallback)
{
    // Both forms go through text, so the number 106 and the string " 106 " give 106; a missing key
    // gives an empty text, which does not parse and yields the fallback.
    bool ok = false;
    const int v = payload.value(QLatin1String(key)).toString().trimmed().toInt(&ok);
    return ok ? v : fallback;
}

} // namespace

void OLRadioInfo::setStatusBarNetworkItem(int item) { g_statusBarItem = item; }
int OLRadioInfo::statusBarNetworkItem() { return g_statusBarItem; }
void OLRadioInfo::setMobileNetworkCode(const QString& code) { mobileNetworkCodeValue() = code; }
QString OLRadioInfo::mobileNetworkCode() { return mobileNetworkCodeValue(); }

OLAppManager::OLAppManager(const OLLoginState* login, QObject* parent)
    : QObject(parent)
    , m_login(login)
    , m_eventNetworkStatusChanged(QString::fromLatin1(OLEventNetworkStatusChanged))
{
    m_keepAlive.setInterval(kKeepAliveIntervalMs);
    connect(&m_keepAlive, &QTimer::timeout, this, &OLAppManager::onKeepAliveTimer);
    m_reachabilityPoll.setInterval(kReachabilityPollMs);
    connect(&m_reachabilityPoll, &QTimer::timeout, this, &OLAppManager::refreshNetworkStatus);
}

OLAppManager::~OLAppManager() = default;

void OLAppManager::initialize()
{
    OLEventHandler(QString::fromLatin1(OLEventLoginStatusChanged)).attachEvent(this, &OLAppManager::onLoginStatusChanged);
    OLEventHandler(QString::fromLatin1(OLApplicationWillEnterForegroundNotification))
        .attachBlock([this](const OLNotification&) { applicationWillEnterForeground(); }, this);
}

void OLAppManager::reset()
{
    m_held.clear();
    // The tick is started only for a logged-in user, so it ends with the session. The reachability
    // watch does not depend on the user and goes on.
    m_keepAlive.stop();
}

OLLoginStatus OLAppManager::loginStatus() const
{
    return m_login ? m_login->currentLoginStatus() : OLLoginStatus::LoggedOut;
}

void OLAppManager::onLoginStatusChanged(const OLNotification& notification)
{
    const auto change = loginStatusOf(notification);
    if (!change)
        return;
    if (change->newLoginStatus != OLLoginStatus::LoggedIn)
        return;
    // The list is emptied before the loop, so a push arriving while a held one is handled cannot
    // change the list being walked.
    const QList<QVariantMap> held = std::exchange(m_held, {});
    for (const QVariantMap& payload : held)
        handleRemoteNotifycation(payload);
}

void OLAppManager::didFinishLaunchingWithOptions(const QVariantMap& launchOptions)
{
    OLLog(OLLogLevelInfo, QStringLiteral("launched with options: %1").arg(QStringList(launchOptions.keys()).join(QLatin1Char(','))));
    const QVariant push = launchOptions.value(QLatin1String(OLLaunchOptionsRemoteNotificationKey));
    // A push that launched the application takes the same way as a later one, so it waits for the
    // login too. An empty payload is ignored.
    if (push.canConvert<QVariantMap>() && !push.toMap().isEmpty())
        didReceiveRemoteNotification(push.toMap());
}

void OLAppManager::didRegisterForRemoteNotificationsWithDeviceToken(const QByteArray& token)
{
    const QString hex = QString::fromLatin1(token.toHex());
    OLUserDefaults defaults = OLUserDefaults::standardUserDefaults();
    defaults.setObject(hex, QLatin1String(OLUserDefaultsDeviceToken));
    defaults.synchronize();
    // Only the length is logged, which keeps the token itself out of the log.
    OLLog(OLLogLevelInfo, QStringLiteral("push token registered (%1 bytes)").arg(token.size()));
}

QString OLAppManager::deviceToken()
{
    return OLUserDefaults::standardUserDefaults().stringForKey(QLatin1String(OLUserDefaultsDeviceToken));
}

void OLAppManager::didFailToRegisterForRemoteNotificationsWithError(const QString& error)
{
    OLLog(OLLogLevelError, QStringLiteral("注册推送通知失败%1").arg(error));
}

void OLAppManager::didReceiveRemoteNotification(const QVariantMap& payload)
{
    OLLog(OLLogLevelInfo, QStringLiteral("push received, noticeType %1").arg(intMember(payload, "noticeType", -1)));
    // Held ones go first: a push arriving between the login and its status event waits behind them.
    if (loginStatus() != OLLoginStatus::LoggedIn || !m_held.isEmpty()) {
        m_held.append(payload);
        return;
    }
    handleRemoteNotifycation(payload);
}

void OLAppManager::handleRemoteNotifycation(const QVariantMap& payload)
{
    const int noticeType = intMember(payload, "noticeType", -1);
    OLPushedMessageInfo info;
    if (noticeType == 106) {
        info.type = OLLibUtils::convertMessageInfoType(intMember(payload, "type", -1));
        info.friendId = payload.value(QStringLiteral("id")).toString();
    } else if (noticeType == 1100) {
        // A comment notice carries no sender: friendId stays empty, and the context is 7 when the
        // payload's type is 7 and 0 for another or a missing type.
        info.type = 1100;
        info.context = intMember(payload, "type", -1) == 7 ? 7 : 0;
    } else {
        OLLog(OLLogLevelInfo, QStringLiteral("push of noticeType %1 has no handler; dropped").arg(noticeType));
        return;
    }
    if (m_pushSink)
        m_pushSink->messageInfoPushed(info);
}

void OLAppManager::applicationDidEnterBackground()
{
    OLBIReportEvent(QStringLiteral("APP"), QStringLiteral("EnterBackground"));
    if (m_lifecycle)
        m_lifecycle->enterBackground();
    // Without a lifecycle object no call is assumed, so the login alone decides whether the
    // keep-alive starts.
    const bool inCall = m_lifecycle && m_lifecycle->isInCall();
    if (loginStatus() == OLLoginStatus::LoggedIn && !inCall)
        m_keepAlive.start();
}

void OLAppManager::applicationWillEnterForeground()
{
    m_keepAlive.stop();
    if (m_lifecycle)
        m_lifecycle->enterForeground();
}

void OLAppManager::applicationWillTerminate()
{
    m_keepAlive.stop();
    if (m_lifecycle)
        m_lifecycle->terminate();
}

void OLAppManager::onKeepAliveTimer()
{
    if (m_lifecycle)
        m_lifecycle->keepAlive();
}

int OLAppManager::networkStatus()
{
    // The first call starts the watch and takes the first reading; later calls return the stored
    // status.
    startReachability();
    return m_networkStatus;
}

void OLAppManager::startReachability()
{
    if (m_reachabilityStarted)
        return;
    m_reachabilityStarted = true;
    // A status set for testing before the first request must survive it, so neither the backend
    // nor the poll is started.
    if (m_testingStatus)
        return;
    if (QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        QNetworkInformation* info = QNetworkInformation::instance();
        // A backend that loads but reports Unknown is treated as none: the poll timer runs and the
        // network interfaces are read instead. The choice is made once and holds from then on.
        m_useBackend = info->reachability() != QNetworkInformation::Reachability::Unknown;
        connect(info, &QNetworkInformation::reachabilityChanged, this, &OLAppManager::refreshNetworkStatus);
        connect(info, &QNetworkInformation::transportMediumChanged, this, &OLAppManager::refreshNetworkStatus);
    }
    if (!m_useBackend)
        m_reachabilityPoll.start();
    // Assigned directly, not through setNetworkStatus(), so the first reading posts no event:
    // going from the initial 0 to 2 is not a change of network.
    m_networkStatus = platformNetworkStatus();
}

int OLAppManager::platformNetworkStatus() const
{
    if (m_useBackend) {
        QNetworkInformation* info = QNetworkInformation::instance();
        // Only Disconnected gives 0. Reachability limited to the local network still counts as
        // connected, and a medium other than cellular, such as Ethernet or an unknown one, gives
        // 2.
        if (info->reachability() == QNetworkInformation::Reachability::Disconnected)
            return 0;
        return info->transportMedium() == QNetworkInformation::TransportMedium::Cellular ? 1 : 2;
    }
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& i : interfaces) {
        const auto flags = i.flags();
        if (!(flags & QNetworkInterface::IsLoopBack) && (flags & QNetworkInterface::IsUp)
            && (flags & QNetworkInterface::IsRunning))
            return 2;
    }
    return 0;
}

void OLAppManager::refreshNetworkStatus()
{
    // Backend signals connected before testing began can still arrive here; the check keeps them
    // from replacing the test's status.
    if (!m_testingStatus)
        setNetworkStatus(platformNetworkStatus());
}

void OLAppManager::setNetworkStatusForTesting(int status)
{
    m_testingStatus = true;
    m_reachabilityPoll.stop();
    setNetworkStatus(status);
}

void OLAppManager::setNetworkStatus(int status)
{
    // With the poll running every five seconds, this check is what keeps an unchanged status from
    // posting an event each time.
    if (status == m_networkStatus)
        return;
    OLLog(OLLogLevelInfo, QStringLiteral("network status %1 -> %2").arg(m_networkStatus).arg(status));
    // Stored before the event goes out, so a handler that asks networkStatus() reads the new
    // value.
    m_networkStatus = status;
    m_eventNetworkStatusChanged.invokeInMainThread(OLAsyncResult(status, true));
}

int OLAppManager::netWorkType()
{
    int item = OLRadioInfo::statusBarNetworkItem();
    if (item < 0) {
        const int status = networkStatus();
        item = status == 2 ? 5 : status == 1 ? 3 : 0;
    }
    return item >= 0 && item <= 5 ? item : 5;
}

int OLAppManager::mobileNetType() const
{
    // Codes are compared as text, so "02" gives 1 while "2" or an unset code gives 0.
    const QString code = OLRadioInfo::mobileNetworkCode();
    if (code == QLatin1String("00") || code == QLatin1String("02") || code == QLatin1String("07"))
        return 1;
    if (code == QLatin1String("03") || code == QLatin1String("05"))
        return 2;
    if (code == QLatin1String("01") || code == QLatin1String("06"))
        return 3;
    if (code == QLatin1String("20"))
        return 4;
    return 0;
}
