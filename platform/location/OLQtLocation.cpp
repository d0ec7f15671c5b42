/*
 * Supplies the user's place and the names for it. The location manager takes fixes from a source
 * made by a loadable module, drops those too close to the last reported one and hands the rest to
 * its delegate; the geocoder sends a coordinate over HTTP and gives the parsed places to a
 * completion. Failures of both arrive as errors with the same code, told apart by their text.
 */
#include "location/OLQtLocation.h"

#include "Utils/OLAppInfo.h"
#include "module/OLModule.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>
#include <QUrlQuery>

namespace {

constexpr qint64 kLocationErrorCode = 1000; // the platform's "location unknown" kind of failure

OLError locationError(const QString& why) { return OLMakeError(kLocationErrorCode, QString(), why); }

// The module's table, loading it on the first call; null when it is missing (logged once).
const OLPositioningTable* positioning()
{
    // The static keeps the first outcome for the whole process, a failed load included.
    static const auto* const table = static_cast<const OLPositioningTable*>(
        ol::moduleTable(kOLPositioningModule, kOLPositioningEntry, kOLPositioningLayout));
    return table;
}

} // namespace

OLQtLocationManager::OLQtLocationManager(const QString& nmeaFile, QObject* parent)
    : QObject(parent), m_positioning(positioning())
{
    // Without the module m_source stays null; the other methods check for that, and
    // startUpdatingLocation() reports it.
    if (!m_positioning)
        return;
    OLPositionSource::Host host;
    // Both callbacks hold a bare this, so the source must not outlive the manager.
    host.position = [this](const OLPositionFix& fix) { onPosition(fix); };
    host.failed = [this](bool accessRefused, int error) {
        fail(accessRefused ? QStringLiteral("location access refused") : QStringLiteral("location source error %1").arg(error));
    };
    m_source.reset(m_positioning->makeSource(nmeaFile, host));
}

OLQtLocationManager::~OLQtLocationManager() = default;

QString OLQtLocationManager::configuredNmeaFile() { return OLAppInfo::stringValue(QStringLiteral("locationNmeaFile")); }

QString OLQtLocationManager::sourceName() const { return m_source ? m_source->sourceName() : QString(); }

void OLQtLocationManager::setDesiredAccuracy(double metres)
{
    m_desiredAccuracy = metres;
    if (!m_source)
        return;
    // The marker for best accuracy is compared before the ranges. Otherwise 50 metres asks for
    // satellites, while 100 or 500 asks for the other methods.
    if (metres == kAccuracyBest)
        m_source->setPreferredMethods(OLPositionSource::AllMethods);
    else if (metres < 100)
        m_source->setPreferredMethods(OLPositionSource::SatelliteMethods);
    else
        m_source->setPreferredMethods(OLPositionSource::NonSatelliteMethods);
}

void OLQtLocationManager::startUpdatingLocation()
{
    if (!m_source) {
        fail(QStringLiteral("no location source"));
        return;
    }
    // Set before the source starts, because onPosition() drops fixes while this is false.
    m_running = true;
    m_source->startUpdates();
}

void OLQtLocationManager::stopUpdatingLocation()
{
    m_running = false;
    if (m_source)
        m_source->stopUpdates();
}

void OLQtLocationManager::onPosition(const OLPositionFix& fix)
{
    if (!m_running)
        return;
    // Measured from the last reported fix, not the last received, so small steps add up: with a
    // filter of 10, fixes 4 and 8 metres away are dropped and one at 12 passes. The very first fix
    // has nothing to be measured against and passes.
    if (m_hasLast && m_distanceFilter > 0 && m_positioning->distanceMetres(fix, m_last) < m_distanceFilter)
        return;
    OLLocation location;
    location.latitude = fix.latitude;
    location.longitude = fix.longitude;
    // A negative accuracy means unknown and leaves the location's default in place.
    if (fix.horizontalAccuracy >= 0)
        location.horizontalAccuracy = fix.horizontalAccuracy;
    // The state is updated before the delegate is called, so the former place is kept aside for
    // it; on the first fix that is a default OLLocation.
    const OLLocation from = m_lastLocation;
    m_hasLast = true;
    m_last = fix;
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
        // Queued, so the completion does not run before this method has returned. It is dropped if
        // the geocoder is destroyed first.
        QMetaObject::invokeMethod(this, [completion] { completion({}, locationError(QStringLiteral("no geocoder address"))); },
                                  Qt::QueuedConnection);
        return;
    }
    // Starts from the address's own query, so parameters already there are kept and lat and lng
    // follow them.
    QUrlQuery query(url);
    // Six decimals are steps of about 0.1 metre of latitude, and 'f' rules out exponent notation.
    query.addQueryItem(QStringLiteral("lat"), QString::number(location.latitude, 'f', 6));
    query.addQueryItem(QStringLiteral("lng"), QString::number(location.longitude, 'f', 6));
    url.setQuery(query);
    QNetworkReply* reply = m_network->get(QNetworkRequest(url));
    connect(reply, &QNetworkReply::finished, this, [reply, completion] {
        // The reply is still emitting its signal, so it may only be deleted later; its data stays
        // readable until then.
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError) {
            completion({}, locationError(reply->errorString()));
            return;
        }
        // An empty list is a success with no places; only a missing one counts as unreadable.
        const std::optional<QList<OLPlacemark>> places = OLParseGeocoderReply(reply->readAll());
        if (!places)
            completion({}, locationError(QStringLiteral("unreadable geocoder reply")));
        else
            completion(*places, OLError());
    });
}

OLLocationServices OLQtLocationServices(const QString& geocoderAddress)
{
    // The address is settled once here and copied into the factory, while the NMEA file is looked
    // up anew for each manager.
    const QString address = geocoderAddress.isEmpty() ? OLHttpGeocoder::configuredAddress() : geocoderAddress;
    OLLocationServices s;
    s.makeLocationManager = [] { return std::make_unique<OLQtLocationManager>(OLQtLocationManager::configuredNmeaFile()); };
    s.makeGeocoder = [address] { return std::make_unique<OLHttpGeocoder>(address); };
    return s;
}
