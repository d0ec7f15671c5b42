#pragma once
// MediaEngine over this engine's voice engine. The voice engine (created by VOE_Init, deleted by
// VOE_Terminate) owns the audio device, the audio processing and the channels; this object adds the media
// configuration file, the UDP voice channel transport and the external encryption of the channel.
#include "mediaengine/MediaEngine.h"
#include "mediaengine/SrtpEncryption.h"
#include "mediaengine/channel_counters.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace voe {
class voice_engine;
}

class MediaEngineImpl final : public MediaEngine, public webrtc::VoiceEngineObserver, public webrtc::VoERTPObserver {
public:
    explicit MediaEngineImpl(MediaEngineOptions options);
    ~MediaEngineImpl() override;

    int VOE_Init() override;
    bool VOE_IsInitialized() override;
    int VOE_Terminate() override;
    int VOE_CreateChannel() override;
    int VOE_SetConnectInfo(int channel, int local_port, const char* remote_ip, int remote_port, int payload_type,
                           bool external) override;
    int VOE_SetSendCodec(int channel, int payload_type) override;
    int VOE_Connect(int channel) override;
    int VOE_Disconnect(int channel) override;
    int VOE_DeleteChannel(int channel) override;
    int VOE_EnableSrtp(int channel, int profile, const char* send_key, const char* receive_key) override;
    int VOE_SetEcStatus(bool enable, webrtc::EcModes mode) override;
    int VOE_SetAgcStatus(bool enable, webrtc::AgcModes mode) override;
    int VOE_SetNsStatus(bool enable, webrtc::NsModes mode) override;
    int VOE_SetOnHoldStatus(int channel, bool enable, webrtc::OnHoldModes mode) override;
    int VOE_GetOnHoldStatus(int channel, bool& enabled, webrtc::OnHoldModes& mode) override;
    int VOE_NumOfCodecs() override;
    int VOE_GetCodec(int index, webrtc::CodecInst& codec) override;
    int VOE_SetSpeakerVolume(unsigned int volume) override;
    int VOE_SetMicVolume(unsigned int volume) override;
    int VOE_GetNumOfPlayoutDevices() override;
    int VOE_GetNumOfRecordingDevices() override;
    int VOE_GetRecordingDeviceName(int index, char name[128], char unique_id[128]) override;
    int VOE_GetPlayoutDeviceName(int index, char name[128], char unique_id[128]) override;
    int VOE_GetPlayoutDeviceStatus(bool& available) override;
    int VOE_GetRecordingDeviceStatus(bool& available) override;
    int VOE_SetPlayoutDevice(int index) override;
    int VOE_SetRecordingDevice(int index) override;
    int VOE_SetInputMute(int channel, bool enable) override;
    int VOE_SetOutputMute(int channel, bool mute) override;
    int VOE_StartRecording(int channel, const char* prefix) override;
    int VOE_StopRecording(int channel) override;
    int VOE_Unsupported() override;
    int VOE_ReceivedRTPPacket(int channel, const void* data, size_t length) override;
    int VOE_ReceivedRTCPPacket(int channel, const void* data, size_t length) override;
    int VOE_SetProtectionFEC(int channel, bool enable) override;
    int VOE_GetRTCPStatistics(int channel, me::RtcpStatistics& stats) override;
    unsigned int VOE_GetSpeakerVolume() override;
    unsigned int VOE_GetMicVolume() override;
    unsigned int VOE_GetSpeechInputLevel() override;
    unsigned int VOE_GetSpeechOutputLevel(int channel) override;
    int VOE_SendDTMF(int channel, int event, bool out_of_band, bool play_tone) override;
    int VOE_RegisterExternalTransport(int channel, me::Transport& transport) override;
    int VOE_DeRegisterExternalTransport(int channel) override;
    int VOE_SetLoudspeakerStatus(bool enable) override;
    int VOE_SetOutputVolumeScaling(int channel, float scaling) override;

    void CallbackOnError(int channel, int err_code) override;
    void OnIncomingCSRCChanged(int channel, unsigned int csrc, bool added) override;
    void OnIncomingSSRCChanged(int channel, unsigned int ssrc) override;

    // Beyond the slots, for tests and tools: what a channel has seen.
    const voe::channel_counters* ChannelCounters(int channel);
    std::vector<int> ReceivedTelephoneEvents(int channel);
    webrtc::CodecInst SendCodec(int channel);
    int ReceivedPayloadType(int channel);  // of the last audio packet, -1 before one
    int InputMuted(int channel);           // 1 muted, 0 not, -1 no such channel
    bool FecEnabled(int channel);
    int ConfiguredSendCodec() const { return send_codec_pt_; }

private:
    int SetActive(int channel, bool on);

    MediaEngineOptions options_;
    // Declared before the voice engine, so that its channels (which point at it) go first.
    std::unique_ptr<SrtpEncryption> srtp_;
    int srtp_channel_ = -1;  // the channel srtp_ is registered with
    std::unique_ptr<voe::voice_engine> voe_;
    int channel_ = -1;
    webrtc::VoiceChannelTransportInterface* channel_transport_ = nullptr;
    int send_codec_pt_ = -1;
    int fec_enabled_ = 1;
};
