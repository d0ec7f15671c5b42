/*
 * Finds the user's place in two asynchronous steps. A request stores its block in m_pending and
 * starts the location manager; the first fix takes the block out, stops the manager and passes the
 * position to a new geocoder, whose answer reaches the block. Only one request can be locating at
 * a time, but several geocodings may be outstanding, each carrying its own block. The text getters
 * read the first place kept, not the latest answer.
 */
#include "Helper/OLLocaitonHelper.h"

#include "Base/OLAsyncResult.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>

namespace {

OLLocationServices& installed()
{
    static OLLocationServices services;
    return services;
}

} // namespace

void OLLocaitonHelper::installServices(OLLocationServices services) { installed() = std::move(services); }

OLLocaitonHelper* OLLocaitonHelper::GetInstance()
{
    // The constructor takes a copy of the installed services, so a later installServices() does
    // not change this helper. It is never deleted.
    static OLLocaitonHelper* helper = new OLLocaitonHelper(installed());
    return helper;
}

OLLocaitonHelper::OLLocaitonHelper(OLLocationServices services, QObject* parent)
    : QObject(parent), m_services(std::move(services))
{
    initilize();
}

OLLocaitonHelper::~OLLocaitonHelper()
{
    // The manager holds a plain pointer to this helper, so it is cleared before the members are
    // destroyed.
    if (m_manager)
        m_manager->setDelegate(nullptr);
}

void OLLocaitonHelper::initilize()
{
    if (!m_services.makeLocationManager)
        return;
    m_manager = m_services.makeLocationManager();
    if (!m_manager)
        return;
    m_manager->setDelegate(this);
    m_manager->setDesiredAccuracy(OLLocationManager::kAccuracyBest);
    m_manager->setDistanceFilter(5.0);
}

void OLLocaitonHelper::asyncGetGeolocation(Completion completion)
{
    // A request still locating is replaced; its block is answered with no place rather than never.
    if (Completion replaced = std::exchange(m_pending, std::move(completion)))
        replaced(std::nullopt);
    if (!m_manager) {
        // The block is moved out before it is called, so a new request made from inside it is not
        // overwritten.
        if (Completion c = std::exchange(m_pending, {}))
            c(std::nullopt);
        return;
    }
    if (m_manager->respondsToRequestAlwaysAuthorization())
        m_manager->requestWhenInUseAuthorization();
    m_manager->startUpdatingLocation();
}

void OLLocaitonHelper::locationManagerDidUpdateToLocation(OLLocationManager* manager, const OLLocation& location,
                                                          const OLLocation&)
{
    // A fix that arrives with no request waiting, such as a second one after the first was taken,
    // is ignored.
    if (!m_pending)
        return;
    Completion block = std::exchange(m_pending, {});
    std::unique_ptr<OLGeocoder> made = m_services.makeGeocoder ? m_services.makeGeocoder() : nullptr;
    if (manager)
        manager->stopUpdatingLocation();
    if (!made) {
        block(std::nullopt);
        return;
    }
    // The list owns the geocoder until it has answered. A std::list keeps the iterator captured
    // below valid while other geocoders are added or erased.
    m_geocoders.push_back(std::move(made));
    auto it = std::prev(m_geocoders.end());
    QPointer<OLLocaitonHelper> self(this);
    (*it)->reverseGeocodeLocation(location, [self, it, block](const QList<OLPlacemark>& placemarks, const OLError&) {
        if (!self)
            return;
        // The geocoder is dropped after it has returned from this call.
        QTimer::singleShot(0, self, [self, it] { self->m_geocoders.erase(it); });
        if (placemarks.isEmpty()) {
            block(std::nullopt);
            return;
        }
        // Only the first place is kept, while the block gets the current one: after answers in 上海市
        // and then 北京市, getProvince() still says 上海市 but the second block received 北京市.
        if (!self->m_placemark)
            self->m_placemark = placemarks.front();
        // The event carries no place; m_placemark is set beforehand so that listeners can read it
        // from the helper.
        self->m_event.invokeInMainThread(OLAsyncResult(QVariant(), true, OLError()));
        block(placemarks.front());
    });
}

void OLLocaitonHelper::locationManagerDidFailWithError(OLLocationManager* manager, const OLError&)
{
    if (Completion block = std::exchange(m_pending, {}))
        block(std::nullopt);
    if (manager)
        manager->stopUpdatingLocation();
}

QString OLLocaitonHelper::getCountry() const { return m_placemark ? m_placemark->country : QStringLiteral(""); }

QString OLLocaitonHelper::getProvince() const
{
    return m_placemark ? m_placemark->administrativeArea : QStringLiteral("");
}

QString OLLocaitonHelper::getCity(bool municipality) const
{
    if (!m_placemark)
        return QStringLiteral("");
    static const QStringList cities = {QStringLiteral("北京市"), QStringLiteral("天津市"), QStringLiteral("上海市"),
                                       QStringLiteral("重庆市")};
    // With administrativeArea 重庆市 and locality 渝北区, true gives 重庆市 and false gives 渝北区. The names
    // must match in full, including 市.
    if (municipality && cities.contains(m_placemark->administrativeArea))
        return m_placemark->administrativeArea;
    return m_placemark->locality;
}

std::optional<QList<OLPlacemark>> OLParseGeocoderReply(const QByteArray& body)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject top = doc.object();
    // An "error_code" key rejects the reply even when placemarks are present. An empty array is
    // still a valid reply and gives an empty list, not nullopt.
    if (top.contains(QLatin1String("error_code")) || !top.value(QLatin1String("placemarks")).isArray())
        return std::nullopt;
    QList<OLPlacemark> out;
    for (const QJsonValue& v : top.value(QLatin1String("placemarks")).toArray()) {
        if (!v.isObject())
            continue;
        const QJsonObject o = v.toObject();
        OLPlacemark p;
        // A missing or non-string field becomes a null QString, so a placemark with only a country
        // is still appended.
        p.country = o.value(QLatin1String("country")).toString();
        p.administrativeArea = o.value(QLatin1String("administrativeArea")).toString();
        p.locality = o.value(QLatin1String("locality")).toString();
        p.subLocality = o.value(QLatin1String("subLocality")).toString();
        out.append(p);
    }
    return out;
}
