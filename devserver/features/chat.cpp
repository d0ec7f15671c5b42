// The service's chat: every chat MESSAGE the SIP edge accepts ("text/html-fragment-1.0", "text/x-surprise")
// and every forward becomes a chat record {id, tid (Call-ID and CSeq), fromUser, toUser or toGroup, content,
// createAt (the MESSAGE's Timestamp), type, isPlay, length, pic, ratio}. History pages, deletion, read and
// played marks (a played mark tells the sender with notice 502).
//
//   chatList     token, friendId, lastTid, lastCreateAt, count, asc: with lastTid the `count` records right
//                 after it (asc 1) or right before it; without it the newest `count`; ascending by time.
//   groupChatList  token, groupId, countNumber, lastTid, forward (1: after): the same for a group.
//   chat_chat, gpc_chat  forwards (types 30-33); chat_delete, chat_deleteall: hidden for the caller;
//   chat_setallread (friendId): the caller's box entry of that chat has no unread left;
//   chat_setaudioplay, gpc_setplay (tid): only a receiver of the record may mark it played.
// A "gp_<id>" text goes to the group's owner and accepted members (groups.cpp); anybody else's is refused, and
// so are a group's history, forwards and played marks ("ERROR_00911").
// A forward to a person refuses a blocked pair as a text does.
// A text that is no UTF-8 (body, Call-ID or names) is refused with 400 "Invalid UTF-8" and kept nowhere.
// Records are filed in the store under their conversation ("p:<lower id>><higher id>" or "g:<group id>"),
// their person sides ("u:<id>") and their tid ("t:<tid>"), so that keeping or reading one conversation
// reads that conversation only; records an older data folder kept without these tags are filed at start.
// Test hooks:
//   POST /test/chat/block   {"from", "to", "blocked": true|false}: `from` has put `to` on its black list
//   POST /test/chat/record  a chat record to keep as it stands (a history the test sets up)
//   GET  /test/chat/requests  {"chat_list": N, "gpc_chatlist": N, "last": {the last history form}}
//   GET  /test/chat/between?a=A&b=B  {"tids": [...]}: the tids of every record between A and B, ascending
//   POST /test/chat/hold_store {"hold": true|false}: the store stays held (a transaction open on a thread of its
//                             own, answered once it is open) until released: storage that does not answer
#include "account_store.h"
#include "chat.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <mutex>
#include <thread>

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


std::vector<json> parsed(const std::vector<std::pair<std::string, std::string>>& entries)
{
    std::vector<json> out;
    for (const auto& [key, value] : entries) {
        json r = json::parse(value, nullptr, false);
        if (r.is_object())
            out.push_back(r);
    }
    std::sort(out.begin(), out.end(), [](const json& a, const json& b) { return recordKey(a) < recordKey(b); });
    return out;
}

std::vector<json> allRecords(devserver::Server& server) { return parsed(server.store().since(kChatNs, 0)); }

std::vector<json> tagged(devserver::Server& server, const std::string& tag)
{
    return parsed(server.store().tagged(kChatNs, tag));
}

std::string idText(const json& v)
{
    return v.is_string() ? v.get<std::string>() : v.is_number_integer() ? std::to_string(v.get<long long>()) : v.dump();
}

// The tags a record is filed under (see the head of this file).
std::vector<std::string> tagsOf(const json& r)
{
    std::vector<std::string> tags{"t:" + idText(r.value("tid", json(""))) };
    if (r.contains("toGroup")) {
        tags.push_back("g:" + idText(r["toGroup"]));
        return tags;
    }
    const std::string from = std::to_string(r.value("fromUser", 0LL)), to = std::to_string(r.value("toUser", 0LL));
    tags.push_back("p:" + devserver::chat::pairOf(from, to));
    tags.push_back("u:" + from);
    tags.push_back("u:" + to);
    return tags;
}

void store(devserver::Server& server, const json& record)
{
    server.store().put(kChatNs, recordKey(record), record.dump(), tagsOf(record));
}

void keep(devserver::Server& server, const json& record)
{
    bool isNew = false;
    server.store().transaction([&] {
        isNew = !server.store().get(kChatNs, recordKey(record)).has_value();
        store(server, record);
    });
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

// The refusal of a group's chat to someone outside the group (the edge answers it too).
void refuseNonMember(httplib::Response& res) { devserver::replyError(res, "ERROR_00911", "你不是该群成员"); }

// The store held by a test: a transaction open on its own thread until released.
struct StoreHold {
    std::mutex mutex;
    std::condition_variable cv;
    bool release = false;
    std::thread holder;

    void hold(devserver::Server& server)
    {
        if (holder.joinable())
            return;
        release = false;
        std::promise<void> open;
        auto opened = open.get_future();
        holder = std::thread([this, &server, &open] {
            server.store().transaction([&] {
                open.set_value();
                std::unique_lock lock(mutex);
                cv.wait(lock, [this] { return release; });
            });
        });
        opened.wait();
    }
    ~StoreHold() { let(); }
    void let()
    {
        if (!holder.joinable())
            return;
        {
            std::lock_guard lock(mutex);
            release = true;
        }
        cv.notify_all();
        holder.join();
    }
};

json userRecord(devserver::Server& server, const std::string& userId)
{
    return devserver::account::find(server, userId).value_or(json::object());
}

} // namespace

namespace devserver::chat {

std::string pairOf(const std::string& a, const std::string& b)
{
    const long long x = numberOf(a), y = numberOf(b);
    return std::to_string(std::min(x, y)) + ">" + std::to_string(std::max(x, y));
}

bool isUtf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        const std::size_t n = (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : 0;
        if (n == 0 || text.size() - i <= n)
            return false;
        unsigned cp = b & (0x3Fu >> n);
        for (std::size_t k = 1; k <= n; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            if ((c & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (c & 0x3Fu);
        }
        // No overlong forms, no surrogates, nothing past U+10FFFF.
        if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += n + 1;
    }
    return true;
}

sip::EdgeChatVerdict onEdgeChat(const sip::EdgeChat& m)
{
    sip::EdgeChatVerdict verdict;
    Server* server = g_server.load();
    if (!server)
        return verdict;
    // Records are JSON: a text that is no UTF-8 cannot be one.
    for (const std::string* text : {&m.from, &m.to, &m.callId, &m.body})
        if (!isUtf8(*text))
            return sip::EdgeChatVerdict{"Invalid UTF-8", 400, {}};
    const bool group = m.to.rfind("gp_", 0) == 0;
    std::vector<std::string> members;
    if (group) {
        members = devserver::groups::chatMembers(*server, m.to.substr(3));
        if (std::find(members.begin(), members.end(), m.from) == members.end()) {
            verdict.refusal = "ERROR_00911";
            return verdict;
        }
    } else {
        verdict.refusal = devserver::blacklist::refusal(*server, m.from, m.to);
        if (!verdict.refusal.empty())
            return verdict;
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

bool refusePost(Server& server, const std::string& user, const std::string& groupId, const std::string& toUser,
                httplib::Response& res)
{
    if (!groupId.empty()) {
        if (groups::isChatMember(server, groupId, user))
            return false;
        refuseNonMember(res);
        return true;
    }
    const std::string refusal = blacklist::refusal(server, user, toUser);
    if (refusal.empty())
        return false;
    replyError(res, refusal, "黑名单");
    return true;
}

void replaceRecord(Server& server, const json& record) { store(server, record); }

std::vector<std::string> groupMembers(Server& server, const std::string& groupId)
{
    return groups::chatMembers(server, groupId);
}

std::vector<json> records(Server& server) { return allRecords(server); }

std::vector<json> recordsBetween(Server& server, const std::string& a, const std::string& b)
{
    std::vector<json> out = tagged(server, "p:" + pairOf(a, b));
    std::erase_if(out, [&](const json& r) { return !between(r, a, b); });
    return out;
}

std::vector<json> recordsOf(Server& server, const std::string& user) { return tagged(server, "u:" + user); }

bool hiddenFor(const json& record, const std::string& user) { return hidden(record, user); }

} // namespace devserver::chat

namespace {

// Files the records of an older data folder, kept before records were filed under their conversation.
void fileOlderRecords(devserver::Server& server)
{
    server.store().transaction([&server] {
        for (const auto& [key, value] : server.store().untagged(kChatNs)) {
            const json r = json::parse(value, nullptr, false);
            if (r.is_object())
                server.store().put(kChatNs, key, value, tagsOf(r));
        }
    });
}

// Deletion hides records from the caller only (the peer keeps its copy).
void hideFor(devserver::Server& server, const std::string& user, const std::vector<json>& which)
{
    for (json r : which)
        if (!hidden(r, user)) {
            r["hiddenFor"].push_back(user);
            keep(server, r);
        }
}

void chatDelete(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    auto me = devserver::account::authorise(server, req, res);
    if (!me)
        return;
    const std::string tid = devserver::formValue(req, "tid");
    hideFor(server, me->value("userId", ""), tagged(server, "t:" + tid));
    devserver::replyJson(res, json{{"result", 0}});
}

void chatDeleteAll(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    auto me = devserver::account::authorise(server, req, res);
    if (!me)
        return;
    const std::string user = me->value("userId", ""), peer = devserver::formValue(req, "friendId");
    hideFor(server, user, devserver::chat::recordsBetween(server, user, peer));
    devserver::replyJson(res, json{{"result", 0}});
}

// chat_setaudioplay and gpc_setplay: a receiver marks a voice record played, and its sender hears of it.
void setPlayed(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    auto me = devserver::account::authorise(server, req, res);
    if (!me)
        return;
    const std::string tid = devserver::formValue(req, "tid");
    const std::string user = me->value("userId", "");
    std::string sender;
    for (json r : tagged(server, "t:" + tid))
        if (r.value("tid", "") == tid) {
            // Only a receiver marks a record played: its addressee, or a member of its group other than
            // its sender; a group's record is refused to anyone outside the group.
            const bool own = std::to_string(r.value("fromUser", 0LL)) == user;
            if (r.contains("toGroup")) {
                const json& group = r["toGroup"];
                const std::string groupId = group.is_string() ? group.get<std::string>() : group.dump();
                if (!devserver::groups::isChatMember(server, groupId, user))
                    return refuseNonMember(res);
                if (own)
                    continue;
            } else if (own || std::to_string(r.value("toUser", 0LL)) != user) {
                continue;
            }
            r["isPlay"] = 1;
            sender = std::to_string(r.value("fromUser", 0LL));
            keep(server, r);
        }
    if (!sender.empty())
        devserver::notices::send(server, sender, 502, me->value("userId", ""),
                                 json{{"friendId", (*me)["userId"]}, {"tids", json::array({tid})}});
    devserver::replyJson(res, json{{"result", 0}});
}

// chat_chat and gpc_chat: a text, picture or card record to a person or a group.
void postRecord(devserver::Server& server, const httplib::Request& req, httplib::Response& res, bool group)
{
    auto me = devserver::account::authorise(server, req, res);
    if (!me)
        return;
    const long long type = devserver::numberOf(devserver::formValue(req, "type"));
    if (type < 30 || type > 33)
        return devserver::replyError(res, "ERROR_00001", "type");
    std::string tid = devserver::formValue(req, "tid");
    if (tid.empty())
        tid = devserver::account::randomToken();
    const std::string peer = devserver::formValue(req, group || type != 32 ? "groupId" : "toUserId");
    if (devserver::chat::refusePost(server, me->value("userId", ""), group ? peer : "", peer, res))
        return;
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
    keep(server, record);
    devserver::replyJson(res, json{{"result", 0}, {"tid", tid}});
}

void chatPost(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    postRecord(server, req, res, false);
}

void groupChatPost(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    postRecord(server, req, res, true);
}

void chatList(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    countRequest("chat_list", req);
    auto me = devserver::account::authorise(server, req, res);
    if (!me)
        return;
    const std::string user = me->value("userId", "");
    const std::string peer = devserver::formValue(req, "friendId");
    std::vector<json> records = devserver::chat::recordsBetween(server, user, peer);
    std::erase_if(records, [&](const json& r) { return hidden(r, user); });
    devserver::replyJson(res, json{{"chats", page(records, devserver::formValue(req, "lastTid"),
                                                  devserver::formValue(req, "asc") == "1",
                                                  devserver::numberOf(devserver::formValue(req, "count")))}});
}

void groupChatList(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    countRequest("gpc_chatlist", req);
    auto me = devserver::account::authorise(server, req, res);
    if (!me)
        return;
    const std::string groupId = devserver::formValue(req, "groupId");
    if (!devserver::groups::isChatMember(server, groupId, me->value("userId", "")))
        return refuseNonMember(res);
    std::vector<json> records = tagged(server, "g:" + groupId);
    devserver::replyJson(res, json{{"chats", page(records, devserver::formValue(req, "lastTid"),
                                                  devserver::formValue(req, "forward") == "1",
                                                  devserver::numberOf(devserver::formValue(req, "countNumber")))}});
}

void chatSetAllRead(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    auto me = devserver::account::authorise(server, req, res);
    if (!me)
        return;
    const std::string peer = devserver::formValue(req, "friendId");
    if (peer.empty())
        return devserver::replyError(res, "ERROR_00001", "friendId");
    devserver::box::markChatRead(server, me->value("userId", ""), 655, peer);
    devserver::replyJson(res, json{{"result", 0}});
}

void testChatBlock(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    json body = json::parse(req.body, nullptr, false);
    if (!body.is_object()) {
        res.status = 400;
        return devserver::replyError(res, "ERROR_TEST", "from and to expected");
    }
    server.store().put(kBlockNs, body.value("from", "") + ">" + body.value("to", ""),
                     body.value("blocked", true) ? "1" : "0");
    devserver::replyJson(res, json{{"result", 0}});
}

void testChatRecord(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    json body = json::parse(req.body, nullptr, false);
    if (!body.is_object() || !body.contains("tid")) {
        res.status = 400;
        return devserver::replyError(res, "ERROR_TEST", "a chat record with a tid expected");
    }
    keep(server, body);
    devserver::replyJson(res, json{{"result", 0}});
}

void testChatBetween(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    json tids = json::array();
    for (const json& r : devserver::chat::recordsBetween(server, req.get_param_value("a"), req.get_param_value("b")))
        tids.push_back(r.value("tid", ""));
    devserver::replyJson(res, json{{"tids", tids}});
}

void testChatHoldStore(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    static StoreHold hold;
    static std::mutex hooks; // one hold at a time
    const json body = json::parse(req.body, nullptr, false);
    if (!body.is_object() || !body.contains("hold") || !body["hold"].is_boolean()) {
        res.status = 400;
        return devserver::replyError(res, "ERROR_TEST", "{\"hold\": true|false} expected");
    }
    std::lock_guard lock(hooks);
    if (body["hold"].get<bool>())
        hold.hold(server);
    else
        hold.let();
    devserver::replyJson(res, json{{"result", 0}});
}

void testChatRequests(devserver::Server&, const httplib::Request&, httplib::Response& res)
{
    std::lock_guard lock(g_mutex);
    devserver::replyJson(res, g_requests);
}

} // namespace

OL_DEVSERVER_FEATURE(chat)
{
    fileOlderRecords(server);
    g_server.store(&server);

    server.endpoint("chat_list", chatList);
    server.endpoint("gpc_chatlist", groupChatList);
    server.endpoint("chat_delete", chatDelete);
    server.endpoint("chat_deleteall", chatDeleteAll);
    // Reading a chat leaves its message-box entry without unread messages (a group's: gpc_readall, groups.cpp).
    server.endpoint("chat_setallread", chatSetAllRead);
    server.endpoint("chat_setaudioplay", setPlayed);
    server.endpoint("gpc_setplay", setPlayed);
    server.endpoint("chat_chat", chatPost);
    server.endpoint("gpc_chat", groupChatPost);

    server.testPost("/test/chat/block", server.handler(testChatBlock));
    server.testPost("/test/chat/record", server.handler(testChatRecord));
    server.testGet("/test/chat/between", server.handler(testChatBetween));
    server.testPost("/test/chat/hold_store", server.handler(testChatHoldStore));
    server.testGet("/test/chat/requests", server.handler(testChatRequests));
}
