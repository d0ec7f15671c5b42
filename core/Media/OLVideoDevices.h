#pragma once
// The camera and the two-picture renderer of video calls, as the video manager sees them. The core library
// links neither Qt Widgets nor Qt Multimedia: the platform layer (platform/media) implements both interfaces and
// installs their makers at start (OLVideoDevices::install); without them the video manager runs without camera
// and without pictures on screen. Frames are 32-bit BGRA pixel buffers shared by reference: a producer never
// waits for the consumer, which keeps the buffer as long as it needs it.
#include "Base/OLError.h"

#include <QObject>
#include <QRectF>
#include <QSizeF>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// Camera without access (the user refused it, or the machine has no source).
inline constexpr qint64 OLErrorVideoCaptureDenied = 180000000;

// One 32-bit BGRA picture: rows of `stride` bytes (at least width * 4).
class OLVideoFrame {
public:
    OLVideoFrame() = default;
    OLVideoFrame(int width, int height) : m_width(width), m_height(height), m_stride(width * 4),
        m_bytes(std::size_t(width > 0 && height > 0 ? width * height * 4 : 0)) {}

    int width() const { return m_width; }
    int height() const { return m_height; }
    int stride() const { return m_stride; }
    QSizeF size() const { return QSizeF(m_width, m_height); }
    const std::uint8_t* bytes() const { return m_bytes.data(); }
    std::uint8_t* mutableBytes() { return m_bytes.data(); }
    std::size_t byteCount() const { return m_bytes.size(); }

private:
    int m_width = 0;
    int m_height = 0;
    int m_stride = 0;
    std::vector<std::uint8_t> m_bytes;
};
using OLVideoFramePtr = std::shared_ptr<const OLVideoFrame>;

// Device orientations, numbered as the platform's device orientation.
enum OLDeviceOrientation : int {
    OLDeviceOrientationUnknown = 0,
    OLDeviceOrientationPortrait = 1,
    OLDeviceOrientationPortraitUpsideDown = 2,
    OLDeviceOrientationLandscapeLeft = 3,
    OLDeviceOrientationLandscapeRight = 4,
    OLDeviceOrientationFaceUp = 5,
    OLDeviceOrientationFaceDown = 6,
};

// Where camera frames go: called on the capture's own queue, one frame at a time, in order.
class OLVideoCaptureReceiver {
public:
    virtual ~OLVideoCaptureReceiver() = default;
    virtual void captureOutput(const OLVideoFramePtr& frame) = 0;
};

// The camera of a video call: 352 x 288 BGRA frames at 20 a second from the front or the back camera.
// start, stop and switch run on the main thread.
class OLVideoCapture {
public:
    virtual ~OLVideoCapture() = default;
    // Without camera access nothing starts and `error` gets OLErrorVideoCaptureDenied (false returned).
    virtual bool startCapture(bool front, OLVideoCaptureReceiver* receiver, OLError* error) = 0;
    // After it returns no frame reaches the receiver.
    virtual void stopCapture(OLError* error) = 0;
    // Stops and starts again with the other camera and the same receiver.
    virtual bool switchCapture(bool front, OLError* error) = 0;
    static QSizeF getLocalVideoSize() { return QSizeF(352, 288); }
};

// The screen's requests to the renderer and the renderer's state (plain properties, shared by both).
struct OLPresentParam {
    QObject* glkView = nullptr;  // the view drawn into (the platform's video view)
    QRectF rcExpectedLocal, rcExpectedRemote;
    QRectF rcLocal, rcRemote;
    bool showLocal = true;
    bool showRemote = true;
    bool receivedLocalData = false;
    bool receivedRemoteData = false;
    bool frontCamera = true;
    bool localZoomInner = false;
    QSizeF localVideoSize{0, 0}, remoteVideoSize{0, 0};
    int remoteAngle = 0;
    bool specialLayout = true;
};

// The two-picture renderer. Every operation but the two frame updates runs on the main thread; the frame
// updates come from the camera queue and the engine's decoding thread and never wait for drawing.
class OLVideoPresent {
public:
    virtual ~OLVideoPresent() = default;
    virtual bool startPresent(const OLPresentParam& param, OLError* error) = 0;
    virtual void stopPresent() = 0;
    virtual void present() = 0;
    virtual void updateLocalVideoDataAndPresent(const OLVideoFramePtr& frame) = 0;
    virtual void updateRemoteVideoDataAndPresent(const OLVideoFramePtr& frame, int rotation) = 0;
    virtual void updateLocalPresentRect(const QRectF& rect) = 0;
    virtual void updateRemotePresentRect(const QRectF& rect) = 0;
    virtual void updatePresentRect(const QRectF& local, const QRectF& remote) = 0;
    virtual void showLocalVideo(bool show) = 0;
    virtual void showRemoteVideo(bool show) = 0;
    virtual void setLocalZoomMode(bool inner) = 0;
    virtual void switchCamera(bool front) = 0;
    virtual void setLayoutMode(bool special) = 0;
    virtual void notifyDeviceOrientationChanged() = 0;
    virtual void startAnimation(int type) = 0;
    virtual void stopAnimation() = 0;
    virtual void updateAnimationProgress(float progress) = 0;
};

// The makers the platform installs, and the device orientation it reports (portrait when it has none).
class OLVideoDevices {
public:
    using CaptureMaker = std::function<std::unique_ptr<OLVideoCapture>()>;
    using PresentMaker = std::function<std::shared_ptr<OLVideoPresent>()>;
    using OrientationReader = std::function<int()>;

    // The view the renderer draws into, made as a child of PARENT (a widget): the call screens ask for it
    // without knowing the platform's view class. Null when none is installed (the screen then shows no video).
    using ViewMaker = std::function<QObject*(QObject* parent)>;

    static void install(CaptureMaker capture, PresentMaker present, OrientationReader orientation = {});
    static void installViewMaker(ViewMaker view);
    static QObject* makeView(QObject* parent);
    // A new capture or renderer, or null when none is installed.
    static std::unique_ptr<OLVideoCapture> makeCapture();
    static std::shared_ptr<OLVideoPresent> makePresent();
    static int deviceOrientation();
};
