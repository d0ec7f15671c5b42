// The group quiz. Questions come from the bank devserver/fixtures/quiz.json, one turn each: question k (of the
// bank, round and round) is released at T0 + k × "qas_interval" seconds (60) of the service clock, and its turn
// ends when the next one is released; the turns before T0 (k below 0) went the same way. T0 is the moment the
// feature started (or the last /test/quiz/start); quiz::turnAt gives the turn at a moment.
// Answers are kept one per player and turn (namespace "quiz_answers", key "<qTime>:<userId>"):
// {id, qId, qTime, userId, groupId, isRight, getScore, userScore, groupScore, answer, createAt}. The rankings,
// records and details are read from them.
//
//   qas_prepare    groupId -> overview {groupScore, groupRank, groupCount, userCount, this, next, current,
//                  question}
//   qas_question   -> {this, next, current, groupCount, userCount, question}: the current question, without its
//                  right answer
//   qas_answer     groupId, time, id, answer (an accepted member of the group) -> the answer record. A right
//                  answer to the current turn before its end scores 10 for the player and the group (member
//                  points type 7); a later or older one scores nothing (getScore false). A second answer to a
//                  turn is refused.
//   qas_fast       id, time, countNumber -> {uas: [{user, userAnswer}]}: the right answers, earliest first
//   qas_urank      firstNumber, countNumber -> {userRank, userScore, ranks: [{rank, score, user}]}
//   qas_grank      groupId, firstNumber, countNumber -> {group, groupRank, groupScore, ranks: [{rank, score, group}]}
//   qas_devote     groupId, firstNumber, countNumber -> {userRank, userScore, devotes: [{score {rank, score}, user}]}
//   qas_garecords  groupId, firstNumber, countNumber -> {gua: [{question, qTime, users}]}: the turns the group
//                  answered, newest first
//   qas_gadetail   groupId, qId, qTime -> {gua {question, users, answers}}: the group's answers to one turn
// Every request naming a group is an accepted member's of that group ("ERROR_01001" for anybody else). A
// choice question's right option is shown only once its turn has ended (a phrase question carries its phrase).
// Rankings order by score, then by id. A question of the bank with a picture carries it as picUrl.
// Test hook: GET|POST /test/quiz/start: T0 becomes now (question 0 is current for a whole turn).
#include "account_store.h"
#include "chat.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <optional>

namespace {

using devserver::json;
using devserver::Server;
using httplib::Request;
using httplib::Response;
namespace acct = devserver::account;

constexpr const char* kAnswersNs = "quiz_answers";
constexpr int kRightScore = 10;
constexpr int kQuizPointsType = 7;

std::atomic<long long> t0{0};

std::mutex& quizLock()
{
    static std::mutex m;
    return m;
}

const json& bank()
{
    static const json questions = [] {
        json q = devserver::fixtures::read("quiz.json").value("questions", json::array());
        return q.is_array() ? q : json::array();
    }();
    return questions;
}

long long intervalMs(Server& s)
{
    const json v = json::parse(s.store().get(devserver::kConfigNs, "qas_interval").value_or("60"), nullptr, false);
    const long long seconds = v.is_number() ? v.get<long long>() : v.is_string() ? devserver::numberOf(v.get<std::string>()) : 60;
    return std::max(1LL, seconds) * 1000;
}

// One turn of the quiz: its index, start (the question's time) and end. The turns before T0 went the same way,
// the bank round and round back in time (the days before the start of a lived-in service).
struct Turn {
    bool valid = false;
    long long index = 0;
    long long start = 0;
    long long end = 0;
};

Turn turnAt(Server& s, long long when)
{
    const long long interval = intervalMs(s);
    const long long from = t0.load();
    const long long k = when >= from ? (when - from) / interval : -((from - when + interval - 1) / interval);
    return Turn{true, k, from + k * interval, from + (k + 1) * interval};
}

// The turn whose question time is qTime exactly; none for a time that is no turn's start or still to come.
Turn turnOf(Server& s, long long qTime, long long now)
{
    const Turn t = turnAt(s, qTime);
    if (!t.valid || t.start != qTime || qTime > now)
        return {};
    return t;
}

const json* questionOf(const Turn& t)
{
    if (!t.valid || bank().empty())
        return nullptr;
    const long long n = static_cast<long long>(bank().size());
    return &bank()[std::size_t((t.index % n + n) % n)];
}

// The question as the client reads it; a choice question's right option only with withAnswer. A phrase question
// always carries its phrase: the client lays out one box per character of it (its pieces are offered anyway).
json questionView(Server& s, const json& q, bool withAnswer)
{
    withAnswer = withAnswer || q.value("type", 2) == 3;
    json v{{"id", q.value("id", 0)},           {"type", q.value("type", 2)},   {"category", q.value("category", 0)},
           {"title", q.value("title", "")},    {"content", q.value("content", "")}, {"qs", q.value("qs", "")},
           {"status", 1},                      {"createAt", 0}};
    if (withAnswer)
        v["answer"] = q.value("answer", "");
    // A question's picture is one of the demo history's drawings.
    if (!q.value("picture", "").empty())
        v["picUrl"] = "http://" + s.hostPort() + "/fixtures/chat/" + q.value("picture", "") + ".png";
    return v;
}

json userView(Server& s, const std::string& user)
{
    const json p = acct::find(s, user).value_or(json::object());
    return json{{"userId", devserver::numberOf(user)},
                {"realName", p.value("realName", "")},
                {"gender", p.value("gender", -1)},
                {"picUrl", p.value("picUrl", "")}};
}

std::vector<json> answers(Server& s)
{
    std::vector<json> out;
    for (const auto& [key, value] : s.store().since(kAnswersNs, 0)) {
        json a = json::parse(value, nullptr, false);
        if (a.is_object())
            out.push_back(a);
    }
    std::sort(out.begin(), out.end(), [](const json& a, const json& b) {
        return std::make_pair(a.value("createAt", 0LL), a.value("id", 0LL)) <
               std::make_pair(b.value("createAt", 0LL), b.value("id", 0LL));
    });
    return out;
}

// Scores by id, ordered by score (highest first), then by id; rank counts from 1.
struct Ranking {
    std::vector<std::pair<std::string, long long>> rows;
    long long rankOf(const std::string& id) const
    {
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].first == id)
                return static_cast<long long>(i) + 1;
        return 0;
    }
    long long scoreOf(const std::string& id) const
    {
        for (const auto& [key, score] : rows)
            if (key == id)
                return score;
        return 0;
    }
};

Ranking rank(const std::map<std::string, long long>& sums)
{
    Ranking r;
    r.rows.assign(sums.begin(), sums.end());
    std::stable_sort(r.rows.begin(), r.rows.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return r;
}

Ranking userRanking(const std::vector<json>& all, const std::string& groupId)
{
    std::map<std::string, long long> sums;
    for (const json& a : all)
        if (groupId.empty() || a.value("groupId", "") == groupId)
            sums[a.value("userId", "")] += groupId.empty() ? a.value("userScore", 0) : a.value("groupScore", 0);
    return rank(sums);
}

Ranking groupRanking(const std::vector<json>& all)
{
    std::map<std::string, long long> sums;
    for (const json& a : all)
        sums[a.value("groupId", "")] += a.value("groupScore", 0);
    return rank(sums);
}

template <typename Row>
json page(const Request& req, const std::vector<Row>& rows, const std::function<json(std::size_t, const Row&)>& make)
{
    const long long first = std::max(0LL, devserver::numberOf(devserver::formValue(req, "firstNumber")));
    long long count = devserver::numberOf(devserver::formValue(req, "countNumber"));
    if (count <= 0)
        count = 40;
    json out = json::array();
    for (std::size_t i = std::size_t(first); i < rows.size() && static_cast<long long>(out.size()) < count; ++i)
        out.push_back(make(i, rows[i]));
    return out;
}

// The caller of a group's quiz request when it is one of the group's members; otherwise the refusal is answered.
std::optional<json> memberOf(Server& s, const Request& req, Response& res)
{
    auto me = acct::authorise(s, req, res);
    if (!me)
        return std::nullopt;
    if (!devserver::groups::isChatMember(s, devserver::formValue(req, "groupId"), me->value("userId", ""))) {
        devserver::replyError(res, "ERROR_01001", "您不是该群的成员");
        return std::nullopt;
    }
    return me;
}

// The overview fields every quiz answer carries.
json overview(Server& s, const std::vector<json>& all, long long now)
{
    const Turn t = turnAt(s, now);
    json o{{"this", t.start}, {"next", t.end}, {"current", now},
           {"groupCount", groupRanking(all).rows.size()}, {"userCount", userRanking(all, "").rows.size()}};
    if (const json* q = questionOf(t))
        o["question"] = questionView(s, *q, false);
    return o;
}

void prepare(Server& s, const Request& req, Response& res)
{
    if (!memberOf(s, req, res))
        return;
    const std::string groupId = devserver::formValue(req, "groupId");
    if (devserver::groups::view(s, groupId).is_null())
        return devserver::replyError(res, "ERROR_00901", "群不存在");
    std::lock_guard lock(quizLock());
    const std::vector<json> all = answers(s);
    json o = overview(s, all, acct::nowMs());
    const Ranking groups = groupRanking(all);
    o["groupScore"] = groups.scoreOf(groupId);
    o["groupRank"] = groups.rankOf(groupId);
    devserver::replyJson(res, o);
}

void question(Server& s, const Request& req, Response& res)
{
    if (!acct::authorise(s, req, res))
        return;
    std::lock_guard lock(quizLock());
    devserver::replyJson(res, overview(s, answers(s), acct::nowMs()));
}

void answer(Server& s, const Request& req, Response& res)
{
    auto me = memberOf(s, req, res);
    if (!me)
        return;
    const std::string user = me->value("userId", "");
    const std::string groupId = devserver::formValue(req, "groupId");
    const long long now = acct::nowMs();
    const long long qTime = devserver::numberOf(devserver::formValue(req, "time"));
    std::lock_guard lock(quizLock());
    const Turn t = turnOf(s, qTime, now);
    const json* q = questionOf(t);
    if (!q || std::to_string(q->value("id", 0)) != devserver::formValue(req, "id"))
        return devserver::replyError(res, "ERROR_01002", "题目不存在");
    const std::string key = std::to_string(qTime) + ":" + user;
    if (s.store().get(kAnswersNs, key).value_or("").size() > 0)
        return devserver::replyError(res, "ERROR_01003", "这道题您已经回答过了");
    const std::string given = devserver::formValue(req, "answer");
    const bool right = given == q->value("answer", "");
    const bool inTime = right && now < t.end && turnAt(s, now).index == t.index;
    static std::atomic<long long> seq{acct::nowMs()};
    const json a{{"id", ++seq},
                 {"qId", q->value("id", 0)},
                 {"qTime", qTime},
                 {"userId", user},
                 {"groupId", groupId},
                 {"isRight", right},
                 {"getScore", inTime},
                 {"userScore", inTime ? kRightScore : 0},
                 {"groupScore", inTime ? kRightScore : 0},
                 {"answer", given},
                 {"createAt", now}};
    s.store().put(kAnswersNs, key, a.dump());
    if (inTime)
        devserver::points::add(s, user, kRightScore, kQuizPointsType, "quiz " + std::to_string(qTime));
    json out = a;
    out["userId"] = devserver::numberOf(user);
    out["groupId"] = devserver::numberOf(groupId);
    devserver::replyJson(res, out);
}

json answerView(const json& a)
{
    json v = a;
    v["userId"] = devserver::numberOf(a.value("userId", ""));
    v["groupId"] = devserver::numberOf(a.value("groupId", ""));
    return v;
}

void fast(Server& s, const Request& req, Response& res)
{
    if (!acct::authorise(s, req, res))
        return;
    const long long qTime = devserver::numberOf(devserver::formValue(req, "time"));
    const std::string qId = devserver::formValue(req, "id");
    std::lock_guard lock(quizLock());
    std::vector<json> right;
    for (const json& a : answers(s))
        if (a.value("qTime", 0LL) == qTime && std::to_string(a.value("qId", 0)) == qId && a.value("isRight", false))
            right.push_back(a);
    json list = page<json>(req, right, [&s](std::size_t, const json& a) {
        return json{{"user", userView(s, a.value("userId", ""))}, {"userAnswer", answerView(a)}};
    });
    devserver::replyJson(res, json{{"uas", list}});
}

void urank(Server& s, const Request& req, Response& res)
{
    auto me = acct::authorise(s, req, res);
    if (!me)
        return;
    std::lock_guard lock(quizLock());
    const Ranking r = userRanking(answers(s), "");
    const std::string user = me->value("userId", "");
    json ranks = page<std::pair<std::string, long long>>(req, r.rows, [&s](std::size_t i, const auto& row) {
        return json{{"rank", i + 1}, {"score", row.second}, {"user", userView(s, row.first)}};
    });
    devserver::replyJson(res, json{{"userRank", r.rankOf(user)}, {"userScore", r.scoreOf(user)}, {"ranks", ranks}});
}

void grank(Server& s, const Request& req, Response& res)
{
    if (!memberOf(s, req, res))
        return;
    const std::string groupId = devserver::formValue(req, "groupId");
    const json group = devserver::groups::view(s, groupId);
    if (group.is_null())
        return devserver::replyError(res, "ERROR_00901", "群不存在");
    std::lock_guard lock(quizLock());
    const Ranking r = groupRanking(answers(s));
    json ranks = page<std::pair<std::string, long long>>(req, r.rows, [&s](std::size_t i, const auto& row) {
        return json{{"rank", i + 1}, {"score", row.second}, {"group", devserver::groups::view(s, row.first)}};
    });
    devserver::replyJson(res, json{{"group", group}, {"groupRank", r.rankOf(groupId)}, {"groupScore", r.scoreOf(groupId)},
                                   {"ranks", ranks}});
}

void devote(Server& s, const Request& req, Response& res)
{
    auto me = memberOf(s, req, res);
    if (!me)
        return;
    const std::string groupId = devserver::formValue(req, "groupId");
    if (devserver::groups::view(s, groupId).is_null())
        return devserver::replyError(res, "ERROR_00901", "群不存在");
    std::lock_guard lock(quizLock());
    const Ranking r = userRanking(answers(s), groupId);
    const std::string user = me->value("userId", "");
    json devotes = page<std::pair<std::string, long long>>(req, r.rows, [&s](std::size_t i, const auto& row) {
        return json{{"score", json{{"rank", i + 1}, {"score", row.second}}}, {"user", userView(s, row.first)}};
    });
    devserver::replyJson(res, json{{"userRank", r.rankOf(user)}, {"userScore", r.scoreOf(user)}, {"devotes", devotes}});
}

// The group's answers to one turn, earliest first.
std::vector<json> groupAnswers(const std::vector<json>& all, const std::string& groupId, long long qTime)
{
    std::vector<json> out;
    for (const json& a : all)
        if (a.value("groupId", "") == groupId && a.value("qTime", 0LL) == qTime)
            out.push_back(a);
    return out;
}

void records(Server& s, const Request& req, Response& res)
{
    if (!memberOf(s, req, res))
        return;
    const std::string groupId = devserver::formValue(req, "groupId");
    const long long now = acct::nowMs();
    std::lock_guard lock(quizLock());
    const std::vector<json> all = answers(s);
    std::vector<long long> turns;
    for (const json& a : all)
        if (a.value("groupId", "") == groupId)
            turns.push_back(a.value("qTime", 0LL));
    std::sort(turns.begin(), turns.end(), std::greater<>());
    turns.erase(std::unique(turns.begin(), turns.end()), turns.end());
    json gua = page<long long>(req, turns, [&](std::size_t, const long long& qTime) {
        const Turn t = turnOf(s, qTime, now);
        const json* q = questionOf(t);
        json users = json::array();
        for (const json& a : groupAnswers(all, groupId, qTime))
            users.push_back(userView(s, a.value("userId", "")));
        return json{{"question", q ? questionView(s, *q, now >= t.end) : json::object()}, {"qTime", qTime}, {"users", users}};
    });
    devserver::replyJson(res, json{{"gua", gua}});
}

void detail(Server& s, const Request& req, Response& res)
{
    if (!memberOf(s, req, res))
        return;
    const std::string groupId = devserver::formValue(req, "groupId");
    const long long qTime = devserver::numberOf(devserver::formValue(req, "qTime"));
    const long long now = acct::nowMs();
    std::lock_guard lock(quizLock());
    const Turn t = turnOf(s, qTime, now);
    const json* q = questionOf(t);
    if (!q || std::to_string(q->value("id", 0)) != devserver::formValue(req, "qId"))
        return devserver::replyError(res, "ERROR_01002", "题目不存在");
    json users = json::array();
    json list = json::array();
    for (const json& a : groupAnswers(answers(s), groupId, qTime)) {
        users.push_back(userView(s, a.value("userId", "")));
        list.push_back(answerView(a));
    }
    devserver::replyJson(res, json{{"gua", json{{"question", questionView(s, *q, now >= t.end)}, {"users", users}, {"answers", list}}}});
}

} // namespace

json devserver::quiz::turnAt(Server& s, long long when)
{
    const Turn t = ::turnAt(s, when);
    const json* q = questionOf(t);
    return json{{"qTime", t.start}, {"id", q ? q->value("id", 0) : 0}, {"answer", q ? q->value("answer", "") : ""}};
}

bool devserver::quiz::keepAnswer(Server& s, const json& answer)
{
    std::lock_guard lock(quizLock());
    json a = answer;
    for (const char* key : {"userId", "groupId"})
        if (a.contains(key) && a[key].is_number())
            a[key] = a[key].dump();
    const std::string key = std::to_string(a.value("qTime", 0LL)) + ":" + a.value("userId", "");
    if (!s.store().get(kAnswersNs, key).value_or("").empty())
        return false;
    s.store().put(kAnswersNs, key, a.dump());
    return true;
}

namespace {

void testQuizStart(Server&, const Request&, Response& res)
{
    t0 = acct::nowMs();
    devserver::replyJson(res, json{{"t0", t0.load()}});
}

} // namespace

OL_DEVSERVER_FEATURE(quiz)
{
    t0 = acct::nowMs();
    server.configDefault("qas_interval", 60);
    server.endpoint("qas_prepare", server.handler(prepare));
    server.endpoint("qas_question", server.handler(question));
    server.endpoint("qas_answer", server.handler(answer));
    server.endpoint("qas_fast", server.handler(fast));
    server.endpoint("qas_urank", server.handler(urank));
    server.endpoint("qas_grank", server.handler(grank));
    server.endpoint("qas_devote", server.handler(devote));
    server.endpoint("qas_garecords", server.handler(records));
    server.endpoint("qas_gadetail", server.handler(detail));
    server.testGet("/test/quiz/start", server.handler(testQuizStart));
    server.testPost("/test/quiz/start", server.handler(testQuizStart));
}
