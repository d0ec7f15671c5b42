/*
 * Probes a list of TCP ports on one host by connecting to them all at once, and reports which
 * accepted. A scanner is created, given ports, started once and destroyed; scan() does the work on
 * the scanner's own thread and then calls the result handler there. g_scanners holds the scanners
 * not yet destroyed, and each scanner's mutex guards its results and flags. Usually
 * port_scanner_destroy() frees the object, but when it cannot wait for the thread it leaves that
 * to scan().
 */
#include "pjktrl-util/port_scanner.h"

#include "pjktrl-util/ktrl_errno.h"
#include "pjlib/log.h"

#include <asio.hpp>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace {

constexpr const char* kSender = "port_scanner.c";

std::mutex g_mutex;
// The service's usual SIP ports over TCP; a setting, changed with port_scanner_set_gen_ports().
std::vector<std::uint16_t> g_gen_ports = {5060, 5061, 8080, 80, 443, 8000};
std::list<port_scanner*> g_scanners;  // alive scanners, oldest first

} // namespace

struct port_scanner {
    port_scanner_param param;
    // Fixed once started is set, which lets scan() read it without the lock.
    std::vector<std::uint16_t> ports;

    std::mutex mutex;
    std::condition_variable done_cv;
    std::vector<std::uint16_t> open_ports;  // in check-list order
    bool finished = false;
    bool started = false;
    bool delete_on_exit = false;  // destroyed while its thread still runs: the thread frees it

    asio::io_context io;
    std::thread worker;
};

namespace {

void scan(port_scanner* s, unsigned timeout_ms)
{
    asio::io_context& io = s->io;
    asio::ip::tcp::resolver resolver(io);
    std::error_code ec;
    // This call blocks and comes before the timer is created, so timeout_ms covers the connects
    // only. On failure no port is probed and the scan ends with KTRL_ENOPORT.
    auto endpoints = resolver.resolve(s->param.host, "", ec);
    std::vector<bool> open(s->ports.size(), false);
    if (!ec && !endpoints.empty()) {
        asio::ip::address addr = endpoints.begin()->endpoint().address();
        std::vector<std::unique_ptr<asio::ip::tcp::socket>> sockets;
        asio::steady_timer deadline(io, std::chrono::milliseconds(timeout_ms));
        size_t pending = s->ports.size();
        // Closing the sockets makes the outstanding connects complete with an error, so io.run()
        // can return. It may run again when the last of them reports, which does no harm.
        auto stop_all = [&] {
            deadline.cancel();
            for (auto& sock : sockets) {
                std::error_code ignore;
                sock->close(ignore);
            }
        };
        for (size_t i = 0; i < s->ports.size(); ++i) {
            sockets.push_back(std::make_unique<asio::ip::tcp::socket>(io));
            sockets.back()->async_connect(asio::ip::tcp::endpoint(addr, s->ports[i]),
                                          [&, i](const std::error_code& err) {
                                              --pending;
                                              if (!err)
                                                  open[i] = true;
                                              // With stop_at_first the first success ends the
                                              // scan, so other ports that would have answered
                                              // later stay marked as closed.
                                              if ((!err && s->param.stop_at_first) || pending == 0)
                                                  stop_all();
                                          });
        }
        deadline.async_wait([&](const std::error_code& err) {
            if (!err)
                stop_all();
        });
        // Without ports no connect handler would cancel the timer, and io.run() would sit out the
        // whole timeout.
        if (s->ports.empty())
            stop_all();
        io.run();
    }
    std::function<void(port_scanner*, pj_status_t)> cb;
    pj_status_t status;
    {
        std::lock_guard lock(s->mutex);
        // Walks the check list, not the order of answers: for 8080, 80, 443, if 443 answers before
        // 80 and 8080 fails, open_ports is 80, 443.
        for (size_t i = 0; i < s->ports.size(); ++i)
            if (open[i])
                s->open_ports.push_back(s->ports[i]);
        s->finished = true;
        status = s->open_ports.empty() ? KTRL_ENOPORT : PJ_SUCCESS;
        cb = s->param.on_result;
    }
    s->done_cv.notify_all();
    PJ_LOG(4, (kSender, "scan of %s ended, %zu open port(s)", s->param.host.c_str(),
                           s->open_ports.size()));
    // Called without the lock, because the handler may call AppCheckPort2() or
    // port_scanner_destroy(), which take the same mutex.
    if (cb)
        cb(s, status);
    bool free_it;
    {
        std::lock_guard lock(s->mutex);
        // Read after the handler has returned, so the scanner stays valid throughout the handler
        // even if that destroys it.
        free_it = s->delete_on_exit;
    }
    if (free_it)
        delete s;
}

} // namespace

void port_scanner_set_gen_ports(std::vector<std::uint16_t> ports)
{
    std::lock_guard lock(g_mutex);
    g_gen_ports = std::move(ports);
}

std::vector<std::uint16_t> port_scanner_gen_ports()
{
    std::lock_guard lock(g_mutex);
    return g_gen_ports;
}

void port_scanner_subsys_init() {}

void port_scanner_subsys_destroy()
{
    port_scanner* first = nullptr;
    {
        std::lock_guard lock(g_mutex);
        if (!g_scanners.empty())
            first = g_scanners.front();
    }
    if (first)
        port_scanner_destroy(first);
}

port_scanner* port_scanner_create(const port_scanner_param& param)
{
    // Only TCP scans are accepted; a request for UDP gets a null scanner.
    if (param.host.empty() || param.tcp != 1 || param.udp != 0)
        return nullptr;
    auto* s = new port_scanner;
    s->param = param;
    std::lock_guard lock(g_mutex);
    g_scanners.push_back(s);
    return s;
}

void add_gen_check_port(port_scanner* scanner)
{
    if (!scanner)
        return;
    // Iterates over a copy, so g_mutex is not held while the scanner's mutex is taken.
    for (auto p : port_scanner_gen_ports())
        port_scanner_add_port(scanner, p);
}

// Port 0, a duplicate, or a port added after the start is ignored without notice.
void port_scanner_add_port(port_scanner* scanner, std::uint16_t port)
{
    if (!scanner || port == 0)
        return;
    std::lock_guard lock(scanner->mutex);
    if (!scanner->started && std::find(scanner->ports.begin(), scanner->ports.end(), port) == scanner->ports.end())
        scanner->ports.push_back(port);
}

pj_status_t port_scanner_start(port_scanner* scanner, unsigned timeout_ms, int /*flag*/)
{
    if (!scanner)
        return KTRL_EINVAL;
    std::lock_guard lock(scanner->mutex);
    if (scanner->started)
        return KTRL_EBUSY;
    scanner->started = true;
    // Assigned under the mutex that scan() needs before it reports, so worker is set by the time a
    // result handler can destroy the scanner.
    scanner->worker = std::thread([scanner, timeout_ms] { scan(scanner, timeout_ms); });
    return PJ_SUCCESS;
}

// Accepts null and a scanner already destroyed: the pointer is only compared with the list until
// it is found there. If the scan does not finish within a second, this returns anyway and the
// result handler may still run later.
void port_scanner_destroy(port_scanner* scanner)
{
    if (!scanner)
        return;
    {
        std::lock_guard lock(g_mutex);
        auto it = std::find(g_scanners.begin(), g_scanners.end(), scanner);
        if (it == g_scanners.end())
            return;  // already destroyed
        g_scanners.erase(it);
    }
    // Makes io.run() return early, or at once if scan() has not reached it yet. A blocked name
    // lookup is not interrupted, hence the limited wait below.
    scanner->io.stop();
    if (scanner->worker.joinable()) {
        std::unique_lock lock(scanner->mutex);
        bool own_thread = scanner->worker.get_id() == std::this_thread::get_id();
        // From its own result handler the scan has finished but its thread is still in the handler.
        bool done = !own_thread &&
                    scanner->done_cv.wait_for(lock, std::chrono::seconds(1), [&] { return scanner->finished; });
        if (!done) {
            // The thread frees the scanner when it ends (after the handler, or after a stuck resolver).
            scanner->delete_on_exit = true;
            scanner->worker.detach();
            return;
        }
        lock.unlock();
        scanner->worker.join();
    }
    delete scanner;
}

// Returns 1 with a port, or 2 with port 0 when the scan is unfinished or found nothing. A port
// other than current is preferred: with 5060 and 80 open and current 5060 the result is 80, but if
// only 5060 is open it is 5060 again.
int AppCheckPort2(port_scanner* scanner, int /*kind*/, std::uint16_t current, std::uint16_t* port)
{
    if (port)
        *port = 0;
    if (!scanner)
        return 2;
    std::lock_guard lock(scanner->mutex);
    if (!scanner->finished || scanner->open_ports.empty())
        return 2;
    std::uint16_t found = scanner->open_ports.front();
    for (auto p : scanner->open_ports) {
        if (p != current) {
            found = p;
            break;
        }
    }
    if (port)
        *port = found;
    return 1;
}
