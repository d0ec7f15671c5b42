// Drift bottles. A thrown bottle floats in the sea until another user fishes it; a fished bottle joins the
// fisher's list (and leaves the sea) until it is thrown back or deleted; the thrower's own list holds what they
// threw. The place of a bottle is the thrower's last place seen by people nearby, else "未知城市".
//   piaotext     content (1..500 characters)          -> {"status": 200, "id"}
//   piao_fetch                                         -> {"status": 200, "bottle": {...}} | {"status": 404}
//   piao_drop    msgId: a fished bottle back to the sea -> {"result": 0} | "ERROR_00100"
//   piao_delete  id: off the caller's list             -> {"result": 0} | "ERROR_00100"
//   piao_list    firstNumber/countNumber (at most 100)  -> {"status": 200, "historys": [...]} newest first
// A bottle object: {id, userId (number), friendId, ktrlMsgId, ktrlTextMsg {content, createAt},
// ip {province, city}, userInfo {realName, pinyin, gender, picUrl, age}}; a voice or video bottle (a chat message
// to "-100", chat_media.cpp) carries "[语音]" or "[视频]" as its content and its file in "media"; it stays on its
// thrower's list and is never fished.
// Test hook: POST /test/fixtures/bottles {"userId", "sea": false|true} -> {"added": n, "bottles": [id...],
// "throwers": [userId...]}: the three bottles of fixtures/bottles.json (three people in three cities) as the
// user's fished bottles, or ("sea" true) floating for the user to fish. Seeding the same user again adds nothing.
#include "../Form.h"
#include "account_store.h"
#include "bottles.h"
#include "chat.h"
#include "discovery_people.h"

#include <mutex>

namespace {

using devserver::json;
namespace acct = devserver::account;
namespace disc = devserver::discovery;

constexpr const char* kBottleNs = "bottle";        // bottle id -> {id, thrower, content, createAt, province, city, holder}
constexpr const char* kListNs = "bottle_list";     // user -> [bottle ids], oldest first
constexpr const char* kSeqNs = "bottle_seq";

std::mutex& bottleLock()
{
    static std::mutex m;
    return m;
}

// The province and city names of the user's last place seen by people nearby ("上海", "浦东新区").
std::pair<std::string, std::string> placeNames(devserver::Server& s, const std::string& user)
{
    const auto names = disc::placeNames(s.store().get(disc::kPlaceNs, user).value_or(""));
    return names.first.empty() ? std::pair<std::string, std::string>{"未知城市", ""} : names;
}

json bottleObject(devserver::Server& s, const json& b, const std::string& viewer)
{
    json media = b.value("media", json());
    const std::string thrower = b.value("thrower", "");
    const json account = acct::find(s, thrower).value_or(json::object());
    const json user = disc::userObject(account, false);
    const std::string other = thrower == viewer ? b.value("holder", "") : thrower;
    return json{{"id", b.value("id", "")},
                {"userId", disc::asNumber(thrower)},
                {"friendId", other},
                {"ktrlMsgId", "m" + b.value("id", "")},
                {"ktrlTextMsg", {{"content", b.value("content", "")}, {"createAt", b.value("createAt", 0LL)}}},
                {"ip", {{"province", b.value("province", "未知城市")}, {"city", b.value("city", "")}}},
                {"userInfo",
                 {{"realName", user["realName"]}, {"pinyin", user["pinyin"]}, {"gender", user["gender"]},
                  {"picUrl", user["picUrl"]}, {"age", disc::asNumber(user.value("age", ""))}}},
                {"media", media}};
}

void addToList(devserver::Server& s, const std::string& user, const std::string& id)
{
    json list = s.store().loadJson(kListNs, user, json::array());
    list.push_back(id);
    s.store().put(kListNs, user, list.dump());
}

bool removeFromList(devserver::Server& s, const std::string& user, const std::string& id)
{
    json list = s.store().loadJson(kListNs, user, json::array()), kept = json::array();
    for (const json& v : list)
        if (v != id)
            kept.push_back(v);
    if (kept.size() == list.size())
        return false;
    s.store().put(kListNs, user, kept.dump());
    return true;
}

// A new bottle of THROWER (fields: content, createAt, province, city, holder and, for voice and video, media),
// on the lists of its thrower and of its holder. Call with the bottle lock held.
std::string addBottle(devserver::Server& s, const std::string& thrower, json fields)
{
    std::string id;
    s.store().transaction([&] {
        const long long next = disc::asNumber(s.store().get(kSeqNs, "id").value_or("")) + 1;
        s.store().put(kSeqNs, "id", std::to_string(next));
        id = "b" + std::to_string(next);
        fields["id"] = id;
        fields["thrower"] = thrower;
        s.store().put(kBottleNs, id, fields.dump());
        addToList(s, thrower, id);
        if (const std::string holder = fields.value("holder", ""); !holder.empty())
            addToList(s, holder, id);
    });
    return id;
}

void throwBottle(devserver::Server& s, const httplib::Request& req, httplib::Response& res)
{
    auto me = acct::authorise(s, req, res);
    if (!me)
        return;
    const std::string content = devserver::formValue(req, "content");
    if (content.empty() || content.size() > 1500)
        return devserver::replyError(res, "ERROR_00010", "content expected");
    const std::string myId = me->value("userId", "");
    std::lock_guard lock(bottleLock());
    const auto [province, city] = placeNames(s, myId);
    const std::string id = addBottle(s, myId, json{{"content", content}, {"createAt", acct::nowMs()}, {"province", province},
                                                   {"city", city}, {"holder", ""}});
    devserver::replyJson(res, json{{"status", 200}, {"id", id}});
}

void fetchBottle(devserver::Server& s, const httplib::Request& req, httplib::Response& res)
{
    auto me = acct::authorise(s, req, res);
    if (!me)
        return;
    const std::string myId = me->value("userId", "");
    std::lock_guard lock(bottleLock());
    for (const auto& [id, value] : s.store().since(kBottleNs, 0)) {
        json b = json::parse(value, nullptr, false);
        if (!b.is_object() || b.value("thrower", "") == myId || !b.value("holder", "").empty() || b.contains("media"))
            continue;
        b["holder"] = myId;
        s.store().transaction([&, &id = id] {
            s.store().put(kBottleNs, id, b.dump());
            addToList(s, myId, id);
        });
        return devserver::replyJson(res, json{{"status", 200}, {"bottle", bottleObject(s, b, myId)}});
    }
    devserver::replyJson(res, json{{"status", 404}});
}

void dropBottle(devserver::Server& s, const httplib::Request& req, httplib::Response& res)
{
    auto me = acct::authorise(s, req, res);
    if (!me)
        return;
    const std::string myId = me->value("userId", ""), msgId = devserver::formValue(req, "msgId");
    const std::string id = msgId.size() > 1 && msgId[0] == 'm' ? msgId.substr(1) : std::string();
    std::lock_guard lock(bottleLock());
    json b = s.store().loadJson(kBottleNs, id, json::object());
    if (id.empty() || b.value("holder", "") != myId)
        return devserver::replyError(res, "ERROR_00100", "瓶子不存在");
    b["holder"] = "";
    s.store().transaction([&] {
        s.store().put(kBottleNs, id, b.dump());
        removeFromList(s, myId, id);
    });
    devserver::replyJson(res, json{{"result", 0}});
}

void deleteBottle(devserver::Server& s, const httplib::Request& req, httplib::Response& res)
{
    auto me = acct::authorise(s, req, res);
    if (!me)
        return;
    const std::string myId = me->value("userId", ""), id = devserver::formValue(req, "id");
    std::lock_guard lock(bottleLock());
    if (id.empty() || !removeFromList(s, myId, id))
        return devserver::replyError(res, "ERROR_00100", "瓶子不存在");
    devserver::replyJson(res, json{{"result", 0}});
}

void listBottles(devserver::Server& s, const httplib::Request& req, httplib::Response& res)
{
    const auto caller = disc::pagedCaller(s, req, res, 10, 100);
    if (!caller)
        return;
    const std::string& myId = caller->userId;
    const long long first = caller->first, count = caller->count;
    std::lock_guard lock(bottleLock());
    const json ids = s.store().loadJson(kListNs, myId, json::array());
    json historys = json::array();
    for (long long i = (long long)ids.size() - 1 - first; i >= 0 && (long long)historys.size() < count; --i) {
        const json b = s.store().loadJson(kBottleNs, ids[size_t(i)].get<std::string>(), json::object());
        if (!b.empty())
            historys.push_back(bottleObject(s, b, myId));
    }
    devserver::replyJson(res, json{{"status", 200}, {"historys", historys}});
}

json seedFixtures(devserver::Server& s, const std::string& user, bool sea, const std::string& portraits)
{
    json answer{{"bottles", json::array()}, {"throwers", json::array()}};
    const long long today = acct::nowMs() / 86400000 * 86400000 + 12 * 3600000LL; // noon (UTC) of today
    int index = 0;
    for (const json& e : devserver::fixtures::read("bottles.json").value("bottles", json::array())) {
        json person;
        {
            std::lock_guard lock(acct::lock());
            person = devserver::fixtures::person(s, "fixture-bottle-" + std::to_string(index++), e, portraits);
        }
        const std::string thrower = person.value("userId", "");
        std::lock_guard lock(bottleLock());
        const std::string id =
            addBottle(s, thrower, json{{"content", e.value("content", "")},
                                       {"createAt", today - e.value("daysAgo", 0) * 86400000LL},
                                       {"province", e.value("province", "未知城市")}, {"city", e.value("city", "")},
                                       {"holder", sea ? "" : user}});
        answer["bottles"].push_back(id);
        answer["throwers"].push_back(thrower);
    }
    answer["added"] = answer["bottles"].size();
    return answer;
}

void seed(devserver::Server& s, const httplib::Request& req, httplib::Response& res)
{
    const json body = json::parse(req.body, nullptr, false);
    const bool sea = body.is_object() && body.value("sea", false);
    const std::string portraits = "http://" + req.get_header_value("Host") + "/fixtures/portrait/";
    devserver::fixtures::seedOncePerUser(s, req, res, sea ? "bottle_fixtures_sea" : "bottle_fixtures",
                                         [&](const std::string& user) { return seedFixtures(s, user, sea, portraits); });
}

} // namespace

void devserver::bottles::keepMediaBottle(Server& server, const std::string& thrower, const std::string& label, const json& media)
{
    std::lock_guard lock(bottleLock());
    const auto [province, city] = placeNames(server, thrower);
    addBottle(server, thrower, json{{"content", label}, {"createAt", acct::nowMs()}, {"province", province}, {"city", city},
                                    {"holder", ""}, {"media", media}});
}

OL_DEVSERVER_FEATURE(bottles)
{
    server.testPost("/test/fixtures/bottles", server.handler(seed));
    server.endpoint("piaotext", &throwBottle);
    server.endpoint("piao_fetch", &fetchBottle);
    server.endpoint("piao_drop", &dropBottle);
    server.endpoint("piao_delete", &deleteBottle);
    server.endpoint("piao_list", &listBottles);
}
