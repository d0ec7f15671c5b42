/*
 * Gives an application one flat set of VOE_ calls over a voice_engine, with integer results and
 * channels named by number. VOE_Init reads the configuration and makes voe_; the calls that need
 * an engine then look the channel up in it, forward the request and report a failure if either is
 * absent. Besides voe_ the object holds one built-in transport and one SRTP context, both shared
 * by its channels. The usual order is VOE_Init, VOE_CreateChannel, VOE_SetConnectInfo,
 * VOE_Connect. Teardown detaches the SRTP context from its channel before freeing it, because the
 * channel was given a bare pointer.
 */
#include "mediaengine/MediaEngineImpl.h"

#include "mediaengine/codecs.h"
#include "mediaengine/media_config.h"
#include "mediaengine/voice_channel_transport.h"
#include "voice_engine.h"

#include <pjlib/log.h>
#include <pjmedia-audiodev/audiodev.h>

#include <cstdio>
#include <cstring>

namespace {
constexpr const char* kSender = "media_engine";
// Atomic, so engines created on different threads are counted correctly.
std::atomic<int> g_instances{0};
constexpr size_t kRecordingPathMax = 2048;

// The devices with input (recording) or output (playout) channels, in PortAudio's order.
std::vector<audiodev::device_info> devices_with(bool input)
{
    std::vector<audiodev::device_info> out;
    for (auto& d : audiodev::enum_devices())
        if ((input ? d.input_channels : d.output_channels) > 0) out.push_back(d);
    return out;
}

// The index counts within the filtered list, while unique_id receives the device's own index as
// text. If only the devices with indexes 1 and 2 have input, recording index 1 names the second of
// them and unique_id becomes "2". The name buffer is required and unique_id may be null.
int device_name(bool input, int index, char name[128], char unique_id[128])
{
    auto list = devices_with(input);
    if (index < 0 || size_t(index) >= list.size() || !name) return -1;
    // A longer name is cut to 127 characters; snprintf still ends it with a zero.
    std::snprintf(name, 128, "%s", list[size_t(index)].name.c_str());
    if (unique_id) std::snprintf(unique_id, 128, "%d", list[size_t(index)].index);
    return 0;
}
} // namespace

// The object is made with new and not kept here, so the caller owns it. Channel calls fail on it
// until VOE_Init has run.
MediaEngine* CreateMediaEngine(const MediaEngineOptions& options)
{
    ++g_instances;
    return new MediaEngineImpl(options);
}

int MediaEngineInstanceCount() { return g_instances; }

MediaEngineImpl::MediaEngineImpl(MediaEngineOptions options) : options_(std::move(options)) {}

MediaEngineImpl::~MediaEngineImpl() = default;

// A repeated call returns 0 at once and does not read the configuration again. Problems found in
// the configuration are logged and do not stop the start.
int MediaEngineImpl::VOE_Init()
{
    if (voe_) return 0;
    voe::media_config cfg = voe::media_config_read(options_.config_dir);
    for (const auto& p : cfg.problems) PJ_LOG(2, (kSender, "config.xml: %s (ignored)", p.c_str()));
    // -1 here means no configured codec, which leaves the choice to the payload type given to
    // VOE_SetConnectInfo.
    send_codec_pt_ = cfg.audiocodec;
    fec_enabled_ = cfg.fecenabled;
    voe_ = std::make_unique<voe::voice_engine>(options_);
    return voe_->init();
}

bool MediaEngineImpl::VOE_IsInitialized() { return voe_ != nullptr; }

// Takes things down in order of dependence: the transport was created on voe_, and the channel may
// still point at srtp_, so both are dealt with before voe_ goes. It also returns 0 when nothing
// was initialised.
int MediaEngineImpl::VOE_Terminate()
{
    if (channel_transport_) {
        VoiceChannelTransport::Destroy(channel_transport_);
        channel_transport_ = nullptr;
    }
    // The channel must drop its pointer before srtp_ is freed on the next step, or it could use a
    // dead object for a packet.
    if (srtp_ && voe_)
        if (auto ch = voe_->channel(srtp_channel_)) ch->set_encryption(nullptr);
    srtp_.reset();
    srtp_channel_ = -1;
    voe_.reset();
    return 0;
}

// A new channel starts with the first row of kCodecTable (opus at 16 kHz, payload type 83) until
// another codec is set. The transport is made with the first channel and then reused, so it is
// pointed at the channel created last.
int MediaEngineImpl::VOE_CreateChannel()
{
    if (!voe_) return -1;
    int ch = voe_->create_channel();
    if (ch < 0) return ch;
    voe_->channel(ch)->set_send_codec(voe::kCodecTable[0]);
    // Only the configured value 1 turns the protection on; other values leave it off.
    VOE_SetProtectionFEC(ch, fec_enabled_ == 1);
    channel_ = ch;
    if (!channel_transport_) channel_transport_ = VoiceChannelTransport::Create(voe_.get());
    channel_transport_->SetChannel(ch);
    return ch;
}

int MediaEngineImpl::VOE_SetConnectInfo(int channel, int local_port, const char* remote_ip, int remote_port,
                                        int payload_type, bool external)
{
    if (channel < 0 || !voe_) return -1;
    // With external set, the built-in transport's addresses and ports are left alone.
    if (!external && channel_transport_) {
        channel_transport_->SetSendDestination(remote_ip, (unsigned short)remote_port);
        channel_transport_->SetLocalReceiver((unsigned short)local_port);
    }
    // A configured codec wins over the caller's. With payload_type 8, a configured 0 asks for
    // PCMU, while -1 lets the 8 through and asks for PCMA.
    int pt = send_codec_pt_ != -1 ? send_codec_pt_ : payload_type;
    VOE_SetSendCodec(channel, pt);  // a payload type we cannot send leaves the codec as it was
    return 0;
}

// Fails in two ways: a payload type without a row in kCodecTable returns -1 silently, and a row
// that the channel refuses is logged as well. The channel's codec is not touched in the first
// case.
int MediaEngineImpl::VOE_SetSendCodec(int channel, int payload_type)
{
    auto ch = voe_ ? voe_->channel(channel) : nullptr;
    const webrtc::CodecInst* c = voe::codec_by_pt(payload_type);
    if (!ch || !c) return -1;
    if (!ch->set_send_codec(*c)) {
        PJ_LOG(3, (kSender, "channel %d: %s (%d) cannot be sent here; the send codec stays", channel, c->plname,
                   payload_type));
        return -1;
    }
    return 0;
}

int MediaEngineImpl::VOE_Connect(int channel) { return SetActive(channel, true); }

int MediaEngineImpl::VOE_Disconnect(int channel) { return SetActive(channel, false); }

// Receiving, playout and sending start and stop together; the audio thread follows.
int MediaEngineImpl::SetActive(int channel, bool on)
{
    if (channel < 0) return -1;
    auto ch = voe_ ? voe_->channel(channel) : nullptr;
    if (!ch) return -1;
    ch->set_receiving(on);
    ch->set_playing(on);
    ch->set_sending(on);
    voe_->update_running(true);  // a stop returns with the devices stopped (a file device's output complete)
    return 0;
}

int MediaEngineImpl::VOE_DeleteChannel(int channel)
{
    if (channel < 0 || !voe_) return -1;
    // Encryption is detached first, so that srtp_ can be freed if it belonged to this channel;
    // then the three activities are switched off before the channel is deleted.
    if (auto ch = voe_->channel(channel)) {
        ch->set_encryption(nullptr);
        if (srtp_channel_ == channel) {
            srtp_.reset();
            srtp_channel_ = -1;
        }
        ch->set_receiving(false);
        ch->set_playing(false);
        ch->set_sending(false);
    }
    // The transport is destroyed before delete_channel runs. The next VOE_CreateChannel finds the
    // pointer null and makes a new one.
    if (channel_transport_) {
        VoiceChannelTransport::Destroy(channel_transport_);
        channel_transport_ = nullptr;
    }
    return voe_->delete_channel(channel);
}

// There is one SRTP context per engine, so enabling it for a channel takes it from the channel
// that had it. The old context is gone even if the new keys are then refused. Returns -1 for a
// missing channel or a library failure, -2 for the receive key and -3 for the send key.
int MediaEngineImpl::VOE_EnableSrtp(int channel, int profile, const char* send_key, const char* receive_key)
{
    auto ch = voe_ ? voe_->channel(channel) : nullptr;
    if (!ch) return -1;
    if (srtp_) {
        if (auto old = voe_->channel(srtp_channel_)) old->set_encryption(nullptr);
        srtp_.reset();
        srtp_channel_ = -1;
    }
    auto srtp = std::make_unique<SrtpEncryption>();
    srtp->ClearSsrc();
    // Profile and SSRC must be set before SetKeys, which reads both while it builds the streams.
    srtp->SetProfile(profile);
    srtp->SetSsrc(ch->local_ssrc());
    const int result = srtp->SetKeys(send_key, receive_key);
    if (result != 0) {
        PJ_LOG(2, (kSender, "channel %d: SRTP keys refused (%d), the channel stays unencrypted", channel, result));
        return result;
    }
    // The channel gets a bare pointer and srtp_ keeps the ownership, so whatever resets srtp_ must
    // first call set_encryption(nullptr). Attaching only after SetKeys has succeeded keeps a
    // half-built context away from packets.
    ch->set_encryption(srtp.get());
    srtp_ = std::move(srtp);
    srtp_channel_ = channel;
    return 0;
}

int MediaEngineImpl::VOE_SetEcStatus(bool enable, webrtc::EcModes mode)
{
    return voe_ ? voe_->set_ec(enable, mode) : -1;
}

int MediaEngineImpl::VOE_SetAgcStatus(bool enable, webrtc::AgcModes mode)
{
    return voe_ ? voe_->set_agc(enable, mode) : -1;
}

// The requested mode is ignored: enabling always asks for very high suppression.
int MediaEngineImpl::VOE_SetNsStatus(bool enable, webrtc::NsModes)
{
    return voe_ ? voe_->set_ns(enable, webrtc::kNsVeryHighSuppression) : -1;
}

int MediaEngineImpl::VOE_SetOnHoldStatus(int channel, bool enable, webrtc::OnHoldModes mode)
{
    auto ch = voe_ ? voe_->channel(channel) : nullptr;
    if (!ch) return -1;
    ch->set_hold(enable, mode);
    return 0;
}

int MediaEngineImpl::VOE_GetOnHoldStatus(int channel, bool& enabled, webrtc::OnHoldModes& mode)
{
    auto ch = voe_ ? voe_->channel(channel) : nullptr;
    if (!ch) return -1;
    ch->get_hold(&enabled, &mode);
    return 0;
}

int MediaEngineImpl::VOE_NumOfCodecs() { return voe::kNumCodecs; }

// The index is a row number and not a payload type: index 10 gives PCMU, whose payload type is 0.
int MediaEngineImpl::VOE_GetCodec(int index, webrtc::CodecInst& codec)
{
    if (index < 0 || index >= voe::kNumCodecs) return -1;
    codec = voe::kCodecTable[index];
    return 0;
}

// The device volumes (0..255) scale what the device plays and captures: PortAudio reaches no sound card mixer.
int MediaEngineImpl::VOE_SetSpeakerVolume(unsigned int volume)
{
    // A negative argument becomes a huge unsigned value and is refused by the same test.
    if (!voe_ || volume > 255) return -1;
    voe_->set_speaker_volume(volume);
    return 0;
}

int MediaEngineImpl::VOE_SetMicVolume(unsigned int volume)
{
    if (!voe_ || volume > 255) return -1;
    voe_->set_mic_volume(volume);
    return 0;
}

int MediaEngineImpl::VOE_GetNumOfPlayoutDevices() { return int(devices_with(false).size()); }
int MediaEngineImpl::VOE_GetNumOfRecordingDevices() { return int(devices_with(true).size()); }

int MediaEngineImpl::VOE_GetRecordingDeviceName(int index, char name[128], char unique_id[128])
{
    return device_name(true, index, name, unique_id);
}

int MediaEngineImpl::VOE_GetPlayoutDeviceName(int index, char name[128], char unique_id[128])
{
    return device_name(false, index, name, unique_id);
}

int MediaEngineImpl::VOE_GetPlayoutDeviceStatus(bool& available)
{
    // The flag is written on failure too, as false, so the caller never reads an unset value.
    available = voe_ && voe_->has_device();
    return voe_ ? 0 : -1;
}

int MediaEngineImpl::VOE_GetRecordingDeviceStatus(bool& available)
{
    available = voe_ && voe_->has_device();
    return voe_ ? 0 : -1;
}

int MediaEngineImpl::VOE_SetPlayoutDevice(int index)
{
    return index >= 0 && size_t(index) < devices_with(false).size() ? 0 : -1;
}

int MediaEngineImpl::VOE_SetRecordingDevice(int index)
{
    return index >= 0 && size_t(index) < devices_with(true).size() ? 0 : -1;
}

int MediaEngineImpl::VOE_SetInputMute(int channel, bool enable)
{
    auto ch = voe_ ? voe_->channel(channel) : nullptr;
    if (!ch) return -1;
    ch->set_input_mute(enable);
    return 0;
}

// Unmuting sets the scaling to 1.0 whatever it was before: a scaling of 0.5, then mute and unmute,
// ends at 1.0.
int MediaEngineImpl::VOE_SetOutputMute(int channel, bool mute)
{
    return VOE_SetOutputVolumeScaling(channel, mute ? 0.0f : 1.0f);
}

// The microphone is recorded for the whole engine and the playout for the given channel. The
// prefix "call" gives the paths "call_in" and "call_out".
int MediaEngineImpl::VOE_StartRecording(int channel, const char* prefix)
{
    auto ch = voe_ ? voe_->channel(channel) : nullptr;
    if (!ch || !prefix) return -1;
    char in_path[kRecordingPathMax], out_path[kRecordingPathMax];
    int a = std::snprintf(in_path, sizeof in_path, "%s_in", prefix);
    int b = std::snprintf(out_path, sizeof out_path, "%s_out", prefix);
    // snprintf returns the length it wanted to write, so a result of 2048 or more means the path
    // was cut. The longest accepted prefix has 2043 characters, as "_out" and the closing zero
    // take five.
    if (a < 0 || b < 0 || size_t(a) >= sizeof in_path || size_t(b) >= sizeof out_path) {
        PJ_LOG(2, (kSender, "recording refused: the file name prefix is too long"));
        return -1;
    }
    if (!voe_->start_mic_recording(in_path)) return -1;
    return ch->start_playout_recording(out_path) ? 0 : -1;
}

int MediaEngineImpl::VOE_StopRecording(int channel)
{
    auto ch = voe_ ? voe_->channel(channel) : nullptr;
    if (!ch) return -1;
    voe_->stop_mic_recording();
    ch->stop_playout_recording();
    return 0;
}

int MediaEngineImpl::VOE_Unsupported() { return -1; }

int MediaEngineImpl::VOE_ReceivedRTPPacket(int channel, const void* data, size_t length)
{
    return voe_ ? voe_->ReceivedRTPPacket(channel, data, length) : -1;
}

int MediaEngineImpl::VOE_ReceivedRTCPPacket(int channel, const void* data, size_t length)
{
    return voe_ ? voe_->ReceivedRTCPPacket(channel, data, length) : -1;
}

int MediaEngineImpl::VOE_SetProtectionFEC(int channel, bool enable)
{
    auto ch = voe_ ? voe_->channel(channel) : nullptr;
    if (!ch) return -1;
    ch->set_red(enable);
    return 0;
}

int MediaEngineImpl::VOE_GetRTCPStatistics(int channel, me::RtcpStatistics& stats)
{
    auto ch = voe_ ? voe_->channel(channel) : nullptr;
    if (!ch) return -1;
    stats = ch->statistics();
    return 0;
}

// A 0 from these three may also mean that there is no engine.
unsigned int MediaEngineImpl::VOE_GetSpeakerVolume() { return voe_ ? voe_->speaker_volume() : 0; }
unsigned int MediaEngineImpl::VOE_GetMicVolume() { return voe_ ? voe_->mic_volume() : 0; }
unsigned int MediaEngineImpl::VOE_GetSpeechInputLevel() { return voe_ ? voe_->input_level() : 0; }

unsigned int MediaEngineImpl::VOE_GetSpeechOutputLevel(int channel)
{
    auto ch = voe_ ? voe_->channel(channel) : nullptr;
    return ch ? ch->output_level() : 0;
}

// Events 0 to 9 are the digits, 10 is *, 11 is # and 12 to 15 are A to D. The result tells only
// whether the event was queued; the local tone has been requested by then.
int MediaEngineImpl::VOE_SendDTMF(int channel, int event, bool, bool play_tone)
{
    auto ch = voe_ ? voe_->channel(channel) : nullptr;
    if (!ch || event < 0 || event > 15) return -1;
    // the caller hears the key locally: 160 ms, 10 dB below full scale
    if (play_tone) voe_->play_dtmf_tone(event, 160, 10);
    // in band or out of band, the event travels as RFC 4733 telephone-event
    return ch->queue_dtmf(event);
}

int MediaEngineImpl::VOE_RegisterExternalTransport(int channel, me::Transport& transport)
{
    if (!voe_) return -1;
    // Removing the previous transport first lets a second registration replace it. The result is
    // ignored, since there may be none to remove.
    voe_->DeRegisterExternalTransport(channel);
    return voe_->RegisterExternalTransport(channel, transport);
}

int MediaEngineImpl::VOE_DeRegisterExternalTransport(int channel)
{
    return voe_ ? voe_->DeRegisterExternalTransport(channel) : -1;
}

// Both settings switch echo control on in AECM mode, replacing the mode chosen with
// VOE_SetEcStatus; the flag only selects the loudspeaker or earpiece variant.
int MediaEngineImpl::VOE_SetLoudspeakerStatus(bool enable)
{
    if (!voe_) return -1;
    voe_->set_aecm_mode(enable ? webrtc::kAecmLoudSpeakerphone : webrtc::kAecmEarpiece, true);
    voe_->set_ec(true, webrtc::kEcAecm);
    return 0;  // the sound goes wherever the chosen output device is: there is no route to switch
}

int MediaEngineImpl::VOE_SetOutputVolumeScaling(int channel, float scaling)
{
    auto ch = voe_ ? voe_->channel(channel) : nullptr;
    if (!ch || scaling < 0.0f || scaling > 10.0f) return -1;
    ch->set_output_scaling(scaling);
    return 0;
}

void MediaEngineImpl::CallbackOnError(int, int) {}
void MediaEngineImpl::OnIncomingCSRCChanged(int, unsigned int, bool) {}
void MediaEngineImpl::OnIncomingSSRCChanged(int, unsigned int) {}

// The pointer refers to the channel's live counters and not to a copy, so do not keep it beyond
// VOE_DeleteChannel or VOE_Terminate.
const voe::channel_counters* MediaEngineImpl::ChannelCounters(int channel)
{
    auto ch = voe_ ? voe_->channel(channel) : nullptr;
    return ch ? &ch->counters() : nullptr;
}

// Three answers: 1 muted, 0 not muted, -1 no such channel.
int MediaEngineImpl::InputMuted(int channel)
{
    auto ch = voe_ ? voe_->channel(channel) : nullptr;
    return ch ? int(ch->input_mute()) : -1;
}

std::vector<int> MediaEngineImpl::ReceivedTelephoneEvents(int channel)
{
    auto ch = voe_ ? voe_->channel(channel) : nullptr;
    return ch ? ch->received_events() : std::vector<int>{};
}

webrtc::CodecInst MediaEngineImpl::SendCodec(int channel)
{
    auto ch = voe_ ? voe_->channel(channel) : nullptr;
    return ch ? ch->send_codec() : webrtc::CodecInst{};
}

// -1 marks a missing channel because 0 is a real payload type, PCMU.
int MediaEngineImpl::ReceivedPayloadType(int channel)
{
    auto ch = voe_ ? voe_->channel(channel) : nullptr;
    return ch ? ch->received_pt() : -1;
}

// False means either that the protection is off or that the channel does not exist.
bool MediaEngineImpl::FecEnabled(int channel)
{
    auto ch = voe_ ? voe_->channel(channel) : nullptr;
    return ch && ch->red();
}
