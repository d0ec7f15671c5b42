// The UDP media transport: two sockets, read by the process's one media receive thread (an epoll set that
// every transport joins while it lives), so a call's transports start and stop without a thread of their own.
#include "pjmedia/transport_udp.h"

#include "pjmedia/media_allow.h"
#include "pjmedia/transport_base.h"

#include "pjlib/log.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ifaddrs.h>
#include <mutex>
#include <net/if.h>
#include <string>
#include <condition_variable>
#include <map>
#include <sys/epoll.h>
#include <thread>
#include <vector>
#include <unistd.h>

namespace {

constexpr const char* THIS_FILE = "transport_udp.c";

pj_status_t os_error() { return PJ_STATUS_FROM_OS(errno ? errno : EIO); }

class TransportUdp;

// The media receive thread: one epoll set over the sockets of every live UDP transport. A transport's
// callbacks run on this thread; remove() returns once none of them runs any more, so the transport can go.
class ReceivePoller {
public:
    static ReceivePoller& instance()
    {
        static ReceivePoller* p = new ReceivePoller; // lives as long as the process: transports may outlive statics
        return *p;
    }

    pj_status_t add(TransportUdp* t, int rtp_sock, int rtcp_sock)
    {
        std::lock_guard lock(mu_);
        pj_status_t st = start_locked();
        if (st != PJ_SUCCESS)
            return st;
        for (int fd : {rtp_sock, rtcp_sock}) {
            if (fd < 0)
                continue;
            epoll_event ev{};
            ev.events = EPOLLIN;
            ev.data.fd = fd;
            if (::epoll_ctl(ep_, EPOLL_CTL_ADD, fd, &ev) != 0) {
                st = os_error();
                remove_locked(t);
                return st;
            }
            fds_[fd] = {t, fd == rtp_sock};
        }
        return PJ_SUCCESS;
    }

    // Takes the transport's sockets out of the set and waits while one of its callbacks runs (unless
    // that callback is the caller).
    void remove(TransportUdp* t)
    {
        std::unique_lock lock(mu_);
        remove_locked(t);
        if (std::this_thread::get_id() != thread_.get_id())
            idle_.wait(lock, [&] { return busy_ != t; });
    }

private:
    struct Entry {
        TransportUdp* t;
        bool rtp;
    };

    pj_status_t start_locked()
    {
        if (thread_.joinable())
            return PJ_SUCCESS;
        ep_ = ::epoll_create1(EPOLL_CLOEXEC);
        if (ep_ < 0)
            return os_error();
        try {
            thread_ = std::thread([this] { run(); });
        } catch (const std::system_error&) {
            ::close(ep_);
            ep_ = -1;
            return PJ_ENOMEM;
        }
        return PJ_SUCCESS;
    }

    void remove_locked(TransportUdp* t)
    {
        for (auto it = fds_.begin(); it != fds_.end();) {
            if (it->second.t == t) {
                ::epoll_ctl(ep_, EPOLL_CTL_DEL, it->first, nullptr);
                it = fds_.erase(it);
            } else {
                ++it;
            }
        }
    }

    void run();

    std::mutex mu_;
    std::condition_variable idle_;
    std::map<int, Entry> fds_;      // socket -> its transport, under mu_
    TransportUdp* busy_ = nullptr; // the transport whose callback runs, under mu_
    int ep_ = -1;
    std::thread thread_;
};

class TransportUdp final : public pjmedia_transport_base {
public:
    TransportUdp(std::string_view name, const pjmedia_sock_info& si) : name_(name), si_(si) {}
    ~TransportUdp() override
    {
        ReceivePoller::instance().remove(this);
        pjmedia_udp_sock_close(si_.rtp_sock);
        pjmedia_udp_sock_close(si_.rtcp_sock);
    }

    pj_status_t start() { return ReceivePoller::instance().add(this, si_.rtp_sock, si_.rtcp_sock); }

    // On the receive thread: one datagram waiting on the socket.
    void receive(int sock, char* buf, size_t cap, bool rtp)
    {
        sockaddr_in from{};
        socklen_t from_len = sizeof from;
        ssize_t n = ::recvfrom(sock, buf, cap, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &from_len);
        if (n <= 0 || !pjmedia_media_allowed(from))
            return;
        // The packet's fate (taken, or dropped by simulated loss or for want of a stream) is settled before its
        // source is published: whoever sees the source knows a later loss setting no longer applies to it.
        std::lock_guard lock(cb_mutex_);
        const bool take = attached_ && !drop_rx();
        if (rtp) {
            std::lock_guard alock(addr_mutex_);
            src_rtp_ = from;
        }
        if (take)
            deliver(rtp, buf, n);
    }

    pj_status_t send_rtp(const void* pkt, pj_size_t size) override { return send(si_.rtp_sock, true, pkt, size); }
    pj_status_t send_rtcp(const void* pkt, pj_size_t size) override { return send(si_.rtcp_sock, false, pkt, size); }
    // A datagram send finishes at once: the key is never left pending.
    pj_status_t send_rtp_with_opkey(op_key*, const void* pkt, pj_size_t size) override { return send_rtp(pkt, size); }

    pjmedia_transport_type type() const override { return PJMEDIA_TRANSPORT_TYPE_UDP; }
    const char* name() const override { return name_.c_str(); }
    pj_status_t get_info(pjmedia_transport_info* info) const override
    {
        info->type = PJMEDIA_TRANSPORT_TYPE_UDP;
        info->sock_info = si_;
        std::lock_guard lock(addr_mutex_);
        info->src_rtp_name = src_rtp_;
        return PJ_SUCCESS;
    }

    pj_status_t attach(void* user_data, const sockaddr* rem_rtp, const sockaddr* rem_rtcp, unsigned addr_len,
                       pjmedia_tp_rtp_cb rtp_cb, pjmedia_tp_rtcp_cb rtcp_cb, pjmedia_tp_chan_cb chan_cb) override
    {
        if (!rem_rtp || addr_len < sizeof(sockaddr_in) || rem_rtp->sa_family != AF_INET ||
            (rem_rtcp && rem_rtcp->sa_family != AF_INET))
            return PJ_EINVAL;
        std::lock_guard lock(cb_mutex_);
        if (attached_)
            return PJ_EINVALIDOP;
        {
            std::lock_guard alock(addr_mutex_);
            set_peer_locked(rem_rtp, rem_rtcp);
            can_send_ = true;
        }
        take_stream(user_data, rtp_cb, rtcp_cb, chan_cb);
        return PJ_SUCCESS;
    }

private:
    void on_detach() override
    {
        std::lock_guard alock(addr_mutex_);
        can_send_ = false;
    }

    pj_status_t send(int sock, bool rtp, const void* pkt, pj_size_t size)
    {
        if (sock < 0)
            return PJ_EINVALIDOP;
        if (!pkt || size > (rtp ? PJMEDIA_UDP_RTP_MAX : PJMEDIA_UDP_RTCP_MAX))
            return PJ_EINVAL;
        sockaddr_in to;
        {
            std::lock_guard lock(addr_mutex_);
            if (!can_send_)
                return PJ_EINVALIDOP;
            to = rtp ? rem_rtp_ : rem_rtcp_;
        }
        if (drop_tx() || !pjmedia_media_allowed(to))
            return PJ_SUCCESS;
        ssize_t n = ::sendto(sock, pkt, size, MSG_DONTWAIT | MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to),
                             sizeof to);
        return n < 0 ? os_error() : PJ_SUCCESS;
    }

    std::string name_;
    pjmedia_sock_info si_;
    // Beside the peer's addresses, under the address lock: the send switch and the last source.
    bool can_send_ = false;
    sockaddr_in src_rtp_{};
};

void ReceivePoller::run()
{
    std::vector<char> buf(std::max<size_t>(PJMEDIA_UDP_RTP_MAX, PJMEDIA_UDP_RTCP_MAX));
    epoll_event events[32];
    for (;;) {
        int n = ::epoll_wait(ep_, events, 32, -1);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            PJ_LOG(1, (THIS_FILE, "media receive: epoll_wait failed (%d), receive stops", errno));
            return;
        }
        for (int i = 0; i < n; ++i) {
            const int fd = events[i].data.fd;
            Entry e;
            {
                std::lock_guard lock(mu_);
                auto it = fds_.find(fd);
                if (it == fds_.end())
                    continue; // removed after this round's wait returned
                e = it->second;
                busy_ = e.t;
            }
            e.t->receive(fd, buf.data(), e.rtp ? PJMEDIA_UDP_RTP_MAX : PJMEDIA_UDP_RTCP_MAX, e.rtp);
            {
                std::lock_guard lock(mu_);
                busy_ = nullptr;
            }
            idle_.notify_all();
        }
    }
}

} // namespace

pj_status_t pjmedia_udp_sock_bind(const sockaddr_in& addr, int* p_sock)
{
    *p_sock = -1;
    int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return os_error();
    sockaddr_in a = addr;
    a.sin_family = AF_INET;
    if (::bind(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        pj_status_t st = os_error();
        ::close(s);
        return st;
    }
    *p_sock = s;
    return PJ_SUCCESS;
}

pj_status_t pjmedia_udp_sock_set_buf(int sock, int sndbuf, int rcvbuf, bool* snd_failed, bool* rcv_failed)
{
    pj_status_t st = PJ_SUCCESS;
    *snd_failed = ::setsockopt(sock, SOL_SOCKET, SO_SNDBUF, &sndbuf, sizeof sndbuf) != 0;
    if (*snd_failed)
        st = os_error();
    *rcv_failed = ::setsockopt(sock, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf) != 0;
    if (*rcv_failed && st == PJ_SUCCESS)
        st = os_error();
    return st;
}

void pjmedia_udp_sock_close(int sock)
{
    if (sock >= 0)
        ::close(sock);
}

in_addr pjmedia_host_ipv4()
{
    in_addr out{htonl(INADDR_LOOPBACK)};
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return out;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP) ||
            (i->ifa_flags & IFF_LOOPBACK))
            continue;
        out = reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr;
        break;
    }
    ::freeifaddrs(list);
    return out;
}

pj_status_t pjmedia_transport_udp_attach(std::string_view name, const pjmedia_sock_info& si, pjmedia_transport** p_tp)
{
    *p_tp = nullptr;
    if (si.rtp_sock < 0) {
        pjmedia_udp_sock_close(si.rtcp_sock);
        return PJ_EINVAL;
    }
    auto* tp = new TransportUdp(name, si);
    pj_status_t st = tp->start();
    if (st != PJ_SUCCESS) {
        delete tp;
        return st;
    }
    *p_tp = tp;
    return PJ_SUCCESS;
}
