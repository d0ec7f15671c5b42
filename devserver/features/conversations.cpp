// Conversations: each user's one-to-one conversations, made from the person chat records and the calls the SIP
// edge saw. A conversation is the last message exchanged with a peer, with the peer's name and portrait and the
// count of the peer's messages (and missed calls) since the user last read them.
//
//   ConvHistoryLs    token, firstNumber, countNumber -> {"historys": [conversation...], newest first,
//                    "unReadMap": {peerId: count}} (peers with unread messages only)
//   ConHistoryDelete token, friendId -> {} (the conversation ends; earlier messages no longer make it up)
//   ConHistoryRead   token, friendId -> {} (the peer's messages count as read; the peer gets notice 501)
// A conversation is {friendId, friendMobile, friendName, friendAliasName, gender, friendPic, tid, type,
// content, createAt, pic, reply (1 when the user has written to the peer)}.
// Notices: 419 {"details": conversation + "msgUnread"} (to users online only) to the receiver of every new person
// message, and at the
// end of each call the SIP edge saw: an answered call goes to the caller as type 9 (voice) or 50 (video) and to
// the callee as 10/51, both with the seconds talked; an unanswered one to the callee as 11/52 (missed). 501 {"friendId", "readAll": 1}
// to the peer of a read.
// Test hooks: POST /test/conversations/call {"caller", "callee", "video", "answered", "seconds"}: a call's end as
// the edge reports it; POST /test/conversations/refuse {"user"}: the user's next ConHistoryDelete is refused
// (ERROR_00500), as a service in trouble answers.
// Calls are filed in the store under their pair ("p:<lower id>><higher id>") and each side ("u:<id>"), as chat
// records are (chat.cpp): a conversation reads its own messages and calls only.
#include "account_store.h"
#include "chat.h"

#include <algorithm>
#include <map>
#include <optional>

namespace {

using devserver::json;
using devserver::Server;
namespace acct = devserver::account;

constexpr const char* kReadNs = "conv_read";       // "user>peer" -> time of the last read
constexpr const char* kDeletedNs = "conv_deleted"; // "user>peer" -> time of the deletion
constexpr const char* kCallsNs = "conv_calls";     // the calls' ends
constexpr const char* kRefuseNs = "conv_refuse";   // user -> "1": the next delete is refused, "0" after it


long long markOf(Server& server, const char* ns, const std::string& user, const std::string& peer)
{
    return devserver::numberOf(server.store().get(ns, user + ">" + peer).value_or("0"));
}

// One message of a conversation as this feature sees it: a chat record or a call, from the user's side.
struct Item {
    std::string from, to;
    long long createAt = 0;
    int type = 1;
    std::string content, tid, pic;
};

// A call's end seen by `user` (caller or callee).
Item callItem(const json& call, const std::string& user)
{
    Item i;
    i.from = call.value("caller", "");
    i.to = call.value("callee", "");
    i.createAt = call.value("createAt", 0LL);
    const bool video = call.value("video", false), answered = call.value("answered", false);
    const long long seconds = call.value("seconds", 0LL);
    if (user == i.from)
        i.type = video ? 50 : 9;
    else
        i.type = answered ? (video ? 51 : 10) : (video ? 52 : 11);
    i.content = std::to_string(answered ? seconds : 0);
    return i;
}

// The messages between user and peer that make up their conversation, ascending by time.
std::vector<Item> itemsBetween(Server& server, const std::string& user, const std::string& peer)
{
    const long long deletedAt = markOf(server, kDeletedNs, user, peer);
    std::vector<Item> out;
    for (const json& r : devserver::chat::recordsBetween(server, user, peer)) {
        if (r.contains("toGroup") || devserver::chat::hiddenFor(r, user))
            continue;
        Item i;
        i.from = std::to_string(r.value("fromUser", 0LL));
        i.to = std::to_string(r.value("toUser", 0LL));
        if (!((i.from == user && i.to == peer) || (i.from == peer && i.to == user)))
            continue;
        i.createAt = r.value("createAt", 0LL);
        i.type = r.value("type", 1);
        i.content = r.value("content", "");
        i.tid = r.value("tid", "");
        i.pic = r.value("pic", "");
        if (i.createAt > deletedAt)
            out.push_back(i);
    }
    for (const auto& [key, value] : server.store().tagged(kCallsNs, "p:" + devserver::chat::pairOf(user, peer))) {
        const json call = json::parse(value, nullptr, false);
        if (!call.is_object())
            continue;
        const std::string caller = call.value("caller", ""), callee = call.value("callee", "");
        if (!((caller == user && callee == peer) || (caller == peer && callee == user)))
            continue;
        Item i = callItem(call, user);
        if (i.createAt > deletedAt)
            out.push_back(i);
    }
    std::stable_sort(out.begin(), out.end(), [](const Item& a, const Item& b) { return a.createAt < b.createAt; });
    return out;
}

int unreadOf(Server& server, const std::string& user, const std::string& peer, const std::vector<Item>& items)
{
    const long long readAt = markOf(server, kReadNs, user, peer);
    return int(std::count_if(items.begin(), items.end(),
                             [&](const Item& i) { return i.from == peer && i.createAt > readAt; }));
}

// The conversation object of user with peer, or null when they have nothing in it.
json conversationOf(Server& server, const std::string& user, const std::string& peer, int* unread)
{
    const std::vector<Item> items = itemsBetween(server, user, peer);
    if (items.empty())
        return nullptr;
    const Item& last = items.back();
    const json person = acct::find(server, peer).value_or(json::object());
    const bool replied = std::any_of(items.begin(), items.end(), [&](const Item& i) { return i.from == user; });
    if (unread)
        *unread = unreadOf(server, user, peer, items);
    return json{{"friendId", devserver::numberOf(peer)},
                {"friendMobile", person.value("mobileNo", "")},
                {"friendName", person.value("realName", "")},
                {"friendAliasName", ""},
                {"gender", person.value("gender", -1)},
                {"friendPic", person.value("picUrl", "")},
                {"tid", last.tid},
                {"type", last.type},
                {"content", last.content},
                {"createAt", last.createAt},
                {"pic", last.pic},
                {"reply", replied ? 1 : 0}};
}

// Pushes notice 419 with the conversation of user with peer (nothing is queued for a user who is offline).
void noticeConversation(Server& server, const std::string& user, const std::string& peer)
{
    int unread = 0;
    json details = conversationOf(server, user, peer, &unread);
    if (details.is_null())
        return;
    details["friendId"] = peer;
    details["msgUnread"] = unread;
    // Only to a user who is online: the list is fetched again at every login anyway.
    devserver::notices::push(user, 419, peer, json{{"details", details}});
}

void fileCall(Server& server, const std::string& key, const json& call)
{
    const std::string caller = call.value("caller", ""), callee = call.value("callee", "");
    server.store().put(kCallsNs, key, call.dump(),
                       {"p:" + devserver::chat::pairOf(caller, callee), "u:" + caller, "u:" + callee});
}

void storeCall(Server& server, const json& call)
{
    fileCall(server, std::to_string(call.value("createAt", 0LL)) + "_" + acct::randomToken(), call);
}

void callEnded(Server& server, const json& call)
{
    storeCall(server, call);
    if (call.value("answered", false))
        noticeConversation(server, call.value("caller", ""), call.value("callee", ""));
    noticeConversation(server, call.value("callee", ""), call.value("caller", ""));
}

} // namespace

namespace devserver::conversations {

void onNewChatRecord(Server& server, const json& record)
{
    if (record.contains("toGroup"))
        return;
    const std::string from = std::to_string(record.value("fromUser", 0LL)), to = std::to_string(record.value("toUser", 0LL));
    if (to != "0")
        noticeConversation(server, to, from);
}

void onCallEnded(Server& server, const std::string& caller, const std::string& callee, bool video, bool answered,
                 long long seconds)
{
    callEnded(server, json{{"caller", caller},
                           {"callee", callee},
                           {"video", video},
                           {"answered", answered},
                           {"seconds", seconds},
                           {"createAt", acct::nowMs()}});
}

void keepCall(Server& server, const json& call) { storeCall(server, call); }

void markRead(Server& server, const std::string& user, const std::string& peer, long long at)
{
    server.store().put(kReadNs, user + ">" + peer, std::to_string(at));
}

} // namespace devserver::conversations

namespace {

void convHistoryLs(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    auto me = acct::authorise(server, req, res);
    if (!me)
        return;
    const std::string user = me->value("userId", "");
    std::vector<std::string> peers;
    auto addPeer = [&](const std::string& p) {
        if (p != user && p != "0" && std::find(peers.begin(), peers.end(), p) == peers.end())
            peers.push_back(p);
    };
    for (const json& r : devserver::chat::recordsOf(server, user)) {
        if (r.contains("toGroup"))
            continue;
        const std::string from = std::to_string(r.value("fromUser", 0LL)), to = std::to_string(r.value("toUser", 0LL));
        if (from == user)
            addPeer(to);
        else if (to == user)
            addPeer(from);
    }
    for (const auto& [key, value] : server.store().tagged(kCallsNs, "u:" + user)) {
        const json call = json::parse(value, nullptr, false);
        if (call.is_object() && call.value("caller", "") == user)
            addPeer(call.value("callee", ""));
        else if (call.is_object() && call.value("callee", "") == user)
            addPeer(call.value("caller", ""));
    }
    std::vector<json> conversations;
    json unread = json::object();
    for (const std::string& peer : peers) {
        int count = 0;
        json c = conversationOf(server, user, peer, &count);
        if (c.is_null())
            continue;
        conversations.push_back(c);
        if (count > 0)
            unread[peer] = count;
    }
    std::stable_sort(conversations.begin(), conversations.end(),
                     [](const json& a, const json& b) { return a.value("createAt", 0LL) > b.value("createAt", 0LL); });
    const json page = devserver::formPage(req, conversations);
    devserver::replyJson(res, json{{"historys", page}, {"unReadMap", unread}});
}

// Files the calls of an older data folder, kept before calls were filed under their pair.
void fileOlderCalls(Server& server)
{
    server.store().transaction([&server] {
        for (const auto& [key, value] : server.store().untagged(kCallsNs)) {
            const json call = json::parse(value, nullptr, false);
            if (call.is_object() && call.value("caller", json("")).is_string() && call.value("callee", json("")).is_string())
                fileCall(server, key, call);
        }
    });
}

// Delete and read both mark (user, peer) with the time now; answers the caller, or nothing when the answer is written.
std::optional<std::string> markConversation(Server& server, const char* ns, const httplib::Request& req, httplib::Response& res)
{
    auto me = acct::authorise(server, req, res);
    if (!me)
        return std::nullopt;
    const std::string peer = devserver::formValue(req, "friendId");
    if (devserver::numberOf(peer) <= 0) {
        devserver::replyError(res, "ERROR_PARAM", "friendId must be a user id");
        return std::nullopt;
    }
    const std::string user = me->value("userId", "");
    server.store().put(ns, user + ">" + peer, std::to_string(acct::nowMs()));
    return user;
}

void conHistoryDelete(Server& server, const httplib::Request& req, httplib::Response& res)
{
    const std::string user = acct::userOfToken(server, devserver::formValue(req, "token"));
    if (!user.empty() && server.store().get(kRefuseNs, user).value_or("") == "1") {
        server.store().put(kRefuseNs, user, "0");
        return devserver::replyError(res, "ERROR_00500", "the conversation could not be deleted");
    }
    if (markConversation(server, kDeletedNs, req, res))
        devserver::replyJson(res, json{{"result", 0}});
}

// Reading also tells the peer.
void conHistoryRead(Server& server, const httplib::Request& req, httplib::Response& res)
{
    const auto user = markConversation(server, kReadNs, req, res);
    if (!user)
        return;
    devserver::notices::send(server, devserver::formValue(req, "friendId"), 501, *user,
                             json{{"friendId", *user}, {"readAll", 1}});
    devserver::replyJson(res, json{{"result", 0}});
}

void testConversationsCall(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    const json body = json::parse(req.body, nullptr, false);
    if (!body.is_object() || body.value("caller", "").empty() || body.value("callee", "").empty()) {
        res.status = 400;
        return devserver::replyError(res, "ERROR_TEST", "caller and callee expected");
    }
    devserver::conversations::onCallEnded(server, body["caller"], body["callee"], body.value("video", false),
                                           body.value("answered", false), body.value("seconds", 0LL));
    devserver::replyJson(res, json{{"result", 0}});
}

void testConversationsRefuse(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    const json body = json::parse(req.body, nullptr, false);
    if (!body.is_object() || body.value("user", "").empty()) {
        res.status = 400;
        return devserver::replyError(res, "ERROR_TEST", "a user expected");
    }
    server.store().put(kRefuseNs, body["user"], "1");
    devserver::replyJson(res, json{{"result", 0}});
}

} // namespace

OL_DEVSERVER_FEATURE(conversations)
{
    fileOlderCalls(server);
    server.endpoint("ConvHistoryLs", convHistoryLs);
    server.endpoint("ConHistoryDelete", conHistoryDelete);
    server.endpoint("ConHistoryRead", conHistoryRead);
    server.testPost("/test/conversations/call", server.handler(testConversationsCall));
    server.testPost("/test/conversations/refuse", server.handler(testConversationsRefuse));
}
