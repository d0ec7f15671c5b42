// Notices of the service: {noticeType, senderId, createAt, extraInfo} as "text/plain" MESSAGEs from the
// service's own sender ("10000", never an account; published as the configuration value "sip-notice-sender").
// A notice for a user without a binding is queued and answered by "GetNewMsg" ({"notices": [...]}, each
// {type, senderId, extraInfo}; the queue is emptied by the answer).
// Test hooks:
//   POST /test/notice  {"user", "noticeType", "senderId", "extraInfo", "offline": true}: push (or queue) one
//                      {..., "from": U}: the same notice forged by the account U (a MESSAGE from U, not from the
//                      service sender), pushed only
//   GET  /test/notice?user=U  {"queued": N}
#include "account_store.h"
#include "chat.h"

namespace {

using devserver::json;

constexpr const char* kQueueNs = "notice_queue";

json queueOf(devserver::Server& server, const std::string& user)
{
    json q = json::parse(server.store().get(kQueueNs, user).value_or("[]"), nullptr, false);
    return q.is_array() ? q : json::array();
}

void enqueue(devserver::Server& server, const std::string& user, int noticeType, const std::string& senderId,
             const json& extraInfo)
{
    server.store().transaction([&] {
        json q = queueOf(server, user);
        q.push_back(json{{"type", noticeType}, {"senderId", senderId}, {"extraInfo", extraInfo}});
        server.store().put(kQueueNs, user, q.dump());
    });
}

} // namespace

namespace devserver::notices {

bool push(const std::string& user, int noticeType, const std::string& senderId, const json& extraInfo)
{
    const json body{{"noticeType", noticeType},
                    {"senderId", senderId},
                    {"createAt", account::nowMs()},
                    {"extraInfo", extraInfo}};
    sip::SipEdge* edge = sipEdge();
    return edge && edge->running() && edge->deliver(kServiceSender, user, "text/plain", body.dump());
}

void send(Server& server, const std::string& user, int noticeType, const std::string& senderId, const json& extraInfo)
{
    if (!push(user, noticeType, senderId, extraInfo))
        enqueue(server, user, noticeType, senderId, extraInfo);
}

} // namespace devserver::notices

namespace {

void getNewMsg(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    auto me = devserver::account::authorise(server, req, res);
    if (!me)
        return;
    const std::string user = me->value("userId", "");
    json notices;
    server.store().transaction([&] {
        notices = queueOf(server, user);
        server.store().put(kQueueNs, user, "[]");
    });
    devserver::replyJson(res, json{{"notices", notices}});
}

void testNotice(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    json body = json::parse(req.body, nullptr, false);
    if (!body.is_object() || body.value("user", "").empty()) {
        res.status = 400;
        return devserver::replyError(res, "ERROR_TEST", "a user and a noticeType expected");
    }
    const json extra = body.contains("extraInfo") ? body["extraInfo"] : json::object();
    if (const std::string from = body.value("from", ""); !from.empty()) {
        const json forged{{"noticeType", body.value("noticeType", 0)},
                          {"senderId", body.value("senderId", "")},
                          {"createAt", devserver::account::nowMs()},
                          {"extraInfo", extra}};
        devserver::sip::SipEdge* edge = devserver::sipEdge();
        const bool sent = edge && edge->running() && edge->deliver(from, body["user"], "text/plain", forged.dump());
        return devserver::replyJson(res, json{{"result", sent ? 0 : 1}});
    }
    if (body.value("offline", false))
        enqueue(server, body["user"], body.value("noticeType", 0), body.value("senderId", ""), extra);
    else
        devserver::notices::send(server, body["user"], body.value("noticeType", 0), body.value("senderId", ""), extra);
    devserver::replyJson(res, json{{"result", 0}});
}

void testNotice2(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    devserver::replyJson(res, json{{"queued", queueOf(server, req.get_param_value("user")).size()}});
}

} // namespace

OL_DEVSERVER_FEATURE(notices)
{
    server.configDefault("sip-notice-sender", devserver::notices::kServiceSender);
    server.endpoint("GetNewMsg", getNewMsg);
    server.testPost("/test/notice", server.handler(testNotice));
    server.testGet("/test/notice", server.handler(testNotice2));
}
