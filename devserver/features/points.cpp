// Member points: each user's total and history (namespace "points", one JSON record per user:
// {total, history: [{id, type, score, createAt, note}]}, newest first). Other features spend and credit through
// devserver::points::add.
// Test hook: GET /test/points?user=&add=N credits N points (type 4) and answers {"totalScore"}.
#include "account_store.h"
#include "chat.h"

#include <mutex>

namespace {

using devserver::json;
using devserver::Server;
namespace acct = devserver::account;

constexpr const char* kPointsNs = "points";

std::mutex& pointsLock()
{
    static std::mutex m;
    return m;
}

json recordOf(Server& s, const std::string& user)
{
    json r = json::parse(s.store().get(kPointsNs, user).value_or(""), nullptr, false);
    if (!r.is_object())
        r = json{{"total", 0}, {"history", json::array()}};
    return r;
}

} // namespace

namespace devserver::points {

long long total(Server& server, const std::string& user)
{
    std::lock_guard lock(pointsLock());
    return recordOf(server, user).value("total", 0LL);
}

bool add(Server& server, const std::string& user, long long delta, int type, const std::string& note)
{
    std::lock_guard lock(pointsLock());
    json r = recordOf(server, user);
    const long long now = r.value("total", 0LL);
    if (delta < 0 && now + delta < 0)
        return false;
    r["total"] = now + delta;
    const long long id = r.value("nextId", 1LL);
    r["nextId"] = id + 1;
    r["history"].insert(r["history"].begin(),
                        json{{"id", id}, {"type", type}, {"score", delta}, {"createAt", acct::nowMs()}, {"note", note}});
    server.store().put(kPointsNs, user, r.dump());
    return true;
}

} // namespace devserver::points

OL_DEVSERVER_FEATURE(points)
{
    Server* srv = &server;
    server.testGet("/test/points", [srv](const httplib::Request& req, httplib::Response& res) {
        const std::string user = req.get_param_value("user");
        if (user.empty() || !acct::find(*srv, user))
            return devserver::replyRefused(res, 400, "ERROR_TEST", "user expected");
        devserver::points::add(*srv, user, devserver::numberOf(req.get_param_value("add")), 4, "test");
        devserver::replyJson(res, json{{"totalScore", devserver::points::total(*srv, user)}});
    });
}
