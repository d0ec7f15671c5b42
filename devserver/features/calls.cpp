// Calls and the random-call pool: the missed-call report of a callee that never woke up, and the pool of
// users willing to be called by strangers. Every call checks the login token.
//
//   ReportCallStatus  token, callId, friendMobile, reasonInt -> {} (stored)
//   IOSRegister       token, expire (seconds; 0: until IOSUNRegister) -> {"type": 1 caller | 0 callee}
//                     A newcomer takes the role fewer members hold (the first a caller); a renewal keeps the
//                     member's role unless every other member holds that role too, so that two waiting
//                     members always have opposite roles.
//   IOSUNRegister     token -> {}
//   IOSRandomCall     token -> {"callee": {user}} a random other member with a live SIP binding, or {}
//   IOSLIST           token, firstNumber, countNumber -> {"contacts": [{user}...]} in joining order
//
// Test hook: GET /test/calls/reports -> {"reports": [{"userId", "callId", "friendMobile", "reasonInt"}...]}
#include "account_store.h"
#include "sip/SipAccounts.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <random>
#include <vector>

namespace {

using devserver::json;
using devserver::Server;
namespace acct = devserver::account;
using Clock = std::chrono::steady_clock;

struct Member {
    std::string userId;
    std::optional<Clock::time_point> until; // none: until the member leaves
    bool caller = true;
};

struct CallsState {
    std::mutex mutex;
    std::vector<Member> pool; // in joining order
    json reports = json::array();

    // Drops members whose time ran out.
    void purge()
    {
        const auto now = Clock::now();
        std::erase_if(pool, [&](const Member& m) { return m.until && *m.until <= now; });
    }
};

CallsState& state()
{
    static CallsState s;
    return s;
}

// A pool member as the service shows it.
json memberView(Server& server, const std::string& userId)
{
    std::lock_guard guard(acct::lock());
    auto record = acct::find(server, userId);
    const json view = record ? acct::publicView(*record) : json::object();
    json out = json::object();
    out["userId"] = std::strtoll(userId.c_str(), nullptr, 10);
    for (const char* key : {"mobileNo", "realName", "pinyin", "gender", "picUrl", "countryCode"})
        if (view.contains(key))
            out[key] = view[key];
    return out;
}

// A whole decimal form field within int's range, else the fallback.
int formInt(const httplib::Request& req, const char* name, int fallback)
{
    const std::string v = devserver::formValue(req, name);
    int out = 0;
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
    return v.empty() || ec != std::errc() || end != v.data() + v.size() ? fallback : out;
}

// The user of the request's token, or empty after replying the token error.
std::string caller(Server& server, const httplib::Request& req, httplib::Response& res)
{
    std::lock_guard guard(acct::lock());
    auto me = acct::authorise(server, req, res);
    return me ? me->value("userId", std::string()) : std::string();
}

void reportCallStatus(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    const std::string me = caller(server, req, res);
    if (me.empty())
        return;
    std::lock_guard lock(state().mutex);
    state().reports.push_back({{"userId", me},
                               {"callId", devserver::formValue(req, "callId")},
                               {"friendMobile", devserver::formValue(req, "friendMobile")},
                               {"reasonInt", formInt(req, "reasonInt", 0)}});
    devserver::replyJson(res, json::object());
}

void iosRegister(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    const std::string me = caller(server, req, res);
    if (me.empty())
        return;
    const int expire = formInt(req, "expire", -1);
    if (expire < 0)
        return devserver::replyError(res, "ERROR_00014", "invalid expire");
    std::lock_guard lock(state().mutex);
    auto& pool = state().pool;
    std::optional<Clock::time_point> until;
    if (expire > 0)
        until = Clock::now() + std::chrono::seconds(expire);
    state().purge();
    auto it = std::find_if(pool.begin(), pool.end(), [&](const Member& m) { return m.userId == me; });
    std::size_t callers = 0, others = 0;
    for (const Member& m : pool)
        if (m.userId != me) {
            ++others;
            callers += m.caller ? 1 : 0;
        }
    const std::size_t callees = others - callers;
    if (it != pool.end()) {
        it->until = until; // joined before: keeps its place
        // Alone in its role among others: takes the other one.
        if (others > 0 && (it->caller ? callees == 0 : callers == 0))
            it->caller = !it->caller;
    } else {
        pool.push_back({me, until, callers <= callees});
        it = std::prev(pool.end());
    }
    devserver::replyJson(res, {{"type", it->caller ? 1 : 0}});
}

void iosUnregister(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    const std::string me = caller(server, req, res);
    if (me.empty())
        return;
    std::lock_guard lock(state().mutex);
    std::erase_if(state().pool, [&](const Member& m) { return m.userId == me; });
    devserver::replyJson(res, json::object());
}

void iosRandomCall(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    const std::string me = caller(server, req, res);
    if (me.empty())
        return;
    std::vector<std::string> candidates;
    {
        std::lock_guard lock(state().mutex);
        state().purge();
        for (const Member& m : state().pool)
            if (m.userId != me)
                candidates.push_back(m.userId);
    }
    std::erase_if(candidates, [](const std::string& u) { return !devserver::sip::hasLiveBinding(u); });
    if (candidates.empty())
        return devserver::replyJson(res, json::object());
    std::size_t index = 0;
    {
        std::lock_guard lock(state().mutex);
        static std::mt19937 random{std::random_device{}()};
        index = std::uniform_int_distribution<std::size_t>(0, candidates.size() - 1)(random);
    }
    const std::string pick = candidates[index];
    devserver::replyJson(res, {{"callee", memberView(server, pick)}});
}

void iosList(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    const std::string me = caller(server, req, res);
    if (me.empty())
        return;
    const int first = formInt(req, "firstNumber", -1);
    const int count = formInt(req, "countNumber", -1);
    if (first < 0 || count < 0)
        return devserver::replyError(res, "ERROR_00014", "invalid page");
    std::vector<std::string> page;
    {
        std::lock_guard lock(state().mutex);
        state().purge();
        const auto& pool = state().pool;
        for (std::size_t i = std::size_t(first); i < pool.size() && page.size() < std::size_t(count); ++i)
            page.push_back(pool[i].userId);
    }
    json contacts = json::array();
    for (const std::string& u : page)
        contacts.push_back(memberView(server, u));
    devserver::replyJson(res, {{"contacts", contacts}});
}

void testCallsReports(devserver::Server&, const httplib::Request&, httplib::Response& res)
{
    std::lock_guard lock(state().mutex);
    devserver::replyJson(res, {{"reports", state().reports}});
}

} // namespace

OL_DEVSERVER_FEATURE(calls)
{
    server.endpoint("ReportCallStatus", reportCallStatus);
    server.endpoint("IOSRegister", iosRegister);
    server.endpoint("IOSUNRegister", iosUnregister);
    server.endpoint("IOSRandomCall", iosRandomCall);
    server.endpoint("IOSLIST", iosList);
    server.testGet("/test/calls/reports", server.handler(testCallsReports));
}
