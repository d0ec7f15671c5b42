#pragma once
// The location helper's platform services (core/Helper/OLLocationServices.h) over Qt Positioning, loaded with the
// first location manager (location/OLPositionSource.h):
//
// - OLQtLocationManager: the system's position source by default; with an NMEA file set (the application setting
//   "locationNmeaFile", OLAppInfo) the "nmea" plugin replays that file's
//   recorded sentences instead, the stand-in for tests, screenshots and local runs. Desired accuracy "best" asks
//   for every positioning method, another value for satellites only when it is under 100 m, else non-satellite
//   ones. The distance filter drops fixes closer than it to the last one reported. The desktop has no location
//   permission to ask for: the authorisation request does nothing, and a refusal by the source arrives as a
//   failure (access error). No source, a source that cannot start, or a source error: the delegate's failure.
// - OLHttpGeocoder: reverse geocoding by GET <address>?lat=..&lng=.. answered with
//   {"placemarks": [...]} (OLParseGeocoderReply); a transport failure or a reply it cannot read answers a failure
//   without places. Qt Positioning 6.4 has no
//   geocoding of its own.
//
// Main thread only: the source and the network reply report on the thread that made them.
#include "Helper/OLLocationServices.h"
#include "location/OLPositionSource.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class QNetworkAccessManager;

class OLQtLocationManager : public QObject, public OLLocationManager {
    Q_OBJECT
public:
    // nmeaFile: the recorded sentences to replay, or empty for the system's source.
    explicit OLQtLocationManager(const QString& nmeaFile = QString(), QObject* parent = nullptr);
    ~OLQtLocationManager() override;

    bool respondsToRequestAlwaysAuthorization() const override { return true; }
    void requestWhenInUseAuthorization() override {}
    void setDesiredAccuracy(double metres) override;
    void setDistanceFilter(double metres) override { m_distanceFilter = metres; }
    void startUpdatingLocation() override;
    void stopUpdatingLocation() override;

    // The source's name ("nmea", the system's plugin), empty when there is none.
    QString sourceName() const;
    // The setting that names the NMEA stand-in file; empty when none.
    static QString configuredNmeaFile();

private:
    void onPosition(const OLPositionFix& fix);
    void fail(const QString& why);

    const OLPositioningTable* m_positioning = nullptr;
    std::unique_ptr<OLPositionSource> m_source;
    double m_desiredAccuracy = kAccuracyBest;
    double m_distanceFilter = 0;
    bool m_running = false;
    bool m_hasLast = false;
    OLPositionFix m_last;
    OLLocation m_lastLocation;
};

class OLHttpGeocoder : public QObject, public OLGeocoder {
    Q_OBJECT
public:
    explicit OLHttpGeocoder(QString address, QObject* parent = nullptr);
    void reverseGeocodeLocation(const OLLocation& location, Completion completion) override;

    // The application setting "geocoderAddress"; empty when none.
    static QString configuredAddress();

private:
    QString m_address;
    QNetworkAccessManager* m_network = nullptr;
};

// The services for OLLocaitonHelper::installServices: the configured location source and, when an address is
// given (else the configured one), the HTTP geocoder.
OLLocationServices OLQtLocationServices(const QString& geocoderAddress = QString());
