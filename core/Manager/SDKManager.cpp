/*
 * Drives the engine's life, registers one SIP account on it and carries instant messages both
 * ways. Settings and account data are read on the caller's thread through m_settings and
 * m_account, packed into value records, and handed to a serial queue that starts the engine and
 * sets the account. Engine reports take the opposite path: their data is copied on the engine's
 * thread, then posted to main, where m_engineAccount, the requested removals and the re-login
 * count live. Only the engine state skips that hop, being atomic. initialize must come first,
 * since it creates the queue without which starts and logins are ignored.
 */
#include "Manager/SDKManager.h"

#include "Base/OLEventHandler.h"
#include "Base/OLEvents.h"
#include "Base/OLLog.h"
#include "Base/OLMainThread.h"
#include "Base/OLSerialQueue.h"
#include "Helper/OLPersistentHelper.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLAppManager.h"
#include "Manager/OLConfigManager.h"
#include "Manager/OLLoginEnvironment.h"
#include "Manager/OLLoginManager.h"
#include "Manager/SDKManagerCallbacks.h"
#include "Utils/OLAppInfo.h"
#include "Utils/OLDevice.h"
#include "Utils/OLLibUtils.h"

#include <QDir>
#include <QFile>
#include <limits>

namespace {

// Shown to the user for each failed send, whether no account is stored or the engine refuses the
// message.
const QString kNetworkUnavailable = QStringLiteral("网络无法连接，请稍后再试");
// Marks a notice whose time was absent or unreadable. Zero could not serve, because "0" parses as
// a valid time; handOverSipNotice replaces the marker with the account's server time.
constexpr qint64 kNoServerTime = std::numeric_limits<qint64>::min();

QString fromEngine(const char* s) { return s ? QString::fromUtf8(s) : QString(); }

// processSdkAccountStateChanged switches on the engine's raw number using the bridge's
// enumerators, so a renumbering on either side has to stop the build rather than misroute reports.
static_assert(int(OLSipAccountNotRegistered) == int(ES_STATE_ON_ACC_UNREGISTERED) &&
              int(OLSipAccountRegistering) == int(ES_STATE_ON_ACC_REGISTERING) &&
              int(OLSipAccountRegistered) == int(ES_STATE_ON_ACC_REGISTERED) &&
              int(OLSipAccountFailed) == int(ES_STATE_ON_ACC_REG_FAILED),
              "the bridge's account states are the engine's codes");

} // namespace

// m_account and m_settings point at members of this same object until a setter swaps them, so both
// are non-null from here on and need no checks elsewhere.
SDKManager::SDKManager(Collaborators with, QObject* parent)
    : QObject(parent), m_collaboratorSettings(with.config, with.app), m_account(&m_collaboratorAccount),
      m_settings(&m_collaboratorSettings), m_with(with), m_engineCallInfo(std::make_unique<EngineSdkCallInformation>())
{
    m_collaboratorAccount.login = with.login;
    m_collaboratorAccount.accounts = with.accounts;
}

// The pointer is borrowed: the given object must outlive its use here. A login already queued
// keeps the values it copied; the next one reads the new account.
void SDKManager::setEngineAccount(const OLEngineAccount* account)
{
    m_account = account ? account : &m_collaboratorAccount;
}

void SDKManager::setEngineSettings(const OLEngineSettings* settings)
{
    m_settings = settings ? settings : &m_collaboratorSettings;
}

QString SDKManager::CollaboratorAccount::token() const { return OLTokenOf(login); }
QString SDKManager::CollaboratorAccount::userId() const
{
    // Either the manager or its account may be missing, as before a login; the user id is then
    // empty.
    return accounts && accounts->account() ? accounts->account()->userId() : QString();
}
QString SDKManager::CollaboratorAccount::mobile() const
{
    return accounts && accounts->account() ? accounts->account()->mobile() : QString();
}
QString SDKManager::CollaboratorAccount::password() const
{
    return login && login->loginAccount() ? login->loginAccount()->password() : QString();
}
qint64 SDKManager::CollaboratorAccount::serverTime() const { return OLServerTimeOf(login); }

QString OLSessionEngineSettings::sipServer() const { return m_config ? m_config->serverConfig().sipServer() : QString(); }
QString OLSessionEngineSettings::configAddress() const { return OLServerConfig::configAddress(); }
QString OLSessionEngineSettings::instanceId() const { return OLLoginEnvironment::instanceId(); }
// Without an application manager the network counts as reachable and a failed request reports itself.
int OLSessionEngineSettings::networkStatus() const { return m_app ? m_app->networkStatus() : 2; }
int OLSessionEngineSettings::engineNetType() const
{
    return m_app ? SDKManager::engineNetTypeFor(m_app->netWorkType(), m_app->mobileNetType()) : 0;
}
QString OLSessionEngineSettings::userAgent() const { return OLLibUtils::userAgent(); }
QString OLSessionEngineSettings::dnsServer() const
{
    // Only the first server of the list is used; with an empty list the engine gets an empty
    // address.
    const QStringList servers = OLDevice::dnsList();
    return servers.isEmpty() ? QString() : servers.first();
}
QString OLSessionEngineSettings::logFilePath() const
{
    return QDir(OLPersistentHelper::logsPath()).filePath(QStringLiteral("engine.txt"));
}
QString OLSessionEngineSettings::jsonConfigPath() const
{
    return QDir(OLPersistentHelper::persistentPath()).filePath(QStringLiteral("engine.json"));
}
QString OLSessionEngineSettings::gslbServer() const { return OLAppInfo::stringValue(QStringLiteral("gslbServer")); }

SDKManager::~SDKManager()
{
    sdkbridge::clearCurrentBridge(this);
    // Let queued engine work finish before the bridge goes away.
    m_sdkQueue.reset();
}

void SDKManager::initialize()
{
    // A repeated initialize keeps the existing queue, so work queued earlier still runs ahead of
    // the new start.
    if (!m_sdkQueue)
        m_sdkQueue = std::make_unique<OLSerialQueue>(QStringLiteral("ENGINE_SDK_QUEUE"));
    // Back to the initial value before sdkInit, because the queued start gives up when it reads a
    // running engine.
    m_engineState.store(0);
    m_engineAccount.reset();
    m_requestedRemovals.clear();
    sdkInit();
    // A reachability change reaches a running engine as its network type; it never starts the engine.
    OLEventHandler(QLatin1String(OLEventNetworkStatusChanged)).attachBlock(
        [this](const OLNotification&) {
            // An engine that is not running needs no notice: queueEngineStart reads the network
            // type itself when it builds the configuration.
            if (m_engineState.load() != EngineSdkEngineState_Running)
                return;
            // The address is read for the log only; the engine is told nothing but the network
            // type here and receives its DNS server in the start configuration.
            const QString dns = m_settings->dnsServer();
            if (!dns.isEmpty())
                OLLog(OLLogLevelInfo, QStringLiteral("DNS地址：%1").arg(dns));
            EngineSdk_NotifyNetType(currentEngineNetType());
        },
        this);
}

int SDKManager::currentEngineNetType() const { return m_settings->engineNetType(); }

int SDKManager::serverTypeForConfigAddress(const QString& address)
{
    // "test" is looked for before "dev", so an address containing both counts as test. A missing
    // address also selects test, which keeps an unconfigured application off the production
    // servers. The match is case sensitive and may fall anywhere in the text.
    if (address.isEmpty() || address.contains(QLatin1String("test")))
        return EngineSdkServerType_Test;
    if (address.contains(QLatin1String("dev")))
        return EngineSdkServerType_Development;
    return EngineSdkServerType_Production;
}

int SDKManager::engineNetTypeFor(int appNetType, int carrierCode)
{
    // The carrier code matters only for type 2: (2, 3) gives Unicom, (2, 2) Telecom, (2, 1) or any
    // other code Mobile, while (1, 3) is still GPRS. Any type outside 0 to 2 counts as WiFi.
    switch (appNetType) {
    case 0:
        return EngineSdkNetType_Unknown;
    case 1:
        return EngineSdkNetType_GPRS;
    case 2:
        return carrierCode == 3 ? EngineSdkNetType_3GUnicom
               : carrierCode == 2 ? EngineSdkNetType_3GTelecom
                                  : EngineSdkNetType_3GMobile;
    default:
        return EngineSdkNetType_WiFi;
    }
}

void SDKManager::sdkInit()
{
    // Nothing is remembered for a later retry; the next attempt comes with another call, for
    // instance from sdkLogin, which calls this whenever the engine is not running.
    if (m_settings->networkStatus() == 0) {
        OLLog(OLLogLevelInfo, QStringLiteral("SDK尝试初始化，但当前网络不可用！"));
        return;
    }
    queueEngineStart();
}

void SDKManager::queueEngineStart()
{
    if (!m_sdkQueue)
        return;
    // The record is built here, on the calling thread, from what the managers hold now.
    EngineSdkEngineConfiguration config;
    config.engineCallback = CSdkEngineCallback::instance();
    config.reserved0 = 0;
    config.serverType = static_cast<EngineSdkServerType>(serverTypeForConfigAddress(m_settings->configAddress()));
    config.maxCaptureWidth = 320;
    config.maxCaptureHeight = 240;
    config.maxRenderWidth = 320;
    config.maxRenderHeight = 240;
    config.instanceId = m_settings->instanceId().toStdString();
    config.userAgent = m_settings->userAgent().toStdString();
    config.dnsServer = m_settings->dnsServer().toStdString();
    // Fixed figures, not measured on the machine.
    config.cpuCores = 2;
    config.cpuMHz = 3000;
    config.cpuMips = 500;
    config.cpuInstructionSet = 5;
    config.cpuManufacturer = 3;
    config.netType = currentEngineNetType();
    config.logToFile = 1;
    config.logLevel = 4;
    config.jsonConfigPath = m_settings->jsonConfigPath().toStdString();
    config.gslbServer = m_settings->gslbServer().toStdString();
    config.audioChannelSupported = 1;
    config.mainVideoChannelSupported = 1;
    config.secondVideoChannelSupported = 0;
    config.dataChannelSupported = 0;
    config.engineMode = 0;
    config.reserved2 = 0;
    config.dnsMode = 1;
    const QString logPath = m_settings->logFilePath();
    // Made current before the task is queued, so the bridge is already in place when
    // EngineSdk_EngineInit runs on the other thread.
    sdkbridge::setCurrentBridge(this);
    // The record is captured by value and the lambda is mutable because the log path is filled in
    // inside the task.
    m_sdkQueue->async([this, config, logPath]() mutable {
        OLLog(OLLogLevelInfo, QStringLiteral("开始Engine初始化"));
        // Checked here and not when queueing: several starts may be waiting, and an earlier one
        // may have brought the engine up by the time this one runs.
        if (m_engineState.load() == EngineSdkEngineState_Running)
            return;
        OLLog(OLLogLevelInfo, QStringLiteral("SDK当前网络:%1").arg(config.netType));
        if (!config.dnsServer.empty())
            OLLog(OLLogLevelInfo, QStringLiteral("DNS地址：%1").arg(QString::fromStdString(config.dnsServer)));
        // The old log goes only after the running check, so a superfluous start cannot delete the
        // file a running engine writes to.
        if (!logPath.isEmpty())
            QFile::remove(logPath);
        config.logFilePath = logPath.toStdString();
        EngineSdk_EngineInit(config);
        OLLog(OLLogLevelInfo, QStringLiteral("Engine初始化结束"));
    });
}

EngineSdkAccountConfiguration SDKManager::buildAccountConfiguration() const
{
    // The user id doubles as the account number. No accountId is set here, which is why sdkLogOut
    // deletes with the stored record from the engine's report and not with a freshly built one.
    EngineSdkAccountConfiguration config;
    config.sipServer = m_settings->sipServer().toStdString();
    const std::string userId = m_account->userId().toStdString();
    config.accountNumber = userId;
    config.userId = userId;
    // Empty for a guest or an outside account: the account registers with the login token alone.
    config.password = m_account->password().toStdString();
    config.accountCallback = CAccountCallback::instance();
    return config;
}

void SDKManager::sdkLogin()
{
    if (!m_sdkQueue)
        return;
    if (m_engineState.load() != EngineSdkEngineState_Running) {
        OLLog(OLLogLevelError, QStringLiteral("SDK登录，但是SDK尚未初始化，先启动SDK"));
        // The start goes onto the serial queue first; the account set queued below runs after it.
        sdkInit();
    }
    // Account and token are read now, on the calling thread; the task holds copies and no pointer
    // to the bridge, so later changes to the login do not reach it.
    const EngineSdkAccountConfiguration config = buildAccountConfiguration();
    const std::string token = m_account->token().toStdString();
    m_sdkQueue->async([config, token] {
        // The token goes first, so that the first REGISTER of the account already carries it.
        if (!token.empty())
            EngineSdk_UpdateTokenHeader(token.c_str(), config.sipServer.c_str());
        OLLog(OLLogLevelInfo, QStringLiteral("SDK设置账号，passport:%1").arg(QString::fromStdString(config.userId)));
        EngineSdk_AccountSet(config);
    });
}

void SDKManager::sdkLogOut()
{
    // m_engineAccount is not cleared here. It stays until the removal report arrives in
    // processSdkAccountStateChanged, which also takes the id out of m_requestedRemovals.
    if (!m_engineAccount)
        return;
    // Its removal report is then told apart from a registration that fails: a login started meanwhile goes on.
    m_requestedRemovals.insert(m_engineAccount->accountConfiguration.accountId);
    // Called directly, not through the queue, so in processDeliveryFailure the deletion is asked
    // for before sdkLogin queues the new account set.
    EngineSdk_AccountDel(m_engineAccount->accountConfiguration);
}

void SDKManager::sdkDestroy()
{
    // A start still waiting in the queue would otherwise run after the engine has been destroyed
    // and bring it up again.
    waitForQueue();
    EngineSdk_EngineDestroy();
    m_engineState.store(EngineSdkEngineState_NotRunning);
}

void SDKManager::waitForQueue()
{
    // On a serial queue an empty synchronous task returns only once everything queued before it
    // has run.
    if (m_sdkQueue)
        m_sdkQueue->sync([] {});
}

// ---- engine reports ----

void SDKManager::onEngineStateChange(int state)
{
    OLLog(OLLogLevelInfo, QStringLiteral("SDK初始化状态:%1").arg(state));
    // Written directly on the engine's thread; the atomic lets the main thread and the queue task
    // read it without a lock.
    setEngineState(state);
}

void SDKManager::onAccountStateChange(const EngineSdkAccountInformation& info)
{
    // The engine's record is copied before the thread change. A shared_ptr carries it because a
    // lambda holding a unique_ptr cannot be copied; the handler then gets a copy of its own to
    // keep.
    std::shared_ptr<EngineSdkAccountInformation> copy(info.copy());
    ol::runOnMain(this, [this, copy]() mutable {
        processSdkAccountStateChanged(std::unique_ptr<EngineSdkAccountInformation>(copy->copy()));
    });
}

void SDKManager::processSdkAccountStateChanged(std::unique_ptr<EngineSdkAccountInformation> info)
{
    if (!info)
        return;
    // State and account id are read up front, since some branches move the record away and leave
    // info null.
    const int state = info->accountState;
    OLLog(OLLogLevelInfo, QStringLiteral("SDK登录，on_account_state_change, state:%1 reason:%2").arg(state).arg(info->reason));
    const int accountId = info->accountConfiguration.accountId;
    switch (state) {
    case OLSipAccountRegistering:
        // A new account under this id: the deletion asked for an earlier one has been reported (the engine
        // reports in the order it works) or found nothing to delete.
        m_requestedRemovals.erase(accountId);
        m_engineAccount = std::move(info);
        break;
    case OLSipAccountRegistered: {
        const int reason = info->reason;
        m_engineAccount = std::move(info);
        if (m_accountStateSink)
            m_accountStateSink(state, reason, false);
        break;
    }
    case OLSipAccountNotRegistered:
    case OLSipAccountFailed: {
        // Only a not-registered report can settle a requested deletion; a failed one leaves the
        // request pending. Example: sdkLogOut on account 3 inserts 3, the report for 3 erases it,
        // and the sink is called with requested true.
        if (state == OLSipAccountNotRegistered && m_requestedRemovals.erase(accountId) > 0) {
            OLLog(OLLogLevelInfo, QStringLiteral("SDK账号已按请求删除, accountid:%1").arg(accountId));
            // A login started meanwhile may already have stored another account, say 4; the late
            // report for 3 must not remove it.
            if (m_engineAccount && m_engineAccount->accountConfiguration.accountId == accountId)
                m_engineAccount.reset();
            if (m_accountStateSink)
                m_accountStateSink(state, info->reason, true);
            break;
        }
        if (!m_engineAccount) {
            OLLog(OLLogLevelError, QStringLiteral("SDK状态注销，_engineAccount=nil? must be some error"));
            break;
        }
        // A report about an account other than the stored one changes nothing and does not reach
        // the sink.
        if (m_engineAccount->accountConfiguration.accountId != info->accountConfiguration.accountId) {
            OLLog(OLLogLevelError, QStringLiteral("SDK状态注销，但是accountid不一致， how canit happen？"));
            break;
        }
        // Without a sink the answer is false and the account is dropped, after which
        // asyncSendMessage fails until a new registration is reported.
        const bool keep = m_accountStateSink && m_accountStateSink(state, info->reason, false);
        if (!keep)
            m_engineAccount.reset();
        break;
    }
    default:
        break;
    }
}

void SDKManager::onInstanceMessageReceived(const char* messageTid, const char* serverTime, const char* sender,
                                           const char* destination, const char* contentType, const char* body)
{
    // The engine's strings are converted into owned ones here, before the hop to main, so the
    // posted task uses none of its pointers.
    auto notice = std::make_shared<OLOriginalSipNotice>();
    notice->setType(fromEngine(contentType));
    notice->setBody(fromEngine(body));
    notice->setMessageTid(fromEngine(messageTid));
    notice->setFromUserId(fromEngine(sender));
    notice->setDestId(fromEngine(destination));
    bool ok = false;
    const qint64 t = serverTime ? QByteArray(serverTime).toLongLong(&ok) : 0;
    // A null time leaves ok false just as unreadable text does, so both end as the marker.
    notice->setServerTime(ok ? t : kNoServerTime);
    ol::runOnMain(this, [this, notice] { handOverSipNotice(notice); });
}

void SDKManager::handOverSipNotice(const OLOriginalSipNoticePtr& notice)
{
    // What the engine did not give is filled here, on the thread that owns the account and the clock.
    if (notice->destId().isEmpty())
        notice->setDestId(m_account->userId());
    if (notice->serverTime() == kNoServerTime)
        notice->setServerTime(m_account->serverTime());
    if (m_with.receiver)
        m_with.receiver->receiveSipNotice(notice);
    else
        OLLog(OLLogLevelInfo, QStringLiteral("SIP消息无人接收，丢弃: %1").arg(notice->type()));
}

void SDKManager::onInstanceMessageDeliveredResult(int localId, const char* messageTid, const char* serverTime,
                                                  const char* mobile, const char* content, bool success,
                                                  const char* reason)
{
    auto result = std::make_shared<OLMessageSendResult>();
    result->setLocalId(QString::number(localId));
    if (messageTid)
        result->setMessageTid(fromEngine(messageTid));
    if (mobile)
        result->setMobile(fromEngine(mobile));
    if (content)
        result->setContent(fromEngine(content));
    if (reason)
        result->setReason(fromEngine(reason));
    // Unlike an incoming message, a result with an unreadable time gets 0, and no later step fills
    // it in.
    if (serverTime)
        result->setServerTime(QByteArray(serverTime).toLongLong());
    result->setIsSuccess(success);
    // The body is never logged.
    OLLog(OLLogLevelInfo, QStringLiteral("消息发送结果：im_id:%1,im_id_str:%2,remote_number:%3,im_msg:***,is_success:%4,reason:%5")
                              .arg(localId)
                              .arg(result->messageTid(), result->mobile())
                              .arg(success ? 1 : 0)
                              .arg(result->reason()));
    // The re-login reads and replaces the engine account, which lives on the main thread: it goes there
    // first, ahead of the result's hand-over.
    if (!success) {
        const QString why = reason ? result->reason() : QString();
        ol::runOnMain(this, [this, why] { processDeliveryFailure(why); });
    }
    ol::runOnMain(this, [this, result] { handOverSendResult(result); });
}

void SDKManager::processDeliveryFailure(const QString& reason)
{
    // A failure for any other stated reason says nothing about the registration: it neither
    // triggers a login nor counts.
    if (!reason.isEmpty() && !reason.contains(QLatin1String("not online")))
        return;
    OLLog(OLLogLevelInfo, QStringLiteral("消息发送失败，提示not online,尝试重新登录"));
    // The first failure finds 0, raises it to 1 and only logs in; the second finds 1, resets to 0
    // and logs out first; the third behaves like the first. A successful delivery does not touch
    // the count.
    if (m_notOnlineTimes++ >= 1) {
        m_notOnlineTimes = 0;
        OLLog(OLLogLevelInfo, QStringLiteral("消息发送失败，多次提示not online,尝试注销重新登录"));
        sdkLogOut();
    }
    sdkLogin();
}

void SDKManager::handOverSendResult(const OLMessageSendResultPtr& result)
{
    // Without a receiver the result ends here; its outcome was already logged when the engine
    // reported it.
    if (m_with.receiver)
        m_with.receiver->receiveSendResult(result);
}

int SDKManager::asyncSendMessage(const QString& number, const QString& content, const QString& type, OLError* error)
{
    // The returned id only means that the engine took the message. The outcome comes later through
    // onInstanceMessageDeliveredResult, which carries a local id as text.
    int localId = -1;
    if (m_engineAccount) {
        // Named byte arrays keep the UTF-8 buffers alive for the whole engine call.
        const QByteArray n = number.toUtf8(), t = type.toUtf8(), b = content.toUtf8();
        localId = EngineSdk_SendInstantMessage(*m_engineAccount, n.constData(), t.constData(), b.constData(),
                                               EngineSdkMsgSender_Application);
    } else {
        OLLog(OLLogLevelError, QStringLiteral("发送文本消息时，_engineAccount为空！"));
    }
    // Any negative id counts as refusal and is returned unchanged; 0 is a valid id.
    if (localId < 0)
        OLSetError(error, OLMakeError(OLErrorSendInstantMessage, QString(), kNetworkUnavailable));
    return localId;
}
