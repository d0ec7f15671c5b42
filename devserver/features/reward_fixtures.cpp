// Test mode: POST /test/fixtures/rewards {userId} gives the user, once, the rewards of fixtures/rewards/rewards.json:
// a member-points history of every kind over two months (each entry "minutesAgo" before the seeding, an invitation
// naming one of the file's relatives, made as accounts with drawn portraits) and catalogue gifts received from and
// sent to those relatives. It answers {added, people: [userIds in the file's order], entries: n}.
#include "account_store.h"
#include "chat.h"

#include <algorithm>
#include <vector>

namespace {

using devserver::json;
using devserver::Server;
namespace acct = devserver::account;

json seedRewards(Server& s, const std::string& user, const std::string& portraits)
{
    const json doc = devserver::fixtures::read("rewards/rewards.json");
    const long long now = acct::nowMs();
    json people = json::array();
    std::vector<json> records;
    int index = 0;
    for (const json& p : doc.value("people", json::array())) {
        std::lock_guard lock(acct::lock());
        records.push_back(devserver::fixtures::person(s, "fixture-reward-" + std::to_string(index++), p, portraits));
        people.push_back(records.back().value("userId", ""));
    }
    const auto personAt = [&](const json& e, const char* key) -> const json* {
        const long long i = e.value(key, -1LL);
        return i >= 0 && i < static_cast<long long>(records.size()) ? &records[std::size_t(i)] : nullptr;
    };
    const auto at = [now](const json& e) { return now - e.value("minutesAgo", 0LL) * 60000; };
    // Oldest first: the history keeps the newest entry first.
    const auto oldestFirst = [](json list) {
        std::stable_sort(list.begin(), list.end(),
                         [](const json& a, const json& b) { return a.value("minutesAgo", 0LL) > b.value("minutesAgo", 0LL); });
        return list;
    };
    const json entries = oldestFirst(doc.value("points", json::array()));
    long long added = 0;
    for (const json& e : entries) {
        json extra{{"createAt", at(e)}};
        if (const json* p = personAt(e, "person")) {
            extra["inviteUser"] = p->value("userId", "");
            extra["inviteUserName"] = p->value("realName", "");
            extra["inviteUserPic"] = p->value("picUrl", "");
        }
        // Spends seeded after the credits before them, so a total never goes below zero.
        added += devserver::points::add(s, user, e.value("score", 0LL), e.value("type", 4), "fixture", extra);
    }
    for (const char* kind : {"received", "sent"}) {
        const bool received = std::string(kind) == "received";
        for (const json& g : oldestFirst(doc.value(kind, json::array()))) {
            const json* p = personAt(g, received ? "from" : "to");
            if (!p)
                continue;
            const std::string other = p->value("userId", "");
            devserver::gifts::give(s, received ? other : user, received ? user : other, g.value("giftId", 0LL),
                                   g.value("title", ""), g.value("content", ""), at(g));
        }
    }
    return json{{"people", people}, {"entries", added}, {"added", 1}};
}

void seed(Server& s, const httplib::Request& req, httplib::Response& res)
{
    const std::string portraits = "http://" + req.get_header_value("Host") + "/fixtures/portrait/";
    devserver::fixtures::seedOncePerUser(s, req, res, "reward_fixtures",
                                         [&](const std::string& user) { return seedRewards(s, user, portraits); });
}

} // namespace

OL_DEVSERVER_FEATURE(reward_fixtures)
{
    server.testPost("/test/fixtures/rewards", server.handler(seed));
}
