#pragma once
// What the engine bridge (SDKManager) reads of the rest of the system, one named interface per kind:
// OLEngineAccount: the account it registers the engine with (the own account's user id, mobile number and login
// token, the login account's password) and the service clock that stamps what the engine hands back;
// OLEngineSettings: the device's network and the places and addresses the engine is started with.
// OLSessionEngineSettings answers from the configuration and application managers (a missing one reads as the
// defaults: no SIP domain, the network reachable) and the process's settings and folders; tests give their own.
#include "Manager/OLOwnAccount.h"

#include <QString>

class OLAppManager;
class OLConfigManager;

class OLEngineAccount : public OLOwnAccount
{
public:
    // Empty for a guest and for outside accounts.
    virtual QString password() const = 0;
    // Milliseconds since 1970 by the service's clock (0 before the first login).
    virtual qint64 serverTime() const = 0;
};

class OLEngineSettings
{
public:
    virtual ~OLEngineSettings() = default;
    // 0 not reachable, 1 cellular, 2 Wi-Fi.
    virtual int networkStatus() const = 0;
    // The engine's network type now.
    virtual int engineNetType() const = 0;
    virtual QString configAddress() const = 0;
    // The SIP domain.
    virtual QString sipServer() const = 0;
    virtual QString instanceId() const = 0;
    virtual QString userAgent() const = 0;
    // The first resolver address, empty when none.
    virtual QString dnsServer() const = 0;
    // "engine.txt" in the logs folder.
    virtual QString logFilePath() const = 0;
    // "engine.json" in the persistent folder.
    virtual QString jsonConfigPath() const = 0;
    // The discovery service "host:port" (setting "gslbServer").
    virtual QString gslbServer() const = 0;
};

class OLSessionEngineSettings : public OLEngineSettings
{
public:
    OLSessionEngineSettings(OLConfigManager* config, OLAppManager* app) : m_config(config), m_app(app) {}
    int networkStatus() const override;
    int engineNetType() const override;
    QString configAddress() const override;
    QString sipServer() const override;
    QString instanceId() const override;
    QString userAgent() const override;
    QString dnsServer() const override;
    QString logFilePath() const override;
    QString jsonConfigPath() const override;
    QString gslbServer() const override;

private:
    OLConfigManager* m_config;
    OLAppManager* m_app;
};
