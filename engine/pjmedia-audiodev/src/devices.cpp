/*
 * Implements three interchangeable audio devices (clocked silence, WAV files and PortAudio sound
 * cards) and the factories that pick one from a configuration text. The audio thread uses a device
 * by calling start, then exchange for each 10 ms frame, and finally stop. The null device and the
 * real-time file device wait on a frame_clock, while the PortAudio device is paced by its blocking
 * reads and writes. An interrupt from another thread cuts a clock wait short and stays in force
 * until the next start.
 */
#include "pjmedia-audiodev/audiodev.h"
#include "pjmedia-audiodev/wav.h"

#include <pjlib/log.h>
#include <portaudio.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace audiodev {

namespace {

constexpr const char* kSender = "audiodev";

// Paces exchanges to 10 ms steps of the steady clock, as a sound card's clock would. `interrupt` ends a
// pending wait at once, so that whoever stops the device's thread does not wait for the next step.
class frame_clock {
public:
    void reset()
    {
        std::lock_guard lk(mu_);
        next_ = std::chrono::steady_clock::now();
        interrupted_ = false;
    }
    // The flag is set under the lock, so wait cannot test it and then miss the notification. It
    // stays set until reset, so later waits return at once too.
    void interrupt()
    {
        {
            std::lock_guard lk(mu_);
            interrupted_ = true;
        }
        cv_.notify_all();
    }
    // Each deadline follows from the previous one, not from the current time, so processing time
    // does not add up to drift: after 3 ms of work the wait is the remaining 7 ms. A caller 35 ms
    // late gets immediate returns until it has caught up.
    void wait()
    {
        std::unique_lock lk(mu_);
        next_ += std::chrono::milliseconds(10);
        auto now = std::chrono::steady_clock::now();
        if (next_ > now)
            cv_.wait_until(lk, next_, [this] { return interrupted_; });
        else if (now - next_ > std::chrono::milliseconds(200))
            next_ = now;  // far behind (a stopped debugger): start again rather than race
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    std::chrono::steady_clock::time_point next_;
    bool interrupted_ = false;
};

// Discards the playout and captures silence at real-time pace, so the engine can run without a
// sound card.
class null_device final : public audio_device {
public:
    std::string name() const override { return "null"; }
    bool start() override
    {
        clock_.reset();
        return true;
    }
    void stop() override {}
    void interrupt() override { clock_.interrupt(); }
    bool exchange(const int16_t*, int16_t* capture) override
    {
        clock_.wait();
        std::fill(capture, capture + kFrameSamples, int16_t(0));
        return true;
    }

private:
    frame_clock clock_;
};

// Captures from samples held in memory and, when asked, mixes in a delayed and attenuated copy of
// the playout.
class file_device final : public audio_device {
public:
    file_device(file_device_options opt, std::vector<int16_t> input) : opt_(std::move(opt)), input_(std::move(input))
    {
        // A gain of -6 dB becomes a factor of about 0.5. A delay of 50 ms becomes 800 zero
        // samples, the silence before the first echo.
        if (opt_.echo_delay_ms >= 0) {
            echo_gain_ = std::pow(10.0, opt_.echo_gain_db / 20.0);
            echo_.assign(size_t(opt_.echo_delay_ms) * kRate / 1000, 0);
        }
    }
    std::string name() const override { return "file"; }
    int latency_ms() const override { return std::max(opt_.echo_delay_ms, 0); }
    bool start() override
    {
        // stop closes the file, so the next start writes it anew; a file that is still open is
        // kept.
        if (!opt_.out_path.empty() && !out_.is_open() && !out_.open(opt_.out_path, kRate)) {
            PJ_LOG(2, (kSender, "cannot write %s", opt_.out_path.c_str()));
            return false;
        }
        clock_.reset();
        pos_ = 0;  // every start captures the file from its beginning
        return true;
    }
    void stop() override { out_.close(); }
    // Matters only with real_time, since otherwise exchange does not wait on the clock.
    void interrupt() override { clock_.interrupt(); }
    bool exchange(const int16_t* play, int16_t* capture) override
    {
        if (opt_.real_time) clock_.wait();
        out_.write(play, kFrameSamples);
        for (int i = 0; i < kFrameSamples; ++i) {
            // Past the end of the input, or with no input at all, the capture goes on with
            // silence.
            int v = pos_ < input_.size() ? input_[pos_] : 0;
            ++pos_;
            if (opt_.echo_delay_ms >= 0) {
                // One sample goes in and one comes out, so the queue length, and with it the
                // delay, stays constant. With a delay of 0 the queue is empty here and the sample
                // just pushed comes straight back.
                echo_.push_back(play[i]);
                v += int(std::lround(echo_.front() * echo_gain_));
                echo_.pop_front();
            }
            // The sum is formed in int because input plus echo can leave the 16-bit range: 30000 +
            // 10000 is cut to 32767 instead of wrapping to a negative value.
            capture[i] = int16_t(std::clamp(v, -32768, 32767));
        }
        return true;
    }

private:
    file_device_options opt_;
    std::vector<int16_t> input_;
    size_t pos_ = 0;
    wav_writer out_;
    std::deque<int16_t> echo_;
    double echo_gain_ = 0;
    frame_clock clock_;
};

// PortAudio is initialised once for the process and never terminated (devices may come and go while it runs).
bool portaudio_ready()
{
    // A function-local static is initialised once even when several threads call. A failure is
    // remembered as well, so PortAudio is not tried again in this process.
    static bool ready = [] {
        PaError e = Pa_Initialize();
        if (e != paNoError) PJ_LOG(3, (kSender, "PortAudio unavailable: %s", Pa_GetErrorText(e)));
        return e == paNoError;
    }();
    return ready;
}

// Uses a blocking stream: no callback is given to Pa_OpenStream, so the read and write calls set
// the pace. stream_ is null while the device is closed, and stop, exchange and latency_ms test for
// that.
class portaudio_device final : public audio_device {
public:
    portaudio_device(int in, int out) : in_(in), out_(out) {}
    ~portaudio_device() override { stop(); }
    std::string name() const override
    {
        const PaDeviceInfo* i = Pa_GetDeviceInfo(in_);
        return i ? i->name : "portaudio";
    }
    bool start() override
    {
        // Both indexes must name devices PortAudio knows; create_portaudio_device checks this
        // before it builds the object.
        PaStreamParameters ip{in_, 1, paInt16, Pa_GetDeviceInfo(in_)->defaultLowInputLatency, nullptr};
        PaStreamParameters op{out_, 1, paInt16, Pa_GetDeviceInfo(out_)->defaultLowOutputLatency, nullptr};
        PaError e = Pa_OpenStream(&stream_, &ip, &op, kRate, kFrameSamples, paClipOff, nullptr, nullptr);
        if (e == paNoError) e = Pa_StartStream(stream_);
        if (e != paNoError) {
            PJ_LOG(2, (kSender, "cannot open the sound device: %s", Pa_GetErrorText(e)));
            // A stream that opened but did not start still has to be closed. The null then tells
            // the other methods that there is no stream.
            if (stream_) Pa_CloseStream(stream_);
            stream_ = nullptr;
            return false;
        }
        return true;
    }
    // Can be called again after the stream is closed, as happens when the destructor follows an
    // explicit stop.
    void stop() override
    {
        if (!stream_) return;
        Pa_StopStream(stream_);
        Pa_CloseStream(stream_);
        stream_ = nullptr;
    }
    bool exchange(const int16_t* play, int16_t* capture) override
    {
        if (!stream_) return false;
        // Under- and overflows are glitches, not failures: the next frame goes on.
        Pa_WriteStream(stream_, play, kFrameSamples);
        PaError e = Pa_ReadStream(stream_, capture, kFrameSamples);
        // An overflow means earlier input was lost, but this frame was read. Other errors report
        // the device as failed.
        return e == paNoError || e == paInputOverflowed;
    }
    int latency_ms() const override
    {
        const PaStreamInfo* i = stream_ ? Pa_GetStreamInfo(stream_) : nullptr;
        // PortAudio gives seconds: 0.0125 in and 0.025 out yield 37 ms, with the fraction cut off.
        return i ? int((i->inputLatency + i->outputLatency) * 1000) : 0;
    }

private:
    int in_, out_;
    PaStream* stream_ = nullptr;
};

} // namespace

std::unique_ptr<audio_device> create_null_device() { return std::make_unique<null_device>(); }

// Reads and converts the whole input now, so an unreadable file fails here and not in start. The
// output path is first tried in start.
std::unique_ptr<audio_device> create_file_device(const file_device_options& options, std::string* error)
{
    std::vector<int16_t> input;
    if (!options.in_path.empty()) {
        wav_data wav;
        std::string why;
        if (!wav_read_file(options.in_path, &wav, &why)) {
            if (error) *error = options.in_path + ": " + why;
            return nullptr;
        }
        input = wav_resample(wav.samples, wav.rate, kRate);
    }
    return std::make_unique<file_device>(options, std::move(input));
}

// A negative index selects PortAudio's default. Both directions are required: with speakers but no
// microphone the result is null.
std::unique_ptr<audio_device> create_portaudio_device(int input_index, int output_index)
{
    if (!portaudio_ready()) return nullptr;
    if (input_index < 0) input_index = Pa_GetDefaultInputDevice();
    if (output_index < 0) output_index = Pa_GetDefaultOutputDevice();
    if (input_index == paNoDevice || output_index == paNoDevice || !Pa_GetDeviceInfo(input_index) ||
        !Pa_GetDeviceInfo(output_index))
        return nullptr;
    return std::make_unique<portaudio_device>(input_index, output_index);
}

std::vector<device_info> enum_devices()
{
    std::vector<device_info> list;
    if (!portaudio_ready()) return list;
    int n = Pa_GetDeviceCount();
    // PortAudio reports a failed count as a negative number, which leaves the list empty. The loop
    // index is stored as the device index, so a skipped entry does not shift the others.
    for (int i = 0; i < n; ++i) {
        const PaDeviceInfo* d = Pa_GetDeviceInfo(i);
        if (!d) continue;
        const PaHostApiInfo* api = Pa_GetHostApiInfo(d->hostApi);
        list.push_back({i, d->name ? d->name : "", api && api->name ? api->name : "", d->maxInputChannels,
                        d->maxOutputChannels, int(d->defaultSampleRate)});
    }
    return list;
}

std::unique_ptr<audio_device> create_audio_device(const std::string& config, std::string* error)
{
    if (config.empty() || config == "default") {
        // Falls through to the null device when this returns null. A device that is found can
        // still fail later, in start.
        if (auto dev = create_portaudio_device(-1, -1)) return dev;
        PJ_LOG(3, (kSender, "no sound device found: using the null device"));
        return create_null_device();
    }
    if (config == "null") return create_null_device();
    if (config.rfind("file:", 0) == 0) {
        std::string rest = config.substr(5);
        size_t comma = rest.find(',');
        if (comma == std::string::npos) {
            if (error) *error = "file device needs \"file:IN.wav,OUT.wav\"";
            return nullptr;
        }
        file_device_options opt;
        // The first comma splits the text: "file:a.wav,b.wav" captures a.wav and writes b.wav.
        // Either part may be empty, so "file:,b.wav" captures silence.
        opt.in_path = rest.substr(0, comma);
        opt.out_path = rest.substr(comma + 1);
        return create_file_device(opt, error);
    }
    if (error) *error = "unknown audio device \"" + config + "\"";
    return nullptr;
}

} // namespace audiodev
