#pragma once
// Qt Positioning on first use: the position source behind OLQtLocationManager is an object of the module
// olqtpositioning (platform/qtpositioning, the only thing of ours that links Qt Positioning), loaded when the first
// location manager is made, so a process maps Qt Positioning only once a screen asks for the user's place. The
// module sees this header and Qt alone. Main thread.
#include <QString>

#include <functional>

// One fix: degrees, and the horizontal accuracy in metres when the source gives it (else negative).
struct OLPositionFix {
    double latitude = 0;
    double longitude = 0;
    double horizontalAccuracy = -1;
};

class OLPositionSource {
public:
    enum Methods { AllMethods, SatelliteMethods, NonSatelliteMethods };
    struct Host {
        std::function<void(const OLPositionFix&)> position; // valid fixes only
        // A source error: ACCESS_REFUSED for the user's refusal, else the source's error number.
        std::function<void(bool accessRefused, int error)> failed;
    };
    virtual ~OLPositionSource() = default;
    virtual QString sourceName() const = 0;
    virtual void setPreferredMethods(Methods methods) = 0;
    virtual void startUpdates() = 0;
    virtual void stopUpdates() = 0;
};

// The module's table. Its entry answers null for a table of another layout.
struct OLPositioningTable {
    int layout;
    // The source replaying NMEA_FILE's recorded sentences, or the system's source when it is empty; null when
    // there is none.
    OLPositionSource* (*makeSource)(const QString& nmeaFile, const OLPositionSource::Host& host);
    // The distance in metres between two places on the earth.
    double (*distanceMetres)(const OLPositionFix& a, const OLPositionFix& b);
};
inline constexpr int kOLPositioningLayout = 1;
// The entry answers its OLPositioningTable (ol::moduleTable).
using OLPositioningEntry = const void* (*)(int layout);
inline constexpr char kOLPositioningModule[] = "olqtpositioning";
inline constexpr char kOLPositioningEntry[] = "olqtpositioning_table";
