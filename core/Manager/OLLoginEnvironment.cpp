/*
 * Gives free functions access to the managers held in one process-wide Bindings record. Each
 * accessor looks its manager up at call time, so a later bind or a changed login shows in the next
 * call, and falls back to a null, empty or default value when the manager is unbound. Application
 * information, the instance id and usage reports come from utility code and work without any
 * binding.
 */
#include "Manager/OLLoginEnvironment.h"
#include "Manager/OLOwnAccount.h"

#include "Base/OLLog.h"
#include "Base/OLMainThread.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLConfigManager.h"
#include "Manager/OLLoginManager.h"
#include "Utils/OLAppInfo.h"
#include "Manager/OLAppManager.h"
#include "Utils/OLBIData.h"
#include "Utils/OLLibUtils.h"

#include <QPointer>


namespace OLLoginEnvironment {

namespace {
// Created on first use with all pointers null, so accessors called before bind get their
// fallbacks. The managers are not owned here.
Bindings& bound()
{
    static Bindings bindings;
    return bindings;
}
} // namespace

// Replaces the whole record: an entry left null in the argument becomes unbound even if it was set
// before.
void bind(const Bindings& bindings)
{
    bound() = bindings;
}

OLLoginManager* loginManager()
{
    return bound().login;
}

OLAccountManager* accountManager()
{
    return bound().accounts;
}

QString loginToken()
{
    OLLoginManager* login = loginManager();
    return login ? login->token() : QString();
}

QString ownUserId()
{
    OLAccountManager* accounts = accountManager();
    return accounts && accounts->account() ? accounts->account()->userId() : QString();
}

QString ownMobile()
{
    OLAccountManager* accounts = accountManager();
    return accounts && accounts->account() ? accounts->account()->mobile() : QString();
}

// Holds no data of its own; every getter reads the current managers, so the reference can be kept
// across logins and logouts.
const OLOwnAccount& sessionAccount()
{
    struct Session final : OLOwnAccount {
        QString token() const override { return loginToken(); }
        QString userId() const override { return ownUserId(); }
        QString mobile() const override { return ownMobile(); }
    };
    static const Session account;
    return account;
}

int networkStatus()
{
    // Without an application manager the network counts as reachable and a failed request reports itself.
    OLAppManager* app = bound().app;
    return app ? app->networkStatus() : 2;
}

namespace {
OLConfigManager* configManager()
{
    return bound().config;
}
} // namespace

// Without a configuration manager, done is still queued through runOnMain, so callers can continue
// the same way in either case.
void fetchConfiguration(QObject* guard, std::function<void()> done)
{
    OLConfigManager* config = configManager();
    if (!config) {
        ol::runOnMain(guard, std::move(done));
        return;
    }
    OLError error;
    // Shared because two paths may need it: the reply callback, or the fallback below when the
    // request was not sent.
    auto finish = std::make_shared<std::function<void()>>(std::move(done));
    QPointer<QObject> weak(guard);
    const bool sent = config->asyncGetServerConfig(OLAsyncCallback([weak, finish](const OLAsyncResult&) {
                                                       // The result is ignored, so a failed fetch continues
                                                       // like a successful one; if guard has been destroyed
                                                       // meanwhile, done is skipped.
                                                       if (weak)
                                                           (*finish)();
                                                   }),
                                                   &error);
    if (!sent)
        ol::runOnMain(guard, [finish] { (*finish)(); });
}

QString endpointAddress(const QString& key)
{
    OLConfigManager* config = configManager();
    return config ? config->serverConfig().getHttpAddrByKey(key) : QString();
}

QString httpBase()
{
    OLConfigManager* config = configManager();
    if (!config)
        return QString();
    const QString server = config->serverConfig().stringValue(QStringLiteral("http-server"));
    if (server.isEmpty())
        return QString();
    // A value that already names a scheme, such as https, is kept unchanged; only a bare host gets
    // the prefix.
    return server.contains(QLatin1String("://")) ? server : QStringLiteral("http://") + server;
}

QString appInfo(const QString& key)
{
    return OLAppInfo::stringValue(key);
}

QString weChatAuthAddress()
{
    const QString address = OLAppInfo::stringValue(QStringLiteral("WXAuthAddress"));
    return address.isEmpty() ? QStringLiteral("https://api.weixin.qq.com") : address;
}

QString instanceId()
{
    return OLLibUtils::instanceId();
}

// Depends on the instance id alone, so the same id gives the same token each time.
QString guestToken()
{
    return OLLibUtils::md5OfString(OLLibUtils::instanceId());
}

void reportEvent(const QString& eventType, const QString& action)
{
    OLBIReportEvent(eventType, action);
}

} // namespace OLLoginEnvironment
