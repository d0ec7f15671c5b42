#include "OLCaptureSession.h"

#include "Base/OLLog.h"

#include <QAudioDevice>
#include <QAudioInput>
#include <QCamera>
#include <QCameraDevice>
#include <QFile>
#include <QFileInfo>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaRecorder>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

#include "uikit/UIClock.h"

namespace {

OLCaptureSession::Factory& factorySlot()
{
    static OLCaptureSession::Factory factory;
    return factory;
}

// A camera this user may open: present, and its device node readable.
bool usable(const QCameraDevice& device)
{
    if (device.isNull())
        return false;
    const QString id = QString::fromUtf8(device.id());
    return !id.startsWith(QLatin1String("/dev/")) || QFileInfo(id).isReadable();
}

OLCaptureDevicePosition positionOf(const QCameraDevice& device)
{
    switch (device.position()) {
    case QCameraDevice::BackFace:
        return OLCaptureDevicePositionBack;
    case QCameraDevice::FrontFace:
        return OLCaptureDevicePositionFront;
    default:
        return OLCaptureDevicePositionUnspecified;
    }
}

// The machine's session over Qt Multimedia.
class QtCaptureSession : public OLCaptureSession {
public:
    QtCaptureSession()
    {
        m_session.setVideoSink(&m_sink);
        m_session.setRecorder(&m_recorder);
        const QAudioDevice mic = QMediaDevices::defaultAudioInput();
        if (!mic.isNull()) {
            m_audio = new QAudioInput(mic, this);
            m_session.setAudioInput(m_audio);
        }
        setCameraPosition(OLCaptureDevicePositionFront);
        connect(&m_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
            const qint64 now = UIClock::nowMs();
            if (now - m_lastPreviewMs < 66)
                return;
            m_lastPreviewMs = now;
            const QImage picture = frame.toImage();
            if (!picture.isNull())
                emit previewFrame(picture);
        });
        connect(&m_recorder, &QMediaRecorder::recorderStateChanged, this, [this](QMediaRecorder::RecorderState state) {
            if (state == QMediaRecorder::RecordingState) {
                emit recordingChanged(true);
            } else if (state == QMediaRecorder::StoppedState && m_recordingStarted) {
                m_recordingStarted = false;
                emit recordingChanged(false);
                const QString path = m_recorder.actualLocation().toLocalFile();
                emit recordingFinished(path.isEmpty() ? m_path : path, m_error);
            }
        });
        connect(&m_recorder, &QMediaRecorder::errorOccurred, this, [this](QMediaRecorder::Error, const QString& text) {
            OLLog(OLLogLevelError, QStringLiteral("movie recording failed: %1").arg(text));
            m_error = text.isEmpty() ? QStringLiteral("recording failed") : text;
        });
    }

    bool isCameraAuthorized() const override { return m_camera != nullptr; }
    bool hasMicrophone() const override { return m_audio != nullptr; }
    OLCaptureDevicePosition cameraPosition() const override
    {
        return m_camera ? positionOf(m_camera->cameraDevice()) : OLCaptureDevicePositionUnspecified;
    }

    bool setCameraPosition(OLCaptureDevicePosition position) override
    {
        QCameraDevice chosen;
        for (const QCameraDevice& device : QMediaDevices::videoInputs()) {
            if (!usable(device))
                continue;
            if (chosen.isNull())
                chosen = device;
            if (positionOf(device) == position) {
                chosen = device;
                break;
            }
        }
        if (chosen.isNull())
            return false;
        const bool wasRunning = m_running;
        auto* camera = new QCamera(chosen, this);
        connect(camera, &QCamera::errorOccurred, this, [this](QCamera::Error, const QString& text) {
            OLLog(OLLogLevelError, QStringLiteral("camera error: %1").arg(text));
            emit runtimeError(text);
        });
        m_session.setCamera(camera);
        delete m_camera;
        m_camera = camera;
        if (wasRunning)
            m_camera->start();
        return true;
    }

    void startRunning() override
    {
        if (!m_camera)
            return;
        m_running = true;
        m_camera->start();
    }
    void stopRunning() override
    {
        if (m_recorder.recorderState() != QMediaRecorder::StoppedState)
            m_recorder.stop();
        m_running = false;
        if (m_camera)
            m_camera->stop();
    }
    bool isRunning() const override { return m_running; }

    bool startRecording(const QString& path) override
    {
        if (!m_camera || !m_running || m_recorder.recorderState() != QMediaRecorder::StoppedState)
            return false;
        QFile::remove(path);
        QMediaFormat format(QMediaFormat::QuickTime);
        format.setVideoCodec(QMediaFormat::VideoCodec::H264);
        format.setAudioCodec(QMediaFormat::AudioCodec::AAC);
        m_recorder.setMediaFormat(format);
        m_recorder.setQuality(QMediaRecorder::NormalQuality);
        m_recorder.setVideoResolution(640, 480);
        m_recorder.setOutputLocation(QUrl::fromLocalFile(path));
        m_path = path;
        m_error.clear();
        m_recordingStarted = true;
        m_recorder.record();
        return true;
    }
    void stopRecording() override { m_recorder.stop(); }
    bool isRecording() const override { return m_recorder.recorderState() == QMediaRecorder::RecordingState; }

private:
    QMediaCaptureSession m_session;
    QVideoSink m_sink;
    QMediaRecorder m_recorder;
    QCamera* m_camera = nullptr;
    QAudioInput* m_audio = nullptr;
    bool m_running = false;
    bool m_recordingStarted = false;
    qint64 m_lastPreviewMs = -1000;
    QString m_path;
    QString m_error;
};

} // namespace

std::unique_ptr<OLCaptureSession> OLCaptureSession::create()
{
    if (factorySlot())
        return factorySlot()();
    return std::make_unique<QtCaptureSession>();
}

void OLCaptureSession::setFactory(Factory factory) { factorySlot() = std::move(factory); }

bool OLCaptureCameraAvailable()
{
    for (const QCameraDevice& device : QMediaDevices::videoInputs())
        if (usable(device))
            return true;
    return false;
}
