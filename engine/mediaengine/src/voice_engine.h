#pragma once
// The voice engine: the audio device and its thread, the audio processing (echo control, noise suppression,
// gain control) and the channels. The audio thread runs while a channel sends or plays:
// every 10 ms it plays the mix of the playing channels (also handed to echo control as the far end),
// processes the captured frame and hands it to every sending channel, which encodes and sends on this thread.
// When no channel needs it the loop is told to stop and stops its device itself; a disconnect waits for that,
// a deleted channel does not (the next start waits for the loop's end, and so does the engine's end). The
// thread is made at the first start and waits between uses for the next one (`live_mu_`, a leaf, with
// `live_cv_`); the engine's end joins it.
//
// Locks: `mu_` (the channel table) is taken alone and never held while a channel is called; `apm_mu_`
// guards the audio processing, `rec_mu_` the microphone recording and `tone_mu_` the local DTMF tone, all leaves; `run_mu_` serialises
// starting and stopping the audio thread and is never taken on it.
#include "voice_channel.h"

#include "mediaengine/MediaEngine.h"

#include <pjmedia-audiodev/audiodev.h>
#include <pjmedia-audiodev/wav.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace webrtc {
class AudioProcessing;
}

namespace voe {

class voice_engine final : public webrtc::VoENetwork {
public:
    explicit voice_engine(MediaEngineOptions options);
    ~voice_engine() override;

    int init();
    int create_channel();
    int delete_channel(int id);
    std::shared_ptr<voice_channel> channel(int id);
    // Starts the audio loop when a channel sends or plays, tells it to stop when none does. With
    // wait_for_stop the call returns once the loop has ended and stopped its device; without, the
    // loop ends on its own and the next start waits for that (a call's end does not wait for it).
    void update_running(bool wait_for_stop);

    int set_ec(bool enable, webrtc::EcModes mode);
    int set_aecm_mode(webrtc::AecmModes mode, bool comfort_noise);
    int set_agc(bool enable, webrtc::AgcModes mode);
    int set_ns(bool enable, webrtc::NsModes mode);
    // The device volumes, 0..255 (255: the sound as it is); applied to the frames the device plays and
    // captures, since PortAudio reaches no sound card mixer.
    void set_speaker_volume(unsigned v) { speaker_volume_ = v; }
    void set_mic_volume(unsigned v) { mic_volume_ = v; }
    unsigned speaker_volume() const { return speaker_volume_; }
    unsigned mic_volume() const { return mic_volume_; }
    // Plays a DTMF event's two tones on the device (not into any channel) for `ms`, `attenuation_db` below
    // full scale; a new tone replaces one still playing.
    int play_dtmf_tone(int event, int ms, int attenuation_db);
    bool start_mic_recording(const std::string& path);
    void stop_mic_recording();
    unsigned input_level() const { return input_level_; }
    bool has_device() const { return device_ != nullptr; }

    int RegisterExternalTransport(int channel, me::Transport& transport) override;
    int DeRegisterExternalTransport(int channel) override;
    int ReceivedRTPPacket(int channel, const void* data, size_t length) override;
    int ReceivedRTCPPacket(int channel, const void* data, size_t length) override;

private:
    void audio_loop();
    void stop_thread();

    MediaEngineOptions options_;
    std::unique_ptr<audiodev::audio_device> device_;
    std::mutex mu_;
    std::map<int, std::shared_ptr<voice_channel>> channels_;
    int next_id_ = 0;

    std::mutex apm_mu_;
    std::unique_ptr<webrtc::AudioProcessing> apm_;

    std::mutex rec_mu_;
    audiodev::wav_writer mic_rec_;

    void wait_thread_ended();

    std::mutex run_mu_;
    std::mutex live_mu_;
    std::condition_variable live_cv_;
    bool thread_live_ = false;  // under live_mu_: from a start until the loop has stopped its device
    bool start_asked_ = false;  // under live_mu_: a start the waiting thread has not taken yet
    bool quit_ = false;         // under live_mu_: the engine ends, the thread returns
    std::thread thread_;        // under run_mu_
    void thread_main();
    std::atomic<bool> running_{false};
    std::atomic<unsigned> input_level_{0};
    std::atomic<unsigned> speaker_volume_{255}, mic_volume_{255};

    // The local DTMF tone: set by the API thread, played by the audio thread.
    std::mutex tone_mu_;
    struct {
        double low_hz = 0, high_hz = 0, amplitude = 0;
        int samples_left = 0;
        int64_t t = 0;  // samples played so far
    } tone_;
    void mix_tone(int32_t* acc, int n);
};

} // namespace voe
