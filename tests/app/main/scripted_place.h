/*
 * Supplies the location helper with factories whose managers and geocoders refer back to one
 * ScriptedPlace, which must therefore stay alive and unmoved while they can be used. Making a
 * manager records it here, fix() reports a position through that manager's delegate, and a
 * geocoder answers with the named place whatever the coordinates.
 */
#pragma once
// A location service whose fixes the test gives; its geocoder names one place (Guangzhou's Tianhe district unless
// the test names another). Install it before the process's location helper is first used.
#include "Helper/OLLocaitonHelper.h"
#include "Helper/OLLocationServices.h"

#include <QTimer>
#include <memory>

namespace maintest {

struct ScriptedPlace {
    int starts = 0;
    // Not owned: null until the helper makes a manager, then the latest one made.
    OLLocationManager* manager = nullptr;
    OLPlacemark named{QStringLiteral("中国"), QStringLiteral("广东省"), QStringLiteral("广州市"), QStringLiteral("天河区")};

    class Manager : public OLLocationManager {
    public:
        explicit Manager(ScriptedPlace& s) : m_s(s) { s.manager = this; }
        bool respondsToRequestAlwaysAuthorization() const override { return true; }
        void requestWhenInUseAuthorization() override {}
        void setDesiredAccuracy(double) override {}
        void setDistanceFilter(double) override {}
        void startUpdatingLocation() override { ++m_s.starts; }
        void stopUpdatingLocation() override {}

    private:
        ScriptedPlace& m_s;
    };
    class Geocoder : public OLGeocoder {
    public:
        explicit Geocoder(const ScriptedPlace& s) : m_s(s) {}
        void reverseGeocodeLocation(const OLLocation&, Completion completion) override
        {
            // Answers from the event loop, after the call has returned; the place is copied now,
            // so changing it later affects only later requests.
            QTimer::singleShot(0, [completion, place = m_s.named] { completion({place}, OLError()); });
        }

    private:
        const ScriptedPlace& m_s;
    };
    // Needs a manager that already has its delegate.
    void fix() { manager->delegate()->locationManagerDidUpdateToLocation(manager, {23.1, 113.3, 10}, {}); }
    void install()
    {
        OLLocationServices services;
        services.makeLocationManager = [this] { return std::make_unique<Manager>(*this); };
        services.makeGeocoder = [this] { return std::make_unique<Geocoder>(*this); };
        OLLocaitonHelper::installServices(services);
    }
};

} // namespace maintest
