// The service's chat: every chat MESSAGE the SIP edge accepts ("text/html-fragment-1.0", "text/x-surprise")
// and every forward becomes a chat record {id, tid (Call-ID and CSeq), fromUser, toUser or toGroup, content,
// createAt (the MESSAGE's Timestamp), type, isPlay, length, pic, ratio}. History pages, deletion, read and
// played marks (a played mark tells the sender with notice 502).
//
//   chat_list     token, friendId, lastTid, lastCreateAt, count, asc: with lastTid the `count` records right
//                 after it (asc 1) or right before it; without it the newest `count`; ascending by time.
//   gpc_chatlist  token, groupId, countNumber, lastTid, forward (1: after): the same for a group.
//   chat_chat, gpc_chat  forwards (types 30-33); chat_delete, chat_deleteall: hidden for the caller;
//   chat_setallread (friendId): the caller's box entry of that chat has no unread left;
//   chat_setaudioplay, gpc_setplay (tid): only a receiver of the record may mark it played.
// A "gp_<id>" text goes to the group's owner and accepted members (groups.cpp); anybody else's is refused.
// Test hooks:
//   POST /test/chat/block   {"from", "to", "blocked": true|false}: `from` has put `to` on its black list
//   POST /test/chat/record  a chat record to keep as it stands (a history the test sets up)
//   GET  /test/chat/requests  {"chat_list": N, "gpc_chatlist": N, "last": {the last history form}}
#include "account_store.h"
#include "chat.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>

namespace {

using devserver::json;

std::atomic<devserver::Server*> g_server{nullptr};
std::mutex g_mutex; // the counters and the last form
json g_requests = json{{"chat_list", 0}, {"gpc_chatlist", 0}};

constexpr const char* kChatNs = "chat";
constexpr const char* kBlockNs = "chat_block";

std::string recordKey(const json& r)
{
    char time[32];
    std::snprintf(time, sizeof time, "%020lld", r.value("createAt", 0LL));
    return std::string(time) + "_" + r.value("tid", std::string());
}


std::vector<json> allRecords(devserver::Server& server)
{
    std::vector<json> out;
    for (const auto& [key, value] : server.store().since(kChatNs, 0)) {
        json r = json::parse(value, nullptr, false);
        if (r.is_object())
            out.push_back(r);
    }
    std::sort(out.begin(), out.end(), [](const json& a, const json& b) { return recordKey(a) < recordKey(b); });
    return out;
}

void keep(devserver::Server& server, const json& record)
{
    const bool isNew = !server.store().get(kChatNs, recordKey(record)).has_value();
    server.store().put(kChatNs, recordKey(record), record.dump());
    devserver::box::onChatRecord(server, record);
    if (isNew)
        devserver::conversations::onNewChatRecord(server, record);
}

bool hidden(const json& r, const std::string& user)
{
    return r.contains("hiddenFor") && r["hiddenFor"].is_array() &&
           std::find(r["hiddenFor"].begin(), r["hiddenFor"].end(), user) != r["hiddenFor"].end();
}

bool between(const json& r, const std::string& a, const std::string& b)
{
    if (r.contains("toGroup"))
        return false;
    const std::string from = std::to_string(r.value("fromUser", 0LL)), to = std::to_string(r.value("toUser", 0LL));
    return (from == a && to == b) || (from == b && to == a);
}

// A page around lastTid (count after it when `after`, else before it), or the newest count; ascending.
json page(std::vector<json> records, const std::string& lastTid, bool after, long long count)
{
    std::size_t begin = 0, end = records.size();
    if (!lastTid.empty()) {
        auto at = std::find_if(records.begin(), records.end(), [&](const json& r) { return r.value("tid", "") == lastTid; });
        const std::size_t pos = at == records.end() ? records.size() : std::size_t(at - records.begin());
        if (after) {
            begin = at == records.end() ? records.size() : pos + 1;
            end = std::min(records.size(), begin + std::size_t(std::max(0LL, count)));
        } else {
            end = pos;
            begin = end > std::size_t(std::max(0LL, count)) ? end - std::size_t(count) : 0;
        }
    } else if (count >= 0 && records.size() > std::size_t(count)) {
        begin = records.size() - std::size_t(count);
    }
    json chats = json::array();
    for (std::size_t i = begin; i < end; ++i) {
        json r = records[i];
        r.erase("hiddenFor");
        chats.push_back(r);
    }
    return chats;
}

void countRequest(const char* key, const httplib::Request& req)
{
    std::lock_guard lock(g_mutex);
    g_requests[key] = g_requests[key].get<int>() + 1;
    json form = json::object();
    for (const auto& [k, v] : devserver::formFields(req))
        if (k != "token")
            form[k] = v;
    g_requests["last"] = form;
}

json userRecord(devserver::Server& server, const std::string& userId)
{
    return devserver::account::find(server, userId).value_or(json::object());
}

} // namespace

namespace devserver::chat {

sip::EdgeChatVerdict onEdgeChat(const sip::EdgeChat& m)
{
    sip::EdgeChatVerdict verdict;
    Server* server = g_server.load();
    if (!server)
        return verdict;
    const bool group = m.to.rfind("gp_", 0) == 0;
    std::vector<std::string> members;
    if (group) {
        members = devserver::groups::chatMembers(*server, m.to.substr(3));
        if (std::find(members.begin(), members.end(), m.from) == members.end()) {
            verdict.refusal = "ERROR_00911";
            return verdict;
        }
    } else {
        if (server->store().get(kBlockNs, m.from + ">" + m.to).value_or("") == "1") {
            verdict.refusal = "ERROR_00222";
            return verdict;
        }
        if (server->store().get(kBlockNs, m.to + ">" + m.from).value_or("") == "1") {
            verdict.refusal = "ERROR_00221";
            return verdict;
        }
    }
    const json sender = userRecord(*server, m.from);
    json record{{"id", m.callId + std::to_string(m.cseq)},
                {"tid", m.callId + std::to_string(m.cseq)},
                {"fromUser", devserver::numberOf(m.from)},
                {"fromMobile", sender.value("mobileNo", std::string())},
                {"fromRealName", sender.value("realName", std::string())},
                {"content", m.body},
                {"createAt", m.timestamp},
                {"type", m.contentType == "text/x-surprise" ? 14 : 1},
                {"isPlay", 0},
                {"length", 0}};
    if (group) {
        record["toGroup"] = m.to.substr(3);
        record["toUser"] = 0;
        verdict.members = members;
    } else {
        record["toUser"] = devserver::numberOf(m.to);
    }
    keep(*server, record);
    return verdict;
}

void keepRecord(Server& server, const json& record) { keep(server, record); }

void replaceRecord(Server& server, const json& record)
{
    server.store().put(kChatNs, recordKey(record), record.dump());
}

std::vector<std::string> groupMembers(Server& server, const std::string& groupId)
{
    return groups::chatMembers(server, groupId);
}

std::vector<json> records(Server& server) { return allRecords(server); }

bool hiddenFor(const json& record, const std::string& user) { return hidden(record, user); }

} // namespace devserver::chat

OL_DEVSERVER_FEATURE(chat)
{
    g_server.store(&server);
    devserver::Server* srv = &server;

    server.endpoint("chat_list", [srv](const httplib::Request& req, httplib::Response& res) {
        countRequest("chat_list", req);
        auto me = devserver::account::authorise(*srv, req, res);
        if (!me)
            return;
        const std::string user = me->value("userId", "");
        const std::string peer = devserver::formValue(req, "friendId");
        std::vector<json> records;
        for (const json& r : allRecords(*srv))
            if (between(r, user, peer) && !hidden(r, user))
                records.push_back(r);
        devserver::replyJson(res, json{{"chats", page(records, devserver::formValue(req, "lastTid"),
                                                      devserver::formValue(req, "asc") == "1",
                                                      devserver::numberOf(devserver::formValue(req, "count")))}});
    });
    server.endpoint("gpc_chatlist", [srv](const httplib::Request& req, httplib::Response& res) {
        countRequest("gpc_chatlist", req);
        auto me = devserver::account::authorise(*srv, req, res);
        if (!me)
            return;
        const std::string groupId = devserver::formValue(req, "groupId");
        std::vector<json> records;
        for (const json& r : allRecords(*srv))
            if (r.value("toGroup", std::string()) == groupId)
                records.push_back(r);
        devserver::replyJson(res, json{{"chats", page(records, devserver::formValue(req, "lastTid"),
                                                      devserver::formValue(req, "forward") == "1",
                                                      devserver::numberOf(devserver::formValue(req, "countNumber")))}});
    });
    // Deletion hides records from the caller only (the peer keeps its copy).
    auto hide = [srv](const std::string& user, const std::function<bool(const json&)>& which) {
        for (json r : allRecords(*srv))
            if (which(r) && !hidden(r, user)) {
                r["hiddenFor"].push_back(user);
                keep(*srv, r);
            }
    };
    server.endpoint("chat_delete", [srv, hide](const httplib::Request& req, httplib::Response& res) {
        auto me = devserver::account::authorise(*srv, req, res);
        if (!me)
            return;
        const std::string tid = devserver::formValue(req, "tid");
        hide(me->value("userId", ""), [&](const json& r) { return r.value("tid", "") == tid; });
        devserver::replyJson(res, json{{"result", 0}});
    });
    server.endpoint("chat_deleteall", [srv, hide](const httplib::Request& req, httplib::Response& res) {
        auto me = devserver::account::authorise(*srv, req, res);
        if (!me)
            return;
        const std::string user = me->value("userId", ""), peer = devserver::formValue(req, "friendId");
        hide(user, [&](const json& r) { return between(r, user, peer); });
        devserver::replyJson(res, json{{"result", 0}});
    });
    // Reading a chat leaves its message-box entry without unread messages (a group's: gpc_readall, groups.cpp).
    server.endpoint("chat_setallread", [srv](const httplib::Request& req, httplib::Response& res) {
        auto me = devserver::account::authorise(*srv, req, res);
        if (!me)
            return;
        const std::string peer = devserver::formValue(req, "friendId");
        if (peer.empty())
            return devserver::replyError(res, "ERROR_00001", "friendId");
        devserver::box::markChatRead(*srv, me->value("userId", ""), 655, peer);
        devserver::replyJson(res, json{{"result", 0}});
    });
    for (const char* key : {"chat_setaudioplay", "gpc_setplay"})
        server.endpoint(key, [srv](const httplib::Request& req, httplib::Response& res) {
            auto me = devserver::account::authorise(*srv, req, res);
            if (!me)
                return;
            const std::string tid = devserver::formValue(req, "tid");
            const std::string user = me->value("userId", "");
            // Only a receiver marks a message played: its addressee, or a member of its group other than its
            // sender.
            auto receivedBy = [srv, &user](const json& r) {
                if (std::to_string(r.value("fromUser", 0LL)) == user)
                    return false;
                if (!r.contains("toGroup"))
                    return std::to_string(r.value("toUser", 0LL)) == user;
                const json& group = r["toGroup"];
                const auto members = devserver::chat::groupMembers(*srv, group.is_string() ? group.get<std::string>() : group.dump());
                return std::find(members.begin(), members.end(), user) != members.end();
            };
            std::string sender;
            for (json r : allRecords(*srv))
                if (r.value("tid", "") == tid && receivedBy(r)) {
                    r["isPlay"] = 1;
                    sender = std::to_string(r.value("fromUser", 0LL));
                    keep(*srv, r);
                }
            if (!sender.empty())
                devserver::notices::send(*srv, sender, 502, me->value("userId", ""),
                                         json{{"friendId", (*me)["userId"]}, {"tids", json::array({tid})}});
            devserver::replyJson(res, json{{"result", 0}});
        });
    for (const char* key : {"chat_chat", "gpc_chat"})
        server.endpoint(key, [srv, group = std::string(key) == "gpc_chat"](const httplib::Request& req, httplib::Response& res) {
            auto me = devserver::account::authorise(*srv, req, res);
            if (!me)
                return;
            const long long type = devserver::numberOf(devserver::formValue(req, "type"));
            if (type < 30 || type > 33)
                return devserver::replyError(res, "ERROR_00001", "type");
            std::string tid = devserver::formValue(req, "tid");
            if (tid.empty())
                tid = devserver::account::randomToken();
            const std::string peer = devserver::formValue(req, group || type != 32 ? "groupId" : "toUserId");
            json content = type == 32 ? json::parse(devserver::formValue(req, "content"), nullptr, false)
                                      : json{{"id", devserver::formValue(req, "id")},
                                             {"content", devserver::formValue(req, "content")},
                                             {"spec", devserver::numberOf(devserver::formValue(req, "spec"))}};
            json record{{"id", tid},
                        {"tid", tid},
                        {"fromUser", devserver::numberOf(me->value("userId", ""))},
                        {"content", content.is_discarded() ? devserver::formValue(req, "content") : content.dump()},
                        {"createAt", devserver::account::nowMs()},
                        {"type", type},
                        {"pic", devserver::formValue(req, "picUrl")},
                        {"ratio", devserver::formValue(req, "ratio")}};
            if (group)
                record["toGroup"] = peer;
            else
                record["toUser"] = devserver::numberOf(peer);
            keep(*srv, record);
            devserver::replyJson(res, json{{"result", 0}, {"tid", tid}});
        });

    server.testPost("/test/chat/block", [srv](const httplib::Request& req, httplib::Response& res) {
        json body = json::parse(req.body, nullptr, false);
        if (!body.is_object()) {
            res.status = 400;
            return devserver::replyError(res, "ERROR_TEST", "from and to expected");
        }
        srv->store().put(kBlockNs, body.value("from", "") + ">" + body.value("to", ""),
                         body.value("blocked", true) ? "1" : "0");
        devserver::replyJson(res, json{{"result", 0}});
    });
    server.testPost("/test/chat/record", [srv](const httplib::Request& req, httplib::Response& res) {
        json body = json::parse(req.body, nullptr, false);
        if (!body.is_object() || !body.contains("tid")) {
            res.status = 400;
            return devserver::replyError(res, "ERROR_TEST", "a chat record with a tid expected");
        }
        keep(*srv, body);
        devserver::replyJson(res, json{{"result", 0}});
    });
    server.testGet("/test/chat/requests", [](const httplib::Request&, httplib::Response& res) {
        std::lock_guard lock(g_mutex);
        devserver::replyJson(res, g_requests);
    });
}
