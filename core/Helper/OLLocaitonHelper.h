#pragma once
// OLLocaitonHelper (spelled so): the user's place. asyncGetGeolocation asks the platform for one fix, turns it
// into a placemark by reverse geocoding and hands that to the block; the first placemark ever found is kept (never
// replaced, never cleared) and read as country, province and city texts; every successful geocoding posts
// "ol.event.location.geo.update". A request replaced while still locating is answered with no place; a location
// failure and an empty or failed geocoding answer with no place and post nothing. Main thread only.
#include "Base/OLEventHandler.h"
#include "Helper/OLLocationServices.h"

#include <QObject>
#include <list>
#include <optional>

class OLLocaitonHelper : public QObject, public OLLocationManagerDelegate {
    Q_OBJECT
public:
    using Completion = std::function<void(const std::optional<OLPlacemark>& placemark)>;

    // The process's helper, made on the first call with the installed services.
    static OLLocaitonHelper* GetInstance();
    // The platform services GetInstance's helper uses (install before the first GetInstance).
    static void installServices(OLLocationServices services);

    // A helper of its own (tests); initilize() is called.
    explicit OLLocaitonHelper(OLLocationServices services, QObject* parent = nullptr);
    ~OLLocaitonHelper() override;

    // Makes the location manager: this helper as delegate, best accuracy, 5 m distance filter.
    void initilize();

    void asyncGetGeolocation(Completion completion);

    const std::optional<OLPlacemark>& locationPlacemark() const { return m_placemark; }
    const OLEventHandler& eventLocationGeoUpdate() const { return m_event; }

    // The kept place's texts; "" while none is kept.
    QString getCountry() const;
    QString getProvince() const;
    // The locality; with municipality YES, a province-level city (北京市, 天津市, 上海市, 重庆市) names itself.
    QString getCity(bool municipality) const;

    void locationManagerDidUpdateToLocation(OLLocationManager* manager, const OLLocation& location,
                                            const OLLocation& fromLocation) override;
    void locationManagerDidFailWithError(OLLocationManager* manager, const OLError& error) override;

private:
    OLLocationServices m_services;
    std::unique_ptr<OLLocationManager> m_manager;
    Completion m_pending;
    std::optional<OLPlacemark> m_placemark;
    OLEventHandler m_event{QStringLiteral("ol.event.location.geo.update")};
    // Geocoders whose answer is outstanding, dropped after they answered.
    std::list<std::unique_ptr<OLGeocoder>> m_geocoders;
};
