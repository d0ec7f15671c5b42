#pragma once
// Qt Multimedia on first use. The players, sound effects, cameras and the camera recorder of our layers are
// objects of the module olqtmultimedia (platform/qtmultimedia, the only thing of ours that links Qt Multimedia),
// loaded when the first of them is asked for: a process maps Qt Multimedia and the sound and codec libraries it
// brings only once it plays, records or looks through a camera, never with its first screen. The module sees this
// header and Qt alone; everything here speaks Qt Core and Gui types.
//
// Threads: objects are made and driven on the main thread; their reports come on the main thread, but for a
// camera's frames (OLCameraFrames), which come on whatever thread the device delivers them.
#include <QByteArray>
#include <QIODevice>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

// A movie or a sound played from a file.
class OLMediaPlayback {
public:
    struct Host {
        // Pictures are made (aspect and size as the movie's) and handed to PICTURE; false: sound only.
        bool pictures = false;
        // Sound only where there is a device to play it on; false: the default output, device or not.
        bool soundNeedsDevice = false;
        std::function<void(const QImage&)> picture;
        std::function<void()> loaded; // the source is loaded and can play
        std::function<void()> ended;  // played to its end
    };
    virtual ~OLMediaPlayback() = default;
    virtual void setSource(const QUrl& url) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual void setPosition(qint64 ms) = 0;
    virtual bool isPlaying() const = 0;
    virtual qint64 position() const = 0; // ms
    virtual qint64 duration() const = 0; // ms, 0 while unknown
};

// A short sound kept ready to play at once.
class OLSoundEffectPlayback {
public:
    virtual ~OLSoundEffectPlayback() = default;
    virtual void setSource(const QUrl& url) = 0;
    virtual bool hasSource() const = 0;
    virtual void play() = 0;
};

// A camera as the machine lists it.
struct OLCameraInfo {
    QByteArray id;
    QString description;
    bool front = false; // facing the user
    bool back = false;  // facing away (neither: a camera of unknown position, as a desktop's)
    // Present and its device node readable by this user.
    bool usable = false;
};

// A camera's pictures, for readers of what it sees.
class OLCameraFrames {
public:
    using Handler = std::function<void(const QImage&)>;
    virtual ~OLCameraFrames() = default;
    // Frames reach HANDLER on any thread until stop returns; false when the camera did not start.
    virtual bool start(Handler handler) = 0;
    virtual void stop() = 0;
};

// The camera recorder: one camera in use (front or rear), its preview pictures, its torch, flash, focus and
// exposure, and QuickTime movies recorded from it with the microphone's sound. Positions, flash, focus and
// exposure modes take the capture layer's values (capture/OLCaptureSession.h).
class OLCameraRecorder {
public:
    struct Host {
        std::function<qint64()> nowMs;                   // the clock the previews are spaced on
        std::function<void(const QString&)> logError;    // a device's failure, for the log
        std::function<void(const QImage&)> previewFrame; // at most one per 66 ms of NOWMS
        std::function<void(const QString& path)> recordingStarted;
        std::function<void(bool recording)> recordingChanged;
        std::function<void(const QString& path, const QString& error)> recordingFinished;
        std::function<void(const QString& error)> runtimeError;
        std::function<void()> capabilitiesChanged;
    };
    virtual ~OLCameraRecorder() = default;
    virtual bool hasCamera() const = 0;
    virtual bool hasMicrophone() const = 0;
    // The capture layer's device position of the camera in use.
    virtual int cameraPosition() const = 0;
    virtual bool setCameraPosition(int position) = 0;
    virtual bool isCameraSupported() const = 0;
    virtual bool isFrontCameraSupported() const = 0;
    virtual bool isTorchSupported() const = 0;
    virtual bool isFocusPointSupported() const = 0;
    virtual QSizeF pictureSize() const = 0;
    virtual void setPictureSizePreset(const QSize& size) = 0;
    virtual void setFlashMode(int mode) = 0;
    virtual void focusWithMode(int focus, int exposure, const QPointF& devicePoint) = 0;
    virtual void setTorch(bool on) = 0;
    virtual void selectContinuousExposure() = 0;
    virtual void startRunning() = 0;
    virtual void stopRunning() = 0;
    virtual bool isRunning() const = 0;
    // Marked with the clockwise turn of TURN_DEGREES that shows its pictures upright.
    virtual bool startRecording(const QString& path, int turnDegrees) = 0;
    virtual void stopRecording() = 0;
    virtual bool isRecording() const = 0;
};

// An output device for sound.
struct OLAudioOutputInfo {
    QByteArray id;
    QString description;
};

// The voice's sound (signed 16-bit mono samples at one rate) to the machine's speaker or from its microphone.
class OLVoiceStream {
public:
    // As the device reports it.
    enum Error { NoError, OpenError, IOError, UnderrunError, FatalError };
    virtual ~OLVoiceStream() = default;
    virtual void setBufferSize(qsizetype bytes) = 0;
    // An output reads its samples from IO, an input writes them to IO, until stop.
    virtual void start(QIODevice* io) = 0;
    virtual void stop() = 0;
    virtual Error error() const = 0;
};

// The module's table. Its entry answers null for a table of another layout.
struct OLMultimediaTable {
    int layout;
    OLMediaPlayback* (*makePlayback)(const OLMediaPlayback::Host& host);
    OLSoundEffectPlayback* (*makeSoundEffect)();
    // The machine's cameras, in its order; its default camera (id empty when there is none).
    QList<OLCameraInfo> (*cameras)();
    OLCameraInfo (*defaultCamera)();
    OLCameraFrames* (*makeCameraFrames)(const QByteArray& cameraId);
    OLCameraRecorder* (*makeCameraRecorder)(const OLCameraRecorder::Host& host);
    QList<OLAudioOutputInfo> (*audioOutputs)();
    // Null when the device (an empty id: the default one) is missing or does not take SAMPLE_RATE's voice format.
    OLVoiceStream* (*makeVoiceOutput)(const QByteArray& deviceId, int sampleRate);
    OLVoiceStream* (*makeVoiceInput)(int sampleRate); // the default microphone
};
inline constexpr int kOLMultimediaLayout = 1;
// The entry answers its OLMultimediaTable (ol::moduleTable).
using OLMultimediaEntry = const void* (*)(int layout);
inline constexpr char kOLMultimediaModule[] = "olqtmultimedia";
inline constexpr char kOLMultimediaEntry[] = "olqtmultimedia_table";

namespace ol {

// The module's table, loading the module on the first call; null when it is missing (logged once). Main thread.
const OLMultimediaTable* multimedia();

// The module's objects, or null when the module is missing (the caller then stays silent and shows no camera).
std::unique_ptr<OLMediaPlayback> makePlayback(const OLMediaPlayback::Host& host);
std::unique_ptr<OLSoundEffectPlayback> makeSoundEffect();
QList<OLCameraInfo> cameras();
OLCameraInfo defaultCamera();
std::unique_ptr<OLCameraFrames> makeCameraFrames(const QByteArray& cameraId);
std::unique_ptr<OLCameraRecorder> makeCameraRecorder(const OLCameraRecorder::Host& host);
QList<OLAudioOutputInfo> audioOutputs();
std::unique_ptr<OLVoiceStream> makeVoiceOutput(const QByteArray& deviceId, int sampleRate);
std::unique_ptr<OLVoiceStream> makeVoiceInput(int sampleRate);

} // namespace ol
