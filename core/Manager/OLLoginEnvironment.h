#pragma once
// What the login, account and picture-wall managers and the form posts read from the rest of the library:
// reachability, the configuration fetch, the device's instance id, application information keys and the login
// and account managers. The composition root binds the managers once, before any is initialised; what is not
// bound answers null or a neutral value.
#include <QObject>
#include <QString>
#include <functional>

class OLAccountManager;
class OLAppManager;
class OLConfigManager;
class OLLoginManager;
class OLOwnAccount;

namespace OLLoginEnvironment {

// The app manager answers reachability; the configuration manager the endpoints and the configuration fetch.
struct Bindings {
    OLLoginManager* login = nullptr;
    OLAccountManager* accounts = nullptr;
    OLAppManager* app = nullptr;
    OLConfigManager* config = nullptr;
};
// Main thread, once at start (OLSession).
void bind(const Bindings& bindings);

OLLoginManager* loginManager();
OLAccountManager* accountManager();
// The login token of the current login (empty when none).
QString loginToken();
// The logged-in account's user id and mobile number (empty without an account).
QString ownUserId();
QString ownMobile();
// The same three as an own account; it lives for the process.
const OLOwnAccount& sessionAccount();

// Reachability now: 0 not reachable, 1 cellular, 2 Wi-Fi.
int networkStatus();
// Fetches the server configuration; done runs on the main thread once it has answered (either way).
void fetchConfiguration(QObject* guard, std::function<void()> done);
// The full address of an endpoint key of the server configuration; empty when not configured.
QString endpointAddress(const QString& key);
// The HTTP base address of the configuration ("http-server"), for picture addresses.
QString httpBase();
// An application information key ("WXAppID", "WXSecret"...), empty when absent.
QString appInfo(const QString& key);
// WeChat's authorisation service (the information key "WXAuthAddress", else WeChat's own address).
QString weChatAuthAddress();
// The device instance id and the guest token derived from it.
QString instanceId();
QString guestToken();
// A usage-report event.
void reportEvent(const QString& eventType, const QString& action);

} // namespace OLLoginEnvironment
