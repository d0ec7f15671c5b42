// Flowers: one entry per send, kept twice (namespace "flowers", keys "from:<sender>" and "to:<receiver>", JSON
// arrays of {id, from, to, count, at, objectId, category}, oldest first). A flower to a relative or friend is
// of type 1; flowers given to a contest post (the form with "objectId") are of type 2. Days are days of the
// service clock (UTC).
//
//   sendFlower             friendId [objectId, category, count, season] -> {id, friendReceivedCount}: one flower,
//                          or count (>= 1) flowers to the post of friendId, each costing 10 points (type 9).
//                          A single flower is refused with the id -1 when the sender's flowers of the day reach
//                          "flowerCountPerDay", and -2 when those to this receiver reach "flowerCountOneUser";
//                          contest flowers are paid with points instead and count toward both. The receiver is
//                          pushed notice 1200 {flowerId, fromUser, count, objectId, category}.
//   getReceiveFlowerCount  userIds (repeated) -> {result: [{userId, total, sendCountToUser, sendCountTotal}]}
//   listSelfReceiveFlower  firstNumber, countNumber [sortBy, getTodaySend] -> {flowers, todaySendCount}: the
//                          caller's received flowers, one entry per sender; with objectId and category: the
//                          flowers that contest post received, one entry per sender
//   listSelfSendFlower     firstNumber, countNumber [sortBy, getTodaySend] -> {flowers, todaySendCount}: the
//                          caller's flowers sent, one entry per receiver; with category (and season): the
//                          contest flowers sent in that category
//
// Test mode: POST /test/fixtures/flowers {userId} gives the user, once, the flowers of fixtures/flowers.json
// (received from and sent to a dozen people, made accounts with drawn portraits); it answers
// {added, people: [userIds in the file's order]}.
//
// A flower entry: {id, userId, friendId, type, totalCount, count (in a friend list the flowers the caller sent to
// that person today, in a contest list the entry's flowers of the record),
// sendTime, createAt, gender, friend: {realName, sign, age, picUrl}}.
#include "account_store.h"
#include "chat.h"
#include "public_feeds.h"

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>

namespace {

using devserver::json;
using devserver::Server;
namespace acct = devserver::account;

constexpr const char* kFlowersNs = "flowers";
constexpr long long kDayMs = 24LL * 3600 * 1000;
constexpr long long kContestFlowerScore = 10;
constexpr int kFriendFlower = 1;
constexpr int kContestFlower = 2;

std::mutex& flowersLock()
{
    static std::mutex m;
    return m;
}

json listOf(Server& s, const std::string& key)
{
    json v = json::parse(s.store().get(kFlowersNs, key).value_or("[]"), nullptr, false);
    return v.is_array() ? v : json::array();
}

long long configNumber(Server& s, const char* key, long long fallback)
{
    const json v = json::parse(s.store().get(devserver::kConfigNs, key).value_or(""), nullptr, false);
    return v.is_number() ? v.get<long long>() : fallback;
}

bool today(const json& e, long long now)
{
    return e.value("at", 0LL) / kDayMs == now / kDayMs;
}

long long sum(const json& list, const std::function<bool(const json&)>& pick)
{
    long long n = 0;
    for (const json& e : list)
        if (pick(e))
            n += e.value("count", 0LL);
    return n;
}

struct Counters {
    long long total = 0;           // received by the user in all
    long long sendCountToUser = 0; // the caller's to the user today
    long long sendCountTotal = 0;  // the caller's today
};

Counters countersOf(Server& s, const std::string& caller, const std::string& user, long long now)
{
    const json sent = listOf(s, "from:" + caller);
    Counters c;
    c.total = sum(listOf(s, "to:" + user), [](const json&) { return true; });
    c.sendCountToUser = sum(sent, [&](const json& e) { return today(e, now) && e.value("to", "") == user; });
    c.sendCountTotal = sum(sent, [&](const json& e) { return today(e, now); });
    return c;
}

// One send kept in both lists under a new id (POST's objectId and category join it); answers the entry.
json keepSend(Server& s, const std::string& from, const std::string& to, long long count, long long at,
              const json& post = json::object())
{
    const long long id = configNumber(s, "flower_next_id", 1);
    s.store().put(devserver::kConfigNs, "flower_next_id", std::to_string(id + 1));
    json entry{{"id", id}, {"from", from}, {"to", to}, {"count", count}, {"at", at}};
    entry.update(post);
    for (const std::string& key : {"from:" + from, "to:" + to}) {
        json list = listOf(s, key);
        list.push_back(entry);
        s.store().put(kFlowersNs, key, list.dump());
    }
    return entry;
}

void sendFlower(Server& s, const httplib::Request& req, httplib::Response& res)
{
    auto me = acct::authorise(s, req, res);
    if (!me)
        return;
    const std::string user = me->value("userId", "");
    const std::string to = devserver::formValue(req, "friendId");
    if (to.empty() || !acct::find(s, to))
        return devserver::replyError(res, "ERROR_01301", "收花的用户不存在");
    if (to == user)
        return devserver::replyError(res, "ERROR_01302", "不能给自己送花");
    const std::string objectId = devserver::formValue(req, "objectId");
    const bool contest = !objectId.empty();
    const long long count = contest ? devserver::numberOf(devserver::formValue(req, "count")) : 1;
    if (count < 1 || count > 1000)
        return devserver::replyError(res, "ERROR_01303", "鲜花数目不对");
    const long long category = devserver::numberOf(devserver::formValue(req, "category"));
    const long long now = acct::nowMs();
    json entry;
    long long received = 0;
    {
        std::lock_guard lock(flowersLock());
        if (!contest) {
            const Counters c = countersOf(s, user, to, now);
            const long long perDay = configNumber(s, "flowerCountPerDay", 10);
            const long long oneUser = configNumber(s, "flowerCountOneUser", 3);
            if (c.sendCountTotal >= perDay)
                return devserver::replyJson(res, json{{"id", -1}, {"friendReceivedCount", c.total}});
            if (c.sendCountToUser >= oneUser)
                return devserver::replyJson(res, json{{"id", -2}, {"friendReceivedCount", c.total}});
        } else if (!devserver::points::add(s, user, -kContestFlowerScore * count, 9, "flowers " + objectId)) {
            return devserver::replyError(res, "ERROR_01304", "积分不够");
        }
        const json post = contest ? json{{"objectId", objectId}, {"category", category}} : json::object();
        s.store().transaction([&] { entry = keepSend(s, user, to, count, now, post); });
        received = sum(listOf(s, "to:" + to), [](const json&) { return true; });
    }
    if (contest)
        devserver::contests::addFlowers(s, objectId, count);
    json extra{{"flowerId", entry["id"]}, {"fromUser", devserver::numberOf(user)}, {"count", count}};
    if (contest) {
        extra["objectId"] = objectId;
        extra["category"] = category;
    }
    devserver::notices::send(s, to, 1200, devserver::notices::kServiceSender, extra);
    devserver::replyJson(res, json{{"id", entry["id"]}, {"friendReceivedCount", received}});
}

void counts(Server& s, const httplib::Request& req, httplib::Response& res)
{
    auto me = acct::authorise(s, req, res);
    if (!me)
        return;
    const std::string user = me->value("userId", "");
    const long long now = acct::nowMs();
    json result = json::array();
    std::lock_guard lock(flowersLock());
    for (const std::string& id : devserver::formValues(req, "userIds")) {
        if (!acct::find(s, id))
            continue;
        const Counters c = countersOf(s, user, id, now);
        result.push_back(json{{"userId", devserver::numberOf(id)},
                              {"total", c.total},
                              {"sendCountToUser", c.sendCountToUser},
                              {"sendCountTotal", c.sendCountTotal}});
    }
    devserver::replyJson(res, json{{"result", result}});
}

// One entry per other person of the picked sends, the most recent first; caller's view of today's flowers.
json entriesOf(Server& s, const std::string& caller, const json& sends, bool bySender, int type,
               const httplib::Request& req, long long now)
{
    struct Agg {
        long long firstId = 0, total = 0, first = 0, last = 0;
    };
    std::map<std::string, Agg> byPerson;
    for (const json& e : sends) {
        Agg& a = byPerson[e.value(bySender ? "from" : "to", "")];
        if (a.total == 0) {
            a.firstId = e.value("id", 0LL);
            a.first = e.value("at", 0LL);
        }
        a.total += e.value("count", 0LL);
        a.last = e.value("at", 0LL);
    }
    std::vector<std::pair<std::string, Agg>> ordered(byPerson.begin(), byPerson.end());
    std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.second.last > b.second.last; });
    const json mine = listOf(s, "from:" + caller);
    const long long first = std::max(0LL, devserver::numberOf(devserver::formValue(req, "firstNumber")));
    long long count = devserver::numberOf(devserver::formValue(req, "countNumber"));
    if (count <= 0)
        count = 20;
    json out = json::array();
    for (std::size_t i = std::size_t(first); i < ordered.size() && static_cast<long long>(out.size()) < count; ++i) {
        const std::string& other = ordered[i].first;
        const Agg& a = ordered[i].second;
        const json person = acct::find(s, other).value_or(json::object());
        out.push_back(json{
            {"id", a.firstId},
            {"userId", devserver::numberOf(caller)},
            {"friendId", devserver::numberOf(other)},
            {"type", type},
            {"totalCount", a.total},
            // A contest list counts the record's own flowers; a friend list the caller's to that person today.
            {"count", type == kContestFlower ? a.total
                                             : sum(mine, [&](const json& e) { return today(e, now) && e.value("to", "") == other; })},
            {"sendTime", a.last},
            {"createAt", a.first},
            {"gender", person.value("gender", -1)},
            {"friend", json{{"realName", person.value("realName", "")},
                            {"sign", person.value("sign", "")},
                            {"age", person.value("age", 0)},
                            {"picUrl", person.value("picUrl", "")}}},
        });
    }
    return out;
}

void listFlowers(Server& s, const httplib::Request& req, httplib::Response& res, bool received)
{
    auto me = acct::authorise(s, req, res);
    if (!me)
        return;
    const std::string user = me->value("userId", "");
    const std::string objectId = devserver::formValue(req, "objectId");
    const std::string categoryText = devserver::formValue(req, "category");
    const long long category = devserver::numberOf(categoryText);
    const long long now = acct::nowMs();
    std::lock_guard lock(flowersLock());
    json sends = json::array();
    int type = kFriendFlower;
    if (received && !objectId.empty()) {
        // A contest post's flowers: every sender's to that post, whoever asks.
        type = kContestFlower;
        for (const auto& [key, value] : s.store().since(kFlowersNs, 0))
            if (key.rfind("to:", 0) == 0)
                for (const json& e : listOf(s, key))
                    if (e.value("objectId", "") == objectId && e.value("category", 0LL) == category)
                        sends.push_back(e);
    } else {
        const bool contest = !received && !categoryText.empty();
        type = contest ? kContestFlower : kFriendFlower;
        for (const json& e : listOf(s, (received ? "to:" : "from:") + user)) {
            const bool isContest = e.contains("objectId");
            if (contest ? isContest && e.value("category", 0LL) == category : !isContest)
                sends.push_back(e);
        }
    }
    const json mine = listOf(s, "from:" + user);
    devserver::replyJson(res, json{{"flowers", entriesOf(s, user, sends, received, type, req, now)},
                                   {"todaySendCount", sum(mine, [&](const json& e) { return today(e, now); })}});
}

void listReceived(Server& s, const httplib::Request& req, httplib::Response& res)
{
    listFlowers(s, req, res, true);
}

void listSent(Server& s, const httplib::Request& req, httplib::Response& res)
{
    listFlowers(s, req, res, false);
}

json seedFixtures(Server& s, const std::string& user, const std::string& portraits)
{
    json answer{{"people", json::array()}};
    const long long now = acct::nowMs();
    int index = 0;
    for (const json& p : devserver::fixtures::read("flowers.json").value("people", json::array())) {
        json person;
        {
            std::lock_guard lock(acct::lock());
            person = devserver::fixtures::person(s, "fixture-flower-" + std::to_string(index++), p, portraits);
        }
        const std::string other = person.value("userId", "");
        std::lock_guard lock(flowersLock());
        s.store().transaction([&] {
            const long long sent = p.value("sent", 0LL);
            if (sent > 0)
                keepSend(s, user, other, sent, now - p.value("sentDaysAgo", 1LL) * kDayMs);
            const long long received = p.value("received", 0LL);
            if (received > 0)
                keepSend(s, other, user, received, now - p.value("minutesAgo", 0LL) * 60000);
        });
        answer["people"].push_back(other);
    }
    answer["added"] = answer["people"].size();
    return answer;
}

void seed(Server& s, const httplib::Request& req, httplib::Response& res)
{
    const std::string portraits = "http://" + req.get_header_value("Host") + "/fixtures/portrait/";
    devserver::fixtures::seedOncePerUser(s, req, res, "flower_fixtures",
                                         [&](const std::string& user) { return seedFixtures(s, user, portraits); });
}

} // namespace

json devserver::flowers::keep(Server& s, const std::string& from, const std::string& to, long long count, long long at,
                              const json& post)
{
    std::lock_guard lock(flowersLock());
    json entry;
    s.store().transaction([&] { entry = keepSend(s, from, to, count, at, post); });
    return entry;
}

OL_DEVSERVER_FEATURE(flowers)
{
    server.endpoint("sendFlower", server.handler(sendFlower));
    server.endpoint("getReceiveFlowerCount", server.handler(counts));
    server.endpoint("listSelfReceiveFlower", server.handler(listReceived));
    server.endpoint("listSelfSendFlower", server.handler(listSent));
    server.testPost("/test/fixtures/flowers", server.handler(seed));
}
