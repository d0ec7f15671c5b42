/*
 * Keeps the platform's factories in one process-wide record, so the core can create cameras,
 * renderers and views without linking to them. Installing replaces a factory under the mutex; each
 * request copies it under the same mutex and calls the copy after release.
 */
#include "Media/OLVideoDevices.h"

#include <mutex>

namespace {

struct Makers {
    std::mutex mutex;
    OLVideoDevices::CaptureMaker capture;
    OLVideoDevices::PresentMaker present;
    OLVideoDevices::OrientationReader orientation;
    OLVideoDevices::ViewMaker view;
};

// Not deleted, so the mutex and makers stay usable for calls made during static destruction.
Makers& makers()
{
    static auto* m = new Makers;  // lives as long as the process
    return *m;
}

} // namespace

// Leaving out the orientation argument clears an earlier reader; the view maker is untouched.
void OLVideoDevices::install(CaptureMaker capture, PresentMaker present, OrientationReader orientation)
{
    Makers& m = makers();
    std::lock_guard lock(m.mutex);
    m.capture = std::move(capture);
    m.present = std::move(present);
    m.orientation = std::move(orientation);
}

std::unique_ptr<OLVideoCapture> OLVideoDevices::makeCapture()
{
    // Calling the copy unlocked lets a maker use this class itself without deadlock.
    CaptureMaker make;
    {
        std::lock_guard lock(makers().mutex);
        make = makers().capture;
    }
    return make ? make() : nullptr;
}

std::shared_ptr<OLVideoPresent> OLVideoDevices::makePresent()
{
    PresentMaker make;
    {
        std::lock_guard lock(makers().mutex);
        make = makers().present;
    }
    return make ? make() : nullptr;
}

int OLVideoDevices::deviceOrientation()
{
    OrientationReader read;
    {
        std::lock_guard lock(makers().mutex);
        read = makers().orientation;
    }
    // Without a reader the answer is portrait, 1, not unknown.
    return read ? read() : OLDeviceOrientationPortrait;
}

void OLVideoDevices::installViewMaker(ViewMaker view)
{
    std::lock_guard lock(makers().mutex);
    makers().view = std::move(view);
}

QObject* OLVideoDevices::makeView(QObject* parent)
{
    ViewMaker make;
    {
        std::lock_guard lock(makers().mutex);
        make = makers().view;
    }
    return make ? make(parent) : nullptr;
}
