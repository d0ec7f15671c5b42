// The black list: each user's members in the order they were added (namespace "blacklist", a JSON array of
// user ids). A member's messages to the user are refused by the chat (the pair "user>member" of the chat's
// refusals), and the user's to the member too; so are calls and every other request outside a dialog between
// them at the SIP edge (refusal()).
//   ListBlackList    {blackList: [{blackId, id, name, alias, gender, pic}], listUpdateAt, updateAt}
//   AddBlackList     blackId: an account other than the caller's; adding a member again changes nothing
//   RemoveBlackList  blackId: a member ("ERROR_00100" for one who is not)
// Test hook (test mode only):
//   POST /test/blacklist/fail {"user"}: the user's next RemoveBlackList answers "ERROR_00500" (once)
//   POST /test/fixtures/blacklist {"user"}: the people of devserver/fixtures/blacklisted_people.json (accounts
//        made once, portraits drawn by the fixtures feature) join the user's black list -> {"userIds": [...]}
#include "../Form.h"
#include "account_store.h"
#include "chat.h"

#include <atomic>
#include <mutex>

namespace {

using devserver::json;
namespace acct = devserver::account;

constexpr const char* kListNs = "blacklist";
constexpr const char* kVersionNs = "blacklist_version";
constexpr const char* kFailNs = "blacklist_fail";
constexpr const char* kChatBlockNs = "chat_block"; // the chat's refusals: "from>to" = "1"

std::mutex& listLock()
{
    static std::mutex m;
    return m;
}

json membersOf(devserver::Server& s, const std::string& user)
{
    json m = json::parse(s.store().get(kListNs, user).value_or("[]"), nullptr, false);
    return m.is_array() ? m : json::array();
}

long long versionOf(devserver::Server& s, const std::string& user)
{
    const auto v = s.store().get(kVersionNs, user);
    return v && !v->empty() ? std::stoll(*v) : 1;
}

void putMembers(devserver::Server& s, const std::string& user, const json& members)
{
    s.store().put(kListNs, user, members.dump());
    s.store().put(kVersionNs, user, std::to_string(versionOf(s, user) + 1));
}

// A member object: the person's public fields and the remark name the user gave them as a relative.
json memberOf(devserver::Server& s, const std::string& user, const std::string& member, long long index)
{
    const json person = acct::find(s, member).value_or(json::object());
    json m{{"blackId", devserver::numberOf(member)},
           {"id", index},
           {"name", person.value("realName", "")},
           {"gender", person.value("gender", -1)},
           {"pic", person.value("picUrl", "")}};
    const json edges = json::parse(s.store().get("relatives", user).value_or("{}"), nullptr, false);
    if (edges.is_object() && edges.contains(member) && edges[member].contains("aliasName"))
        m["alias"] = edges[member]["aliasName"];
    return m;
}

} // namespace

std::uint64_t devserver::blacklist::changes(Server& server)
{
    static std::atomic<std::uint64_t> count{0};
    static std::once_flag counting;
    std::call_once(counting, [&] { server.store().countChanges(kChatBlockNs, &count); });
    return count.load();
}

std::string devserver::blacklist::refusal(Server& server, const std::string& from, const std::string& to)
{
    if (server.store().get(kChatBlockNs, from + ">" + to).value_or("") == "1")
        return "ERROR_00222";
    if (server.store().get(kChatBlockNs, to + ">" + from).value_or("") == "1")
        return "ERROR_00221";
    return {};
}

OL_DEVSERVER_FEATURE(blacklist)
{
    devserver::Server* srv = &server;
    server.endpoint("ListBlackList", [srv](const httplib::Request& req, httplib::Response& res) {
        auto me = acct::authorise(*srv, req, res);
        if (!me)
            return;
        const std::string user = me->value("userId", "");
        std::lock_guard lock(listLock());
        json list = json::array();
        long long index = 0;
        for (const json& id : membersOf(*srv, user))
            if (id.is_string())
                list.push_back(memberOf(*srv, user, id.get<std::string>(), ++index));
        const long long version = versionOf(*srv, user);
        devserver::replyJson(res, json{{"blackList", list}, {"listUpdateAt", version}, {"updateAt", version}});
    });
    server.endpoint("AddBlackList", [srv](const httplib::Request& req, httplib::Response& res) {
        auto me = acct::authorise(*srv, req, res);
        if (!me)
            return;
        const std::string user = me->value("userId", "");
        const std::string member = devserver::formValue(req, "blackId");
        if (member.empty() || !acct::find(*srv, member))
            return devserver::replyError(res, "ERROR_00001", "帐户不存在");
        if (member == user)
            return devserver::replyError(res, "ERROR_00403", "不能把自己加入黑名单");
        std::lock_guard lock(listLock());
        srv->store().transaction([&] {
            json members = membersOf(*srv, user);
            if (std::find(members.begin(), members.end(), json(member)) == members.end()) {
                members.push_back(member);
                putMembers(*srv, user, members);
            }
            srv->store().put(kChatBlockNs, user + ">" + member, "1");
        });
        devserver::replyJson(res, json{{"result", 0}});
    });
    server.endpoint("RemoveBlackList", [srv](const httplib::Request& req, httplib::Response& res) {
        auto me = acct::authorise(*srv, req, res);
        if (!me)
            return;
        const std::string user = me->value("userId", "");
        const std::string member = devserver::formValue(req, "blackId");
        std::lock_guard lock(listLock());
        if (srv->testMode() && srv->store().get(kFailNs, user).value_or("") == "1") {
            srv->store().put(kFailNs, user, "");
            return devserver::replyError(res, "ERROR_00500", "removal failed");
        }
        bool removed = false;
        srv->store().transaction([&] {
            json members = membersOf(*srv, user);
            const auto it = std::find(members.begin(), members.end(), json(member));
            if (it == members.end())
                return;
            members.erase(it);
            putMembers(*srv, user, members);
            srv->store().put(kChatBlockNs, user + ">" + member, "0");
            removed = true;
        });
        if (!removed)
            return devserver::replyError(res, "ERROR_00100", "不在黑名单中");
        devserver::replyJson(res, json{{"result", 0}});
    });
    server.testPost("/test/fixtures/blacklist", [srv](const httplib::Request& req, httplib::Response& res) {
        const json body = json::parse(req.body, nullptr, false);
        const std::string user = body.is_object() ? body.value("user", "") : "";
        if (user.empty() || !acct::find(*srv, user))
            return devserver::replyError(res, "ERROR_TEST", "an existing user expected");
        const std::string base = "http://" + req.get_header_value("Host") + "/fixtures/portrait/";
        json ids = json::array();
        {
            std::lock_guard lock(acct::lock());
            for (const json& p : devserver::fixtures::read("blacklisted_people.json").value("people", json::array())) {
                const std::string passport = "fixture-blacklisted-" + std::to_string(p.value("portrait", 0));
                const json record = devserver::fixtures::person(*srv, passport, p, base);
                ids.push_back(record.value("userId", ""));
            }
        }
        std::lock_guard lock(listLock());
        srv->store().transaction([&] {
            json members = membersOf(*srv, user);
            for (const json& id : ids) {
                if (std::find(members.begin(), members.end(), id) == members.end())
                    members.push_back(id);
                srv->store().put(kChatBlockNs, user + ">" + id.get<std::string>(), "1");
            }
            putMembers(*srv, user, members);
        });
        devserver::replyJson(res, json{{"userIds", ids}});
    });
    server.testPost("/test/blacklist/fail", [srv](const httplib::Request& req, httplib::Response& res) {
        const json body = json::parse(req.body, nullptr, false);
        if (!body.is_object() || body.value("user", "").empty())
            return devserver::replyError(res, "ERROR_TEST", "a user expected");
        std::lock_guard lock(listLock());
        srv->store().put(kFailNs, body["user"], "1");
        devserver::replyJson(res, json{{"result", 0}});
    });
}
