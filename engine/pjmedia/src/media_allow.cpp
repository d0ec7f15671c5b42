// The media address filter (see the header).
#include "pjmedia/media_allow.h"

#include "pjlib/errno.h"

#include <arpa/inet.h>
#include <atomic>
#include <charconv>
#include <mutex>
#include <string>
#include <vector>

namespace {

// One allowed IPv4 address with an inclusive port span; a single port is stored as lo equal to hi.
struct Range {
    in_addr_t ip; // network order
    unsigned lo, hi;
};

// The flag mirrors whether ranges is non-empty, so the check can skip the mutex while no filter is
// set; ranges itself is touched only under the mutex.
struct Filter {
    std::mutex mutex;
    std::vector<Range> ranges;
    std::atomic<bool> on{false};
};

Filter& filter()
{
    static Filter f;
    return f;
}

bool parse_port(std::string_view s, unsigned* port)
{
    unsigned v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole text must be digits, so an empty string, a sign or trailing characters fail, as do
    // 0 and values above 65535.
    if (ec != std::errc() || p != s.data() + s.size() || v == 0 || v > 65535)
        return false;
    *port = v;
    return true;
}

// Splits at the last colon. A port part of 4000-4010 gives lo 4000 and hi 4010; a reversed span is
// refused, and *r is written only on success.
bool parse_entry(std::string_view e, Range* r)
{
    const auto colon = e.rfind(':');
    if (colon == std::string_view::npos || colon == 0)
        return false;
    // inet_pton needs a terminated string, which a string_view does not promise.
    std::string host(e.substr(0, colon));
    in_addr a{};
    if (inet_pton(AF_INET, host.c_str(), &a) != 1)
        return false;
    std::string_view ports = e.substr(colon + 1);
    const auto dash = ports.find('-');
    unsigned lo = 0, hi = 0;
    if (dash == std::string_view::npos) {
        if (!parse_port(ports, &lo))
            return false;
        hi = lo;
    } else if (!parse_port(ports.substr(0, dash), &lo) || !parse_port(ports.substr(dash + 1), &hi) || hi < lo) {
        return false;
    }
    *r = Range{a.s_addr, lo, hi};
    return true;
}

} // namespace

// Everything is parsed before the lock is taken, so one bad entry returns PJ_EINVAL and leaves the
// current list in force. Text without entries clears the list, which allows every address.
pj_status_t pjmedia_media_allow_set(std::string_view text)
{
    std::vector<Range> ranges;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ',' || text[i] == ' ' || text[i] == '\t'))
            ++i;
        std::size_t j = i;
        while (j < text.size() && text[j] != ',' && text[j] != ' ' && text[j] != '\t')
            ++j;
        if (j > i) {
            Range r{};
            if (!parse_entry(text.substr(i, j - i), &r))
                return PJ_EINVAL;
            ranges.push_back(r);
        }
        i = j;
    }
    Filter& f = filter();
    std::lock_guard lock(f.mutex);
    // Has to precede the move, which takes the contents out of ranges.
    f.on = !ranges.empty();
    f.ranges = std::move(ranges);
    return PJ_SUCCESS;
}

bool pjmedia_media_allowed(const sockaddr_in& addr)
{
    Filter& f = filter();
    if (!f.on.load(std::memory_order_acquire))
        return true;
    const unsigned port = ntohs(addr.sin_port);
    std::lock_guard lock(f.mutex);
    for (const Range& r : f.ranges)
        if (r.ip == addr.sin_addr.s_addr && port >= r.lo && port <= r.hi)
            return true;
    // The list may have been cleared between the flag test and the lock; empty still means no
    // filter.
    return f.ranges.empty();
}

std::vector<pjmedia_media_allow_range> pjmedia_media_allow_ranges()
{
    Filter& f = filter();
    std::vector<pjmedia_media_allow_range> out;
    std::lock_guard lock(f.mutex);
    for (const Range& r : f.ranges)
        out.push_back({in_addr{r.ip}, static_cast<pj_uint16_t>(r.lo), static_cast<pj_uint16_t>(r.hi)});
    return out;
}
