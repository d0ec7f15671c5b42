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
// the layer's clock (UIClock), so the export that follows runs on a real movie.
//
// Threads: a session is created and driven on the main thread and reports there (signals). Qt Multimedia's
// objects live on the main thread and work asynchronously; the stand-in writes its movie on a thread of its own.
#include <QImage>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

enum OLCaptureDevicePosition {
    OLCaptureDevicePositionUnspecified = 0,
    OLCaptureDevicePositionBack = 1,
    OLCaptureDevicePositionFront = 2,
};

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

    virtual void startRunning() = 0;
    virtual void stopRunning() = 0;
    virtual bool isRunning() const = 0;

    // Records into PATH (a QuickTime movie, replaced). recordingChanged(true) follows when it runs.
    virtual bool startRecording(const QString& path) = 0;
    // Ends the recording; recordingFinished follows once the movie is complete.
    virtual void stopRecording() = 0;
    virtual bool isRecording() const = 0;

signals:
    // The newest camera picture, upright (main thread, at most about 15 a second).
    void previewFrame(const QImage& picture);
    void recordingChanged(bool recording);
    // The movie at PATH is complete (ERROR empty) or failed (ERROR set; PATH may be incomplete).
    void recordingFinished(const QString& path, const QString& error);
    // The session stopped by itself (a device error); the screen restarts it.
    void runtimeError(const QString& error);

protected:
    explicit OLCaptureSession(QObject* parent = nullptr) : QObject(parent) {}
};

// The machine's cameras: whether one may be used (present and readable).
bool OLCaptureCameraAvailable();
