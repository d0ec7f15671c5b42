// Qt Positioning's source: the "nmea" plugin replaying a file, or the system's default source.
#include "location/OLPositionSource.h"

#include <QGeoCoordinate>
#include <QGeoPositionInfo>
#include <QGeoPositionInfoSource>
#include <QVariantMap>

#include <memory>
#include <type_traits>

namespace {

class QtPositionSource : public OLPositionSource {
public:
    // The source must not be null, since the connections use it at once; the table's factory
    // checks that before constructing. Both lambdas capture this but have the source as context,
    // so they end with it.
    QtPositionSource(std::unique_ptr<QGeoPositionInfoSource> source, const Host& host)
        : m_host(host), m_source(std::move(source))
    {
        QObject::connect(m_source.get(), &QGeoPositionInfoSource::positionUpdated, m_source.get(),
                         [this](const QGeoPositionInfo& info) {
                             // A position without a valid time and coordinate is dropped, so the
                             // host never sees a half-filled fix.
                             if (!info.isValid())
                                 return;
                             OLPositionFix fix;
                             fix.latitude = info.coordinate().latitude();
                             fix.longitude = info.coordinate().longitude();
                             // Not every source reports accuracy; without the attribute the fix
                             // keeps its default value.
                             if (info.hasAttribute(QGeoPositionInfo::HorizontalAccuracy))
                                 fix.horizontalAccuracy = info.attribute(QGeoPositionInfo::HorizontalAccuracy);
                             m_host.position(fix);
                         });
        QObject::connect(m_source.get(), &QGeoPositionInfoSource::errorOccurred, m_source.get(),
                         [this](QGeoPositionInfoSource::Error e) {
                             // Qt's NoError is not zero, while AccessError is, so the test has to
                             // be by name. The host gets a flag for refused access and Qt's raw
                             // number for the rest: an update timeout, for example, arrives as
                             // false with its own code.
                             if (e != QGeoPositionInfoSource::NoError)
                                 m_host.failed(e == QGeoPositionInfoSource::AccessError, int(e));
                         });
    }
    QString sourceName() const override { return m_source->sourceName(); }
    void setPreferredMethods(Methods methods) override
    {
        // A value outside these three leaves the source's methods as they were.
        switch (methods) {
        case AllMethods:
            m_source->setPreferredPositioningMethods(QGeoPositionInfoSource::AllPositioningMethods);
            break;
        case SatelliteMethods:
            m_source->setPreferredPositioningMethods(QGeoPositionInfoSource::SatellitePositioningMethods);
            break;
        case NonSatelliteMethods:
            m_source->setPreferredPositioningMethods(QGeoPositionInfoSource::NonSatellitePositioningMethods);
            break;
        }
    }
    void startUpdates() override { m_source->startUpdates(); }
    void stopUpdates() override { m_source->stopUpdates(); }

private:
    Host m_host;
    std::unique_ptr<QGeoPositionInfoSource> m_source; // goes first, with its connections
};

const OLPositioningTable kTable{
    kOLPositioningLayout,
    [](const QString& nmeaFile, const OLPositionSource::Host& host) -> OLPositionSource* {
        // Both creators get a null parent, which leaves this pointer the only owner until it moves
        // into QtPositionSource.
        std::unique_ptr<QGeoPositionInfoSource> source;
        if (!nmeaFile.isEmpty()) {
            QVariantMap params;
            params.insert(QStringLiteral("nmea.source"), nmeaFile);
            // If the plugin cannot be created the result is nullptr; a requested replay does not
            // fall back to the system's source.
            source.reset(QGeoPositionInfoSource::createSource(QStringLiteral("nmea"), params, nullptr));
        } else {
            source.reset(QGeoPositionInfoSource::createDefaultSource(nullptr));
        }
        return source ? new QtPositionSource(std::move(source), host) : nullptr;
    },
    [](const OLPositionFix& a, const OLPositionFix& b) {
        // The distance is along the earth's surface in metres, and altitude plays no part. From
        // (0, 0) to (1, 0), one degree of latitude, it is about 111 km.
        return QGeoCoordinate(a.latitude, a.longitude).distanceTo(QGeoCoordinate(b.latitude, b.longitude));
    },
};

} // namespace

// Gives the table only to a caller built for the same layout number, since the untyped pointer
// carries no type to check; any other number gives nullptr.
extern "C" const void* olqtpositioning_table(int layout)
{
    static_assert(std::is_same_v<decltype(&olqtpositioning_table), OLPositioningEntry>);
    return layout == kOLPositioningLayout ? &kTable : nullptr;
}
