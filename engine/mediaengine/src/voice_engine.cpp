#include "voice_engine.h"

#include <pjlib/log.h>
#include <pjmedia/engine_clock.h>
#include <webrtc/modules/audio_processing/include/audio_processing.h>
#include <webrtc/modules/interface/module_common_types.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace voe {

namespace {
constexpr const char* kSender = "voice_engine";
constexpr int kFrame = audiodev::kFrameSamples;

unsigned level_of(const int16_t* s, int n)
{
    int64_t sum = 0;
    for (int i = 0; i < n; ++i) sum += std::abs(int(s[i]));
    int mean = int(sum / n);
    unsigned level = 0;
    while (level < 9 && mean > (1 << (level + 5))) ++level;
    return level;
}
// Scales a frame by a device volume (0..255).
void apply_volume(int16_t* s, int n, unsigned volume)
{
    if (volume >= 255) return;
    for (int i = 0; i < n; ++i) s[i] = int16_t(int32_t(s[i]) * int32_t(volume) / 255);
}

// The row and column frequencies of the sixteen DTMF events (RFC 4733: 0-9, * as 10, # as 11, A-D as 12-15).
constexpr double kDtmfRow[4] = {697, 770, 852, 941};
constexpr double kDtmfCol[4] = {1209, 1336, 1477, 1633};
constexpr int kDtmfKey[16][2] = {{3, 1}, {0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}, {2, 0},
                                 {2, 1}, {2, 2}, {3, 0}, {3, 2}, {0, 3}, {1, 3}, {2, 3}, {3, 3}};
} // namespace

voice_engine::voice_engine(MediaEngineOptions options) : options_(std::move(options)) {}

voice_engine::~voice_engine() { stop_thread(); }

int voice_engine::init()
{
    std::string error;
    device_ = options_.file_device ? audiodev::create_file_device(*options_.file_device, &error)
                                   : audiodev::create_audio_device(options_.audio_device, &error);
    if (!device_) {
        PJ_LOG(1, (kSender, "audio device unusable (%s): using the null device", error.c_str()));
        device_ = audiodev::create_null_device();
    }
    // The library's default adds its experimental analog gain controller, which analyses every frame for a
    // microphone level that nothing here can set (no analog volume) and takes the digital controller over:
    // the gain control is the adaptive digital one alone.
    webrtc::Config config;
    config.Set<webrtc::ExperimentalAgc>(new webrtc::ExperimentalAgc(false));
    apm_.reset(webrtc::AudioProcessing::Create(config));
    if (!apm_) return -1;
    apm_->high_pass_filter()->Enable(true);
    return 0;
}

int voice_engine::create_channel()
{
    std::lock_guard lk(mu_);
    int id = next_id_++;
    channels_[id] = std::make_shared<voice_channel>(id);
    return id;
}

int voice_engine::delete_channel(int id)
{
    std::shared_ptr<voice_channel> ch;
    {
        std::lock_guard lk(mu_);
        auto it = channels_.find(id);
        if (it == channels_.end()) return -1;
        ch = it->second;
        channels_.erase(it);
    }
    ch->set_transport(nullptr);  // waits for a send in progress
    update_running(false);
    return 0;
}

std::shared_ptr<voice_channel> voice_engine::channel(int id)
{
    std::lock_guard lk(mu_);
    auto it = channels_.find(id);
    return it == channels_.end() ? nullptr : it->second;
}

void voice_engine::update_running(bool wait_for_stop)
{
    std::lock_guard run(run_mu_);
    bool needed = false;
    {
        std::lock_guard lk(mu_);
        for (auto& [id, ch] : channels_) needed = needed || ch->sending() || ch->playing();
    }
    bool live = false;
    {
        std::lock_guard lk(live_mu_);
        live = thread_live_;
    }
    if (needed && (!live || !running_)) {
        wait_thread_ended();  // told to stop before: it has ended or is about to
        if (!device_ || !device_->start()) {
            PJ_LOG(1, (kSender, "the audio device does not start"));
            return;
        }
        running_ = true;
        {
            std::lock_guard lk(live_mu_);
            thread_live_ = true;
            start_asked_ = true;
        }
        live_cv_.notify_all();
        // Made at the first start and kept waiting between uses: a call's media start does not make a thread
        // (a new thread's stack and its unmapping at the end cost more than the rest of the start).
        if (!thread_.joinable()) thread_ = std::thread([this] { thread_main(); });
    } else if (!needed && live) {
        if (running_) {
            running_ = false;
            device_->interrupt();
        }
        if (wait_for_stop) wait_thread_ended();
    }
}

void voice_engine::wait_thread_ended()
{
    std::unique_lock lk(live_mu_);
    live_cv_.wait(lk, [this] { return !thread_live_; });
}

void voice_engine::stop_thread()
{
    std::lock_guard run(run_mu_);
    running_ = false;
    if (device_) device_->interrupt();
    wait_thread_ended();
    {
        std::lock_guard lk(live_mu_);
        quit_ = true;
    }
    live_cv_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void voice_engine::thread_main()
{
    for (;;) {
        {
            std::unique_lock lk(live_mu_);
            live_cv_.wait(lk, [this] { return start_asked_ || quit_; });
            if (quit_) return;
            start_asked_ = false;
        }
        audio_loop();
        {
            std::lock_guard lk(live_mu_);
            thread_live_ = false;
        }
        live_cv_.notify_all();  // the engine's end joins this thread, so it is still there
    }
}

void voice_engine::audio_loop()
{
    std::vector<int16_t> play(kFrame, 0), capture(kFrame, 0), one(kFrame);
    std::vector<int32_t> acc(kFrame);
    webrtc::AudioFrame frame;
    std::vector<std::shared_ptr<voice_channel>> list;
    while (running_) {
        if (!device_->exchange(play.data(), capture.data())) {
            PJ_LOG(1, (kSender, "the audio device failed; the audio thread ends"));
            break;
        }
        if (!running_) break;  // interrupted for a stop: this frame was not played nor captured
        apply_volume(capture.data(), kFrame, mic_volume_);
        {
            std::lock_guard lk(rec_mu_);
            mic_rec_.write(capture.data(), size_t(kFrame));
        }
        {
            std::lock_guard lk(mu_);
            list.clear();
            for (auto& [id, ch] : channels_) list.push_back(ch);
        }
        {
            std::lock_guard lk(apm_mu_);
            frame.UpdateFrame(0, 0, play.data(), kFrame, audiodev::kRate, webrtc::AudioFrame::kNormalSpeech,
                              webrtc::AudioFrame::kVadUnknown, 1);
            apm_->AnalyzeReverseStream(&frame);
            frame.UpdateFrame(0, 0, capture.data(), kFrame, audiodev::kRate, webrtc::AudioFrame::kNormalSpeech,
                              webrtc::AudioFrame::kVadUnknown, 1);
            apm_->set_stream_delay_ms(device_->latency_ms());
            apm_->ProcessStream(&frame);
            std::memcpy(capture.data(), frame.data_, sizeof(int16_t) * kFrame);
        }
        input_level_ = level_of(capture.data(), kFrame);
        int64_t now = pjm::system_clock().now_ms();
        std::fill(acc.begin(), acc.end(), 0);
        for (auto& ch : list) {
            ch->process_capture(capture.data());
            if (ch->get_playout(one.data()))
                for (int i = 0; i < kFrame; ++i) acc[size_t(i)] += one[size_t(i)];
            ch->maybe_send_rtcp(now);
        }
        mix_tone(acc.data(), kFrame);
        for (int i = 0; i < kFrame; ++i) play[size_t(i)] = int16_t(std::clamp(acc[size_t(i)], -32768, 32767));
        apply_volume(play.data(), kFrame, speaker_volume_);
    }
    device_->stop();  // the device is this thread's until it ends; a file device's output is complete now
}

int voice_engine::play_dtmf_tone(int event, int ms, int attenuation_db)
{
    if (event < 0 || event > 15 || ms <= 0 || attenuation_db < 0 || attenuation_db > 36) return -1;
    std::lock_guard lk(tone_mu_);
    tone_.low_hz = kDtmfRow[kDtmfKey[event][0]];
    tone_.high_hz = kDtmfCol[kDtmfKey[event][1]];
    // the two tones together peak at the level asked
    tone_.amplitude = 32767.0 * std::pow(10.0, -attenuation_db / 20.0) / 2;
    tone_.samples_left = int(int64_t(ms) * audiodev::kRate / 1000);
    tone_.t = 0;
    return 0;
}

void voice_engine::mix_tone(int32_t* acc, int n)
{
    std::lock_guard lk(tone_mu_);
    if (tone_.samples_left <= 0) return;
    const int k = std::min(n, tone_.samples_left);
    constexpr double two_pi = 6.283185307179586;
    for (int i = 0; i < k; ++i, ++tone_.t) {
        const double t = double(tone_.t) / audiodev::kRate;
        acc[i] += int32_t(tone_.amplitude * (std::sin(two_pi * tone_.low_hz * t) + std::sin(two_pi * tone_.high_hz * t)));
    }
    tone_.samples_left -= k;
}

int voice_engine::set_ec(bool enable, webrtc::EcModes mode)
{
    std::lock_guard lk(apm_mu_);
    bool mobile = mode == webrtc::kEcAecm || mode == webrtc::kEcUnchanged || mode == webrtc::kEcDefault;
    if (!enable) {
        apm_->echo_cancellation()->Enable(false);
        return apm_->echo_control_mobile()->Enable(false);
    }
    // the two echo controls exclude each other
    if (mobile) {
        apm_->echo_cancellation()->Enable(false);
        return apm_->echo_control_mobile()->Enable(true);
    }
    apm_->echo_control_mobile()->Enable(false);
    return apm_->echo_cancellation()->Enable(true);
}

int voice_engine::set_aecm_mode(webrtc::AecmModes mode, bool comfort_noise)
{
    std::lock_guard lk(apm_mu_);
    auto* aecm = apm_->echo_control_mobile();
    int r = aecm->set_routing_mode(webrtc::EchoControlMobile::RoutingMode(mode));
    if (r == 0) r = aecm->enable_comfort_noise(comfort_noise);
    return r;
}

int voice_engine::set_agc(bool enable, webrtc::AgcModes mode)
{
    std::lock_guard lk(apm_mu_);
    auto* agc = apm_->gain_control();
    // without an analog volume the only useful gain control is the digital one
    auto m = mode == webrtc::kAgcFixedDigital ? webrtc::GainControl::kFixedDigital : webrtc::GainControl::kAdaptiveDigital;
    int r = agc->set_mode(m);
    if (r == 0) r = agc->Enable(enable);
    // The library's separate voice detector stays off: nothing here reads its verdict (the gain control has a
    // detector of its own), and it would run on every captured frame.
    return r;
}

int voice_engine::set_ns(bool enable, webrtc::NsModes mode)
{
    std::lock_guard lk(apm_mu_);
    auto* ns = apm_->noise_suppression();
    webrtc::NoiseSuppression::Level level = webrtc::NoiseSuppression::kVeryHigh;
    if (mode == webrtc::kNsLowSuppression) level = webrtc::NoiseSuppression::kLow;
    else if (mode == webrtc::kNsModerateSuppression) level = webrtc::NoiseSuppression::kModerate;
    else if (mode == webrtc::kNsHighSuppression) level = webrtc::NoiseSuppression::kHigh;
    int r = ns->set_level(level);
    if (r == 0) r = ns->Enable(enable);
    return r;
}

bool voice_engine::start_mic_recording(const std::string& path)
{
    std::lock_guard lk(rec_mu_);
    return mic_rec_.open(path, audiodev::kRate);
}

void voice_engine::stop_mic_recording()
{
    std::lock_guard lk(rec_mu_);
    mic_rec_.close();
}

int voice_engine::RegisterExternalTransport(int channel, me::Transport& transport)
{
    auto ch = this->channel(channel);
    if (!ch) return -1;
    ch->set_transport(&transport);
    return 0;
}

int voice_engine::DeRegisterExternalTransport(int channel)
{
    auto ch = this->channel(channel);
    if (!ch) return -1;
    ch->set_transport(nullptr);
    return 0;
}

int voice_engine::ReceivedRTPPacket(int channel, const void* data, size_t length)
{
    auto ch = this->channel(channel);
    if (!ch || !data) return -1;
    return ch->received_rtp(static_cast<const uint8_t*>(data), length);
}

int voice_engine::ReceivedRTCPPacket(int channel, const void* data, size_t length)
{
    auto ch = this->channel(channel);
    if (!ch || !data) return -1;
    return ch->received_rtcp(static_cast<const uint8_t*>(data), length);
}

} // namespace voe
