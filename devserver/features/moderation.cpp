// Moderation of the anonymous feed:
//   blockMessage  "userId": the caller's lists leave out that author's posts for 30 days of the server's clock
//   blockComment  "userId": that user may not comment on the caller's posts for 30 days (ERROR_00298)
//   Report        (with "from"; invites_checks.cpp hands it here) "suspects", "reportReason", "from" (1 a post, 2 a comment), "fromId": once the distinct reporters
//                 of one post or comment reach the threshold (3), the post is taken down ("delType" 1) and a
//                 comment becomes type 9; a user cannot report themselves
// Blocks are kept per user ("anony_block_posts", "anony_block_comments": author -> until, in ms) and reports per
// reported thing ("anony_reports": "from_fromId" -> reporters).
// Test hooks:
//   POST /test/moderation/threshold {"count": N}   distinct reporters that take a post or comment down
#include "account_store.h"
#include "chat.h"
#include "public_feeds.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace {

using devserver::json;
using devserver::Server;
using httplib::Request;
using httplib::Response;
namespace acct = devserver::account;

constexpr const char* kBlockPostsNs = "anony_block_posts";
constexpr const char* kBlockCommentsNs = "anony_block_comments";
constexpr const char* kReportsNs = "anony_reports";
constexpr long long kBlockMs = 30LL * 24 * 3600 * 1000;

std::atomic<int>& threshold()
{
    static std::atomic<int> n{3};
    return n;
}

std::mutex& moderationLock()
{
    static std::mutex m;
    return m;
}

bool blocked(Server& s, const char* ns, const std::string& who, const std::string& whom)
{
    const json blocks = s.store().loadJson(ns, who, json::object());
    return blocks.value(whom, 0LL) > acct::nowMs();
}

void block(Server& s, const char* ns, const Request& req, Response& res)
{
    auto me = acct::authorise(s, req, res);
    if (!me)
        return;
    const std::string user = me->value("userId", "");
    const std::string whom = devserver::formValue(req, "userId");
    if (whom.empty() || whom == user || !acct::find(s, whom))
        return devserver::replyError(res, "ERROR_00014", "参数无效");
    std::lock_guard lock(moderationLock());
    json blocks = s.store().loadJson(ns, user, json::object());
    blocks[whom] = acct::nowMs() + kBlockMs;
    s.store().put(ns, user, blocks.dump());
    devserver::replyJson(res, json::object());
}

} // namespace

bool devserver::moderation::isFeedReport(const Request& req)
{
    const std::string from = devserver::formValue(req, "from");
    return from == "1" || from == "2";
}

void devserver::moderation::report(Server& s, const Request& req, Response& res)
{
    auto me = acct::authorise(s, req, res);
    if (!me)
        return;
    const std::string user = me->value("userId", "");
    const std::string from = devserver::formValue(req, "from");
    const long long fromId = devserver::numberOf(devserver::formValue(req, "fromId"));
    if ((from != "1" && from != "2") || fromId <= 0 || devserver::formValue(req, "suspects") == user)
        return devserver::replyError(res, "ERROR_00014", "参数无效");
    std::size_t reporters = 0;
    {
        std::lock_guard lock(moderationLock());
        const std::string key = from + "_" + std::to_string(fromId);
        json all = json::parse(s.store().get(kReportsNs, key).value_or(""), nullptr, false);
        if (!all.is_array())
            all = json::array();
        if (std::find(all.begin(), all.end(), json(user)) == all.end())
            all.push_back(user);
        s.store().put(kReportsNs, key, all.dump());
        reporters = all.size();
    }
    if ((int)reporters >= threshold()) {
        if (from == "1")
            devserver::anony::takeDown(s, fromId);
        else
            devserver::anony::markComment(s, fromId, 9);
    }
    devserver::replyJson(res, json::object());
}

bool devserver::moderation::blocksPostsOf(Server& s, const std::string& blocker, const std::string& author)
{
    return blocked(s, kBlockPostsNs, blocker, author);
}

bool devserver::moderation::blocksCommentsOf(Server& s, const std::string& owner, const std::string& commenter)
{
    return blocked(s, kBlockCommentsNs, owner, commenter);
}

namespace {

void testModerationThreshold(devserver::Server&, const httplib::Request& req, httplib::Response& res)
{
    const json body = json::parse(req.body, nullptr, false);
    if (!body.is_object() || !body.value("count", json()).is_number_integer() || body["count"].get<int>() < 1)
        return devserver::replyError(res, "ERROR_00014", "expects {\"count\": n}");
    threshold() = body["count"].get<int>();
    devserver::replyJson(res, json::object());
}

void blockMessage(Server& s, const Request& req, Response& res) { block(s, kBlockPostsNs, req, res); }
void blockComment(Server& s, const Request& req, Response& res) { block(s, kBlockCommentsNs, req, res); }

} // namespace

OL_DEVSERVER_FEATURE(moderation)
{
    server.endpoint("blockMessage", blockMessage);
    server.endpoint("blockComment", blockComment);
    server.testPost("/test/moderation/threshold", server.handler(testModerationThreshold));
}
