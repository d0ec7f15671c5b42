#pragma once
// The voice-message audio devices of core/Media over the multimedia layer's voice streams (Qt Multimedia, loaded
// with the first queue that starts): the session (loudspeaker is the default output; the earpiece is the output
// named by the user default "earpieceAudioOutput" when present), an input queue over the microphone and an output
// queue over the speaker, both 8 kHz mono 16-bit. Without a device, or when
// the device cannot take that format, start/create answer false and nothing runs. Buffers are handed to the core
// on the thread the queue was made on (its event loop), never from inside Qt's device callbacks; after stop()
// no buffer is handed over. A machine without a proximity sensor gets OLNoProximitySensor.
#include "Media/OLAudioDevices.h"

#include <QIODevice>
#include <QObject>
#include <QPointer>

#include <deque>
#include <memory>
#include <vector>

class OLVoiceStream;
class QTimer;

// The clip OL_MICROPHONE=file:PATH names in place of the microphone, or an empty text.
QString olMicrophoneClip();

class OLQtAudioSession : public OLAudioSession {
public:
    void setPlayAndRecord(bool defaultToSpeaker) override { m_speaker = defaultToSpeaker; }
    void setActive(bool active) override { m_active = active; }
    bool speakerRoute() const override { return m_speaker; }
    bool active() const { return m_active; }
    // The output device for the current route (the multimedia layer's id; empty: the default one).
    QByteArray outputDevice() const;

private:
    bool m_speaker = true;
    bool m_active = false;
};

// A machine without a microphone (a test's virtual display) can record a clip in its place: CLIP names a file of
// raw 16-bit little-endian mono samples at 8 kHz, heard in a loop at the pace a microphone gives them
// (OL_MICROPHONE=file:PATH names it to the application; olMicrophoneClip() reads that).
class OLQtAudioInput : public QIODevice, public OLAudioInputQueue {
    Q_OBJECT
public:
    explicit OLQtAudioInput(const QString& clip = {});
    ~OLQtAudioInput() override;

    bool start(size_t bufferBytes, int bufferCount, FilledHandler onFilled) override;
    void stop() override;
    bool peakLevel(float* level) const override;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 len) override;

private:
    bool startClip();

    std::unique_ptr<OLVoiceStream> m_source;
    QString m_clipPath;
    QByteArray m_clip;
    qsizetype m_clipAt = 0;
    QTimer* m_clipTimer = nullptr;
    FilledHandler m_handler;
    std::vector<int16_t> m_pending;
    size_t m_bufferSamples = 0;
    float m_peak = 0;
    bool m_levelRead = false;
};

class OLQtAudioOutput : public QIODevice, public OLAudioOutputQueue {
    Q_OBJECT
public:
    explicit OLQtAudioOutput(OLQtAudioSession* session);
    ~OLQtAudioOutput() override;

    bool create(size_t bufferBytes, int bufferCount, PlayedHandler onPlayed) override;
    bool enqueue(int index, const int16_t* samples, size_t count) override;
    bool start() override;
    void stop() override;

protected:
    qint64 readData(char* data, qint64 maxlen) override;
    qint64 writeData(const char*, qint64) override { return -1; }
    qint64 bytesAvailable() const override;

private:
    struct Queued {
        int index;
        QByteArray bytes;
        qint64 at = 0;
    };
    OLQtAudioSession* m_session;
    std::unique_ptr<OLVoiceStream> m_sink;
    PlayedHandler m_handler;
    std::deque<Queued> m_queued;
    size_t m_bufferBytes = 0;
    int m_bufferCount = 0;
    quint64 m_generation = 0; // a stop makes hand-backs already posted stale
};

class OLNoProximitySensor : public OLProximitySensor {
public:
    void setMonitoring(bool) override {}
    bool monitoring() const override { return false; }
    bool isNear() const override { return false; }
    void setChangeHandler(std::function<void(bool)>) override {}
};
