#pragma once
// The capture session of the video message recorder: a camera and a microphone recorded into a QuickTime movie,
// with the camera's pictures for a preview.
//
// The machine's session runs over Qt Multimedia (QMediaCaptureSession with QCamera, QAudioInput, QMediaRecorder
// and a QVideoSink for the preview); Qt Multimedia 6.4 uses its GStreamer back end here, which records with the
// plugins of gstreamer1.0-plugins-good (QuickTime muxer, V4L2 camera), -ugly (x264enc) and gstreamer1.0-libav
// (AAC). Camera access is "denied" when the machine has no camera or its device node cannot be read.
//
// The stand-in (OLTestMovieCaptureSession, set as the factory in tests and screenshots) shows the test movie's
// pictures as its preview and, when a recording stops, writes the test movie as long as the recording lasted on
// the layer's clock (UIClock), with or without its tone, so the export or merge that follows runs on a real movie.
//
// Camera controls: the torch of the rear camera, the lens switch between the front and the rear camera, focus and
// exposure at a point of interest, and the flash mode. Over Qt Multimedia 6.4 they map onto QCamera's torch, flash,
// focus (auto focus at a custom focus point; no single focus run exists there, so a focus run is Qt's auto focus at
// the point) and exposure modes (no exposure point and no subject-area notice exist there); a control the camera
// does not offer is left alone. "Rear" is every camera that does not face the user (a desktop camera of unknown
// position counts as rear).
//
// Threads: a session is created and driven on the main thread and reports there (signals). Qt Multimedia's
// objects live on the main thread and work asynchronously; the stand-in writes its movie on a thread of its own.
#include <QImage>
#include <QObject>
#include <QPointF>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>

enum OLCaptureDevicePosition {
    OLCaptureDevicePositionUnspecified = 0,
    OLCaptureDevicePositionBack = 1,
    OLCaptureDevicePositionFront = 2,
};

// Focus, exposure and flash modes, with the values of a mobile capture API.
enum OLCaptureFocusMode {
    OLCaptureFocusModeLocked = 0,
    OLCaptureFocusModeAutoFocus = 1, // one focus run
    OLCaptureFocusModeContinuousAutoFocus = 2,
};
enum OLCaptureExposureMode {
    OLCaptureExposureModeLocked = 0,
    OLCaptureExposureModeAutoExpose = 1,
    OLCaptureExposureModeContinuousAutoExposure = 2,
};
enum OLCaptureFlashMode {
    OLCaptureFlashModeOff = 0,
    OLCaptureFlashModeOn = 1,
    OLCaptureFlashModeAuto = 2,
};
// How the device stands, with the values of the interface orientation. A recording is marked with the clockwise turn
// that shows its pictures upright (OLCaptureTurnDegrees); the camera's own picture is upright in portrait.
enum OLCaptureVideoOrientation {
    OLCaptureVideoOrientationPortrait = 1,
    OLCaptureVideoOrientationPortraitUpsideDown = 2,
    OLCaptureVideoOrientationLandscapeRight = 3, // the device's top turned to the left
    OLCaptureVideoOrientationLandscapeLeft = 4,  // the device's top turned to the right
};
int OLCaptureTurnDegrees(OLCaptureVideoOrientation orientation);

// How a preview shows the camera's picture: stretched, fitted inside (bars), or filling (cropped).
enum class OLCaptureVideoGravity { Resize, ResizeAspect, ResizeAspectFill };

// The point of interest, (0, 0) top left to (1, 1) bottom right of the camera's picture of PICTURE pixels, under
// POINT of a preview of VIEW points that shows that picture with GRAVITY. (0.5, 0.5), the centre, when the point
// lies on a fitted preview's bars or a size is empty.
QPointF OLCapturePointOfInterest(const QPointF& point, const QSizeF& view, const QSizeF& picture,
                                 OLCaptureVideoGravity gravity);

class OLCaptureSession : public QObject {
    Q_OBJECT
public:
    using Factory = std::function<std::unique_ptr<OLCaptureSession>()>;
    // A new session: the factory's when one is set, else the machine's.
    static std::unique_ptr<OLCaptureSession> create();
    // Tests and screenshots; an empty factory returns to the machine's session.
    static void setFactory(Factory factory);

    // Whether the camera may be used (false: none, or unreadable).
    virtual bool isCameraAuthorized() const = 0;
    virtual bool hasMicrophone() const = 0;
    // The camera in use (Unspecified when none).
    virtual OLCaptureDevicePosition cameraPosition() const = 0;
    // Uses the camera at POSITION, or the first camera when none is there; false without a camera.
    virtual bool setCameraPosition(OLCaptureDevicePosition position) = 0;

    // The cameras found: a rear one (every camera not facing the user) and a front one.
    virtual bool isCameraSupported() const = 0;
    virtual bool isFrontCameraSupported() const = 0;
    // The rear camera has a torch.
    virtual bool isTorchSupported() const = 0;
    // The camera in use takes a focus point (false: a touch cannot move its focus).
    virtual bool isFocusPointSupported() const = 0;
    // The torch state last asked for through openTorch.
    bool isTorchOn() const { return m_torchOn; }
    bool isUsingFrontCamera() const { return cameraPosition() == OLCaptureDevicePositionFront; }
    // The picture size of the camera in use (pixels; empty when unknown).
    virtual QSizeF pictureSize() const = 0;
    // Asks the camera in use, and each camera taken into use later, for pictures of SIZE pixels where it offers
    // that size (an empty size: the camera's own choice).
    virtual void setPictureSizePreset(const QSize& size) = 0;

    // Swaps the rear and the front camera: only with both cameras, a camera in use and no recording running (a
    // recording would lose its camera). A lit torch is put out first; the new camera takes continuous automatic
    // exposure when it offers it. False when nothing changed.
    bool switchCamera();
    // Records the wish and, when the rear camera has a torch, lights or puts out the torch.
    void openTorch(bool on);
    // Sets the camera's flash mode when it has a flash that offers the mode.
    virtual void setFlashMode(OLCaptureFlashMode mode) = 0;
    // Focus at the point of a preview of VIEW points (aspect fill) under the touch: one focus run and continuous
    // exposure there, watching the subject area.
    void focusInPoint(const QPointF& point, const QSizeF& view);
    // Applies to the camera in use whatever of it the camera offers: the focus point of interest, the focus mode,
    // the exposure point of interest, the exposure mode, and whether subject-area changes are reported.
    virtual void focusWithMode(OLCaptureFocusMode focus, OLCaptureExposureMode exposure, const QPointF& devicePoint,
                               bool monitorSubjectAreaChange) = 0;

    virtual void startRunning() = 0;
    virtual void stopRunning() = 0;
    virtual bool isRunning() const = 0;

    // The device's orientation for the preview and for recordings started from now on.
    void setVideoOrientation(OLCaptureVideoOrientation orientation) { m_videoOrientation = orientation; }
    OLCaptureVideoOrientation videoOrientation() const { return m_videoOrientation; }

    // Records into PATH (a QuickTime movie, replaced), marked with the turn of the video orientation; each
    // recording is one file of its own (a recorder of several segments starts one per segment, with the sound
    // when hasMicrophone()). recordingStarted(PATH) and recordingChanged(true) follow when it runs.
    virtual bool startRecording(const QString& path) = 0;
    // Ends the recording; recordingFinished follows once the movie is complete.
    virtual void stopRecording() = 0;
    virtual bool isRecording() const = 0;

signals:
    // The newest camera picture, upright (main thread, at most about 15 a second).
    void previewFrame(const QImage& picture);
    void recordingChanged(bool recording);
    // The recording into PATH has started writing (main thread).
    void recordingStarted(const QString& path);
    // The movie at PATH is complete (ERROR empty) or failed (ERROR set; PATH may be incomplete) (main thread).
    void recordingFinished(const QString& path, const QString& error);
    // The session stopped by itself (a device error); the screen restarts it.
    void runtimeError(const QString& error);
    // The picture changed much while subject-area changes are watched (focus again).
    void subjectAreaDidChange();
    // What the cameras offer became known or changed (torch, cameras).
    void capabilitiesChanged();

protected:
    explicit OLCaptureSession(QObject* parent = nullptr) : QObject(parent) {}
    // Lights or puts out the rear camera's torch (only called when it has one).
    virtual void setTorch(bool on) = 0;
    // Selects continuous automatic exposure on the camera in use when it offers it.
    virtual void selectContinuousExposure() = 0;

private:
    bool m_torchOn = false;
    OLCaptureVideoOrientation m_videoOrientation = OLCaptureVideoOrientationPortrait;
};

// The machine's cameras: whether one may be used (present and readable).
bool OLCaptureCameraAvailable();
