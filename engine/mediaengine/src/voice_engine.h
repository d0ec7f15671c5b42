#pragma once
// The voice engine: the audio device and its thread, the audio processing (echo control, noise suppression,
// gain control, voice detection) and the channels. The audio thread runs while a channel sends or plays:
// every 10 ms it plays the mix of the playing channels (also handed to echo control as the far end),
// processes the captured frame and hands it to every sending channel, which encodes and sends on this thread.
//
// Locks: `mu_` (the channel table) is taken alone and never held while a channel is called; `apm_mu_`
// guards the audio processing and `rec_mu_` the microphone recording, both leaves; `run_mu_` serialises
// starting and stopping the audio thread and is never taken on it.
#include "voice_channel.h"

#include "mediaengine/MediaEngine.h"

#include <pjmedia-audiodev/audiodev.h>
#include <pjmedia-audiodev/wav.h>

#include <atomic>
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
    // Starts the audio thread when a channel sends or plays, stops it when none does.
    void update_running();

    int set_ec(bool enable, webrtc::EcModes mode);
    int set_aecm_mode(webrtc::AecmModes mode, bool comfort_noise);
    int set_agc(bool enable, webrtc::AgcModes mode);
    int set_ns(bool enable, webrtc::NsModes mode);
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

    std::mutex run_mu_;
    std::thread thread_;
    std::atomic<bool> running_{false};
    std::atomic<unsigned> input_level_{0};
};

} // namespace voe
