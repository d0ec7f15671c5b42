// The demo user's conversations, for screens and screenshots against a populated service: fifteen peers
// (fixtures/conversations.json) each with a history whose last message is one of every summary kind, unread
// counts from 0 to 12 and times today, yesterday and a year ago. The peers are accounts without a password,
// each with a fixture portrait; their messages are ordinary chat records and call ends, so the conversation
// list, the chat history and the read and delete marks treat them as any other.
// Test hook: POST /test/fixtures/conversations {"userId"} -> {"added": n, "peers": [userId...]} (newest first).
// Seeding the same user again adds nothing.
#include "account_store.h"
#include "chat.h"

namespace {

using devserver::json;
namespace acct = devserver::account;

constexpr long long kDayMs = 24LL * 3600 * 1000;

// The fixture peer N (made once).
json peerOf(devserver::Server& s, const json& entry, const std::string& host)
{
    const int portrait = entry.value("portrait", 0);
    const std::string passport = "fixture-conversation-" + std::to_string(portrait);
    if (auto existing = acct::findByPassport(s, passport))
        return *existing;
    json record = acct::create(s);
    record["passport"] = passport;
    record["realName"] = entry.value("realName", "");
    record["gender"] = entry.value("gender", -1);
    record["picUrl"] = "http://" + host + "/fixtures/portrait/" + std::to_string(portrait) + ".png";
    acct::save(s, record);
    return record;
}

json chatRecord(const json& from, const std::string& toUser, long long at, int type, const std::string& content)
{
    const std::string tid = "fixture-" + acct::randomToken();
    return json{{"id", tid},
                {"tid", tid},
                {"fromUser", devserver::numberOf(from.value("userId", ""))},
                {"fromMobile", from.value("mobileNo", "")},
                {"fromRealName", from.value("realName", "")},
                {"toUser", devserver::numberOf(toUser)},
                {"content", content},
                {"createAt", at},
                {"type", type},
                {"pic", ""},
                {"isPlay", 0},
                {"length", type == 4 ? 6 : 0}};
}

void seed(devserver::Server& s, const httplib::Request& req, httplib::Response& res)
{
    const json body = json::parse(req.body, nullptr, false);
    const std::string user = body.is_object() ? body.value("userId", "") : "";
    std::optional<json> me;
    {
        std::lock_guard lock(acct::lock());
        me = user.empty() ? std::nullopt : acct::find(s, user);
    }
    if (!me) {
        res.status = 400;
        return devserver::replyError(res, "ERROR_TEST", "userId of an existing user expected");
    }
    if (s.store().get("conversation_fixtures", user)) {
        return devserver::replyJson(res, json{{"added", 0}, {"peers", json::parse(*s.store().get("conversation_fixtures", user))}});
    }
    const long long now = acct::nowMs();
    const json entries = devserver::fixtures::read("conversations.json").value("conversations", json::array());
    json peers = json::array();
    long long step = 0;
    for (const json& e : entries) {
        json peer;
        {
            std::lock_guard lock(acct::lock());
            peer = peerOf(s, e, req.get_header_value("Host"));
        }
        const std::string peerId = peer.value("userId", "");
        // Today's messages lie seconds before now (newest first in file order); older ones a day or a year back.
        const long long last = now - e.value("age", 0) * kDayMs - (++step) * 1000;
        const int unread = e.value("unread", 0);
        const bool call = e.contains("call");
        // The peer's earlier unread texts, one minute apart, before the last message.
        const int earlier = std::max(0, unread - 1);
        for (int i = earlier; i >= 1; --i)
            devserver::chat::keepRecord(s, chatRecord(peer, user, last - i * 60000, 1, "在吗？"));
        if (call) {
            const json& c = e["call"];
            const bool byPeer = c.value("role", "callee") == "callee";
            devserver::conversations::keepCall(s, json{{"caller", byPeer ? peerId : user},
                                                       {"callee", byPeer ? user : peerId},
                                                       {"video", c.value("video", false)},
                                                       {"answered", c.value("answered", false)},
                                                       {"seconds", c.value("seconds", 0)},
                                                       {"createAt", last}});
        } else {
            const json& from = unread > 0 ? peer : *me;
            devserver::chat::keepRecord(s, chatRecord(from, unread > 0 ? user : peerId, last, e.value("type", 1),
                                                      e.value("content", "")));
        }
        peers.push_back(peerId);
    }
    s.store().put("conversation_fixtures", user, peers.dump());
    devserver::replyJson(res, json{{"added", peers.size()}, {"peers", peers}});
}

} // namespace

OL_DEVSERVER_FEATURE(conversation_fixtures)
{
    server.testPost("/test/fixtures/conversations", server.handler(seed));
}
