// The groups around a user as a lived-in service shows them (fixtures/groups/groups.json):
//   POST /test/fixtures/groups {"userId"} -> {added, people: [userIds], mine: [{id, name, status}],
//        recommended: [{id, name, lmtGender, full}], quiz {players: [userIds], groups: [ids]}}
//        gives the user, once, its own groups in every state (owned and joined, with members of every status,
//        one edit waiting for review) and the recommended groups of its city (both gender limits, full ones, two
//        the user was refused from or left), and makes once per server the quiz's sixty players in twelve groups
//        with their right answers of the days before, so that the rankings are long.
// The people are accounts without a password with drawn portraits; the groups' pictures are the demo history's
// drawings (/fixtures/chat/NAME.png). Everything is ordinary data of the groups and quiz features.
#include "account_store.h"
#include "chat.h"

#include <mutex>

namespace {

using devserver::json;
using devserver::Server;
using httplib::Request;
using httplib::Response;
namespace acct = devserver::account;

constexpr long long kDayMs = 24 * 3600 * 1000LL;
constexpr int kRightScore = 10;

std::mutex& fixtureLock()
{
    static std::mutex m;
    return m;
}

struct Hosts {
    std::string portraits, pictures;
    std::string picture(const std::string& name) const { return name.empty() ? std::string() : pictures + name + ".png"; }
};

// The fixture's people as accounts (found again by their passport on a later call).
std::vector<std::string> people(Server& s, const json& list, const std::string& prefix, const Hosts& hosts)
{
    std::lock_guard lock(acct::lock());
    std::vector<std::string> ids;
    for (const json& p : list)
        ids.push_back(devserver::fixtures::person(s, prefix + std::to_string(p.value("portrait", 0)), p, hosts.portraits)
                          .value("userId", ""));
    return ids;
}

json member(const std::string& user, int status, int role, long long at)
{
    return json{{"userId", user}, {"status", status}, {"roleType", role}, {"at", at}};
}

// One group of the file: its owner first (role 1), then its members [person, status] and, with `me` set, the user.
json groupRecord(const json& in, const std::string& owner, const std::vector<std::string>& ids, const Hosts& hosts, long long now)
{
    const long long createAt = now - in.value("daysAgo", 0LL) * kDayMs - 3 * 3600 * 1000LL;
    json members = json::array({member(owner, 1, 1, createAt)});
    long long at = createAt;
    for (const json& m : in.value("members", json::array())) {
        const std::size_t person = m.at(0).get<std::size_t>();
        if (person < ids.size() && ids[person] != owner)
            members.push_back(member(ids[person], m.at(1).get<int>(), 3, at += 2 * 3600 * 1000LL));
    }
    json g{{"owner", owner},
           {"name", in.value("name", "")},
           {"description", in.value("description", "")},
           {"pic", hosts.picture(in.value("picture", ""))},
           {"status", in.value("status", 1)},
           {"lmtArea", in.value("lmtArea", "")},
           {"lmtGender", in.value("lmtGender", -1)},
           {"createAt", createAt},
           {"recommend", 0},
           {"members", members}};
    if (in.contains("capacity"))
        g["capacity"] = in["capacity"];
    if (in.contains("update")) {
        const json u = in["update"];
        g["update"] = json{{"description", u.value("description", "")}, {"pic", hosts.picture(u.value("picture", ""))}};
    }
    return g;
}

std::string ownerOf(const json& in, const std::vector<std::string>& ids)
{
    const std::size_t i = in.value("owner", std::size_t(0));
    return i < ids.size() ? ids[i] : std::string();
}

// A right answer in time, scored for player and group, to the quiz turn running DAYSAGO days and as many hours
// before (another question each day), a few seconds into it.
void rightAnswer(Server& s, const std::string& user, const std::string& group, long long daysAgo, int order, long long now)
{
    static long long seq = now;
    const json turn = devserver::quiz::turnAt(s, now - daysAgo * (kDayMs + 3600 * 1000LL));
    const long long qTime = turn.value("qTime", 0LL);
    devserver::quiz::keepAnswer(s, json{{"id", ++seq}, {"qId", turn.value("id", 0)}, {"qTime", qTime}, {"userId", user},
                                        {"groupId", group}, {"isRight", true}, {"getScore", true}, {"userScore", kRightScore},
                                        {"groupScore", kRightScore}, {"answer", turn.value("answer", "")},
                                        {"createAt", qTime + 2000 + order * 1500}});
}

// The quiz's players and groups, once per server.
json quizOnce(Server& s, const json& quiz, const Hosts& hosts, long long now)
{
    if (auto done = s.store().get("group_fixture", "quiz"))
        return json::parse(*done);
    const std::vector<std::string> players = people(s, quiz.value("players", json::array()), "fixture-quiz-", hosts);
    json groups = json::array();
    for (const json& in : quiz.value("groups", json::array())) {
        std::vector<std::size_t> five;
        for (const json& p : in.value("players", json::array()))
            if (p.get<std::size_t>() < players.size())
                five.push_back(p.get<std::size_t>());
        if (five.empty())
            continue;
        json record = in;
        record["owner"] = five.front();
        record["daysAgo"] = 240;
        record["members"] = json::array();
        for (std::size_t i = 1; i < five.size(); ++i)
            record["members"].push_back(json::array({five[i], 1}));
        const std::string id = devserver::groups::keep(s, groupRecord(record, players[five.front()], players, hosts, now));
        groups.push_back(id);
        int order = 0;
        for (std::size_t p : five) {
            const long long right = quiz["players"][p].value("right", 0LL);
            for (long long day = 1; day <= right; ++day)
                rightAnswer(s, players[p], id, day, order, now);
            ++order;
        }
    }
    const json answer{{"players", players}, {"groups", groups}};
    s.store().put("group_fixture", "quiz", answer.dump());
    return answer;
}

json seedGroups(Server& s, const std::string& user, const Hosts& hosts)
{
    std::lock_guard lock(fixtureLock());
    const json doc = devserver::fixtures::read("groups/groups.json");
    const long long now = acct::nowMs();
    const std::vector<std::string> ids = people(s, doc.value("people", json::array()), "fixture-groups-", hosts);
    json mine = json::array(), recommended = json::array();
    std::string ownOpen;
    for (const json& in : doc.value("mine", json::array())) {
        const bool owned = in.value("role", json()).is_string();
        json g = groupRecord(in, owned ? user : ownerOf(in, ids), ids, hosts, now);
        if (!owned)
            g["members"].push_back(member(user, in.value("role", 1), 3, now - 2 * kDayMs));
        const std::string id = devserver::groups::keep(s, g);
        if (owned && in.value("status", 1) == 1 && ownOpen.empty())
            ownOpen = id;
        mine.push_back(json{{"id", id}, {"name", in.value("name", "")}, {"status", in.value("status", 1)}});
    }
    for (const json& in : doc.value("recommended", json::array())) {
        json g = groupRecord(in, ownerOf(in, ids), ids, hosts, now);
        if (in.contains("me"))
            g["members"].push_back(member(user, in.value("me", 2), 3, now - 5 * kDayMs));
        const std::string id = devserver::groups::keep(s, g);
        recommended.push_back(json{{"id", id}, {"name", in.value("name", "")}, {"lmtGender", in.value("lmtGender", -1)},
                                   {"full", devserver::groups::view(s, id).value("isFull", false)}});
    }
    const json quiz = doc.value("quiz", json::object());
    const json quizMade = quizOnce(s, quiz, hosts, now);
    // The user's open group answered on the last days too: the user (-1) and its members (the fixture's people
    // answer each turn once: for the first user's group).
    if (!ownOpen.empty())
        for (const json& turn : quiz.value("quizMine", json::array())) {
            int order = 0;
            for (const json& who : turn.value("right", json::array())) {
                const int i = who.get<int>();
                const std::string player = i < 0 ? user : std::size_t(i) < ids.size() ? ids[std::size_t(i)] : std::string();
                if (!player.empty())
                    rightAnswer(s, player, ownOpen, turn.value("daysAgo", 1LL), order++, now);
            }
        }
    return json{{"added", mine.size() + recommended.size()},
                {"people", ids},
                {"mine", mine},
                {"recommended", recommended},
                {"quiz", quizMade}};
}

void testFixturesGroups(Server& s, const Request& req, Response& res)
{
    const std::string host = "http://" + req.get_header_value("Host");
    const Hosts hosts{host + "/fixtures/portrait/", host + "/fixtures/chat/"};
    devserver::fixtures::seedOncePerUser(s, req, res, "group_fixture_users",
                                         [&](const std::string& user) { return seedGroups(s, user, hosts); });
}

} // namespace

OL_DEVSERVER_FEATURE(group_fixtures)
{
    server.testPost("/test/fixtures/groups", server.handler(testFixturesGroups));
}
