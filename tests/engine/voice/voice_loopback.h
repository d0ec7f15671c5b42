#pragma once
// Two media engines in one process talking over their UDP voice channel transports on loopback.
#include "voice_sound.h"

#include <mediaengine/MediaEngineImpl.h>
#include <wait.h>

#include <arpa/inet.h>
#include <filesystem>
#include <memory>
#include <netinet/in.h>
#include <random>
#include <sys/socket.h>
#include <unistd.h>

namespace voicetest {

// An even port p with p and p + 1 free for UDP on loopback (RTP and RTCP).
inline int free_port_pair()
{
    std::random_device rd;
    for (int attempt = 0; attempt < 200; ++attempt) {
        int p = 20000 + int(rd() % 20000) * 2 % 40000;
        bool ok = true;
        int fds[2] = {-1, -1};
        for (int i = 0; i < 2 && ok; ++i) {
            fds[i] = ::socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(uint16_t(p + i));
            a.sin_addr.s_addr = htonl(INADDR_ANY);
            ok = ::bind(fds[i], reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        }
        for (int fd : fds)
            if (fd >= 0) ::close(fd);
        if (ok) return p;
    }
    return 0;
}

// A folder of its own under the system's temporary folder, removed at the end.
struct temp_dir {
    std::filesystem::path path;
    temp_dir()
    {
        std::random_device rd;
        path = std::filesystem::temp_directory_path() / ("voice_test_" + std::to_string(rd()) + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
    }
    ~temp_dir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string file(const std::string& name) const { return (path / name).string(); }
};

struct side {
    std::unique_ptr<MediaEngineImpl> engine;
    int channel = -1;
    int port = 0;

    me::RtcpStatistics stats()
    {
        me::RtcpStatistics s;
        engine->VOE_GetRTCPStatistics(channel, s);
        return s;
    }
};

inline MediaEngineOptions file_options(const std::string& in, const std::string& out)
{
    MediaEngineOptions o;
    audiodev::file_device_options f;
    f.in_path = in;
    f.out_path = out;
    o.file_device = f;
    return o;
}

// Creates, initialises and connects both sides, each sending payload type pt to the other.
struct loopback {
    side a, b;

    bool start(MediaEngineOptions oa, MediaEngineOptions ob, int pt, const std::function<void(side&, side&)>& before_connect = {})
    {
        return init(std::move(oa), std::move(ob)) && connect(pt, before_connect);
    }

    // The two halves of start: the engines as a process sets them up once, then a call's channels.
    bool init(MediaEngineOptions oa, MediaEngineOptions ob)
    {
        a.engine = std::make_unique<MediaEngineImpl>(std::move(oa));
        b.engine = std::make_unique<MediaEngineImpl>(std::move(ob));
        a.port = free_port_pair();
        b.port = free_port_pair();
        if (!a.port || !b.port || a.port == b.port) return false;
        return a.engine->VOE_Init() == 0 && b.engine->VOE_Init() == 0;
    }

    // b starts receiving before a starts sending, so every packet a sends is one b counts.
    bool connect(int pt, const std::function<void(side&, side&)>& before_connect = {})
    {
        for (side* s : {&a, &b}) {
            side& peer = s == &a ? b : a;
            s->channel = s->engine->VOE_CreateChannel();
            if (s->channel < 0) return false;
            if (s->engine->VOE_SetConnectInfo(s->channel, s->port, "127.0.0.1", peer.port, pt, false) != 0) return false;
        }
        if (before_connect) before_connect(a, b);
        return b.engine->VOE_Connect(b.channel) == 0 && a.engine->VOE_Connect(a.channel) == 0;
    }

    // Waits until `s` has received packets covering `ms` of sound.
    static bool wait_received(side& s, int ms, int packet_ms)
    {
        unsigned want = unsigned(ms / packet_ms);
        return oltest::waitUntil([&] { return s.stats().packetsReceived >= want; }, 30000);
    }

    // Waits until `s` has sent packets covering `ms` more of sound: time on the sending side's own audio clock.
    static bool wait_sent(side& s, int ms, int packet_ms)
    {
        const unsigned want = s.stats().packetsSent + unsigned(ms / packet_ms);
        return oltest::waitUntil([&] { return s.stats().packetsSent >= want; }, 30000);
    }

    ~loopback()
    {
        for (side* s : {&a, &b})
            if (s->engine) {
                s->engine->VOE_Disconnect(s->channel);
                s->engine->VOE_DeleteChannel(s->channel);
                s->engine->VOE_Terminate();
            }
    }
};

} // namespace voicetest
