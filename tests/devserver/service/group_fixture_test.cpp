// The group fixture as an outside client sees it: the user's own groups in every state with members of every
// status, the recommended groups of its city (both gender limits, full ones, and those it was refused from or
// left), and quiz rankings of sixty players in twelve groups beside the user's own group; given once per user,
// the shared quiz data once per server.
#include "service_fixture.h"

#include <map>
#include <set>

namespace oltest::service {
namespace {

struct GroupFixture : Service {
    json seed(const Account& a) { return server.post("/test/fixtures/groups", {{"userId", a.id}}); }
    json recommended(const Account& a, const std::string& gender)
    {
        return call("gpc_gprcm", {{"token", a.token}, {"area", "330100"}, {"gender", gender}, {"countNumber", "50"}})
            .value("groups", json::array());
    }
};

TEST_F(GroupFixture, TheUsersGroupsHoldEveryStateAndTheOwnedOpenGroupMembersOfEveryStatus)
{
    const Account a = account();
    ASSERT_FALSE(a.id.empty());
    const json seeded = seed(a);
    ASSERT_GT(seeded.value("added", 0), 0) << seeded.dump();
    EXPECT_EQ(seed(a).value("added", -1), 0) << "once per user";

    const json mine = call("gpc_gpmine", {{"token", a.token}, {"firstNumber", "0"}, {"countNumber", "50"}}).value("groups", json::array());
    std::multiset<int> owned, joined;
    std::string openOwned;
    for (const json& d : mine) {
        const json& g = d["group"];
        const bool owner = std::to_string(g.value("userId", 0LL)) == a.id;
        (owner ? owned : joined).insert(g.value("status", -1));
        EXPECT_TRUE(g.value("pic", "").find("/fixtures/chat/") != std::string::npos) << g.dump();
        EXPECT_EQ(d["guser"].value("roleType", 0), owner ? 1 : 3);
        if (owner && g.value("status", -1) == 1)
            openOwned = std::to_string(g.value("id", 0LL));
        if (owner && g.value("status", -1) == 8) {
            EXPECT_FALSE(d.value("update", json::object()).value("description", "").empty()) << "the edit waiting for review";
        }
    }
    EXPECT_EQ(owned, (std::multiset<int>{0, 1, 2, 8}));
    EXPECT_EQ(joined, (std::multiset<int>{1, 1, 5})) << "a member, an applicant, a closed group";

    // The owner sees members and applicants, each a person with a portrait; the others' records hold the refused,
    // removed and quit, who are no longer listed.
    ASSERT_FALSE(openOwned.empty());
    const json users = call("gpc_gpusers", {{"token", a.token}, {"groupId", openOwned}, {"firstNumber", "0"}, {"countNumber", "50"}}).value("groupusers", json::array());
    std::multiset<int> statuses;
    for (const json& u : users) {
        statuses.insert(u.value("status", -1));
        if (std::to_string(u.value("userId", 0LL)) == a.id)
            continue; // the owner: the test's own account
        EXPECT_FALSE(u.value("realName", "").empty());
        EXPECT_TRUE(u.value("picUrl", "").find("/fixtures/portrait/") != std::string::npos) << u.dump();
    }
    EXPECT_EQ(statuses, (std::multiset<int>{0, 0, 1, 1, 1, 1, 1}));
    const json detail = call("gpc_gpdetail", {{"token", a.token}, {"id", openOwned}}).value("detail", json::object());
    EXPECT_EQ(detail.value("memberCount", 0), 5);

    // The user's status in the groups it was refused from or left: 2 and 4.
    std::set<int> own;
    for (const json& g : seeded["recommended"]) {
        const json d = call("gpc_gpdetail", {{"token", a.token}, {"id", g.value("id", "")}}).value("detail", json::object());
        if (d.contains("guser"))
            own.insert(d["guser"].value("status", -1));
    }
    EXPECT_EQ(own, (std::set<int>{2, 4}));
}

TEST_F(GroupFixture, RecommendedGroupsOfBothGenderLimitsAndFullOnes)
{
    const Account a = account();
    ASSERT_FALSE(seed(a).empty());
    struct Case {
        const char* gender;
        std::set<long long> limits;
        int full;
    } cases[] = {{"0", {-1, 0}, 2}, {"1", {-1, 1}, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gender);
        std::set<long long> limits;
        int full = 0;
        const json groups = recommended(a, c.gender);
        EXPECT_GE(groups.size(), 4u);
        for (const json& g : groups) {
            limits.insert(g.value("lmtGender", -9LL));
            full += g.value("isFull", false);
            EXPECT_NE(std::to_string(g.value("userId", 0LL)), a.id) << "nobody's own";
        }
        EXPECT_EQ(limits, c.limits);
        EXPECT_EQ(full, c.full);
    }
    // A full group takes nobody more.
    const Account man = account();
    for (const json& g : recommended(a, "1"))
        if (g.value("isFull", false)) {
            const json r = call("gpc_gpuadd", {{"token", man.token}, {"groupId", std::to_string(g.value("id", 0LL))}});
            EXPECT_NE(r.dump().find("ERROR_00909"), std::string::npos) << r.dump();
        }
}

TEST_F(GroupFixture, QuizRankingsListSixtyPlayersAndTwelveGroupsOnceAndTheUsersOwnGroup)
{
    const Account a = account(), b = account();
    const json seeded = seed(a);
    ASSERT_EQ(seeded["quiz"]["players"].size(), 60u) << seeded.dump();
    ASSERT_EQ(seeded["quiz"]["groups"].size(), 12u);
    seed(b); // the shared players and groups are made once

    const json players = call("qas_urank", {{"token", a.token}, {"firstNumber", "0"}, {"countNumber", "200"}});
    std::set<std::string> fixturePlayers;
    for (const json& id : seeded["quiz"]["players"])
        fixturePlayers.insert(id.get<std::string>());
    std::size_t listed = 0;
    long long higher = std::numeric_limits<long long>::max();
    for (const json& r : players.value("ranks", json::array())) {
        EXPECT_LE(r.value("score", 0LL), higher) << "highest first";
        higher = r.value("score", 0LL);
        listed += fixturePlayers.count(std::to_string(r["user"].value("userId", 0LL)));
        if (std::to_string(r["user"].value("userId", 0LL)) != a.id && std::to_string(r["user"].value("userId", 0LL)) != b.id) {
            EXPECT_FALSE(r["user"].value("realName", "").empty());
        }
    }
    EXPECT_EQ(listed, 60u) << "each player once";
    EXPECT_GT(players.value("userRank", 0), 0) << "the user answered in its own group";
    EXPECT_EQ(players.value("userScore", 0), 20);

    // The user's own open group ranks among the twelve; its members' contributions.
    std::string own;
    for (const json& g : seeded["mine"])
        if (g.value("status", -1) == 1 && own.empty())
            own = g.value("id", "");
    const json groups = call("qas_grank", {{"token", a.token}, {"groupId", own}, {"firstNumber", "0"}, {"countNumber", "50"}});
    std::set<std::string> fixtureGroups;
    for (const json& id : seeded["quiz"]["groups"])
        fixtureGroups.insert(id.get<std::string>());
    std::size_t ranked = 0;
    for (const json& r : groups.value("ranks", json::array()))
        ranked += fixtureGroups.count(std::to_string(r["group"].value("id", 0LL)));
    EXPECT_EQ(ranked, 12u);
    EXPECT_EQ(groups.value("groupScore", 0), 90);
    const json devote = call("qas_devote", {{"token", a.token}, {"groupId", own}, {"firstNumber", "0"}, {"countNumber", "50"}});
    EXPECT_EQ(devote.value("devotes", json::array()).size(), 5u) << "the user and four members: " << devote.dump();
    // Its records: the three turns it answered, newest first, each with its question and, the turn over, its answer.
    const json records = call("qas_garecords", {{"token", a.token}, {"groupId", own}, {"firstNumber", "0"}, {"countNumber", "20"}});
    const json gua = records.value("gua", json::array());
    ASSERT_EQ(gua.size(), 3u) << records.dump();
    std::vector<std::size_t> answering;
    for (const json& r : gua) {
        EXPECT_FALSE(r["question"].value("content", "").empty()) << r.dump();
        EXPECT_FALSE(r["question"].value("answer", "").empty()) << r.dump();
        answering.push_back(r.value("users", json::array()).size());
    }
    EXPECT_EQ(answering, (std::vector<std::size_t>{3, 2, 4}));
}

} // namespace
} // namespace oltest::service
