#pragma once
// The engine's voice processing: one MediaEngine per process (CreateMediaEngine), one voice channel per call.
// A channel captures from the engine's audio device, encodes its send codec, adds RED and hands RTP and RTCP
// to its transport (an external me::Transport, or the engine's UDP voice channel transport); what the caller
// hands to VOE_ReceivedRTPPacket is reordered, decoded with concealment and played out. Operations answer 0
// for success and -1 for failure unless said otherwise.
#include "mediaengine/webrtc_types.h"

#include <pjmedia-audiodev/audiodev.h>

#include <optional>

#include <string>

class MediaEngine {
public:
    virtual int VOE_Init() = 0;
    virtual bool VOE_IsInitialized() = 0;
    virtual int VOE_Terminate() = 0;
    virtual int VOE_CreateChannel() = 0;
    virtual int VOE_SetConnectInfo(int channel, int local_port, const char* remote_ip, int remote_port,
                                   int payload_type, bool external) = 0;
    virtual int VOE_SetSendCodec(int channel, int payload_type) = 0;
    virtual int VOE_Connect(int channel) = 0;
    virtual int VOE_Disconnect(int channel) = 0;
    virtual int VOE_DeleteChannel(int channel) = 0;
    virtual int VOE_EnableSrtp(int channel, int profile, const char* send_key, const char* receive_key) = 0;
    virtual int VOE_SetEcStatus(bool enable, webrtc::EcModes mode) = 0;
    virtual int VOE_SetAgcStatus(bool enable, webrtc::AgcModes mode) = 0;
    virtual int VOE_SetNsStatus(bool enable, webrtc::NsModes mode) = 0;
    virtual int VOE_SetOnHoldStatus(int channel, bool enable, webrtc::OnHoldModes mode) = 0;
    virtual int VOE_GetOnHoldStatus(int channel, bool& enabled, webrtc::OnHoldModes& mode) = 0;
    virtual int VOE_NumOfCodecs() = 0;
    virtual int VOE_GetCodec(int index, webrtc::CodecInst& codec) = 0;
    virtual int VOE_SetSpeakerVolume(unsigned int volume) = 0;
    virtual int VOE_SetMicVolume(unsigned int volume) = 0;
    virtual int VOE_GetNumOfPlayoutDevices() = 0;
    virtual int VOE_GetNumOfRecordingDevices() = 0;
    virtual int VOE_GetRecordingDeviceName(int index, char name[128], char unique_id[128]) = 0;
    virtual int VOE_GetPlayoutDeviceName(int index, char name[128], char unique_id[128]) = 0;
    virtual int VOE_GetPlayoutDeviceStatus(bool& available) = 0;
    virtual int VOE_GetRecordingDeviceStatus(bool& available) = 0;
    virtual int VOE_SetPlayoutDevice(int index) = 0;
    virtual int VOE_SetRecordingDevice(int index) = 0;
    virtual int VOE_SetInputMute(int channel, bool enable) = 0;
    virtual int VOE_SetOutputMute(int channel, bool mute) = 0;
    virtual int VOE_StartRecording(int channel, const char* prefix) = 0;
    virtual int VOE_StopRecording(int channel) = 0;
    virtual int VOE_Unsupported() = 0;
    virtual int VOE_ReceivedRTPPacket(int channel, const void* data, size_t length) = 0;
    virtual int VOE_ReceivedRTCPPacket(int channel, const void* data, size_t length) = 0;
    virtual int VOE_SetProtectionFEC(int channel, bool enable) = 0;
    virtual int VOE_GetRTCPStatistics(int channel, me::RtcpStatistics& stats) = 0;
    virtual unsigned int VOE_GetSpeakerVolume() = 0;
    virtual unsigned int VOE_GetMicVolume() = 0;
    virtual unsigned int VOE_GetSpeechInputLevel() = 0;
    virtual unsigned int VOE_GetSpeechOutputLevel(int channel) = 0;
    virtual int VOE_SendDTMF(int channel, int event, bool out_of_band, bool play_tone) = 0;
    virtual int VOE_RegisterExternalTransport(int channel, me::Transport& transport) = 0;
    virtual int VOE_DeRegisterExternalTransport(int channel) = 0;
    virtual int VOE_SetLoudspeakerStatus(bool enable) = 0;
    virtual int VOE_SetOutputVolumeScaling(int channel, float scaling) = 0;
    virtual ~MediaEngine() = default;
};

// Where the engine finds its settings and sound. Set before VOE_Init.
struct MediaEngineOptions {
    std::string config_dir;            // folder holding "config.xml"; empty: no file is read
    std::string audio_device = "default";  // "default" | "null" | "file:IN.wav,OUT.wav"
    // A file device with every setting (fast mode, simulated echo); used in place of audio_device when set.
    std::optional<audiodev::file_device_options> file_device;
};

MediaEngine* CreateMediaEngine(const MediaEngineOptions& options = {});
// Number of media engines created in this process.
int MediaEngineInstanceCount();
