// The demo user of a populated service, for screenshots and hand tests against devserver: the account of
// devserver/fixtures/demo_user.json that signs in with its mobile number, its relatives (confirmed, with the
// user's names for them), the group they share and the recommended people of the discover page. Every account is
// made once; later calls find them again and only set the password.
// Test hook:
//   POST /test/fixtures/demo-user {"password"} -> {"userId", "mobile", "relatives": [userId...], "groupId",
//                            "recommended": n}. The password (at least 6 characters) is the one the user signs
//                            in with; it is never kept in the clear.
#include "account_store.h"
#include "chat.h"

namespace {

using devserver::json;
namespace acct = devserver::account;

void seed(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    const json body = json::parse(req.body, nullptr, false);
    const std::string password = body.is_object() ? body.value("password", "") : "";
    if (password.size() < 6)
        return devserver::replyRefused(res, 400, "ERROR_TEST", "a password of at least 6 characters expected");
    const json fixture = devserver::fixtures::read("demo_user.json");
    const json people = fixture.value("people", json::array());
    if (!people.is_array() || people.empty() || people[0].value("role", "") != "user")
        return devserver::replyRefused(res, 500, "ERROR_TEST", "demo_user.json holds no user");
    const std::string base = "http://" + req.get_header_value("Host") + "/fixtures/portrait/";

    // The accounts: passport and mobile number are the fixture's mobile.
    std::vector<std::pair<std::string, std::string>> relatives; // user id, alias
    std::string userId, mobile;
    {
        std::lock_guard lock(acct::lock());
        for (const json& p : people) {
            const std::string number = p.value("mobile", "");
            if (!acct::isMobile(number))
                return devserver::replyRefused(res, 500, "ERROR_TEST", "a demo person without a mobile number");
            json record = devserver::fixtures::person(server, number, p, base);
            record["mobileNo"] = number;
            for (const char* key : {"birthMonth", "birthDay", "areaCode"})
                if (p.contains(key) && p[key].is_string())
                    record[key] = p[key];
            const bool user = p.value("role", "") == "user";
            if (user) {
                acct::setPassword(record, password);
                userId = record.value("userId", "");
                mobile = number;
            } else {
                relatives.emplace_back(record.value("userId", ""), p.value("alias", ""));
            }
            acct::save(server, record);
        }
    }
    json relativeIds = json::array();
    std::vector<std::string> members{userId};
    for (const auto& [id, alias] : relatives) {
        devserver::relatives::link(server, userId, id, alias.empty() ? json::object() : json{{"aliasName", alias}}, json::object());
        relativeIds.push_back(id);
        members.push_back(id);
    }
    const json group = fixture.value("group", json::object());
    const std::string groupId = group.value("groupId", "");
    if (!groupId.empty())
        devserver::groups::seed(server, groupId, members,
                                json{{"name", group.value("name", "")}, {"description", group.value("description", "")}});
    const json recommended = devserver::fixtures::addRecommended(server, base);
    devserver::replyJson(res, json{{"userId", userId},
                                   {"mobile", mobile},
                                   {"relatives", relativeIds},
                                   {"groupId", groupId},
                                   {"recommended", recommended.value("userIds", json::array()).size()}});
}

} // namespace

OL_DEVSERVER_FEATURE(demo_user) { server.testPost("/test/fixtures/demo-user", server.handler(seed)); }
