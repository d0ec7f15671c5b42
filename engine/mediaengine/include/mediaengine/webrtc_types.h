#pragma once
// The voice engine's value types (CodecInst, the processing modes, NetworkStatistics) come from
// webrtc-audio-processing; the interfaces a voice engine offers its users are declared here, as this
// engine defines them.
#include <webrtc/common_types.h>

#include <cstddef>

namespace me {

// The transport a voice channel sends through. Called on the media engine's audio thread.
class Transport {
public:
    virtual int SendPacket(int channel, const void* data, size_t len) = 0;
    virtual int SendRTCPPacket(int channel, const void* data, size_t len) = 0;
    virtual ~Transport() = default;
};

// RTCP figures of a channel: what this side measured of the stream it receives, the round trip from the
// peer's reports, and the byte and packet counts of both directions.
struct RtcpStatistics {
    unsigned short fractionLost = 0;  // 0..255
    unsigned int cumulativeLost = 0;
    unsigned int extendedMax = 0;
    unsigned int jitterSamples = 0;
    int rttMs = 0;
    unsigned int bytesSent = 0;
    unsigned int packetsSent = 0;
    unsigned int bytesReceived = 0;
    unsigned int packetsReceived = 0;
};

} // namespace me

namespace webrtc {

class VoiceEngineObserver {
public:
    virtual void CallbackOnError(int channel, int err_code) = 0;

protected:
    virtual ~VoiceEngineObserver() = default;
};

class VoERTPObserver {
public:
    virtual void OnIncomingCSRCChanged(int channel, unsigned int csrc, bool added) = 0;
    virtual void OnIncomingSSRCChanged(int channel, unsigned int ssrc) = 0;

protected:
    virtual ~VoERTPObserver() = default;
};

// External encryption of a channel's packets (SRTP). Each operation writes at most the input length plus
// the protection overhead into out and sets *bytes_out; a length of 0 drops the packet.
class Encryption {
public:
    virtual void encrypt(int channel, unsigned char* in, unsigned char* out, int bytes_in, int* bytes_out) = 0;
    virtual void decrypt(int channel, unsigned char* in, unsigned char* out, int bytes_in, int* bytes_out) = 0;
    virtual void encrypt_rtcp(int channel, unsigned char* in, unsigned char* out, int bytes_in, int* bytes_out) = 0;
    virtual void decrypt_rtcp(int channel, unsigned char* in, unsigned char* out, int bytes_in, int* bytes_out) = 0;

protected:
    virtual ~Encryption() = default;
};

// The receiving side of the UDP socket transport.
class UdpTransportData {
public:
    virtual ~UdpTransportData() = default;
    virtual void IncomingRTPPacket(const char* data, size_t length, const char* from_ip, unsigned short from_port) = 0;
    virtual void IncomingRTCPPacket(const char* data, size_t length, const char* from_ip, unsigned short from_port) = 0;
};

// The voice engine's network side as the UDP transport sees it.
class VoENetwork {
public:
    virtual int RegisterExternalTransport(int channel, me::Transport& transport) = 0;
    virtual int DeRegisterExternalTransport(int channel) = 0;
    virtual int ReceivedRTPPacket(int channel, const void* data, size_t length) = 0;
    virtual int ReceivedRTCPPacket(int channel, const void* data, size_t length) = 0;

protected:
    virtual ~VoENetwork() = default;
};

class VoiceChannelTransportInterface {
public:
    virtual void SetChannel(int channel) = 0;
    virtual void IncomingRTPPacket(const char* data, size_t length, const char* from_ip, unsigned short from_port) = 0;
    virtual void IncomingRTCPPacket(const char* data, size_t length, const char* from_ip, unsigned short from_port) = 0;
    virtual int SetLocalReceiver(unsigned short rtp_port) = 0;
    virtual int SetSendDestination(const char* ip, unsigned short rtp_port) = 0;
    virtual ~VoiceChannelTransportInterface() = default;
};

} // namespace webrtc
