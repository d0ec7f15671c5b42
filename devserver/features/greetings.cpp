// Greetings: short hellos between users, kept per receiver in the order they came.
//
//   GetGreetings   token, firstNumber, countNumber -> {"greetings": [{id, friendId, isRead, createAt, friendName,
//                  gender, friendPic, content, msgType, pic, length}...]}
//   SayGreetings   token, friendId, content -> {} (the receiver gets notice 801 {helloId, fromUser, isRead,
//                  createAt, fromRealName, gender, fromPicUrl, content, type, pic, length})
//   ReadGreetings  token, id (repeated) -> {} (only the caller's own greetings change)
//   ClearGreetings token -> {}
// Greetings sent through this service are of kind 1 (text); the test hook adds others.
// Test hooks: POST /test/greetings {"to", "from", "content", "msgType"}: a greeting as if sent (no notice);
//             GET /test/greetings?user=U {"greetings": [...]}: the greetings U holds, as GetGreetings answers them.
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

void getGreetings(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    auto me = acct::authorise(server, req, res);
    if (!me)
        return;
    const json all = greetingsOf(server, me->value("userId", ""));
    const json page = devserver::formPage(req, all.get<std::vector<json>>());
    devserver::replyJson(res, json{{"greetings", page}});
}

void sayGreetings(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    auto me = acct::authorise(server, req, res);
    if (!me)
        return;
    const std::string to = devserver::formValue(req, "friendId"), content = devserver::formValue(req, "content");
    if (devserver::numberOf(to) <= 0 || !acct::find(server, to) || content.size() > kMaxContent)
        return devserver::replyError(res, "ERROR_PARAM", "friendId must name a user; content at most 1000 bytes");
    const std::string from = me->value("userId", "");
    const json g = keepGreeting(server, to, from, content, 1);
    devserver::notices::send(server, to, 801, from,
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
}

void readGreetings(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    auto me = acct::authorise(server, req, res);
    if (!me)
        return;
    const std::string user = me->value("userId", "");
    std::vector<long long> ids;
    for (const auto& [k, v] : devserver::formFields(req))
        if (k == "id")
            ids.push_back(devserver::numberOf(v));
    server.store().transaction([&] {
        json list = greetingsOf(server, user);
        for (json& g : list)
            if (std::find(ids.begin(), ids.end(), g.value("id", 0LL)) != ids.end())
                g["isRead"] = 1;
        server.store().put(kGreetingsNs, user, list.dump());
    });
    devserver::replyJson(res, json{{"result", 0}});
}

void clearGreetings(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    auto me = acct::authorise(server, req, res);
    if (!me)
        return;
    server.store().put(kGreetingsNs, me->value("userId", ""), "[]");
    devserver::replyJson(res, json{{"result", 0}});
}

void testGreetings(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    const json body = json::parse(req.body, nullptr, false);
    if (!body.is_object() || body.value("to", "").empty()) {
        res.status = 400;
        return devserver::replyError(res, "ERROR_TEST", "to, from, content and msgType expected");
    }
    keepGreeting(server, body["to"], body.value("from", ""), body.value("content", ""), body.value("msgType", 1));
    devserver::replyJson(res, json{{"result", 0}});
}

void testGreetingsOf(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    devserver::replyJson(res, json{{"greetings", greetingsOf(server, req.get_param_value("user"))}});
}

} // namespace

OL_DEVSERVER_FEATURE(greetings)
{
    server.endpoint("GetGreetings", getGreetings);
    server.endpoint("SayGreetings", sayGreetings);
    server.endpoint("ReadGreetings", readGreetings);
    server.endpoint("ClearGreetings", clearGreetings);
    server.testPost("/test/greetings", server.handler(testGreetings));
    server.testGet("/test/greetings", server.handler(testGreetingsOf));
}
