/*
 * Supplies the capture session for video messages, along with the geometry that turns a touch into
 * a point of the camera's picture. The machine's session forwards requests to a recorder of the
 * multimedia layer and re-emits its callbacks as signals; without a recorder its queries answer
 * false, empty or unspecified. Switching, torch and touch focus are decided in the base class,
 * which reaches the device through virtual calls. A factory held in a single slot, when set, takes
 * the place of the machine's session.
 */
#include "OLCaptureSession.h"

#include "Base/OLLog.h"

#include "multimedia/OLMultimedia.h"
#include "uikit/UIClock.h"

namespace {

// A static inside the function is built on first use, so the slot is ready whenever setFactory or
// create is first called. It starts empty.
OLCaptureSession::Factory& factorySlot()
{
    static OLCaptureSession::Factory factory;
    return factory;
}

// The machine's session: the camera recorder of the multimedia layer (Qt Multimedia, loaded with the first
// session). Without the layer's module the session has no camera and records nothing.
class QtCaptureSession : public OLCaptureSession {
public:
    QtCaptureSession()
    {
        // The callbacks capture this session, so the recorder must not outlive it; the destructor
        // sees to that.
        OLCameraRecorder::Host host;
        host.nowMs = [] { return UIClock::nowMs(); };
        host.logError = [](const QString& text) { OLLog(OLLogLevelError, text); };
        host.previewFrame = [this](const QImage& picture) { emit previewFrame(picture); };
        host.recordingStarted = [this](const QString& path) { emit recordingStarted(path); };
        host.recordingChanged = [this](bool recording) { emit recordingChanged(recording); };
        host.recordingFinished = [this](const QString& path, const QString& error) { emit recordingFinished(path, error); };
        host.runtimeError = [this](const QString& error) { emit runtimeError(error); };
        host.capabilitiesChanged = [this] { emit capabilitiesChanged(); };
        m_recorder = ol::makeCameraRecorder(host);
    }
    // The recorder goes first: its last reports still find this session.
    ~QtCaptureSession() override { m_recorder.reset(); }

    bool isCameraAuthorized() const override { return m_recorder && m_recorder->hasCamera(); }
    bool hasMicrophone() const override { return m_recorder && m_recorder->hasMicrophone(); }
    OLCaptureDevicePosition cameraPosition() const override
    {
        // The number is cast unchanged, so the recorder's positions must keep the same values as
        // OLCaptureDevicePosition.
        return m_recorder ? OLCaptureDevicePosition(m_recorder->cameraPosition()) : OLCaptureDevicePositionUnspecified;
    }
    bool isCameraSupported() const override { return m_recorder && m_recorder->isCameraSupported(); }
    bool isFrontCameraSupported() const override { return m_recorder && m_recorder->isFrontCameraSupported(); }
    bool isTorchSupported() const override { return m_recorder && m_recorder->isTorchSupported(); }
    bool isFocusPointSupported() const override { return m_recorder && m_recorder->isFocusPointSupported(); }
    QSizeF pictureSize() const override { return m_recorder ? m_recorder->pictureSize() : QSizeF(); }
    void setPictureSizePreset(const QSize& size) override
    {
        if (m_recorder)
            m_recorder->setPictureSizePreset(size);
    }
    void setFlashMode(OLCaptureFlashMode mode) override
    {
        if (m_recorder)
            m_recorder->setFlashMode(mode);
    }
    // The last argument is not used: this session does not watch the subject area.
    void focusWithMode(OLCaptureFocusMode focus, OLCaptureExposureMode exposure, const QPointF& devicePoint,
                       bool) override
    {
        if (!m_recorder) {
            OLLog(OLLogLevelError, QStringLiteral("对焦错误:%1").arg(QStringLiteral("no camera")));
            return;
        }
        m_recorder->focusWithMode(focus, exposure, devicePoint);
    }
    bool setCameraPosition(OLCaptureDevicePosition position) override
    {
        return m_recorder && m_recorder->setCameraPosition(position);
    }

protected:
    void setTorch(bool on) override
    {
        if (m_recorder)
            m_recorder->setTorch(on);
    }
    void selectContinuousExposure() override
    {
        if (m_recorder)
            m_recorder->selectContinuousExposure();
    }

public:
    void startRunning() override
    {
        if (m_recorder)
            m_recorder->startRunning();
    }
    void stopRunning() override
    {
        if (m_recorder)
            m_recorder->stopRunning();
    }
    bool isRunning() const override { return m_recorder && m_recorder->isRunning(); }
    bool startRecording(const QString& path) override
    {
        // The turn is read once, here. Changing the orientation during a recording affects only
        // the next one.
        return m_recorder && m_recorder->startRecording(path, OLCaptureTurnDegrees(videoOrientation()));
    }
    void stopRecording() override
    {
        if (m_recorder)
            m_recorder->stopRecording();
    }
    bool isRecording() const override { return m_recorder && m_recorder->isRecording(); }

private:
    std::unique_ptr<OLCameraRecorder> m_recorder;
};

} // namespace

QPointF OLCapturePointOfInterest(const QPointF& point, const QSizeF& view, const QSizeF& picture,
                                 OLCaptureVideoGravity gravity)
{
    const QPointF centre(0.5, 0.5);
    // Also keeps the divisions below from dividing by zero.
    if (view.isEmpty() || picture.isEmpty())
        return centre;
    const double w = view.width(), h = view.height(), x = point.x(), y = point.y();
    const double pictureRatio = picture.width() / picture.height();
    const bool wider = w / h > pictureRatio; // the view is wider than the picture
    QPointF out = centre;
    switch (gravity) {
    case OLCaptureVideoGravity::Resize:
        out = QPointF(x / w, y / h);
        break;
    case OLCaptureVideoGravity::ResizeAspect:
        if (wider) {
            // The bars are left and right. A square picture in a view of 400 by 200 is 200 wide
            // with bars of 100: x = 150 gives 0.25, while x = 50 lies on a bar and gives the
            // centre.
            const double shown = h * pictureRatio, bar = (w - shown) / 2;
            if (x < bar || x > bar + shown)
                return centre;
            out = QPointF((x - bar) / shown, y / h);
        } else {
            // The bars are above and below. A square picture in a view of 200 by 400 has bars of
            // 100, so y = 250 gives 0.75.
            const double shown = w / pictureRatio, bar = (h - shown) / 2;
            if (y < bar || y > bar + shown)
                return centre;
            out = QPointF(x / w, (y - bar) / shown);
        }
        break;
    case OLCaptureVideoGravity::ResizeAspectFill:
        if (wider) {
            // A square picture in a view of 400 by 200 is drawn 400 high, with 100 hidden at the
            // top, so y = 0 gives 0.25 and y = 200 gives 0.75.
            const double shown = w / pictureRatio; // taller than the view, cut at top and bottom
            out = QPointF(x / w, (y + (shown - h) / 2) / shown);
        } else {
            // The same with the axes exchanged: in a view of 200 by 400 the picture is 400 wide,
            // and x = 0 gives 0.25.
            const double shown = h * pictureRatio; // wider than the view, cut at the sides
            out = QPointF((x + (shown - w) / 2) / shown, y / h);
        }
        break;
    }
    // A touch outside the view, such as a drag past its edge, is held to the picture's border.
    return QPointF(qBound(0.0, out.x(), 1.0), qBound(0.0, out.y(), 1.0));
}

int OLCaptureTurnDegrees(OLCaptureVideoOrientation orientation)
{
    // The two landscape cases lie half a turn apart, so exchanging them would show movies upside
    // down. Portrait, and a value outside the enum, need no turn.
    switch (orientation) {
    case OLCaptureVideoOrientationLandscapeLeft:
        return 90;
    case OLCaptureVideoOrientationPortraitUpsideDown:
        return 180;
    case OLCaptureVideoOrientationLandscapeRight:
        return 270;
    default:
        return 0;
    }
}

bool OLCaptureSession::switchCamera()
{
    // These checks come before any change, so a refused switch leaves the torch as it was.
    if (!isCameraSupported() || !isFrontCameraSupported() || !isCameraAuthorized() || isRecording())
        return false;
    // Done while the old camera is still in use. If the switch below then fails, the torch stays
    // out.
    if (m_torchOn)
        openTorch(false);
    // An unspecified position does not count as front, so the switch then goes to the front
    // camera.
    if (!setCameraPosition(isUsingFrontCamera() ? OLCaptureDevicePositionBack : OLCaptureDevicePositionFront))
        return false;
    // Comes after the switch because it acts on whichever camera is in use.
    selectContinuousExposure();
    return true;
}

void OLCaptureSession::openTorch(bool on)
{
    // Kept even when there is no torch, so isTorchOn tells the last wish and not the state of the
    // lamp.
    m_torchOn = on;
    if (isTorchSupported())
        setTorch(on);
}

// Right only for a preview that fills its view and crops the picture; with a fitted one the focus
// would land beside the touch. While the picture size is unknown, the focus goes to the centre.
void OLCaptureSession::focusInPoint(const QPointF& point, const QSizeF& view)
{
    focusWithMode(OLCaptureFocusModeAutoFocus, OLCaptureExposureModeContinuousAutoExposure,
                  OLCapturePointOfInterest(point, view, pictureSize(), OLCaptureVideoGravity::ResizeAspectFill), true);
}

std::unique_ptr<OLCaptureSession> OLCaptureSession::create()
{
    // Looked up at each call, so a change of factory affects only sessions created afterwards.
    if (factorySlot())
        return factorySlot()();
    return std::make_unique<QtCaptureSession>();
}

void OLCaptureSession::setFactory(Factory factory) { factorySlot() = std::move(factory); }

// Asks the multimedia layer's camera list directly, without creating a session, so a factory that
// is set has no influence on the answer. An empty list gives false.
bool OLCaptureCameraAvailable()
{
    for (const OLCameraInfo& camera : ol::cameras())
        if (camera.usable)
            return true;
    return false;
}
