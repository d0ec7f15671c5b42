/*
 * Carries one voice channel's RTP and RTCP over a pair of IPv4 UDP sockets, RTCP on the port after
 * RTP's. The adapter registers a socket transport with the engine as the channel's external
 * transport, so outgoing packets reach the sockets through the send methods. Incoming ones are
 * read by a receive thread and handed back through the adapter to the engine under the channel's
 * number. `mu_` covers the destination and the choice of sending socket, since sends and setup can
 * come from different threads.
 */
#include "mediaengine/voice_channel_transport.h"

#include <pjlib/log.h>

#include <arpa/inet.h>
#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace webrtc {

namespace {

constexpr const char* kSender = "voice_udp";

int open_bound(unsigned short port)
{
    // Close-on-exec keeps a program started by this process from inheriting the socket and holding
    // the port.
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons(port);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void close_fd(int& fd)
{
    if (fd >= 0) ::close(fd);
    fd = -1;
}

} // namespace

UdpTransport::~UdpTransport()
{
    // Set before the wake-up, so that the loop sees it as soon as poll returns. The descriptors
    // are closed only after the join, because the thread polls them until it ends.
    stop_ = true;
    if (wake_fd_ >= 0) {
        uint64_t one = 1;
        [[maybe_unused]] auto w = ::write(wake_fd_, &one, sizeof one);
    }
    if (thread_.joinable()) thread_.join();
    close_fd(rtp_fd_);
    close_fd(rtcp_fd_);
    close_fd(send_fd_);
    close_fd(wake_fd_);
}

int UdpTransport::InitializeReceiveSockets(UdpTransportData* receiver, unsigned short rtp_port)
{
    if (thread_.joinable() || rtp_fd_ >= 0) return -1;
    // RTCP takes the next port (4000 gives 4001), so 65535 would wrap to 0, and binding port 0
    // lets the system pick any port.
    if (rtp_port == 0 || rtp_port == 65535) return -1;
    int rtp = open_bound(rtp_port);
    int rtcp = rtp >= 0 ? open_bound(uint16_t(rtp_port + 1)) : -1;
    if (rtp < 0 || rtcp < 0) {
        PJ_LOG(2, (kSender, "cannot bind UDP ports %u/%u: %d", unsigned(rtp_port), unsigned(rtp_port + 1), errno));
        if (rtp >= 0) ::close(rtp);
        // The members are still untouched here, so a failed bind can be tried again with another
        // port.
        return -1;
    }
    std::lock_guard lk(mu_);
    receiver_ = receiver;
    rtp_fd_ = rtp;
    rtcp_fd_ = rtcp;
    return 0;
}

// Needs bound sockets and starts the thread once; the argument is ignored.
int UdpTransport::StartReceiving(int)
{
    if (rtp_fd_ < 0 || thread_.joinable()) return -1;
    wake_fd_ = ::eventfd(0, EFD_CLOEXEC);
    if (wake_fd_ < 0) return -1;
    thread_ = std::thread([this] { run(); });
    return 0;
}

void UdpTransport::run()
{
    char buf[2048];
    // The sender's address as text, formatted again only when it changes (every packet of a call
    // comes from the same peer).
    in_addr last_from{};
    // Formatted once up front so that the text matches the zero `last_from` even before a first
    // packet changes it.
    char ip[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &last_from, ip, sizeof ip);
    while (!stop_) {
        // There is no timeout: only a packet or the destructor's write to the eventfd ends the
        // wait.
        pollfd fds[3] = {{rtp_fd_, POLLIN, 0}, {rtcp_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // Takes one datagram per socket and round; poll reports a socket again at once while more
        // are queued.
        for (int i = 0; i < 2; ++i) {
            if (!(fds[i].revents & POLLIN)) continue;
            sockaddr_in from{};
            socklen_t fl = sizeof from;
            ssize_t n = ::recvfrom(fds[i].fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fl);
            if (n <= 0) continue;
            if (from.sin_addr.s_addr != last_from.s_addr) {
                last_from = from.sin_addr;
                ::inet_ntop(AF_INET, &last_from, ip, sizeof ip);
            }
            if (i == 0)
                receiver_->IncomingRTPPacket(buf, size_t(n), ip, ntohs(from.sin_port));
            else
                receiver_->IncomingRTCPPacket(buf, size_t(n), ip, ntohs(from.sin_port));
        }
    }
}

int UdpTransport::InitializeSendSockets(const char* ip, unsigned short rtp_port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // Accepts numeric IPv4 text only, not host names. A refused call leaves the earlier
    // destination in force.
    if (!ip || ::inet_pton(AF_INET, ip, &a.sin_addr) != 1 || rtp_port == 0 || rtp_port == 65535) return -1;
    std::lock_guard lk(mu_);
    rtp_to_ = a;
    rtp_to_.sin_port = htons(rtp_port);
    rtcp_to_ = a;
    rtcp_to_.sin_port = htons(uint16_t(rtp_port + 1));
    have_dest_ = true;
    return 0;
}

int UdpTransport::send_to(int fd, const sockaddr_in& to, const void* data, size_t len)
{
    ssize_t n = ::sendto(fd, data, len, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    return n < 0 ? -1 : int(n);
}

int UdpTransport::SendPacket(int, const void* data, size_t len)
{
    std::lock_guard lk(mu_);
    if (!have_dest_) return -1;
    // With bound receive sockets, packets leave from the port the peer sends to. Otherwise one
    // unbound socket, made at the first send, serves both RTP and RTCP.
    if (rtp_fd_ < 0 && send_fd_ < 0) send_fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    return send_to(rtp_fd_ >= 0 ? rtp_fd_ : send_fd_, rtp_to_, data, len);
}

int UdpTransport::SendRTCPPacket(int, const void* data, size_t len)
{
    std::lock_guard lk(mu_);
    if (!have_dest_) return -1;
    if (rtcp_fd_ < 0 && send_fd_ < 0) send_fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    return send_to(rtcp_fd_ >= 0 ? rtcp_fd_ : send_fd_, rtcp_to_, data, len);
}

} // namespace webrtc

VoiceChannelTransport::~VoiceChannelTransport() = default;

webrtc::VoiceChannelTransportInterface* VoiceChannelTransport::Create(webrtc::VoENetwork* network)
{
    return new VoiceChannelTransport(network);
}

void VoiceChannelTransport::Destroy(webrtc::VoiceChannelTransportInterface* transport)
{
    auto* t = static_cast<VoiceChannelTransport*>(transport);
    if (!t) return;
    // Deregistering waits for a send in progress, so it comes before the delete that destroys the
    // sockets. The engine must therefore still exist here if a channel was set.
    if (t->socket_transport_) t->network_->DeRegisterExternalTransport(t->channel_);
    delete t;
}

// Comes before the receiver and destination calls, which return -1 until the socket transport
// exists.
void VoiceChannelTransport::SetChannel(int channel)
{
    channel_ = channel;
    socket_transport_ = std::make_unique<webrtc::UdpTransport>();
    network_->RegisterExternalTransport(channel, *socket_transport_);
}

// Runs on the receive thread; the sender's address and port are dropped.
void VoiceChannelTransport::IncomingRTPPacket(const char* data, size_t length, const char*, unsigned short)
{
    network_->ReceivedRTPPacket(channel_, data, length);
}

void VoiceChannelTransport::IncomingRTCPPacket(const char* data, size_t length, const char*, unsigned short)
{
    network_->ReceivedRTCPPacket(channel_, data, length);
}

int VoiceChannelTransport::SetLocalReceiver(unsigned short rtp_port)
{
    if (!socket_transport_) return -1;
    int r = socket_transport_->InitializeReceiveSockets(this, rtp_port);
    if (r == 0) r = socket_transport_->StartReceiving(500);
    return r;
}

int VoiceChannelTransport::SetSendDestination(const char* ip, unsigned short rtp_port)
{
    if (!socket_transport_) return -1;
    return socket_transport_->InitializeSendSockets(ip, rtp_port);
}
