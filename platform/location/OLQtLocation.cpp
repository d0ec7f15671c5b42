#include "location/OLQtLocation.h"

#include "Utils/OLAppInfo.h"

#include <QGeoPositionInfo>
#include <QGeoPositionInfoSource>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>
#include <QUrlQuery>

namespace {

constexpr qint64 kLocationErrorCode = 1000; // the platform's "location unknown" kind of failure

OLError locationError(const QString& why) { return OLMakeError(kLocationErrorCode, QString(), why); }

} // namespace

OLQtLocationManager::OLQtLocationManager(const QString& nmeaFile, QObject* parent) : QObject(parent)
{
    if (!nmeaFile.isEmpty()) {
        QVariantMap params;
        params.insert(QStringLiteral("nmea.source"), nmeaFile);
        m_source = QGeoPositionInfoSource::createSource(QStringLiteral("nmea"), params, this);
    } else {
        m_source = QGeoPositionInfoSource::createDefaultSource(this);
    }
    if (!m_source)
        return;
    connect(m_source, &QGeoPositionInfoSource::positionUpdated, this, &OLQtLocationManager::onPosition);
    connect(m_source, &QGeoPositionInfoSource::errorOccurred, this, [this](QGeoPositionInfoSource::Error e) {
        if (e == QGeoPositionInfoSource::NoError)
            return;
        fail(e == QGeoPositionInfoSource::AccessError ? QStringLiteral("location access refused")
                                                      : QStringLiteral("location source error %1").arg(int(e)));
    });
}

OLQtLocationManager::~OLQtLocationManager() = default;

QString OLQtLocationManager::configuredNmeaFile() { return OLAppInfo::stringValue(QStringLiteral("locationNmeaFile")); }

QString OLQtLocationManager::sourceName() const { return m_source ? m_source->sourceName() : QString(); }

void OLQtLocationManager::setDesiredAccuracy(double metres)
{
    m_desiredAccuracy = metres;
    if (!m_source)
        return;
    if (metres == kAccuracyBest)
        m_source->setPreferredPositioningMethods(QGeoPositionInfoSource::AllPositioningMethods);
    else if (metres < 100)
        m_source->setPreferredPositioningMethods(QGeoPositionInfoSource::SatellitePositioningMethods);
    else
        m_source->setPreferredPositioningMethods(QGeoPositionInfoSource::NonSatellitePositioningMethods);
}

void OLQtLocationManager::startUpdatingLocation()
{
    if (!m_source) {
        fail(QStringLiteral("no location source"));
        return;
    }
    m_running = true;
    m_source->startUpdates();
}

void OLQtLocationManager::stopUpdatingLocation()
{
    m_running = false;
    if (m_source)
        m_source->stopUpdates();
}

void OLQtLocationManager::onPosition(const QGeoPositionInfo& info)
{
    if (!m_running || !info.isValid())
        return;
    const QGeoCoordinate c = info.coordinate();
    if (m_hasLast && m_distanceFilter > 0 && c.distanceTo(m_last) < m_distanceFilter)
        return;
    OLLocation location;
    location.latitude = c.latitude();
    location.longitude = c.longitude();
    if (info.hasAttribute(QGeoPositionInfo::HorizontalAccuracy))
        location.horizontalAccuracy = info.attribute(QGeoPositionInfo::HorizontalAccuracy);
    const OLLocation from = m_lastLocation;
    m_hasLast = true;
    m_last = c;
    m_lastLocation = location;
    if (OLLocationManagerDelegate* d = delegate())
        d->locationManagerDidUpdateToLocation(this, location, from);
}

void OLQtLocationManager::fail(const QString& why)
{
    if (OLLocationManagerDelegate* d = delegate())
        d->locationManagerDidFailWithError(this, locationError(why));
}

OLHttpGeocoder::OLHttpGeocoder(QString address, QObject* parent)
    : QObject(parent), m_address(std::move(address)), m_network(new QNetworkAccessManager(this))
{
}

QString OLHttpGeocoder::configuredAddress() { return OLAppInfo::stringValue(QStringLiteral("geocoderAddress")); }

void OLHttpGeocoder::reverseGeocodeLocation(const OLLocation& location, Completion completion)
{
    QUrl url(m_address);
    if (m_address.isEmpty() || !url.isValid()) {
        QMetaObject::invokeMethod(this, [completion] { completion({}, locationError(QStringLiteral("no geocoder address"))); },
                                  Qt::QueuedConnection);
        return;
    }
    QUrlQuery query(url);
    query.addQueryItem(QStringLiteral("lat"), QString::number(location.latitude, 'f', 6));
    query.addQueryItem(QStringLiteral("lng"), QString::number(location.longitude, 'f', 6));
    url.setQuery(query);
    QNetworkReply* reply = m_network->get(QNetworkRequest(url));
    connect(reply, &QNetworkReply::finished, this, [reply, completion] {
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError) {
            completion({}, locationError(reply->errorString()));
            return;
        }
        const std::optional<QList<OLPlacemark>> places = OLParseGeocoderReply(reply->readAll());
        if (!places)
            completion({}, locationError(QStringLiteral("unreadable geocoder reply")));
        else
            completion(*places, OLError());
    });
}

OLLocationServices OLQtLocationServices(const QString& geocoderAddress)
{
    const QString address = geocoderAddress.isEmpty() ? OLHttpGeocoder::configuredAddress() : geocoderAddress;
    OLLocationServices s;
    s.makeLocationManager = [] { return std::make_unique<OLQtLocationManager>(OLQtLocationManager::configuredNmeaFile()); };
    s.makeGeocoder = [address] { return std::make_unique<OLHttpGeocoder>(address); };
    return s;
}
