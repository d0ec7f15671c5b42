// Flowers given to a contest entry at the service as an outside client sees them: each costs 10 points, and a
// count below 1 (or none, or not a number) is refused with ERROR_01303 before any point moves or any flower is
// kept, so it can never raise the giver's points.
#include "service_fixture.h"

namespace oltest::service {
namespace {

struct ContestFlowers : Service {
    long long points(const Account& a) { return server.get("/test/points?user=" + a.id + "&add=0").value("totalScore", -1LL); }
    std::string seedEntry(const Account& owner)
    {
        const json seeded = server.post("/test/contests/seed", {{"entries", json::array({{{"userId", owner.id}, {"role", 20}, {"status", 1}}})}});
        return seeded.contains("objectIds") && !seeded["objectIds"].empty() ? std::to_string(seeded["objectIds"][0].get<long long>()) : "";
    }
    json send(const Account& from, const Account& to, const std::string& objectId, const std::string& count)
    {
        return call("sendFlower", {{"token", from.token}, {"friendId", to.id}, {"objectId", objectId}, {"category", "20"},
                                   {"count", count}, {"season", "1"}});
    }
    json entryFlowers(const Account& reader, const std::string& objectId)
    {
        return call("listSelfReceiveFlower", {{"token", reader.token}, {"objectId", objectId}, {"category", "20"},
                                              {"firstNumber", "0"}, {"countNumber", "50"}})
            .value("flowers", json::array());
    }
};

TEST_F(ContestFlowers, CountsBelowOneAreRefusedWithoutTouchingPointsOrTheEntry)
{
    const Account giver = account(), owner = account();
    const std::string objectId = seedEntry(owner);
    ASSERT_FALSE(objectId.empty());
    server.get("/test/points?user=" + giver.id + "&add=25");
    const long long before = points(giver);
    ASSERT_EQ(before, 25);

    for (const char* count : {"0", "-1", "-3", "-1000", "", "flowers"}) {
        SCOPED_TRACE(std::string("count \"") + count + "\"");
        EXPECT_EQ(error(send(giver, owner, objectId, count)), "ERROR_01303");
        EXPECT_EQ(points(giver), before) << "no point moves";
    }
    EXPECT_TRUE(entryFlowers(owner, objectId).empty()) << "no flower is kept";

    // Two flowers cost 20 points and the entry's list counts them as the giver's record.
    const json sent = send(giver, owner, objectId, "2");
    EXPECT_EQ(error(sent), "") << sent.dump();
    EXPECT_EQ(points(giver), before - 20);
    const json flowers = entryFlowers(owner, objectId);
    ASSERT_EQ(flowers.size(), 1u) << flowers.dump();
    EXPECT_EQ(std::to_string(flowers[0].value("friendId", 0LL)), giver.id);
    EXPECT_EQ(flowers[0].value("count", 0LL), 2) << "the record's own flowers";
    EXPECT_EQ(flowers[0].value("totalCount", 0LL), 2);

    // More than the points pay for: refused, the points stay.
    EXPECT_EQ(error(send(giver, owner, objectId, "1")), "ERROR_01304");
    EXPECT_EQ(points(giver), before - 20);
}

} // namespace
} // namespace oltest::service
