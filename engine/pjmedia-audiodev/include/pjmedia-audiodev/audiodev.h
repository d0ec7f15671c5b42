#pragma once
// Audio devices of the media engine. A device is driven by the engine's audio thread: each exchange plays
// one 10 ms frame and hands back the next captured one, both mono at 16 kHz. A real-time device paces the
// exchanges to its clock (the sound card's, or a steady clock for the null and file devices); a fast file
// device returns at once, so a benchmark or a one-engine test runs as fast as the processing allows.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace audiodev {

inline constexpr int kRate = 16000;
inline constexpr int kFrameSamples = kRate / 100;  // 10 ms

struct device_info {
    int index = 0;  // PortAudio's device index
    std::string name;
    std::string driver;  // PortAudio's host API ("ALSA", "JACK Audio Connection Kit", ...)
    int input_channels = 0;
    int output_channels = 0;
    int default_rate = 0;  // Hz
};

class audio_device {
public:
    virtual ~audio_device() = default;
    virtual std::string name() const = 0;
    // Opens the device; the first exchange follows.
    virtual bool start() = 0;
    virtual void stop() = 0;
    // Plays `play` and fills `capture` (kFrameSamples each). False when the device failed.
    virtual bool exchange(const int16_t* play, int16_t* capture) = 0;
    // Called from another thread before that thread stops the device: a pending or the next exchange returns
    // without waiting out its frame (what it returns then is not used). A blocking sound card returns within
    // one frame anyway and need not implement it.
    virtual void interrupt() {}
    // How long the played sound takes to come back into the capture (0 when unknown): what echo
    // control is told as the stream delay.
    virtual int latency_ms() const { return 0; }
};

// The file device's settings.
struct file_device_options {
    std::string in_path;       // WAV to capture from each start (any rate, mono or stereo), then silence; empty: silence
    std::string out_path;      // WAV each start writes the playout to anew (mono, 16 kHz); empty: discarded
    bool real_time = true;     // pace to a steady clock, else as fast as possible
    int echo_delay_ms = -1;    // >= 0: the playout comes back into the capture after this delay
    double echo_gain_db = -6;  // and this attenuation
};

// Creates a device from its configuration text: "default" (PortAudio's default devices, or the null device
// when PortAudio finds none), "null" (clocked silence) or "file:IN.wav,OUT.wav" (real time). Returns null with
// a reason for a text of any other form or an input file that cannot be read.
std::unique_ptr<audio_device> create_audio_device(const std::string& config, std::string* error);
std::unique_ptr<audio_device> create_null_device();
std::unique_ptr<audio_device> create_file_device(const file_device_options& options, std::string* error);
// PortAudio's default input and output; null when PortAudio has no device.
std::unique_ptr<audio_device> create_portaudio_device(int input_index, int output_index);

// The devices PortAudio knows (empty without PortAudio devices).
std::vector<device_info> enum_devices();

} // namespace audiodev
