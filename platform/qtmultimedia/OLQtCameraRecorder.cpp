// The camera recorder over Qt Multimedia: one capture session with the camera in use, the microphone, a sink for
// the previews and a recorder.
#include "OLQtMultimedia.h"

#include "capture/OLCaptureSession.h"

#include <QAudioDevice>
#include <QAudioInput>
#include <QCamera>
#include <QCameraDevice>
#include <QCameraFormat>
#include <QFile>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaMetaData>
#include <QMediaRecorder>
#include <QVideoFrame>
#include <QVideoSink>

namespace {

// Only an explicit front-facing position counts, so a camera that reports no position is handled
// as a rear one throughout the file.
bool isFront(const QCameraDevice& device) { return device.position() == QCameraDevice::FrontFace; }

// The first usable camera on that side (rear: every camera not facing the user); null when there is none.
QCameraDevice cameraOnSide(bool front)
{
    for (const QCameraDevice& device : QMediaDevices::videoInputs())
        if (olqtmedia::usable(device) && isFront(device) == front)
            return device;
    return {};
}

QCamera::FocusMode qtFocusMode(int mode)
{
    // Qt's auto focus runs at the custom focus point; a single run has no mode of its own there.
    return mode == OLCaptureFocusModeLocked ? QCamera::FocusModeManual : QCamera::FocusModeAuto;
}

QCamera::ExposureMode qtExposureMode(int mode)
{
    return mode == OLCaptureExposureModeLocked ? QCamera::ExposureManual : QCamera::ExposureAuto;
}

QCamera::FlashMode qtFlashMode(int mode)
{
    switch (mode) {
    case OLCaptureFlashModeOn:
        return QCamera::FlashOn;
    case OLCaptureFlashModeAuto:
        return QCamera::FlashAuto;
    default:
        return QCamera::FlashOff;
    }
}

// The machine's session over Qt Multimedia.
class QtCameraRecorder : public QObject, public OLCameraRecorder {
public:
    // Wires the session once; later camera changes replace only the camera, while the sink,
    // recorder and microphone stay attached. The front side is selected here but nothing is
    // started, so frames flow only after startRunning. Results of a recording reach the host
    // through the recorder signals connected below, not through return values.
    explicit QtCameraRecorder(const Host& host) : m_host(host)
    {
        m_session.setVideoSink(&m_sink);
        m_session.setRecorder(&m_recorder);
        const QAudioDevice mic = QMediaDevices::defaultAudioInput();
        if (!mic.isNull()) {
            m_audio = new QAudioInput(mic, this);
            m_session.setAudioInput(m_audio);
        }
        // Whether the rear camera has a torch: asked of a camera object that is not started.
        if (const QCameraDevice rear = cameraOnSide(false); !rear.isNull()) {
            // The probe lives only in this block, so it is gone before the camera in use is
            // created.
            QCamera probe(rear);
            m_rearTorch = probe.isTorchModeSupported(QCamera::TorchOn);
        }
        setCameraPosition(OLCaptureDevicePositionFront);
        connect(&m_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
            // The size is taken from every valid frame, before the throttle, so pictureSize stays
            // current even when the preview is skipped.
            if (frame.isValid())
                m_frameSize = frame.size();
            const qint64 now = m_host.nowMs();
            // At least 66 ms lie between previews, about 15 a second. With frames at 0, 33 and 67
            // ms, the one at 33 is dropped and the one at 67 goes on. Returning here also spares
            // the costly conversion to an image.
            if (now - m_lastPreviewMs < 66)
                return;
            m_lastPreviewMs = now;
            const QImage picture = frame.toImage();
            if (!picture.isNull())
                m_host.previewFrame(picture);
        });
        connect(&m_recorder, &QMediaRecorder::recorderStateChanged, this, [this](QMediaRecorder::RecorderState state) {
            // The host learns of the start only once the recorder really enters the recording
            // state, not when record() is called.
            if (state == QMediaRecorder::RecordingState) {
                m_host.recordingStarted(m_path);
                m_host.recordingChanged(true);
            } else if (state == QMediaRecorder::StoppedState && m_recordingStarted) {
                // Cleared before the host is called, so one startRecording gives at most one
                // recordingFinished, even if the host starts another recording from the callback.
                m_recordingStarted = false;
                m_host.recordingChanged(false);
                // The recorder may settle on a location other than the one asked for; the
                // requested path is the fallback when it names no local file.
                const QString path = m_recorder.actualLocation().toLocalFile();
                m_host.recordingFinished(path.isEmpty() ? m_path : path, m_error);
            }
        });
        connect(&m_recorder, &QMediaRecorder::errorOccurred, this, [this](QMediaRecorder::Error, const QString& text) {
            m_host.logError(QStringLiteral("movie recording failed: %1").arg(text));
            // Never left empty, because an empty m_error is what recordingFinished carries when no
            // error was reported.
            m_error = text.isEmpty() ? QStringLiteral("recording failed") : text;
        });
    }
    bool hasCamera() const override { return m_camera != nullptr; }
    bool hasMicrophone() const override { return m_audio != nullptr; }
    int cameraPosition() const override
    {
        // A camera of unknown position (a desktop camera) is a rear one.
        if (!m_camera)
            return OLCaptureDevicePositionUnspecified;
        return isFront(m_camera->cameraDevice()) ? OLCaptureDevicePositionFront : OLCaptureDevicePositionBack;
    }

    // The device list is asked again on each call, so plugging a camera in or out shows at once,
    // unlike the torch answer, which is cached in m_rearTorch.
    bool isCameraSupported() const override { return !cameraOnSide(false).isNull(); }
    bool isFrontCameraSupported() const override { return !cameraOnSide(true).isNull(); }
    bool isTorchSupported() const override { return m_rearTorch; }
    bool isFocusPointSupported() const override
    {
        return m_camera && m_camera->supportedFeatures().testFlag(QCamera::Feature::CustomFocusPoint);
    }
    QSizeF pictureSize() const override
    {
        // Real frames win over the configured format. The format's resolution serves only until
        // the first frame after a camera or format change.
        if (!m_frameSize.isEmpty())
            return m_frameSize;
        return m_camera ? QSizeF(m_camera->cameraFormat().resolution()) : QSizeF();
    }

    void setPictureSizePreset(const QSize& size) override
    {
        m_preset = size;
        applyPreset();
    }

    void setFlashMode(int mode) override
    {
        if (m_camera && m_camera->isFlashModeSupported(qtFlashMode(mode)))
            m_camera->setFlashMode(qtFlashMode(mode));
    }

    void focusWithMode(int focus, int exposure, const QPointF& devicePoint) override
    {
        if (!m_camera) {
            m_host.logError(QStringLiteral("对焦错误:%1").arg(QStringLiteral("no camera")));
            return;
        }
        // The point is set before the modes so that the focus mode chosen next already applies to
        // it. Each of the three settings is checked by itself, so a camera lacking one still gets
        // the others.
        if (m_camera->supportedFeatures().testFlag(QCamera::Feature::CustomFocusPoint))
            m_camera->setCustomFocusPoint(devicePoint);
        if (m_camera->isFocusModeSupported(qtFocusMode(focus)))
            m_camera->setFocusMode(qtFocusMode(focus));
        if (m_camera->isExposureModeSupported(qtExposureMode(exposure)))
            m_camera->setExposureMode(qtExposureMode(exposure));
        // Qt Multimedia 6.4 has no exposure point and reports no subject-area changes.
    }

    bool setCameraPosition(int position) override
    {
        // The camera on the asked side, else the first one.
        QCameraDevice chosen;
        if (position != OLCaptureDevicePositionUnspecified)
            chosen = cameraOnSide(position == OLCaptureDevicePositionFront);
        // Once chosen is filled the condition fails for the rest, so the first usable device wins.
        // On a desktop with one camera of unknown position, asking for the front finds none on
        // that side, falls back to that camera and returns true; cameraPosition then answers back.
        for (const QCameraDevice& device : QMediaDevices::videoInputs())
            if (chosen.isNull() && olqtmedia::usable(device))
                chosen = device;
        // Nothing has been touched yet, so a failed switch leaves the current camera in place.
        if (chosen.isNull())
            return false;
        const bool wasRunning = m_running;
        auto* camera = new QCamera(chosen, this);
        connect(camera, &QCamera::errorOccurred, this, [this](QCamera::Error, const QString& text) {
            m_host.logError(QStringLiteral("camera error: %1").arg(text));
            m_host.runtimeError(text);
        });
        // The session moves to the new camera before the old one is deleted, so it never refers to
        // a destroyed object. On the first call m_camera is null and the delete does nothing.
        m_session.setCamera(camera);
        delete m_camera;
        m_camera = camera;
        // The old camera's frame size must not be reported for the new one.
        m_frameSize = QSize();
        // The preset outlives the camera, so it is matched again against the new device's formats,
        // before the camera starts.
        applyPreset();
        if (wasRunning)
            m_camera->start();
        // A started rear camera tells for sure whether it has a torch.
        if (!isFront(chosen))
            connect(camera, &QCamera::activeChanged, this, [this, camera](bool active) {
                // A signal from a camera that has since been replaced must not change the torch
                // answer.
                if (!active || camera != m_camera)
                    return;
                const bool torch = camera->isTorchModeSupported(QCamera::TorchOn);
                if (torch != m_rearTorch) {
                    m_rearTorch = torch;
                    m_host.capabilitiesChanged();
                }
            });
        return true;
    }

    void setTorch(bool on) override
    {
        // The torch belongs to the rear camera; only the camera in use can be told.
        const QCamera::TorchMode mode = on ? QCamera::TorchOn : QCamera::TorchOff;
        // With the front camera in use the request is dropped, not remembered for a later switch
        // to the rear.
        if (m_camera && !isFront(m_camera->cameraDevice()) && m_camera->isTorchModeSupported(mode))
            m_camera->setTorchMode(mode);
    }
    void selectContinuousExposure() override
    {
        if (m_camera && m_camera->isExposureModeSupported(QCamera::ExposureAuto))
            m_camera->setExposureMode(QCamera::ExposureAuto);
    }

    void startRunning() override
    {
        if (!m_camera)
            return;
        // Records what was asked for, not whether the camera became active; setCameraPosition uses
        // it to decide whether a new camera is started.
        m_running = true;
        m_camera->start();
    }
    void stopRunning() override
    {
        // The recorder is stopped ahead of the camera that feeds it. The end of the recording is
        // still announced by the state handler.
        if (m_recorder.recorderState() != QMediaRecorder::StoppedState)
            m_recorder.stop();
        m_running = false;
        if (m_camera)
            m_camera->stop();
    }
    bool isRunning() const override { return m_running; }

    bool startRecording(const QString& path, int turnDegrees) override
    {
        // Refused without a running camera or while a recording is not fully stopped. This comes
        // before the remove below, so a refused call leaves an existing file alone.
        if (!m_camera || !m_running || m_recorder.recorderState() != QMediaRecorder::StoppedState)
            return false;
        QFile::remove(path);
        QMediaFormat format(QMediaFormat::QuickTime);
        format.setVideoCodec(QMediaFormat::VideoCodec::H264);
        format.setAudioCodec(QMediaFormat::AudioCodec::AAC);
        m_recorder.setMediaFormat(format);
        m_recorder.setQuality(QMediaRecorder::NormalQuality);
        // The movie size is fixed and does not follow the picture size preset.
        m_recorder.setVideoResolution(640, 480);
        m_recorder.setOutputLocation(QUrl::fromLocalFile(path));
        // Starts from the present metadata so that other entries survive. The turn is stored as a
        // tag for players; no frame is rotated here.
        QMediaMetaData meta = m_recorder.metaData();
        meta.insert(QMediaMetaData::Orientation, turnDegrees);
        m_recorder.setMetaData(meta);
        m_path = path;
        m_error.clear();
        // Set before record(), since the state handler reports an end only while this is true.
        m_recordingStarted = true;
        m_recorder.record();
        // True means the recording was requested; later failures arrive through the error and
        // state signals.
        return true;
    }
    void stopRecording() override { m_recorder.stop(); }
    bool isRecording() const override { return m_recorder.recorderState() == QMediaRecorder::RecordingState; }

private:
    // The camera's format of the preset's resolution, when it has one (the highest frame rate of those).
    void applyPreset()
    {
        if (!m_camera || m_preset.isEmpty())
            return;
        QCameraFormat best;
        // The comparison is strict, so among equal frame rates the first listed stays. For a 1280
        // x 720 preset offered at 15 and 30 frames a second, the 30 one is taken. Without an exact
        // match the camera keeps its format.
        for (const QCameraFormat& format : m_camera->cameraDevice().videoFormats())
            if (format.resolution() == m_preset && (best.isNull() || format.maxFrameRate() > best.maxFrameRate()))
                best = format;
        if (!best.isNull()) {
            m_camera->setCameraFormat(best);
            m_frameSize = QSize();
        }
    }

    Host m_host;
    QMediaCaptureSession m_session;
    QVideoSink m_sink;
    QMediaRecorder m_recorder;
    QCamera* m_camera = nullptr;
    QAudioInput* m_audio = nullptr;
    bool m_rearTorch = false;
    QSize m_frameSize;
    QSize m_preset;
    bool m_running = false;
    bool m_recordingStarted = false;
    // Starts far enough below zero that the first frame passes the 66 ms check even if the host's
    // clock begins at 0.
    qint64 m_lastPreviewMs = -1000;
    QString m_path;
    QString m_error;
};

} // namespace

namespace olqtmedia {

// The recorder is created without a parent, so the caller owns it.
OLCameraRecorder* makeCameraRecorder(const OLCameraRecorder::Host& host) { return new QtCameraRecorder(host); }

} // namespace olqtmedia
