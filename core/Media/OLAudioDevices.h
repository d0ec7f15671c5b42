#pragma once
// The audio facilities the voice-message recorder, player and output switching use. The platform layer
// (platform/audio) implements them over the machine's devices; tests use the stand-ins of tests/support.
// Every stream is linear PCM, 8000 Hz, signed 16-bit, one channel.
#include <cstddef>
#include <cstdint>
#include <functional>

inline constexpr int OLVoiceSampleRate = 8000;

// The shared audio session: what the application means to do with sound and where it goes.
class OLAudioSession {
public:
    virtual ~OLAudioSession() = default;
    // Play and record; with `defaultToSpeaker` the output is the loudspeaker, without it the earpiece.
    virtual void setPlayAndRecord(bool defaultToSpeaker) = 0;
    virtual void setActive(bool active) = 0;
    // True while the output is the loudspeaker.
    virtual bool speakerRoute() const = 0;
};

// The microphone. start() hands every filled buffer (`samples`, `count` samples) to `onFilled` on the
// queue's own thread; the handler answers whether the buffer goes back to the queue. After stop() returns
// no handler call runs or follows.
class OLAudioInputQueue {
public:
    using FilledHandler = std::function<bool(const int16_t* samples, size_t count)>;
    virtual ~OLAudioInputQueue() = default;
    virtual bool start(size_t bufferBytes, int bufferCount, FilledHandler onFilled) = 0;
    virtual void stop() = 0;
    // The peak of the current level from 0.0 to 1.0; false when it cannot be read.
    virtual bool peakLevel(float* level) const = 0;
};

// The output. create() makes `bufferCount` buffers; enqueue() copies samples into buffer `index` and queues it;
// when a queued buffer has been played it comes back through `onPlayed` on the queue's own thread. After stop()
// returns no handler call runs or follows; stop() may be called from within `onPlayed`.
class OLAudioOutputQueue {
public:
    using PlayedHandler = std::function<void(int index)>;
    virtual ~OLAudioOutputQueue() = default;
    virtual bool create(size_t bufferBytes, int bufferCount, PlayedHandler onPlayed) = 0;
    virtual bool enqueue(int index, const int16_t* samples, size_t count) = 0;
    virtual bool start() = 0;
    virtual void stop() = 0;
};

// The proximity sensor. Without one, setMonitoring() leaves monitoring off. Changes come through the handler
// set with setChangeHandler (on the main thread) while monitoring is on.
class OLProximitySensor {
public:
    virtual ~OLProximitySensor() = default;
    virtual void setMonitoring(bool on) = 0;
    virtual bool monitoring() const = 0;
    virtual bool isNear() const = 0;
    virtual void setChangeHandler(std::function<void(bool near)> handler) = 0;
};
