#pragma once
// The application's information keys and deployment settings ("configAddress", "sipCore", "OemTag", "WXAppID",
// "WXSecret", "appID", the store lookup address, the HTTP time-out...), read from one settings file,
// resources/AppInfo.json (or the file named by OL_APP_INFO_FILE).
//
// Environment overrides for tests and local runs: OL_CONFIG_ADDRESS replaces "configAddress", and
// OL_APPINFO_<key> (for example OL_APPINFO_OemTag) replaces any key. "CFBundleShortVersionString" is the
// application's version.
#include <QString>
#include <QVariant>
#include <QVariantMap>

class OLAppInfo
{
public:
    // The value of a key (test overrides first, then the environment, then the settings file); invalid when absent.
    static QVariant value(const QString& key);
    // The value as text; null when absent.
    static QString stringValue(const QString& key);

    // Test hook: sets a key for this process (an invalid QVariant removes the override).
    static void setValueForTesting(const QString& key, const QVariant& value);
    static void clearTestingValues();
    // The keys of a settings file's bytes (a JSON object); empty, with ERROR set, when they are none.
    static QVariantMap readSettings(const QByteArray& bytes, QString* error);
};

// Names of the settings.
inline constexpr const char* OLAppInfoConfigAddress = "configAddress";
inline constexpr const char* OLAppInfoSipCore = "sipCore";
inline constexpr const char* OLAppInfoOemTag = "OemTag";
inline constexpr const char* OLAppInfoAppID = "appID";
inline constexpr const char* OLAppInfoVersion = "CFBundleShortVersionString";
inline constexpr const char* OLAppInfoStoreLookupAddress = "storeLookupAddress";
// The application store's host, where the rating page is opened over https.
inline constexpr const char* OLAppInfoStoreHost = "storeHost";
// The home page of the quality-certification service named on the about page.
inline constexpr const char* OLAppInfoCertificationAddress = "certificationAddress";
inline constexpr const char* OLAppInfoServiceTermsAddress = "serviceTermsAddress";
inline constexpr const char* OLAppInfoGiftApiBaseAddress = "giftApiBaseAddress";
inline constexpr const char* OLAppInfoHttpTimeoutSeconds = "httpTimeoutSeconds";
inline constexpr const char* OLAppInfoAnalyticsAppKey = "analyticsAppKey";
inline constexpr const char* OLAppInfoAnalyticsChannel = "analyticsChannel";
