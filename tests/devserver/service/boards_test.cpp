// The message boards as an outside client sees them: a relative without an account has a board named by the number,
// which only the users who keep that number among their relatives read and write; the board fixture seeds the
// user's board once, with text and video messages, comments, and such a relative.
#include "service_fixture.h"

namespace oltest::service {
namespace {

struct Boards : Service {
    json tiplist(const Account& a, const std::string& uid)
    {
        return call("tiplist", {{"token", a.token}, {"uid", uid}, {"countNumber", "10"}});
    }
};

TEST_F(Boards, ANumberWithoutAccountHasABoardOnlyItsRelativesReach)
{
    const Account a = account(), stranger = account();
    const std::string number = "13955550001";
    // Before anyone keeps the number, nobody may write there.
    EXPECT_EQ(error(call("tipTextAdd", {{"token", a.token}, {"friendMobile", number}, {"content", "你好"}})), "ERROR_00001");
    ASSERT_EQ(server.post("/test/relatives/number", {{"user", a.id}, {"mobile", number}, {"name", "外婆"}}).value("result", -1), 0);

    const json added = call("tipTextAdd", {{"token", a.token}, {"friendMobile", number}, {"content", "外婆，周末来看您"}});
    ASSERT_TRUE(added.contains("tid")) << added.dump();
    const json listed = tiplist(a, number);
    ASSERT_EQ(listed.value("usertip", json::array()).size(), 1u) << listed.dump();
    EXPECT_EQ(listed["usertip"][0].value("info", json::object()).value("content", ""), "外婆，周末来看您");
    EXPECT_EQ(call("tipCount", {{"token", a.token}, {"mobileNo", number}}).value("count", -1), 1);

    // Someone who does not keep the number neither reads nor writes nor comments there.
    EXPECT_EQ(error(tiplist(stranger, number)), "ERROR_00001");
    EXPECT_EQ(error(call("tipTextAdd", {{"token", stranger.token}, {"friendMobile", number}, {"content", "x"}})), "ERROR_00001");
    const std::string objectId = std::to_string(listed["usertip"][0].value("objectId", 0LL));
    EXPECT_EQ(error(call("commentadd", {{"token", stranger.token}, {"objId", objectId}, {"content", "x"}, {"type", "6"}})), "ERROR_00301");
    // The keeper comments; only the keeper's list requests are in the keeper's log.
    EXPECT_TRUE(call("commentadd", {{"token", a.token}, {"objId", objectId}, {"content", "想您了"}, {"type", "6"}}).contains("id"));
    const json lists = server.get("/test/board/lists?user=" + a.id).value("lists", json::array());
    ASSERT_EQ(lists.size(), 1u) << lists.dump();
    EXPECT_EQ(lists[0].value("owner", ""), "mobile:" + number);
    EXPECT_EQ(lists[0].value("countNumber", 0), 10);
}

TEST_F(Boards, TheFixtureSeedsTheUsersBoardOnce)
{
    const Account a = account();
    const json seeded = server.post("/test/fixtures/boards", {{"userId", a.id}});
    ASSERT_EQ(seeded.value("added", 0), 3) << seeded.dump();
    const json listed = tiplist(a, a.id);
    const json tips = listed.value("usertip", json::array());
    ASSERT_EQ(tips.size(), 3u) << listed.dump();
    EXPECT_EQ(tips[0].value("id", 0LL), seeded["messages"][0].get<long long>()) << "the newest first, as the file lists them";
    int videos = 0;
    for (const json& t : tips)
        if (t.value("type", 0) == 3) {
            ++videos;
            const json info = t.value("info", json::object());
            auto movie = client()->Get(info.value("videoUrl", "").substr(info.value("videoUrl", "").find("/feedmedia/")).c_str());
            ASSERT_TRUE(movie && movie->status == 200);
            EXPECT_GT(movie->body.size(), 1000u) << "the demo movie";
            EXPECT_EQ(info.value("picUrl", json::array()).size(), 1u) << "its first frame";
        }
    EXPECT_EQ(videos, 1);
    // The comments come under their messages, oldest first.
    const std::string first = std::to_string(tips[0].value("objectId", 0LL));
    const json comments = call("commentlist", {{"token", a.token}, {"objIds", first}, {"types", "6"}});
    ASSERT_EQ(comments.value("usercomments", json::array()).size(), 1u) << comments.dump();
    EXPECT_EQ(comments["usercomments"][0].value("commentList", json::array()).size(), 2u);
    // The relative without an account: its board holds the user's message.
    const std::string number = seeded.value("numberOwner", "");
    ASSERT_FALSE(number.empty());
    EXPECT_EQ(tiplist(a, number).value("usertip", json::array()).size(), 1u);
    // Seeding again adds nothing.
    EXPECT_EQ(server.post("/test/fixtures/boards", {{"userId", a.id}}).value("added", -1), 0);
    EXPECT_EQ(tiplist(a, a.id).value("usertip", json::array()).size(), 3u);
}

} // namespace
} // namespace oltest::service
