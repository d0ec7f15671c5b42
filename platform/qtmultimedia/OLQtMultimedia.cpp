// The module's table: Qt Multimedia's players, sound effects and cameras (the recorder is in OLQtCameraRecorder).
#include "OLQtMultimedia.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QAudioSink>
#include <QAudioSource>
#include <QCamera>
#include <QCameraDevice>
#include <QFileInfo>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QSoundEffect>
#include <QVideoFrame>
#include <QVideoSink>

#include <type_traits>

namespace olqtmedia {

// Only an id that is itself a device path is checked against the file system. "/dev/video0"
// without read permission gives false, while an id in another form passes once the device is not
// null, because there is no node to test.
bool usable(const QCameraDevice& device)
{
    if (device.isNull())
        return false;
    const QString id = QString::fromUtf8(device.id());
    return !id.startsWith(QLatin1String("/dev/")) || QFileInfo(id).isReadable();
}

} // namespace olqtmedia

namespace {

// A null device gives back the default-constructed info, which is what the table's default-camera
// entry returns when there is no camera. Front and back are both false for a camera that reports
// no position.
OLCameraInfo infoOf(const QCameraDevice& device)
{
    OLCameraInfo info;
    if (device.isNull())
        return info;
    info.id = device.id();
    info.description = device.description();
    info.front = device.position() == QCameraDevice::FrontFace;
    info.back = device.position() == QCameraDevice::BackFace;
    info.usable = olqtmedia::usable(device);
    return info;
}

// Searches the devices present at the moment of the call. No match gives a null QCameraDevice,
// which the table's camera entry turns into nullptr.
QCameraDevice cameraWithId(const QByteArray& id)
{
    for (const QCameraDevice& device : QMediaDevices::videoInputs())
        if (device.id() == id)
            return device;
    return {};
}

class QtPlayback : public OLMediaPlayback {
public:
    explicit QtPlayback(const Host& host) : m_host(host)
    {
        // The sink is attached only for a host that wants pictures, so sound-only playback never
        // converts a frame. With the sink as context and the default connection type, a frame
        // signalled from another thread is queued to the sink's own thread, unlike in
        // QtCameraFrames.
        if (host.pictures) {
            m_player.setVideoSink(&m_sink);
            QObject::connect(&m_sink, &QVideoSink::videoFrameChanged, &m_sink, [this](const QVideoFrame& frame) {
                const QImage picture = frame.toImage();
                // toImage gives a null image for a frame it cannot convert; such frames are
                // dropped rather than handed on.
                if (!picture.isNull() && m_host.picture)
                    m_host.picture(picture);
            });
        }
        // With soundNeedsDevice set and no default speaker, the player gets no audio output at
        // all. Without the flag an output is made even from a null device.
        const QAudioDevice speaker = QMediaDevices::defaultAudioOutput();
        if (!host.soundNeedsDevice || !speaker.isNull()) {
            m_output = std::make_unique<QAudioOutput>(speaker);
            m_player.setAudioOutput(m_output.get());
        }
        QObject::connect(&m_player, &QMediaPlayer::mediaStatusChanged, &m_player, [this](QMediaPlayer::MediaStatus status) {
            if (status == QMediaPlayer::LoadedMedia && m_host.loaded)
                m_host.loaded();
            if (status == QMediaPlayer::EndOfMedia && m_host.ended)
                m_host.ended();
        });
    }
    ~QtPlayback() override
    {
        // Stopping the player can emit further signals, and the lambdas use this and m_host.
        // Disconnecting first keeps the host from being called while the playback is being
        // destroyed.
        QObject::disconnect(&m_player, nullptr, nullptr, nullptr);
        QObject::disconnect(&m_sink, nullptr, nullptr, nullptr);
        m_player.stop();
    }
    void setSource(const QUrl& url) override { m_player.setSource(url); }
    void play() override { m_player.play(); }
    void pause() override { m_player.pause(); }
    void stop() override { m_player.stop(); }
    void setPosition(qint64 ms) override { m_player.setPosition(ms); }
    bool isPlaying() const override { return m_player.playbackState() == QMediaPlayer::PlayingState; }
    qint64 position() const override { return m_player.position(); }
    qint64 duration() const override { return m_player.duration(); }

private:
    Host m_host;
    QVideoSink m_sink;
    // Stays null when the host's sound needs a device and none was found; the player then has no
    // audio output.
    std::unique_ptr<QAudioOutput> m_output;
    QMediaPlayer m_player; // declared last: goes before its sink and output
};

class QtSoundEffect : public OLSoundEffectPlayback {
public:
    void setSource(const QUrl& url) override { m_effect.setSource(url); }
    // Tells whether a URL was set, not whether the sound has loaded or can be played.
    bool hasSource() const override { return !m_effect.source().isEmpty(); }
    void play() override { m_effect.play(); }

private:
    QSoundEffect m_effect;
};

// The camera's frames turned into pictures on the thread that delivers them.
class QtCameraFrames : public OLCameraFrames {
public:
    explicit QtCameraFrames(const QCameraDevice& device) : m_device(device) {}
    ~QtCameraFrames() override { stop(); }

    bool start(Handler handler) override
    {
        // A second start replaces the running camera: the old session and its handler connection
        // go before new ones are made.
        stop();
        // The frame lambda shares ownership of the handler and does not capture this, so
        // delivering a frame reads no member of this object.
        auto handlerPtr = std::make_shared<Handler>(std::move(handler));
        m_camera = std::make_unique<QCamera>(m_device);
        m_capture = std::make_unique<QMediaCaptureSession>();
        m_sink = std::make_unique<QVideoSink>();
        m_capture->setCamera(m_camera.get());
        m_capture->setVideoSink(m_sink.get());
        // The direct connection runs the lambda on whichever thread emits the frame, so the
        // handler must be ready to be called away from the thread that called start(). The default
        // connection would queue such frames to the sink's thread.
        QObject::connect(m_sink.get(), &QVideoSink::videoFrameChanged, m_sink.get(),
                         [handlerPtr](const QVideoFrame& frame) {
                             const QImage picture = frame.toImage();
                             if (!picture.isNull())
                                 (*handlerPtr)(picture);
                         },
                         Qt::DirectConnection);
        m_camera->start();
        // A camera may become active only after start() has returned, so being inactive without an
        // error still counts as success. False means inactive with an error already reported; the
        // objects then remain until stop() or the next start().
        return m_camera->isActive() || m_camera->error() == QCamera::NoError;
    }

    // Each part may be null, so this also works before any start and a second call does nothing.
    void stop() override
    {
        if (m_camera)
            m_camera->stop();
        if (m_sink)
            QObject::disconnect(m_sink.get(), nullptr, nullptr, nullptr);
        // The session goes first because it refers to the camera and the sink, which it does not
        // own.
        m_capture.reset();
        m_camera.reset();
        m_sink.reset();
    }

private:
    QCameraDevice m_device;
    std::unique_ptr<QCamera> m_camera;
    std::unique_ptr<QMediaCaptureSession> m_capture;
    std::unique_ptr<QVideoSink> m_sink;
};

// Mono, 16 bits a sample: at 8000 samples a second, one second takes 8000 * 2 = 16000 bytes. That
// is the figure to use when choosing a buffer size.
QAudioFormat voiceFormat(int sampleRate)
{
    QAudioFormat format;
    format.setSampleRate(sampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

// error() converts Qt's code by its number alone, so the build must stop if these values ever
// differ between the two enums.
static_assert(int(QAudio::NoError) == OLVoiceStream::NoError && int(QAudio::UnderrunError) == OLVoiceStream::UnderrunError &&
              int(QAudio::FatalError) == OLVoiceStream::FatalError);

// A sink (output) or source (input) of the voice format.
template <class Device>
class QtVoiceStream : public OLVoiceStream {
public:
    // One template serves both directions because QAudioSink and QAudioSource have the same calls.
    // Given a QIODevice, a sink reads its samples from it and a source writes its samples to it. A
    // buffer size has to be set before start() to take effect.
    QtVoiceStream(const QAudioDevice& device, const QAudioFormat& format) : m_device(device, format) {}
    void setBufferSize(qsizetype bytes) override { m_device.setBufferSize(bytes); }
    void start(QIODevice* io) override { m_device.start(io); }
    void stop() override { m_device.stop(); }
    Error error() const override { return Error(int(m_device.error())); }

private:
    Device m_device;
};

// Returns nullptr for a missing device or one that does not support the format at this rate; no
// nearby rate is tried. Otherwise the caller owns the new stream.
template <class Device>
OLVoiceStream* makeVoiceStream(const QAudioDevice& device, int sampleRate)
{
    const QAudioFormat format = voiceFormat(sampleRate);
    if (device.isNull() || !device.isFormatSupported(format))
        return nullptr;
    return new QtVoiceStream<Device>(device, format);
}

// The entries are matched to the fields of OLMultimediaTable by position alone, so a change of
// order there must be repeated here. Objects made with new are handed over as raw pointers and
// nothing here keeps track of them.
const OLMultimediaTable kTable{
    kOLMultimediaLayout,
    [](const OLMediaPlayback::Host& host) -> OLMediaPlayback* { return new QtPlayback(host); },
    []() -> OLSoundEffectPlayback* { return new QtSoundEffect; },
    [] {
        // Cameras the user may not open are listed too; their usable flag tells them apart.
        QList<OLCameraInfo> all;
        for (const QCameraDevice& device : QMediaDevices::videoInputs())
            all << infoOf(device);
        return all;
    },
    [] { return infoOf(QMediaDevices::defaultVideoInput()); },
    [](const QByteArray& id) -> OLCameraFrames* {
        const QCameraDevice device = cameraWithId(id);
        return device.isNull() ? nullptr : new QtCameraFrames(device);
    },
    [](const OLCameraRecorder::Host& host) -> OLCameraRecorder* { return olqtmedia::makeCameraRecorder(host); },
    [] {
        QList<OLAudioOutputInfo> all;
        for (const QAudioDevice& device : QMediaDevices::audioOutputs())
            all << OLAudioOutputInfo{device.id(), device.description()};
        return all;
    },
    [](const QByteArray& id, int sampleRate) {
        QAudioDevice device = QMediaDevices::defaultAudioOutput();
        // An empty id means the default output. An id that matches no present device leaves the
        // device null, so the result is nullptr and not a stream on the default speaker.
        if (!id.isEmpty()) {
            device = {};
            for (const QAudioDevice& d : QMediaDevices::audioOutputs())
                if (d.id() == id)
                    device = d;
        }
        return makeVoiceStream<QAudioSink>(device, sampleRate);
    },
    [](int sampleRate) { return makeVoiceStream<QAudioSource>(QMediaDevices::defaultAudioInput(), sampleRate); },
};

} // namespace

// The result is an untyped pointer, so the compiler cannot check that the caller knows the same
// table. The layout number does that at run time: any other number gives nullptr. The
// static_assert ties this function's signature to the type callers use for it.
extern "C" const void* olqtmultimedia_table(int layout)
{
    static_assert(std::is_same_v<decltype(&olqtmultimedia_table), OLMultimediaEntry>);
    return layout == kOLMultimediaLayout ? &kTable : nullptr;
}
