// The relatives of the contact list (fixtures/relatives.json): forty-one accounts without a password that become
// confirmed relatives of a user, for the contact screens and their screenshots. Their names' pinyin spans the
// letters; among them a relative with a remark, two without a name, two whose names start with a digit, the
// service account (the configuration's "DEFAULT_USER_MOBILE" names its number, so clients leave it out of their
// lists) and two televisions bound by the user (relation type 4). The accounts are made once and shared by every
// user seeded; their relations are ordinary edges, so the relatives endpoints serve them as any other.
// Test hook: POST /test/fixtures/relatives {"userId"} -> {"added": n, "relatives": [userId...] (the fixture's
// order), "service": userId, "television": userId (the first), "televisions": [userId...]}. Seeding the same user
// again adds nothing.
#include "account_store.h"
#include "chat.h"

#include <cstdio>

namespace {

using devserver::json;
namespace acct = devserver::account;

constexpr const char* kSeededNs = "relative_fixtures";

json fixture() { return devserver::fixtures::read("relatives.json"); }

std::string mobileOf(const json& entry, int index, const std::string& serviceMobile)
{
    const std::string kind = entry.value("kind", "");
    if (kind == "service")
        return serviceMobile;
    char digits[16];
    std::snprintf(digits, sizeof digits, kind == "television" ? "600900%05d" : "1390000%04d", index + 1);
    return digits;
}

// The fixture person at INDEX (made once, found again by its number).
json personOf(devserver::Server& s, const json& entry, int index, const std::string& serviceMobile)
{
    const std::string mobile = mobileOf(entry, index, serviceMobile);
    if (auto existing = acct::findByPassport(s, mobile))
        return *existing;
    json record = acct::create(s);
    record["passport"] = record["mobileNo"] = mobile;
    record["realName"] = entry.value("realName", "");
    record["gender"] = entry.value("gender", -1);
    acct::save(s, record);
    return record;
}

json seedRelatives(devserver::Server& s, const std::string& user)
{
    const json doc = fixture();
    const std::string serviceMobile = doc.value("serviceMobile", "");
    json answer{{"relatives", json::array()}};
    int index = 0;
    for (const json& e : doc.value("relatives", json::array())) {
        json person;
        {
            std::lock_guard lock(acct::lock());
            person = personOf(s, e, index++, serviceMobile);
        }
        const std::string id = person.value("userId", "");
        json mine = json::object();
        for (const char* key : {"rname", "alias"})
            if (e.contains(key))
                mine[std::string(key) == "alias" ? "aliasName" : key] = e[key];
        devserver::relatives::link(s, user, id, mine, json::object());
        const std::string kind = e.value("kind", "");
        if (kind == "television") {
            devserver::relatives::setRelationType(s, user, id, 4);
            answer["televisions"].push_back(id);
        }
        if (!kind.empty() && !answer.contains(kind))
            answer[kind] = id;
        answer["relatives"].push_back(id);
    }
    answer["added"] = answer["relatives"].size();
    return answer;
}

void seed(devserver::Server& s, const httplib::Request& req, httplib::Response& res)
{
    devserver::fixtures::seedOncePerUser(s, req, res, kSeededNs, [&s](const std::string& user) { return seedRelatives(s, user); });
}

} // namespace

OL_DEVSERVER_FEATURE(relative_fixtures)
{
    server.configDefault("DEFAULT_USER_MOBILE", fixture().value("serviceMobile", ""));
    server.testPost("/test/fixtures/relatives", server.handler(seed));
}
