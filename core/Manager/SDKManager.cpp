#include "Manager/SDKManager.h"

#include "Base/OLError.h"
#include "Base/OLEventHandler.h"
#include "Base/OLEvents.h"
#include "Base/OLFactory.h"
#include "Base/OLLog.h"
#include "Base/OLSerialQueue.h"
#include "Helper/OLPersistentHelper.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLAppManager.h"
#include "Manager/OLConfigManager.h"
#include "Manager/OLLoginEnvironment.h"
#include "Manager/OLLoginManager.h"
#include "Utils/OLDevice.h"
#include "Utils/OLLibUtils.h"

#include <QDir>
#include <QFile>
#include <QMetaObject>

namespace {
const QString kNetworkUnavailable = QStringLiteral("网络无法连接，请稍后再试");
}

SDKManager::SDKManager(QObject* parent) : QObject(parent) {}

SDKManager::~SDKManager()
{
    // Let queued engine work finish before the engine it talks to goes away.
    m_sdkQueue.reset();
}

SDKManager* SDKManager::getInstance()
{
    static SDKManager* instance = new SDKManager();
    return instance;
}

void SDKManager::setEngine(std::shared_ptr<SDKEngine> engine) { m_engine = std::move(engine); }
void SDKManager::setEnvironment(Environment env) { m_env = std::move(env); }
void SDKManager::setLoginManager(OLLoginManager* loginManager) { m_loginManager = loginManager; }

OLLoginManager* SDKManager::loginManager() const
{
    if (m_loginManager)
        return m_loginManager;
    return OLFactory::GetInstance()->loginManager();
}

void SDKManager::fillEnvironment()
{
    if (!m_env.ownUserId)
        m_env.ownUserId = [] {
            OLAccountManager* accounts = OLFactory::GetInstance()->accountManager();
            return accounts && accounts->account() ? accounts->account()->userId() : QString();
        };
    if (!m_env.sipServer)
        m_env.sipServer = [] {
            OLConfigManager* config = OLFactory::GetInstance()->configManager();
            return config ? config->serverConfig().sipServer() : QString();
        };
    if (!m_env.configAddress)
        m_env.configAddress = [] { return OLServerConfig::configAddress(); };
    if (!m_env.instanceId)
        m_env.instanceId = [] { return OLLoginEnvironment::instanceId(); };
    if (!m_env.networkStatus)
        m_env.networkStatus = [] { return OLLoginEnvironment::networkStatus(); };
    if (!m_env.engineNetType)
        m_env.engineNetType = [] {
            OLAppManager* app = OLFactory::GetInstance()->appManager();
            return app ? engineNetTypeFor(app->netWorkType(), app->mobileNetType()) : 0;
        };
    if (!m_env.userAgent)
        m_env.userAgent = [] { return OLLibUtils::userAgent(); };
    if (!m_env.dnsServer)
        m_env.dnsServer = [] {
            const QStringList servers = OLDevice::dnsList();
            return servers.isEmpty() ? QString() : servers.first();
        };
    if (!m_env.logFilePath)
        m_env.logFilePath = [] { return QDir(OLPersistentHelper::logsPath()).filePath(QStringLiteral("engine.txt")); };
}

void SDKManager::initialize()
{
    fillEnvironment();
    if (!m_sdkQueue)
        m_sdkQueue = std::make_unique<OLSerialQueue>(QStringLiteral("ENGINE_SDK_QUEUE"));
    m_engineState.store(0);
    m_engineAccount.reset();
    sdkInit();
    // A reachability change reaches a running engine as its network type; it never starts the engine.
    OLEventHandler(QLatin1String(OLEventNetworkStatusChanged)).attachBlock(
        [this](const OLNotification&) {
            if (m_engineState.load() != 1 || !m_engine)
                return;
            const QString dns = m_env.dnsServer ? m_env.dnsServer() : QString();
            if (!dns.isEmpty())
                OLLog(OLLogLevelInfo, QStringLiteral("DNS地址：%1").arg(dns));
            m_engine->notifyNetType(m_env.engineNetType ? m_env.engineNetType() : 0);
        },
        this);
}

int SDKManager::serverTypeForConfigAddress(const QString& address)
{
    if (address.isEmpty() || address.contains(QLatin1String("test")))
        return 5;
    if (address.contains(QLatin1String("dev")))
        return 6;
    return 4;
}

int SDKManager::engineNetTypeFor(int appNetType, int carrierCode)
{
    switch (appNetType) {
    case 0:
        return 0;
    case 1:
        return 4;
    case 2:
        return carrierCode == 3 ? 5 : carrierCode == 2 ? 6 : 7;
    default:
        return 2;
    }
}

void SDKManager::sdkInit()
{
    if (m_env.networkStatus && m_env.networkStatus() == 0) {
        OLLog(2, QStringLiteral("SDK尝试初始化，但当前网络不可用！"));
        return;
    }
    queueEngineStart();
}

void SDKManager::queueEngineStart()
{
    if (!m_sdkQueue || !m_engine)
        return;
    // The record is built here, on the calling thread, from what the managers hold now.
    SDKEngineConfiguration config;
    const QString address = m_env.configAddress ? m_env.configAddress() : QString();
    config.serverType = serverTypeForConfigAddress(address);
    config.instanceId = m_env.instanceId ? m_env.instanceId().toStdString() : std::string();
    config.userAgent = m_env.userAgent ? m_env.userAgent().toStdString() : std::string();
    config.dnsServer = m_env.dnsServer ? m_env.dnsServer().toStdString() : std::string();
    config.netType = m_env.engineNetType ? m_env.engineNetType() : 0;
    const QString logPath = m_env.logFilePath ? m_env.logFilePath() : QString();
    config.logFilePath = logPath.toStdString();
    std::shared_ptr<SDKEngine> engine = m_engine;
    m_sdkQueue->async([this, engine, config, logPath] {
        OLLog(2, QStringLiteral("开始Engine初始化"));
        if (m_engineState.load() == 1)
            return;
        OLLog(2, QStringLiteral("SDK当前网络:%1").arg(config.netType));
        if (!config.dnsServer.empty())
            OLLog(2, QStringLiteral("DNS地址：%1").arg(QString::fromStdString(config.dnsServer)));
        if (!logPath.isEmpty())
            QFile::remove(logPath);
        engine->engineInit(config);
        OLLog(2, QStringLiteral("Engine初始化结束"));
    });
}

SDKAccountConfiguration SDKManager::buildAccountConfiguration() const
{
    SDKAccountConfiguration config;
    config.sipServer = m_env.sipServer ? m_env.sipServer().toStdString() : std::string();
    const std::string userId = m_env.ownUserId ? m_env.ownUserId().toStdString() : std::string();
    config.accountNumber = userId;
    config.userId = userId;
    if (OLLoginManager* login = loginManager())
        if (login->loginAccount())
            config.password = login->loginAccount()->password().toStdString();
    return config;
}

void SDKManager::sdkLogin()
{
    if (!m_sdkQueue || !m_engine)
        return;
    if (m_engineState.load() != 1) {
        OLLog(0, QStringLiteral("SDK登录，但是SDK尚未初始化，使用UUID作为instanceid初始化SDK"));
        // The engine start goes onto the serial queue first; the account set queued below runs after it,
        // so nothing needs to wait here.
        sdkInit();
    }
    SDKAccountConfiguration config = buildAccountConfiguration();
    std::shared_ptr<SDKEngine> engine = m_engine;
    m_sdkQueue->async([engine, config] {
        OLLog(2, QStringLiteral("SDK设置账号，passport:%1").arg(QString::fromStdString(config.userId)));
        engine->accountSet(config);
    });
}

void SDKManager::sdkLogOut()
{
    if (!m_engineAccount || !m_engine)
        return;
    m_engine->accountDel(m_engineAccount->config);
}

void SDKManager::sdkDestroy()
{
    waitForQueue();
    if (m_engine)
        m_engine->engineDestroy();
}

void SDKManager::waitForQueue()
{
    if (m_sdkQueue)
        m_sdkQueue->sync([] {});
}

void SDKManager::onEngineStateChange(int state)
{
    OLLog(2, QStringLiteral("SDK初始化状态:%1").arg(state));
    setEngineState(state);
}

void SDKManager::onAccountStateChange(const SDKAccountInformation& info)
{
    std::shared_ptr<SDKAccountInformation> copy = info.copy();
    QMetaObject::invokeMethod(
        this, [this, copy]() mutable { processSdkAccountStateChanged(std::make_unique<SDKAccountInformation>(*copy)); },
        Qt::QueuedConnection);
}

void SDKManager::processSdkAccountStateChanged(std::unique_ptr<SDKAccountInformation> info)
{
    if (!info)
        return;
    OLLoginManager* login = loginManager();
    const int status = login ? login->currentLoginStatus() : OLLoginStatusLoggedOut;
    OLLog(2, QStringLiteral("SDK登录，on_account_state_change, state:%1 当前登录状态:%2 ").arg(info->state).arg(status));
    switch (info->state) {
    case SDKAccountStateRegistering:
        m_engineAccount = std::move(info);
        break;
    case SDKAccountStateRegistered:
        m_engineAccount = std::move(info);
        if (!login)
            break;
        if (status == OLLoginStatusLoggingIn) {
            OLLog(2, QStringLiteral("SIP注册成功"));
            login->doLoginStateChange(OLLoginStatusLoggedIn, true, nullptr);
        } else if (status == OLLoginStatusOffline) {
            OLLog(0, QStringLiteral("当前登录状态应该为logining..."));
            login->doLoginStateChange(OLLoginStatusLoggingIn, true, nullptr);
            login->doLoginStateChange(OLLoginStatusLoggedIn, true, nullptr);
        } else if (status == OLLoginStatusLoggedOut || status == OLLoginStatusLoggingOut) {
            // A registration that completes after logout is undone.
            OLLog(0, QStringLiteral("当前登录状态应该为logining..."));
            sdkLogOut();
        }
        break;
    case SDKAccountStateNotRegistered:
    case SDKAccountStateUnregistered:
        if (!m_engineAccount) {
            OLLog(0, QStringLiteral("SDK状态注销，_engineAccount=nil? must be some error"));
            break;
        }
        if (m_engineAccount->config.accountId != info->config.accountId) {
            OLLog(0, QStringLiteral("SDK状态注销，但是accountid不一致， how canit happen？"));
            break;
        }
        doSDKLoginFailed(*info, info->state);
        break;
    default:
        break;
    }
}

void SDKManager::doSDKLoginFailed(const SDKAccountInformation& info, int state)
{
    OLLoginManager* login = loginManager();
    int status = login ? login->currentLoginStatus() : OLLoginStatusLoggedOut;
    if (status == OLLoginStatusOffline) {
        OLLog(0, QStringLiteral("当前状态是OFFLINE状态,收到engine ES_STATE_ON_ACC_UNREGISTERED？"));
        status = OLLoginStatusLoggedOut;
    }
    switch (status) {
    case OLLoginStatusLoggingIn: {
        OLLog(0, QStringLiteral("SDK登录失败:%1").arg(info.reason));
        OLError error = OLMakeError(10000000, QString(), kNetworkUnavailable);
        login->doLoginStateChange(login->preLoginStatus(), false, &error);
        break;
    }
    case OLLoginStatusLoggedIn:
        if (state == SDKAccountStateUnregistered) {
            login->doLoginStateChange(OLLoginStatusOffline, true, nullptr);
        } else {
            // Not registered while logged in: the stored account is kept.
            return;
        }
        break;
    case OLLoginStatusLoggingOut:
        login->doLoginStateChange(OLLoginStatusLoggedOut, true, nullptr);
        break;
    default:
        break;
    }
    m_engineAccount.reset();
}
