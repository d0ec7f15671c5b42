#pragma once
// The voice engine's own UDP transport of a channel, for callers that give the media engine addresses
// instead of an external transport: RTP on a port, RTCP on the next one, both received by one socket thread.
// Built in two steps, so that the media engine can create it before it knows the channel.
#include "mediaengine/webrtc_types.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <thread>

namespace webrtc {

// Two UDP sockets (RTP, RTCP = RTP port + 1) and the thread that reads them. Sends go out from the receive
// sockets when they are open (so the peer sees the ports it was told), otherwise from a socket of their own.
class UdpTransport final : public me::Transport {
public:
    UdpTransport() = default;
    ~UdpTransport() override;
    UdpTransport(const UdpTransport&) = delete;
    UdpTransport& operator=(const UdpTransport&) = delete;

    int InitializeReceiveSockets(UdpTransportData* receiver, unsigned short rtp_port);
    int StartReceiving(int buffers);
    int InitializeSendSockets(const char* ip, unsigned short rtp_port);
    int SendPacket(int channel, const void* data, size_t len) override;
    int SendRTCPPacket(int channel, const void* data, size_t len) override;

private:
    int send_to(int fd, const sockaddr_in& to, const void* data, size_t len);
    void run();

    std::mutex mu_;  // destinations and the send-only socket
    UdpTransportData* receiver_ = nullptr;
    int rtp_fd_ = -1, rtcp_fd_ = -1, send_fd_ = -1, wake_fd_ = -1;
    sockaddr_in rtp_to_{}, rtcp_to_{};
    bool have_dest_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace webrtc

class VoiceChannelTransport final : public webrtc::UdpTransportData, public webrtc::VoiceChannelTransportInterface {
public:
    explicit VoiceChannelTransport(webrtc::VoENetwork* network) : network_(network) {}
    ~VoiceChannelTransport() override;

    void SetChannel(int channel) override;
    void IncomingRTPPacket(const char* data, size_t length, const char* from_ip, unsigned short from_port) override;
    void IncomingRTCPPacket(const char* data, size_t length, const char* from_ip, unsigned short from_port) override;
    int SetLocalReceiver(unsigned short rtp_port) override;
    int SetSendDestination(const char* ip, unsigned short rtp_port) override;

    static webrtc::VoiceChannelTransportInterface* Create(webrtc::VoENetwork* network);
    // Deregisters the channel's transport and frees it; null does nothing.
    static void Destroy(webrtc::VoiceChannelTransportInterface* transport);

private:
    int channel_ = 0;
    webrtc::VoENetwork* network_;
    std::unique_ptr<webrtc::UdpTransport> socket_transport_;
};
