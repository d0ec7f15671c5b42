// Member points: each user's total and history (namespace "points", one JSON record per user:
// {total, history: [{id, type, score, createAt, note, inviteUser...}]}, newest first). Other features spend
// and credit through devserver::points::add. Invite codes: one four-character code per user (letters and
// digits, "invite_codes" user -> code, "invite_code_owner" code -> user).
//
//   getScoreHistory   [uid], start, count -> {totalScore, scores: [{id, userId, inviteUser, inviteUserName,
//                     inviteUserPic, type, score, createTime}]}: the caller's own history only
//   getInviteCode     -> {code}: the caller's code, made on the first request
//   submitInviteCode  code: another user's code, once per submitter and only within the submitter's first day
//                     (24 h of the service clock after registering); the code's owner is credited
//                     "invite_score" points (type 1, naming the submitter)
// Test hook: GET /test/points?user=&add=N credits N points (type 4) and answers {"totalScore"}.
#include "account_store.h"
#include "chat.h"

#include <algorithm>
#include <cctype>
#include <mutex>

namespace {

using devserver::json;
using devserver::Server;
namespace acct = devserver::account;

constexpr const char* kPointsNs = "points";

// One lock for the point records and the invite code tables, because each change here reads,
// decides and then writes. It is not recursive: total and add take it themselves, so neither may
// be called by code that already holds it.
std::mutex& pointsLock()
{
    static std::mutex m;
    return m;
}

// Takes no lock itself, so callers hold pointsLock. A user with no record, or one whose text does
// not parse to an object, gets a total of 0 and an empty history; nothing is stored until add
// writes it.
json recordOf(Server& s, const std::string& user)
{
    json r = json::parse(s.store().get(kPointsNs, user).value_or(""), nullptr, false);
    if (!r.is_object())
        r = json{{"total", 0}, {"history", json::array()}};
    return r;
}

} // namespace

namespace devserver::points {

long long total(Server& server, const std::string& user)
{
    std::lock_guard lock(pointsLock());
    return recordOf(server, user).value("total", 0LL);
}

// Changes the total and adds the matching history entry in one write, so the two stay in step.
// Answers false, with nothing written, when a spend exceeds the total.
bool add(Server& server, const std::string& user, long long delta, int type, const std::string& note, const json& extra)
{
    std::lock_guard lock(pointsLock());
    json r = recordOf(server, user);
    const long long now = r.value("total", 0LL);
    // Only a negative delta can be refused: with a total of 30, -50 would leave -20 and fails,
    // while -30 leaves 0 and passes.
    if (delta < 0 && now + delta < 0)
        return false;
    r["total"] = now + delta;
    // The counter is stored in the user's record, so ids start at 1 for each user and are unique
    // only within that user's history.
    const long long id = r.value("nextId", 1LL);
    r["nextId"] = id + 1;
    json entry{{"id", id}, {"type", type}, {"score", delta}, {"createAt", acct::nowMs()}, {"note", note}};
    // Keys of extra are merged last, so one named like a base field, such as "type" or "score",
    // replaces it.
    if (extra.is_object())
        entry.update(extra);
    // Inserting at the front keeps the order that history pages through by index.
    r["history"].insert(r["history"].begin(), entry);
    server.store().put(kPointsNs, user, r.dump());
    return true;
}

} // namespace devserver::points

namespace {

constexpr const char* kCodesNs = "invite_codes";
constexpr const char* kCodeOwnerNs = "invite_code_owner";
// Maps a submitter to the inviter's id; a non-empty value marks the submitter's one use as spent.
constexpr const char* kSubmittedNs = "invite_submitted";
constexpr long long kFirstDayMs = 24LL * 3600 * 1000;

// Read from the configuration at each submission, so a changed value applies to the next one. A
// value that is not a number gives 50.
long long inviteScore(Server& s)
{
    const json v = json::parse(s.store().get(devserver::kConfigNs, "invite_score").value_or("50"), nullptr, false);
    return v.is_number() ? v.get<long long>() : 50;
}

void history(Server& s, const httplib::Request& req, httplib::Response& res)
{
    auto me = acct::authorise(s, req, res);
    if (!me)
        return;
    const std::string user = me->value("userId", "");
    const std::string uid = devserver::formValue(req, "uid");
    if (!uid.empty() && uid != user)
        return devserver::replyError(res, "ERROR_01101", "只能查看自己的积分");
    const long long start = std::max(0LL, devserver::numberOf(devserver::formValue(req, "start")));
    long long count = devserver::numberOf(devserver::formValue(req, "count"));
    if (count <= 0)
        count = 20;
    // The record is copied under the lock, and the page is then built from the copy without
    // holding it.
    json r;
    {
        std::lock_guard lock(pointsLock());
        r = recordOf(s, user);
    }
    json scores = json::array();
    const json& all = r["history"];
    // A start past the end gives an empty list. With 4 entries, start 2 and count 3 answer indexes
    // 2 and 3.
    for (std::size_t i = std::size_t(start); i < all.size() && static_cast<long long>(scores.size()) < count; ++i) {
        const json& e = all[i];
        json v{{"id", e.value("id", 0LL)},     {"userId", devserver::numberOf(user)}, {"type", e.value("type", 0)},
               {"score", e.value("score", 0LL)}, {"createTime", e.value("createAt", 0LL)}};
        if (e.contains("inviteUser")) {
            // submitCode stores the inviteUser id as text, while the answer carries it as a
            // number.
            v["inviteUser"] = devserver::numberOf(e.value("inviteUser", ""));
            v["inviteUserName"] = e.value("inviteUserName", "");
            v["inviteUserPic"] = e.value("inviteUserPic", "");
        }
        scores.push_back(v);
    }
    devserver::replyJson(res, json{{"totalScore", r.value("total", 0LL)}, {"scores", scores}});
}

void inviteCode(Server& s, const httplib::Request& req, httplib::Response& res)
{
    auto me = acct::authorise(s, req, res);
    if (!me)
        return;
    const std::string user = me->value("userId", "");
    // Held from the lookup to both writes, so two requests cannot claim the same candidate or make
    // two codes for one user.
    std::lock_guard lock(pointsLock());
    std::string code = s.store().get(kCodesNs, user).value_or("");
    while (code.empty()) {
        static const char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
        const std::string token = acct::randomToken();
        std::string candidate;
        // Each token byte picks one of the 32 characters by remainder: 'a' is 97, 97 % 32 is 1,
        // which gives 'B'.
        for (std::size_t i = 0; candidate.size() < 4 && i < token.size(); ++i)
            candidate += kAlphabet[static_cast<unsigned char>(token[i]) % (sizeof(kAlphabet) - 1)];
        // A candidate that already has an owner is dropped and the loop draws a new token.
        if (s.store().get(kCodeOwnerNs, candidate).value_or("").empty()) {
            code = candidate;
            // The owner goes in first: if the second write failed, the user would simply get
            // another code later, whereas the reverse order could hand out a code that submitCode
            // does not find.
            s.store().put(kCodeOwnerNs, code, user);
            s.store().put(kCodesNs, user, code);
        }
    }
    devserver::replyJson(res, json{{"code", code}});
}

void submitCode(Server& s, const httplib::Request& req, httplib::Response& res)
{
    auto me = acct::authorise(s, req, res);
    if (!me)
        return;
    const std::string user = me->value("userId", "");
    std::string code = devserver::formValue(req, "code");
    // Codes are made from capitals and digits, so lower-case input is raised to match the stored
    // key.
    std::transform(code.begin(), code.end(), code.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    std::string inviter;
    {
        std::lock_guard lock(pointsLock());
        inviter = code.size() == 4 ? s.store().get(kCodeOwnerNs, code).value_or("") : std::string();
        if (inviter.empty())
            return devserver::replyError(res, "ERROR_01201", "邀请码不存在");
        if (inviter == user)
            return devserver::replyError(res, "ERROR_01202", "不能使用自己的邀请码");
        if (!s.store().get(kSubmittedNs, user).value_or("").empty())
            return devserver::replyError(res, "ERROR_01203", "您已经使用过邀请码了");
        // Exactly 24 hours after registering still passes. An account without a registerTime
        // counts as registered at 0 and is refused.
        if (acct::nowMs() - me->value("registerTime", 0LL) > kFirstDayMs)
            return devserver::replyError(res, "ERROR_01204", "只有新用户才能使用邀请码");
        // Marked under the same lock as the check above, so of two simultaneous submissions by one
        // user only one goes on to the credit.
        s.store().put(kSubmittedNs, user, inviter);
    }
    // Runs after the block has released pointsLock, since add takes that lock again and would
    // deadlock inside it.
    devserver::points::add(s, inviter, inviteScore(s), 1, "invite " + user,
                           json{{"inviteUser", user},
                                {"inviteUserName", me->value("realName", "")},
                                {"inviteUserPic", me->value("picUrl", "")}});
    devserver::replyJson(res, json{{"result", 0}});
}

// A negative "add" goes through the same check as any spend; when add refuses it, the answer shows
// the unchanged total.
void testPoints(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    const std::string user = req.get_param_value("user");
    if (user.empty() || !acct::find(server, user))
        return devserver::replyRefused(res, 400, "ERROR_TEST", "user expected");
    devserver::points::add(server, user, devserver::numberOf(req.get_param_value("add")), 4, "test");
    devserver::replyJson(res, json{{"totalScore", devserver::points::total(server, user)}});
}

} // namespace

OL_DEVSERVER_FEATURE(points)
{
    // Same number as the fallback in inviteScore; change both together.
    server.configDefault("invite_score", 50);
    server.endpoint("getScoreHistory", server.handler(history));
    server.endpoint("getInviteCode", server.handler(inviteCode));
    server.endpoint("submitInviteCode", server.handler(submitCode));
    server.testGet("/test/points", server.handler(testPoints));
}
