// The people of the search, people-nearby and may-know screens (fixtures/discovery_people.json): strangers the
// user can look up by number (two of them with signatures of 15 and 16 characters), six people nearby with
// masks in the user's area, and twelve people the user may know, who become confirmed relatives of the user's
// first confirmed relative (the last of them without a passport, its number only on its profile). The accounts
// are made once (found again by their numbers) and have no password.
// Test hook: POST /test/fixtures/discovery {"userId"} -> {"strangers": [userId...], "strangerMobiles": [...],
// "nearby": [userId...], "mayknow": [userId...], "area": code}. A user without an area code is given the
// fixture's; a user without a confirmed relative gets no may-know people (seed the relatives first).
#include "account_store.h"
#include "chat.h"
#include "discovery_people.h"

#include <cstdio>

namespace {

using devserver::json;
namespace acct = devserver::account;

constexpr const char* kUnlistedNs = "discovery_unlisted";

// The fixture person of a number (made once), with the fields of ENTRY.
// An entry with "unlisted" gets no passport: its number is only noted on its profile (an account signed in from
// outside), so a search by that number finds it only through shared relatives.
json personOf(devserver::Server& s, const json& entry, const std::string& mobile, const std::string& area)
{
    const bool unlisted = entry.value("unlisted", false);
    if (auto existing = unlisted ? acct::find(s, s.store().get(kUnlistedNs, mobile).value_or("")) : acct::findByPassport(s, mobile))
        return *existing;
    json record = acct::create(s);
    record["mobileNo"] = mobile;
    if (!unlisted)
        record["passport"] = mobile;
    for (const char* key : {"realName", "sign", "maskName", "maskSign"})
        if (entry.contains(key))
            record[key] = entry[key];
    record["gender"] = entry.value("gender", -1);
    if (!area.empty())
        record["areaCode"] = area;
    acct::save(s, record);
    if (unlisted)
        s.store().put(kUnlistedNs, mobile, record.value("userId", ""));
    return record;
}

// PREFIX and the 1-based number in at least four digits ("S0001"); a longer prefix or number is kept whole.
std::string numbered(const char* prefix, int index)
{
    char digits[12]; // an int in decimal with its sign
    std::snprintf(digits, sizeof digits, "%04d", index + 1);
    return prefix + std::string(digits);
}

void seed(devserver::Server& s, const httplib::Request& req, httplib::Response& res)
{
    const json body = json::parse(req.body, nullptr, false);
    const std::string user = body.is_object() ? body.value("userId", "") : "";
    const json doc = devserver::fixtures::read("discovery_people.json");
    json answer{{"strangers", json::array()}, {"strangerMobiles", json::array()}, {"nearby", json::array()},
                {"mayknow", json::array()}};
    std::vector<std::string> mayknow;
    {
        std::lock_guard lock(acct::lock());
        std::optional<json> me = user.empty() ? std::nullopt : acct::find(s, user);
        if (!me) {
            res.status = 400;
            return devserver::replyError(res, "ERROR_TEST", "userId of an existing user expected");
        }
        std::string area = me->value("areaCode", "");
        if (area.empty()) {
            area = doc.value("area", "");
            (*me)["areaCode"] = area;
            acct::save(s, *me);
        }
        answer["area"] = area;
        int i = 0;
        for (const json& e : doc.value("strangers", json::array())) {
            const json p = personOf(s, e, numbered("1370000", i++), "");
            answer["strangers"].push_back(p.value("userId", ""));
            answer["strangerMobiles"].push_back(p.value("mobileNo", ""));
        }
        i = 0;
        for (const json& e : doc.value("nearby", json::array())) {
            json p = personOf(s, e, numbered("1350000", i++), area);
            if (p.value("areaCode", "") != area) { // made for another user's area before
                p["areaCode"] = area;
                acct::save(s, p);
            }
            answer["nearby"].push_back(p.value("userId", ""));
        }
        i = 0;
        for (const json& e : doc.value("mayknow", json::array()))
            mayknow.push_back(personOf(s, e, numbered("1360000", i++), "").value("userId", ""));
    }
    const std::set<std::string> relatives = devserver::discovery::confirmedIds(s, user);
    if (!relatives.empty()) {
        const std::string bridge = *relatives.begin();
        const std::set<std::string> theirs = devserver::discovery::confirmedIds(s, bridge);
        for (const std::string& id : mayknow) {
            if (id != user && !theirs.count(id))
                devserver::relatives::link(s, bridge, id, json::object(), json::object());
            answer["mayknow"].push_back(id);
        }
    }
    devserver::replyJson(res, answer);
}

} // namespace

OL_DEVSERVER_FEATURE(discovery_fixtures) { server.testPost("/test/fixtures/discovery", server.handler(seed)); }
