#pragma once
// Records the microphone into a voice-message file: 8 kHz mono, quiet samples raised (doubled when that cannot
// overflow), 20 ms frames encoded as AMR-NB 4.75 kbit/s without discontinuous transmission, appended after the
// magic. The file is opened before the microphone starts: a file that cannot be opened, or a queue that cannot
// start, leaves the recorder stopped (isRunning false). Start and stop run on the caller's thread; the queue's
// thread encodes and writes, and counts samples in an atomic.
#include "Media/OLAudioDevices.h"

#include <QFile>
#include <QString>

#include <atomic>
#include <cstdio>
#include <memory>

class AMRRecorder {
public:
    // Three half-second buffers of 8000 bytes.
    static constexpr int BufferCount = 3;

    AMRRecorder(OLAudioSession* session, std::unique_ptr<OLAudioInputQueue> input);
    ~AMRRecorder();
    AMRRecorder(const AMRRecorder&) = delete;
    AMRRecorder& operator=(const AMRRecorder&) = delete;

    // Truncates the file at `path`, writes the magic and starts the microphone; false (and nothing running)
    // when either fails.
    bool startRecord(const QString& path);
    void stopRecord();
    bool isRunning() const { return m_isRunning.load(); }
    // Whole seconds recorded.
    int64_t getDuration() const { return recordPacket() / OLVoiceSampleRate; }
    // Peak of the microphone level, 0.0 to 1.0; 0 when it cannot be read.
    float getLevelMeter() const;
    int64_t recordPacket() const { return m_recordPacket.load(); }
    void setRecordPacket(int64_t samples) { m_recordPacket.store(samples); }
    static size_t calculateBufSize();

    // Raises a quiet sample: values in [-16382, 16382] are doubled, others left as they are.
    static int16_t amplify(int16_t sample)
    {
        return (sample >= -16382 && sample <= 16382) ? static_cast<int16_t>(sample * 2) : sample;
    }

private:
    bool onFilled(const int16_t* samples, size_t count);
    void encodeFrame(int16_t* frame);
    void closeFile();

    OLAudioSession* m_session;
    std::unique_ptr<OLAudioInputQueue> m_input;
    void* m_encoder = nullptr;
    std::FILE* m_file = nullptr;
    std::atomic<bool> m_isRunning{false};
    std::atomic<int64_t> m_recordPacket{0};
};
