#pragma once
// Stand-ins for the audio devices (core/Media/OLAudioDevices.h), driven at the test's pace:
//   ScriptedAudioInput: each feed() fills one buffer from the test's samples (a tone or a PCM file) and hands it
//     to the recorder on the calling thread, as the microphone's thread would.
//   RecordingAudioOutput: keeps queued buffers in order; playNext() "plays" the oldest (its samples are appended
//     to played()) and hands it back.
//   FakeAudioSession, SettableProximity: remember what they were told; the proximity can be moved by the test.
#include "Media/OLAudioDevices.h"

#include <cmath>
#include <cstdint>
#include <deque>
#include <fstream>
#include <string>
#include <vector>

namespace oltest {

// A tone of `hz` at `amplitude` for `samples` samples at 8 kHz.
inline std::vector<int16_t> tone(double hz, double amplitude, size_t samples)
{
    std::vector<int16_t> out(samples);
    for (size_t i = 0; i < samples; ++i)
        out[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * hz * double(i) / OLVoiceSampleRate)));
    return out;
}

// Raw 16-bit little-endian mono PCM from a file.
inline std::vector<int16_t> readPcmFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> out(bytes.size() / 2);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<int16_t>(uint8_t(bytes[2 * i]) | (uint8_t(bytes[2 * i + 1]) << 8));
    return out;
}

class ScriptedAudioInput : public OLAudioInputQueue {
public:
    explicit ScriptedAudioInput(std::vector<int16_t> source, bool failStart = false)
        : m_source(std::move(source)), m_failStart(failStart) {}

    bool start(size_t bufferBytes, int bufferCount, FilledHandler onFilled) override
    {
        if (m_failStart)
            return false;
        m_bufferSamples = bufferBytes / sizeof(int16_t);
        m_available = bufferCount;
        m_handler = std::move(onFilled);
        return true;
    }
    void stop() override { m_handler = nullptr; }
    bool peakLevel(float* level) const override
    {
        *level = m_peak;
        return m_handler != nullptr;
    }

    bool running() const { return m_handler != nullptr; }
    // True once every sample of the source has been handed over.
    bool exhausted() const { return m_at >= m_source.size(); }
    // Fills one buffer from the source (zeros past its end) and hands it over; false when not running or no
    // buffer is with the queue.
    bool feed()
    {
        if (!m_handler || m_available == 0)
            return false;
        std::vector<int16_t> buf(m_bufferSamples, 0);
        for (size_t i = 0; i < buf.size() && m_at < m_source.size(); ++i)
            buf[i] = m_source[m_at++];
        m_peak = 0;
        for (int16_t s : buf)
            m_peak = std::max(m_peak, std::abs(float(s)) / 32768.0f);
        --m_available;
        if (m_handler(buf.data(), buf.size()))
            ++m_available;
        return true;
    }

private:
    std::vector<int16_t> m_source;
    bool m_failStart;
    size_t m_bufferSamples = 0;
    size_t m_at = 0;
    int m_available = 0;
    float m_peak = 0;
    FilledHandler m_handler;
};

class RecordingAudioOutput : public OLAudioOutputQueue {
public:
    bool failCreate = false;

    bool create(size_t bufferBytes, int bufferCount, PlayedHandler onPlayed) override
    {
        if (failCreate)
            return false;
        m_bufferBytes = bufferBytes;
        m_bufferCount = bufferCount;
        m_handler = std::move(onPlayed);
        return true;
    }
    bool enqueue(int index, const int16_t* samples, size_t count) override
    {
        if (index < 0 || index >= m_bufferCount || count * sizeof(int16_t) > m_bufferBytes)
            return false;
        m_queued.push_back({index, std::vector<int16_t>(samples, samples + count)});
        return true;
    }
    bool start() override { return m_started = true; }
    void stop() override
    {
        m_started = false;
        m_queued.clear();
    }

    bool started() const { return m_started; }
    size_t queued() const { return m_queued.size(); }
    // Sizes (in samples) of the buffers queued, oldest first.
    std::vector<size_t> queuedSizes() const
    {
        std::vector<size_t> out;
        for (const auto& q : m_queued)
            out.push_back(q.samples.size());
        return out;
    }
    // Plays the oldest queued buffer and hands it back; false when nothing is queued or the output is stopped.
    bool playNext()
    {
        if (!m_started || m_queued.empty())
            return false;
        Queued q = std::move(m_queued.front());
        m_queued.pop_front();
        m_played.insert(m_played.end(), q.samples.begin(), q.samples.end());
        m_handler(q.index);
        return true;
    }
    const std::vector<int16_t>& played() const { return m_played; }

private:
    struct Queued {
        int index;
        std::vector<int16_t> samples;
    };
    size_t m_bufferBytes = 0;
    int m_bufferCount = 0;
    bool m_started = false;
    PlayedHandler m_handler;
    std::deque<Queued> m_queued;
    std::vector<int16_t> m_played;
};

class FakeAudioSession : public OLAudioSession {
public:
    void setPlayAndRecord(bool defaultToSpeaker) override { m_speaker = defaultToSpeaker; }
    void setActive(bool active) override { m_active = active; }
    bool speakerRoute() const override { return m_speaker; }
    bool active() const { return m_active; }

private:
    bool m_speaker = true;
    bool m_active = false;
};

class SettableProximity : public OLProximitySensor {
public:
    explicit SettableProximity(bool supported = true) : m_supported(supported) {}
    void setMonitoring(bool on) override { m_monitoring = on && m_supported; }
    bool monitoring() const override { return m_monitoring; }
    bool isNear() const override { return m_monitoring && m_near; }
    void setChangeHandler(std::function<void(bool)> handler) override { m_handler = std::move(handler); }
    // Moves the device; the change is reported while monitoring is on.
    void setNear(bool near)
    {
        m_near = near;
        if (m_monitoring && m_handler)
            m_handler(near);
    }

private:
    bool m_supported;
    bool m_monitoring = false;
    bool m_near = false;
    std::function<void(bool)> m_handler;
};

} // namespace oltest
