// Greetings: short hellos between users, kept per receiver in the order they came.
//
//   GetGreetings   token, firstNumber, countNumber -> {"greetings": [{id, friendId, isRead, createAt, friendName,
//                  gender, friendPic, content, msgType, pic, length}...]}
//   SayGreetings   token, friendId, content -> {} (the receiver gets notice 801 {helloId, fromUser, isRead,
//                  createAt, fromRealName, gender, fromPicUrl, content, type, pic, length})
//   ReadGreetings  token, id (repeated) -> {} (only the caller's own greetings change)
//   ClearGreetings token -> {}
// Greetings sent through this service are of kind 1 (text); the test hook adds others.
// Test hook: POST /test/greetings {"to", "from", "content", "msgType"}: a greeting as if sent (no notice).
#include "account_store.h"
#include "chat.h"

#include <atomic>

namespace {

using devserver::json;
using devserver::Server;
namespace acct = devserver::account;

constexpr const char* kGreetingsNs = "greetings";
constexpr std::size_t kMaxContent = 1000;

json greetingsOf(Server& server, const std::string& user)
{
    json list = json::parse(server.store().get(kGreetingsNs, user).value_or("[]"), nullptr, false);
    return list.is_array() ? list : json::array();
}


// Stores a greeting from `from` to `to` and answers it.
json keepGreeting(Server& server, const std::string& to, const std::string& from, const std::string& content, int kind)
{
    static std::atomic<long long> next{acct::nowMs()};
    const json sender = acct::find(server, from).value_or(json::object());
    json g{{"id", ++next},
           {"friendId", devserver::numberOf(from)},
           {"isRead", 0},
           {"createAt", acct::nowMs()},
           {"friendName", sender.value("realName", "")},
           {"gender", sender.value("gender", -1)},
           {"friendPic", sender.value("picUrl", "")},
           {"content", content},
           {"msgType", kind},
           {"pic", ""},
           {"length", 0}};
    server.store().transaction([&] {
        json list = greetingsOf(server, to);
        list.push_back(g);
        server.store().put(kGreetingsNs, to, list.dump());
    });
    return g;
}

} // namespace

OL_DEVSERVER_FEATURE(greetings)
{
    Server* srv = &server;
    server.endpoint("GetGreetings", [srv](const httplib::Request& req, httplib::Response& res) {
        auto me = acct::authorise(*srv, req, res);
        if (!me)
            return;
        const json all = greetingsOf(*srv, me->value("userId", ""));
        const json page = devserver::formPage(req, all.get<std::vector<json>>());
        devserver::replyJson(res, json{{"greetings", page}});
    });
    server.endpoint("SayGreetings", [srv](const httplib::Request& req, httplib::Response& res) {
        auto me = acct::authorise(*srv, req, res);
        if (!me)
            return;
        const std::string to = devserver::formValue(req, "friendId"), content = devserver::formValue(req, "content");
        if (devserver::numberOf(to) <= 0 || !acct::find(*srv, to) || content.size() > kMaxContent)
            return devserver::replyError(res, "ERROR_PARAM", "friendId must name a user; content at most 1000 bytes");
        const std::string from = me->value("userId", "");
        const json g = keepGreeting(*srv, to, from, content, 1);
        devserver::notices::send(*srv, to, 801, from,
                                 json{{"helloId", g["id"]},
                                      {"fromUser", g["friendId"]},
                                      {"isRead", 0},
                                      {"createAt", g["createAt"]},
                                      {"fromRealName", g["friendName"]},
                                      {"gender", g["gender"]},
                                      {"fromPicUrl", g["friendPic"]},
                                      {"content", content},
                                      {"type", 1},
                                      {"pic", ""},
                                      {"length", 0}});
        devserver::replyJson(res, json{{"result", 0}});
    });
    server.endpoint("ReadGreetings", [srv](const httplib::Request& req, httplib::Response& res) {
        auto me = acct::authorise(*srv, req, res);
        if (!me)
            return;
        const std::string user = me->value("userId", "");
        std::vector<long long> ids;
        for (const auto& [k, v] : devserver::formFields(req))
            if (k == "id")
                ids.push_back(devserver::numberOf(v));
        srv->store().transaction([&] {
            json list = greetingsOf(*srv, user);
            for (json& g : list)
                if (std::find(ids.begin(), ids.end(), g.value("id", 0LL)) != ids.end())
                    g["isRead"] = 1;
            srv->store().put(kGreetingsNs, user, list.dump());
        });
        devserver::replyJson(res, json{{"result", 0}});
    });
    server.endpoint("ClearGreetings", [srv](const httplib::Request& req, httplib::Response& res) {
        auto me = acct::authorise(*srv, req, res);
        if (!me)
            return;
        srv->store().put(kGreetingsNs, me->value("userId", ""), "[]");
        devserver::replyJson(res, json{{"result", 0}});
    });
    server.testPost("/test/greetings", [srv](const httplib::Request& req, httplib::Response& res) {
        const json body = json::parse(req.body, nullptr, false);
        if (!body.is_object() || body.value("to", "").empty()) {
            res.status = 400;
            return devserver::replyError(res, "ERROR_TEST", "to, from, content and msgType expected");
        }
        keepGreeting(*srv, body["to"], body.value("from", ""), body.value("content", ""), body.value("msgType", 1));
        devserver::replyJson(res, json{{"result", 0}});
    });
}
