#pragma once
// What the location helper needs of the platform: a location manager (authorisation, accuracy, distance filter,
// start, stop; it reports fixes and failures to its delegate on the main thread) and a reverse geocoder (a place
// for a position, answered once on the main thread). platform/location implements both over Qt Positioning and
// a configured geocoding address; tests install their own.
#include "Base/OLError.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

struct OLLocation {
    double latitude = 0;
    double longitude = 0;
    double horizontalAccuracy = -1; // metres; negative when unknown
};

// A place as a phone names it: "中国", "上海市", "上海市", "浦东新区".
struct OLPlacemark {
    QString country;
    QString administrativeArea;
    QString locality;
    QString subLocality;
};

class OLLocationManager;

class OLLocationManagerDelegate {
public:
    virtual ~OLLocationManagerDelegate() = default;
    virtual void locationManagerDidUpdateToLocation(OLLocationManager* manager, const OLLocation& location,
                                                    const OLLocation& fromLocation) = 0;
    virtual void locationManagerDidFailWithError(OLLocationManager* manager, const OLError& error) = 0;
};

class OLLocationManager {
public:
    // The best accuracy the platform offers (desiredAccuracy).
    static constexpr double kAccuracyBest = -1;

    virtual ~OLLocationManager() = default;
    void setDelegate(OLLocationManagerDelegate* delegate) { m_delegate = delegate; }
    OLLocationManagerDelegate* delegate() const { return m_delegate; }

    // True when the platform knows the "always" authorisation request (the helper then asks for use while the
    // application is in use).
    virtual bool respondsToRequestAlwaysAuthorization() const = 0;
    virtual void requestWhenInUseAuthorization() = 0;
    virtual void setDesiredAccuracy(double metres) = 0;
    // Fixes closer than this to the last one reported are not reported.
    virtual void setDistanceFilter(double metres) = 0;
    virtual void startUpdatingLocation() = 0;
    virtual void stopUpdatingLocation() = 0;

private:
    OLLocationManagerDelegate* m_delegate = nullptr;
};

class OLGeocoder {
public:
    // The places found (may be empty) or the failure; called once, on the main thread.
    using Completion = std::function<void(const QList<OLPlacemark>& placemarks, const OLError& error)>;
    virtual ~OLGeocoder() = default;
    virtual void reverseGeocodeLocation(const OLLocation& location, Completion completion) = 0;
};

// Reads a reverse geocoder's reply {"placemarks": [{country, administrativeArea, locality, subLocality}]}:
// nullopt for anything else (not JSON, "error_code", no "placemarks" array); elements that are not objects are
// skipped.
std::optional<QList<OLPlacemark>> OLParseGeocoderReply(const QByteArray& body);

// The factories the location helper uses; empty ones make the helper answer every request with no place.
struct OLLocationServices {
    std::function<std::unique_ptr<OLLocationManager>()> makeLocationManager;
    std::function<std::unique_ptr<OLGeocoder>()> makeGeocoder;
};
