// Demo people for the call screens: accounts with a name, gender, birth date, home area and a drawn portrait,
// as the random-call peer card shows them.
// Test hook:
//   POST /test/people/seed  {"people": [{"userId"?, "mobile"?, "realName"?, "gender"?, "birthYear"?, "birthMonth"?,
//                           "birthDay"?, "areaCode"?, "portrait"?}...]} or {} for devserver/fixtures/demo_people.json
//                           -> {"userIds": [...]}. An entry with "userId" fills that account (404 when there is
//                           none); one with "mobile" (11 digits) makes or fills the account of that number; one
//                           with neither makes a new account (no password) once per portrait.
#include "account_store.h"

#include <string>

namespace devserver::fixtures {
json read(const std::string& name);
}

namespace {

using devserver::json;
namespace acct = devserver::account;

// Copies the card fields of ENTRY that are present into RECORD; the portrait becomes the drawn picture's address.
void fill(json& record, const json& entry, const std::string& portraitBase)
{
    for (const char* key : {"realName", "birthYear", "birthMonth", "birthDay", "areaCode"})
        if (entry.contains(key) && entry[key].is_string())
            record[key] = entry[key];
    if (entry.contains("gender") && entry["gender"].is_number_integer())
        record["gender"] = entry["gender"];
    if (entry.contains("portrait") && entry["portrait"].is_number_integer())
        record["picUrl"] = portraitBase + std::to_string(entry["portrait"].get<int>()) + ".png";
}

void seed(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    json body = req.body.empty() ? json::object() : json::parse(req.body, nullptr, false);
    if (!body.is_object())
        return devserver::replyRefused(res, 400, "ERROR_TEST", "a JSON object expected");
    json people = body.contains("people") ? body["people"] : devserver::fixtures::read("demo_people.json").value("people", json::array());
    if (!people.is_array())
        return devserver::replyRefused(res, 400, "ERROR_TEST", "people must be a list");
    const std::string base = "http://" + req.get_header_value("Host") + "/fixtures/portrait/";
    std::lock_guard lock(acct::lock());
    json ids = json::array();
    for (const json& entry : people) {
        if (!entry.is_object())
            return devserver::replyRefused(res, 400, "ERROR_TEST", "every person is an object");
        std::optional<json> record;
        if (entry.contains("userId")) {
            record = acct::find(server, entry["userId"].is_string() ? entry["userId"].get<std::string>() : entry["userId"].dump());
            if (!record)
                return devserver::replyRefused(res, 404, "ERROR_TEST", "no such account");
        } else if (entry.contains("mobile")) {
            const std::string mobile = entry["mobile"].is_string() ? entry["mobile"].get<std::string>() : std::string();
            if (!acct::isMobile(mobile))
                return devserver::replyRefused(res, 400, "ERROR_TEST", "mobile must be 11 digits");
            record = acct::findByPassport(server, mobile);
            if (!record) {
                record = acct::create(server);
                (*record)["passport"] = (*record)["mobileNo"] = mobile;
            }
        } else {
            const std::string passport = "fixture-demo-" + std::to_string(entry.value("portrait", 0));
            record = acct::findByPassport(server, passport);
            if (!record) {
                record = acct::create(server);
                (*record)["passport"] = passport;
            }
        }
        fill(*record, entry, base);
        acct::save(server, *record);
        ids.push_back(record->value("userId", ""));
    }
    devserver::replyJson(res, json{{"userIds", ids}});
}

} // namespace

OL_DEVSERVER_FEATURE(demo_people) { server.testPost("/test/people/seed", server.handler(seed)); }
