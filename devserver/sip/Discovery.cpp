/*
 * Answers the discovery protocol's server-information and relay-path requests over TCP and UDP on
 * one loopback port number. Both transports decode a request, pass it to answer() and send what
 * encode() makes of the result. One thread runs all socket work, while callers read and change the
 * shared settings under a mutex, so a change applies from the next request. A refused request
 * closes a TCP connection, but over UDP it is answered with result 1. Call start with success at
 * most once per object, since replacing a running std::thread terminates the program.
 */
#include "sip/Discovery.h"

#include "sip/Loopback.h"

#include "pjgslb/gslb_msg.h"

#include <functional>
#include <memory>
#include <vector>

namespace devserver::sip {

namespace {
using tcp = asio::ip::tcp;
using udp = asio::ip::udp;
} // namespace

struct Discovery::Impl {
    // Declared first so that it is destroyed last, after the acceptor and socket made on it.
    asio::io_context io;
    asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
    std::optional<tcp::acceptor> acceptor;
    std::optional<udp::socket> socket;
    udp::endpoint from;
    // This buffer and `from` serve every datagram, so the next receive may start only after the
    // answer is sent.
    std::uint8_t datagram[GSLB_MSG_BUF_LEN * 4];
    std::mutex mutex;
    // Guarded by `mutex`; the io thread writes here too, lowering `refuse` and counting relay-path
    // requests.
    DiscoverySettings settings;
    int requests = 0;
    std::thread thread;

    ~Impl()
    {
        work.reset();
        io.stop();
        // The thread exists only after a successful start. It must end before the members its
        // handlers use are destroyed.
        if (thread.joinable())
            thread.join();
    }

    // The answer to one request; nothing when the request is refused (or is not a server-information
    // request). `refused` tells a refusal apart.
    std::optional<gslb_msg> answer(const gslb_msg& req, bool* refused)
    {
        *refused = false;
        // Passed on before the lock is taken: relayPath locks the same mutex, which is not
        // recursive.
        if (req.type == GSLB_MSG_RELAY_PATH_REQUEST)
            return relayPath(req, refused);
        if (req.type != GSLB_MSG_SERVER_INFO_REQUEST)
            return std::nullopt;
        gslb_msg rsp;
        gslb_msg_create(&rsp, GSLB_MSG_SERVER_INFO_RESPONSE, req.version);
        rsp.seq = req.seq;
        std::lock_guard lock(mutex);
        ++requests;
        // A countdown shared with relay-path requests: with refuse 2, the next two requests of
        // either kind are refused and the third is answered.
        if (settings.refuse > 0) {
            --settings.refuse;
            *refused = true;
            rsp.server_info_rsp.result = 1;
            return rsp;
        }
        auto& r = rsp.server_info_rsp;
        r.result = 0;
        r.edge_proxy = settings.edgeProxy;
        r.relay = settings.relay;
        r.log_server = settings.logServer;
        r.stun = settings.stun;
        r.turn = settings.turn;
        r.nat_strategy = settings.natStrategy;
        r.use_sip_bin = settings.useSipBin;
        r.upload_log = settings.uploadLog;
        return rsp;
    }

    std::optional<gslb_msg> relayPath(const gslb_msg& req, bool* refused)
    {
        gslb_msg rsp;
        gslb_msg_create(&rsp, GSLB_MSG_RELAY_PATH_RESPONSE, req.version);
        rsp.seq = req.seq;
        std::lock_guard lock(mutex);
        ++settings.relayPathRequests;
        if (settings.refuse > 0) {
            --settings.refuse;
            *refused = true;
            rsp.relay_path_rsp.result = 1;
            return rsp;
        }
        auto& r = rsp.relay_path_rsp;
        r.result = settings.relayPathResult;
        r.strategy = settings.relayStrategy;
        // A result other than 0 goes out with the strategy but without paths.
        if (r.result != 0)
            return rsp;
        for (const auto& path : settings.relayPaths) {
            if (r.path_cnt >= GSLB_MAX_RELAY_PATHS)
                break;
            unsigned n = 0;
            for (const auto& ip : path) {
                asio::error_code ec;
                auto a = asio::ip::make_address_v4(ip, ec);
                if (!ec && n < GSLB_MAX_RELAY_PATH_LEN)
                    r.paths[r.path_cnt][n++] = a.to_uint();
            }
            // A path with no usable address is not counted, and the next path takes its slot.
            if (n)
                ++r.path_cnt;
        }
        return rsp;
    }

    static std::string encode(const gslb_msg& m)
    {
        std::uint8_t buf[GSLB_MSG_BUF_LEN];
        std::size_t len = 0;
        if (gslb_msg_encode(&m, buf, sizeof buf, &len) != PJ_SUCCESS)
            return {};
        // The length is passed along because the binary message may hold zero bytes.
        return std::string(reinterpret_cast<char*>(buf), len);
    }

    // One TCP client, kept alive by the handler of its pending read or write; with none pending it
    // goes. The plain pointer to Impl holds because Impl joins the thread before it goes.
    struct Session : std::enable_shared_from_this<Session> {
        Session(Impl* d, tcp::socket s) : d(d), sock(std::move(s)) {}
        void read()
        {
            auto self = shared_from_this();
            sock.async_read_some(asio::buffer(chunk), [self](const asio::error_code& ec, std::size_t n) {
                if (ec)
                    return;
                self->in.insert(self->in.end(), self->chunk, self->chunk + n);
                self->consume();
            });
        }
        // Handles one request and returns; the write's completion calls it again for bytes already
        // received. Answers thus leave in the order of the requests, one at a time.
        void consume()
        {
            for (;;) {
                gslb_msg req;
                std::size_t rest = 0;
                pj_status_t st = gslb_msg_decode(&req, in.data(), in.size(), &rest);
                // More bytes are awaited only below the longest message size, which bounds what a
                // client can make the buffer hold.
                if (st == PJ_GSLB_EINCOMPLETE && in.size() < GSLB_MSG_MAX_LEN)
                    return read();
                if (st != PJ_SUCCESS)
                    return close(); // bytes that can never become a message
                // `rest` is the number of bytes after the message: with 50 bytes held and rest 20,
                // the first 30 go and the next request stays.
                in.erase(in.begin(), in.end() - static_cast<std::ptrdiff_t>(rest));
                bool refused = false;
                auto rsp = d->answer(req, &refused);
                if (refused || !rsp)
                    return close();
                auto self = shared_from_this();
                // Shared with the handler because async_write needs the bytes until it completes.
                auto out = std::make_shared<std::string>(encode(*rsp));
                asio::async_write(sock, asio::buffer(*out), [self, out](const asio::error_code& ec, std::size_t) {
                    if (!ec)
                        self->consume();
                });
                return;
            }
        }
        void close()
        {
            asio::error_code ec;
            sock.shutdown(tcp::socket::shutdown_both, ec);
            sock.close(ec);
        }
        Impl* d;
        tcp::socket sock;
        std::uint8_t chunk[2048];
        std::vector<std::uint8_t> in;
    };

    void accept()
    {
        acceptor->async_accept([this](const asio::error_code& ec, tcp::socket s) {
            if (ec == asio::error::operation_aborted)
                return;
            // A failed accept loses only that client; accepting goes on until the acceptor is
            // closed.
            if (!ec)
                std::make_shared<Session>(this, std::move(s))->read();
            accept();
        });
    }

    void receive()
    {
        socket->async_receive_from(asio::buffer(datagram), from, [this](const asio::error_code& ec, std::size_t n) {
            if (ec == asio::error::operation_aborted)
                return;
            if (!ec) {
                gslb_msg req;
                std::size_t rest = 0;
                bool refused = false;
                // Datagrams that do not decode, or ask for something else, get no answer.
                if (gslb_msg_decode(&req, datagram, n, &rest) == PJ_SUCCESS)
                    if (auto rsp = answer(req, &refused)) {
                        std::string out = encode(*rsp);
                        asio::error_code ignore;
                        socket->send_to(asio::buffer(out), from, 0, ignore);
                    }
            }
            receive();
        });
    }
};

Discovery::Discovery() : impl_(std::make_unique<Impl>()) {}

Discovery::~Discovery() = default;

int Discovery::start(int port)
{
    // Port 0: take a free TCP port and use the same number for UDP (retry when UDP has it taken).
    for (int attempt = 0; attempt < 20; ++attempt) {
        tcp::acceptor a(impl_->io);
        asio::error_code ec = listenOnLoopback(a, port);
        if (ec)
            return 0;
        const unsigned short bound = a.local_endpoint(ec).port();
        udp::socket u(impl_->io);
        u.open(udp::v4(), ec);
        if (!ec)
            u.bind({asio::ip::address_v4::loopback(), bound}, ec);
        if (ec) {
            if (port != 0)
                return 0;
            continue;
        }
        impl_->acceptor.emplace(std::move(a));
        impl_->socket.emplace(std::move(u));
        // Both loops are armed before the thread starts, so the io thread is not yet running
        // beside this code.
        impl_->accept();
        impl_->receive();
        impl_->thread = std::thread([this] { impl_->io.run(); });
        return bound;
    }
    return 0;
}

DiscoverySettings Discovery::settings()
{
    std::lock_guard lock(impl_->mutex);
    return impl_->settings;
}

// Runs `change` under the lock, so several fields change together as seen by a request. The
// callback must not call this object's settings, update or requestCount, which would lock the
// mutex again.
void Discovery::update(const std::function<void(DiscoverySettings&)>& change)
{
    std::lock_guard lock(impl_->mutex);
    change(impl_->settings);
}

// Counts server-information requests, refused ones included; relay-path requests have their own
// count in the settings.
int Discovery::requestCount()
{
    std::lock_guard lock(impl_->mutex);
    return impl_->requests;
}

} // namespace devserver::sip
