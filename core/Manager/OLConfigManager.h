#pragma once
// OLConfigManager: the server configuration and the version check.
//
// initialize: loads the stored configuration and fires "ol.event.configgeted" at once; with none stored it
// fetches first. asyncGetServerConfig: GET of the configuration address with the stored version and the
// increment flag ("?version=V&increment=1"); the answer's "config" dictionary is merged key by key into the
// stored one, stored with the answer's "version", and the event fires again.
#include "Base/OLAsyncCallback.h"
#include "Base/OLError.h"
#include "Base/OLEventHandler.h"
#include "Base/OLManagerDelegate.h"
#include "Utils/OLServerConfig.h"

#include <QMetaType>
#include <QObject>
#include <memory>

// A newer version in the application store.
class OLNewVersion
{
public:
    QString version() const { return m_version; }
    QString url() const { return m_url; }
    QString versionDescription() const { return m_versionDescription; }
    void setVersion(const QString& v) { m_version = v; }
    void setUrl(const QString& v) { m_url = v; }
    void setVersionDescription(const QString& v) { m_versionDescription = v; }

private:
    QString m_version;
    QString m_url;
    QString m_versionDescription;
};
using OLNewVersionPtr = std::shared_ptr<OLNewVersion>;
Q_DECLARE_METATYPE(OLNewVersionPtr)

// Library error codes of the configuration manager (a reply that is no configuration / no store answer).
inline constexpr qint64 OLErrorCodeConfigFetch = 2000000;
inline constexpr qint64 OLErrorCodeNewVersion = 3000000;

class OLConfigManager : public QObject, public OLManagerDelegate
{
    Q_OBJECT
public:
    explicit OLConfigManager(QObject* parent = nullptr);

    void initialize() override;
    // The server configuration is shared by every account: nothing to drop at logout.
    void reset() override {}

    const OLServerConfig& serverConfig() const { return m_serverConfig; }
    qint64 configVersion() const { return m_version; }
    // "ol.event.configgeted", posted with no object.
    const OLEventHandler& eventConfigGeted() const { return m_eventConfigGeted; }

    // Fetches the configuration (see the top of this file). The callback (may be nil) gets success with no result,
    // or the HTTP path's failure, or OLErrorCodeConfigFetch for an answer that is no configuration. Fails at once
    // (false, *error) when the configuration address is not an address.
    bool asyncGetServerConfig(const OLAsyncCallback& callback, OLError* error = nullptr);

    // True in a run whose start found the user default "OL_VERSION" different from the application's version
    // (the new version is stored at once, so the next run answers false).
    bool isNewVersion() const { return m_isNewVersion; }
    // Asks the store lookup (a setting) for the information key "appID": a store version greater than ours gives
    // an OLNewVersion (QVariant of OLNewVersionPtr), otherwise the result is none. A failed request passes its error.
    void asyncGetNewVersion(const OLAsyncCallback& callback);

    // Where the configuration is stored: {"version": V, "config": {...}}.
    static QString storedConfigPath();
    // Numeric comparison of dotted versions: negative, 0 or positive.
    static int compareVersions(const QString& a, const QString& b);

private:
    bool loadStored();
    void store() const;
    void checkNewVersion();

    OLServerConfig m_serverConfig;
    qint64 m_version = 0;
    bool m_isNewVersion = false;
    OLEventHandler m_eventConfigGeted;
};
