// SIP messages as they cross the loopback interface, stamped by the kernel: a packet socket on "lo" with a
// filter that keeps only TCP and UDP segments to or from the given ports, read when the caller drains it (so
// nothing of ours wakes while a call is being timed; the socket's buffer holds the segments meanwhile).
// A segment may carry several messages (TCP); one that does not start with a SIP start line is skipped.
// Needs CAP_NET_RAW: open() says whether the socket is there. Text SIP only (the binary form is not read).
#pragma once

#include <arpa/inet.h>
#include <linux/filter.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace olbench {

struct WireMessage {
    double at = 0; // microseconds, CLOCK_REALTIME as the kernel stamped the segment
    int srcPort = 0, dstPort = 0;
    std::string firstLine; // "INVITE sip:..." or "SIP/2.0 100 Trying"
    std::string callId;
    std::string cseqMethod;
    bool isRequest() const { return firstLine.rfind("SIP/2.0 ", 0) != 0; }
    int status() const { return isRequest() ? 0 : std::atoi(firstLine.c_str() + 8); }
    std::string method() const { return isRequest() ? firstLine.substr(0, firstLine.find(' ')) : cseqMethod; }
};

class LoopbackCapture {
public:
    ~LoopbackCapture()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }

    // Keeps segments whose source or destination port is one of PORTS (at most 4).
    bool open(const std::vector<int>& ports)
    {
        fd_ = ::socket(AF_PACKET, SOCK_DGRAM, htons(ETH_P_IP));
        if (fd_ < 0)
            return false;
        int size = 64 << 20;
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size);
        int on = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
        // The network header is at offset 0 of a SOCK_DGRAM packet socket's data.
        std::vector<sock_filter> code = {
            BPF_STMT(BPF_LD | BPF_B | BPF_ABS, 9), // protocol
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, IPPROTO_TCP, 1, 0),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, IPPROTO_UDP, 0, 0), // patched below: to drop
            BPF_STMT(BPF_LDX | BPF_B | BPF_MSH, 0),                 // X = IP header length
        };
        const std::size_t notTcpOrUdp = 2;
        for (int side = 0; side < 2; ++side) {
            code.push_back(BPF_STMT(BPF_LD | BPF_H | BPF_IND, static_cast<unsigned>(side * 2)));
            for (int p : ports)
                code.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(p), 0, 0)); // to keep
        }
        code.push_back(BPF_STMT(BPF_RET | BPF_K, 0));
        const std::size_t drop = code.size() - 1;
        code.push_back(BPF_STMT(BPF_RET | BPF_K, 0xffff));
        const std::size_t keep = code.size() - 1;
        code[notTcpOrUdp].jf = static_cast<std::uint8_t>(drop - notTcpOrUdp - 1);
        for (std::size_t i = notTcpOrUdp + 2; i < drop; ++i)
            if (BPF_CLASS(code[i].code) == BPF_JMP)
                code[i].jt = static_cast<std::uint8_t>(keep - i - 1);
        sock_fprog prog{static_cast<unsigned short>(code.size()), code.data()};
        sockaddr_ll at{};
        at.sll_family = AF_PACKET;
        at.sll_protocol = htons(ETH_P_IP);
        at.sll_ifindex = static_cast<int>(if_nametoindex("lo"));
        if (ports.empty() || ports.size() > 4 || at.sll_ifindex == 0 ||
            ::setsockopt(fd_, SOL_SOCKET, SO_ATTACH_FILTER, &prog, sizeof prog) != 0 ||
            ::bind(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
            ::close(fd_);
            fd_ = -1;
            return false;
        }
        return true;
    }
    bool isOpen() const { return fd_ >= 0; }

    // Reads every segment waiting in the socket and returns the SIP messages they carry.
    std::vector<WireMessage> drain()
    {
        std::vector<WireMessage> out;
        if (fd_ < 0)
            return out;
        std::vector<char> buf(70000);
        char control[256];
        for (;;) {
            iovec io{buf.data(), buf.size()};
            sockaddr_ll from{};
            msghdr m{};
            m.msg_name = &from;
            m.msg_namelen = sizeof from;
            m.msg_iov = &io;
            m.msg_iovlen = 1;
            m.msg_control = control;
            m.msg_controllen = sizeof control;
            const ssize_t n = ::recvmsg(fd_, &m, MSG_DONTWAIT);
            if (n < 0)
                break;
            // On loopback each segment passes twice: sent and received. The received copy is kept.
            if (from.sll_pkttype == PACKET_OUTGOING)
                continue;
            double at = 0;
            for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c))
                if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SO_TIMESTAMPNS) {
                    timespec ts;
                    std::memcpy(&ts, CMSG_DATA(c), sizeof ts);
                    at = double(ts.tv_sec) * 1e6 + double(ts.tv_nsec) / 1e3;
                }
            readSegment(std::string_view(buf.data(), static_cast<std::size_t>(n)), at, out);
        }
        return out;
    }

private:
    static std::string headerValue(std::string_view head, std::string_view full, std::string_view compact)
    {
        for (std::size_t at = 0; at < head.size();) {
            std::size_t end = head.find("\r\n", at);
            if (end == std::string_view::npos)
                end = head.size();
            const std::string_view line = head.substr(at, end - at);
            at = end + 2;
            const std::size_t colon = line.find(':');
            if (colon == std::string_view::npos)
                continue;
            std::string_view name = line.substr(0, colon);
            while (!name.empty() && name.back() == ' ')
                name.remove_suffix(1);
            auto same = [](std::string_view a, std::string_view b) {
                if (a.size() != b.size())
                    return false;
                for (std::size_t i = 0; i < a.size(); ++i)
                    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
                        return false;
                return true;
            };
            if (same(name, full) || (!compact.empty() && same(name, compact))) {
                std::string_view v = line.substr(colon + 1);
                while (!v.empty() && v.front() == ' ')
                    v.remove_prefix(1);
                return std::string(v);
            }
        }
        return {};
    }

    static void readSegment(std::string_view p, double at, std::vector<WireMessage>& out)
    {
        if (p.size() < 20 || (p[0] >> 4) != 4)
            return;
        const std::size_t ipLen = static_cast<std::size_t>(p[0] & 0xf) * 4;
        const int proto = static_cast<unsigned char>(p[9]);
        if (p.size() < ipLen + 8)
            return;
        auto port = [&](std::size_t off) {
            return (static_cast<unsigned char>(p[ipLen + off]) << 8) | static_cast<unsigned char>(p[ipLen + off + 1]);
        };
        const int src = port(0), dst = port(2);
        std::size_t payload = ipLen + 8;
        if (proto == IPPROTO_TCP) {
            if (p.size() < ipLen + 20)
                return;
            payload = ipLen + (static_cast<std::size_t>(static_cast<unsigned char>(p[ipLen + 12]) >> 4) * 4);
        }
        if (payload > p.size())
            return;
        std::string_view rest = p.substr(payload);
        // Messages one after another, each its head and the body its Content-Length gives.
        while (!rest.empty()) {
            const std::size_t headEnd = rest.find("\r\n\r\n");
            const std::size_t lineEnd = rest.find("\r\n");
            if (headEnd == std::string_view::npos || lineEnd == std::string_view::npos)
                return;
            const std::string_view firstLine = rest.substr(0, lineEnd);
            if (firstLine.rfind("SIP/2.0 ", 0) != 0 && firstLine.find(" SIP/2.0") == std::string_view::npos)
                return;
            const std::string_view head = rest.substr(lineEnd + 2, headEnd - lineEnd);
            WireMessage w;
            w.at = at;
            w.srcPort = src;
            w.dstPort = dst;
            w.firstLine = std::string(firstLine);
            w.callId = headerValue(head, "Call-ID", "i");
            const std::string cseq = headerValue(head, "CSeq", {});
            if (const std::size_t space = cseq.find(' '); space != std::string::npos)
                w.cseqMethod = cseq.substr(space + 1);
            out.push_back(std::move(w));
            const std::size_t body = static_cast<std::size_t>(std::atol(headerValue(head, "Content-Length", "l").c_str()));
            const std::size_t next = headEnd + 4 + body;
            if (next >= rest.size())
                return;
            rest.remove_prefix(next);
        }
    }

    int fd_ = -1;
};

// One call through the edge as the wire shows it, in microseconds: the INVITE's pass through the edge, the
// callee's answers from the INVITE's arrival at its socket, the 200's pass back through the edge. A span
// whose messages were not seen is left out.
struct WireSteps {
    std::vector<double> edgeInvite; // caller's INVITE at the edge -> the edge's INVITE at the callee
    std::vector<double> trying;     // INVITE at the callee -> its 100
    std::vector<double> firstAnswer; // INVITE at the callee -> its first answer of any code
    std::vector<double> ok;         // INVITE at the callee -> its 200
    std::vector<double> edgeOk;     // callee's 200 at the edge -> the edge's 200 at the caller
};

inline WireSteps wireSteps(const std::vector<WireMessage>& wire, int edgePort)
{
    std::map<std::string, std::vector<const WireMessage*>> byCall;
    for (const WireMessage& w : wire)
        if (!w.callId.empty())
            byCall[w.callId].push_back(&w);
    WireSteps s;
    for (auto& [id, msgs] : byCall) {
        std::stable_sort(msgs.begin(), msgs.end(), [](auto* a, auto* b) { return a->at < b->at; });
        const WireMessage *in = nullptr, *out = nullptr, *trying = nullptr, *first = nullptr, *ok = nullptr,
                          *okOut = nullptr;
        for (const WireMessage* w : msgs) {
            const bool invite = w->method() == "INVITE";
            if (!invite)
                continue;
            if (w->isRequest()) {
                if (!out && w->dstPort == edgePort)
                    in = w; // the last one before the edge passed it on (one answered 407 goes again)
                else if (in && !out && w->srcPort == edgePort)
                    out = w;
                continue;
            }
            if (out && w->srcPort == out->dstPort && w->dstPort == edgePort) {
                if (!first)
                    first = w;
                if (!trying && w->status() == 100)
                    trying = w;
                if (!ok && w->status() == 200)
                    ok = w;
            } else if (ok && !okOut && in && w->srcPort == edgePort && w->dstPort == in->srcPort && w->status() == 200) {
                okOut = w;
            }
        }
        if (!in || !out)
            continue;
        s.edgeInvite.push_back(out->at - in->at);
        if (trying)
            s.trying.push_back(trying->at - out->at);
        if (first)
            s.firstAnswer.push_back(first->at - out->at);
        if (ok)
            s.ok.push_back(ok->at - out->at);
        if (ok && okOut)
            s.edgeOk.push_back(okOut->at - ok->at);
    }
    return s;
}

} // namespace olbench
