// The feed row fixture as the feeds' readers receive it: the family feed's posts by the user's relatives (every
// share kind, with comments answering the user, praise with the user's, pictures the service serves and one that
// answers 404), the baby show's entry with its place in the rankings, a hot-mom entry with flowers and another with
// its comments, the anonymous posts (aliases, floors, a taken-down post, an announcement, forwards naming the kept
// posts, a kind newer than the client) with read counts, and two comment notices naming kept posts; ages keep
// their distance to the file's "now" and the lists show them newest first; given once per user.
#include "service_fixture.h"

#include <map>
#include <set>

namespace oltest::service {
namespace {

struct FeedRowsFixture : Service {
    std::string id(const json& v) { return v.is_string() ? v.get<std::string>() : std::to_string(v.get<long long>()); }
    // The records of LIST (the answer's array of posts) by their "id".
    std::map<std::string, json> byId(const json& list)
    {
        std::map<std::string, json> out;
        for (const json& p : list)
            out[id(p["id"])] = p;
        return out;
    }
    // The status of a GET of the address URL on the server.
    int statusOf(const std::string& url)
    {
        const auto at = url.find("/fixtures/");
        if (at == std::string::npos)
            return 0;
        const auto r = client()->Get(url.substr(at).c_str());
        return r ? r->status : 0;
    }
};

TEST_F(FeedRowsFixture, TheFeedsServeEveryRowKindInTheShapesTheReadersRead)
{
    const Account me = account();
    ASSERT_FALSE(call("ModifyUserDetail", {{"token", me.token}, {"realName", "林晓梅"}}).contains("error_code"));
    ASSERT_EQ(server.post("/test/fixtures/relatives", json{{"userId", me.id}}).value("added", 0), 41);
    const json seeded = server.post("/test/fixtures/feed_rows", json{{"userId", me.id}});
    ASSERT_GT(seeded.value("added", 0), 0) << seeded.dump();
    EXPECT_EQ(server.post("/test/fixtures/feed_rows", json{{"userId", me.id}}).value("added", -1), 0) << "once per user";
    const long long now = seeded.value("now", 0LL);

    // The family feed: the posts in the file's order, each by a relative, its age kept (minutes before the file's
    // "now").
    const json listed = call("sharelist", {{"token", me.token}, {"countNumber", "60"}}).value("usershare", json::array());
    const auto family = byId(listed);
    // Newest first, as posted: the file's order, which is newest first.
    std::vector<std::string> order;
    for (const json& p : listed)
        order.push_back(id(p["id"]));
    std::vector<std::string> fileOrder;
    for (const json& i : seeded["family"])
        fileOrder.push_back(id(i));
    EXPECT_EQ(order, fileOrder);
    const struct {
        int type;
        std::size_t pictures;
        long long minutesAgo;
        bool forward;
    } fileFamily[] = {{1, 0, 40, false}, {2, 1, 180, false}, {2, 4, 1560, false},
                      {2, 9, 4320, false}, {3, 1, 12960, false}, {2, 1, 57600, true}};
    ASSERT_EQ(seeded["family"].size(), std::size(fileFamily));
    std::vector<json> posts;
    for (const json& i : seeded["family"]) {
        ASSERT_TRUE(family.count(id(i))) << "listed: " << i;
        posts.push_back(family.at(id(i)));
    }
    std::set<std::string> pictureStatus;
    for (std::size_t i = 0; i < posts.size(); ++i) {
        const json& p = posts[i];
        const auto& in = fileFamily[i];
        SCOPED_TRACE(p.dump());
        EXPECT_EQ(p.value("category", 0), 2);
        EXPECT_EQ(p.value("type", 0), in.type);
        EXPECT_NE(std::to_string(p.value("userId", 0LL)), me.id) << "by a relative";
        EXPECT_FALSE(p.value("realName", "").empty());
        EXPECT_EQ(now - p.value("createAt", 0LL), in.minutesAgo * 60000);
        const json pics = p["info"].value("picUrl", json::array());
        EXPECT_EQ(pics.size(), in.pictures);
        for (const json& url : pics)
            pictureStatus.insert(url.get<std::string>().substr(url.get<std::string>().rfind('/') + 1) + " " +
                                 std::to_string(statusOf(url.get<std::string>())));
        if (p.value("type", 0) == 3) {
            EXPECT_EQ(statusOf(p["info"].value("videoUrl", "")), 200);
            EXPECT_EQ(p.value("length", 0), 12);
            EXPECT_EQ(p.value("ratio", ""), "480_640");
        }
        EXPECT_EQ(!p.value("refId", "").empty(), in.forward);
    }
    EXPECT_EQ(pictureStatus, (std::set<std::string>{"garden.png 200", "kite.png 200", "gone.png 404"}));

    // The first post's comments (the second answers the user) and praise (the user's among three).
    const std::string first = std::to_string(posts[0].value("objectId", 0LL));
    const json groups = call("commentlist", {{"token", me.token}, {"objIds", first}, {"types", "2"}}).value("usercomments", json::array());
    ASSERT_EQ(groups.size(), 1u);
    const json comments = groups[0]["commentList"];
    ASSERT_EQ(comments.size(), 2u) << comments.dump();
    EXPECT_EQ(std::to_string(comments[0].value("userId", 0LL)), me.id);
    EXPECT_EQ(id(comments[1]["toUser"]), me.id);
    EXPECT_EQ(comments[1].value("toRealName", ""), "林晓梅");
    const json praise = call("coutUserPraise", {{"token", me.token}, {"obj_id", first}, {"type", "2"}}).value("result", json::array());
    ASSERT_EQ(praise.size(), 1u);
    EXPECT_EQ(praise[0].value("total", 0), 3);
    EXPECT_EQ(praise[0].value("praised", 0), 1);
    EXPECT_EQ(call("shareLatest", {{"token", me.token}}).value("id", -1LL), 0) << "the user has seen them";

    // The contests: the baby-show entry ranked with its votes, the hot-mom entry with its flowers, the detail
    // entry with its comments.
    const struct {
        const char* endpoint;
        const char* season;
        int index;
        const char* key;
        int value;
    } entries[] = {{"share_babyrankings", "4", 0, "upCount", 328}, {"share_hotlst", "1", 1, "flowerCount", 56}};
    for (const auto& e : entries) {
        SCOPED_TRACE(e.endpoint);
        const auto listed = byId(call(e.endpoint, {{"token", me.token}, {"babySeason", e.season}, {"countNumber", "100"}})
                                     .value("usershare", json::array()));
        const std::string entry = id(seeded["contests"][e.index]["id"]);
        ASSERT_TRUE(listed.count(entry));
        EXPECT_EQ(listed.at(entry).value(e.key, 0), e.value);
        if (std::string(e.endpoint) == "share_babyrankings") {
            EXPECT_GT(listed.at(entry).value("rank", 0), 0);
        }
    }
    const std::string detailId = id(seeded["detail"]["id"]);
    const json detail = call("share_hotdetail", {{"token", me.token}, {"id", detailId}, {"babySeason", "1"}}).value("share", json::object());
    ASSERT_EQ(id(detail.value("id", json(0))), detailId) << detail.dump();
    EXPECT_EQ(detail.value("flowerCount", 0), 12);
    const json detailComments = call("commentlist", {{"token", me.token}, {"objIds", std::to_string(detail.value("objectId", 0LL))}, {"types", "20"}})
                                    .value("usercomments", json::array());
    ASSERT_EQ(detailComments.size(), 1u);
    EXPECT_EQ(detailComments[0]["commentList"].size(), 2u);
    // Its counts as a contest list asks for them, paired with the baby-show entry's: each object with its own
    // category.
    const std::string detailObject = std::to_string(detail.value("objectId", 0LL));
    const json babyShow = call("share_babydetail", {{"token", me.token}, {"id", id(seeded["contests"][0]["id"])}, {"babySeason", "4"}})
                              .value("share", json::object());
    const std::string babyObject = std::to_string(babyShow.value("objectId", 0LL));
    httplib::Params countsAsked{{"token", me.token}};
    for (const auto& [o, c] : {std::pair{detailObject, "20"}, std::pair{babyObject, "4"}}) {
        countsAsked.emplace("objIds", o);
        countsAsked.emplace("categories", c);
    }
    const json entryCounts = call("sharecounts", countsAsked);
    EXPECT_EQ(entryCounts["comments"]["20"].value(detailObject, -1), 2) << entryCounts.dump();
    EXPECT_EQ(entryCounts["stats"]["20"].value(detailObject, -1), 7);
    EXPECT_EQ(entryCounts["stats"]["4"].value(babyObject, -1), 328);

    // The anonymous feed: every kind, the forward of type 40 naming the kept question, read counts.
    const auto anonymous = byId(call("global_list", {{"token", me.token}, {"type", "0"}, {"countNumber", "40"}}).value("chats", json::array()));
    std::vector<json> chats;
    for (const json& i : seeded["anonymous"]) {
        ASSERT_TRUE(anonymous.count(id(i))) << "listed: " << i;
        chats.push_back(anonymous.at(id(i)));
    }
    std::vector<int> types;
    for (const json& c : chats)
        types.push_back(c.value("type", 0));
    EXPECT_EQ(types, (std::vector<int>{1, 1, 19, 40, 41, 88}));
    const std::string question = id(chats[0]["id"]);
    EXPECT_EQ(chats[0].value("aliasName", ""), "小雨妈妈");
    EXPECT_EQ(chats[1].value("delType", 0), 1) << "taken down";
    EXPECT_EQ(json::parse(chats[3].value("extraCon", "{}")).value("id", ""), question);
    const json announcement = json::parse(chats[2].value("content", "{}"));
    EXPECT_EQ(statusOf(announcement.value("pic", "")), 200) << announcement.dump();
    const json counts = call("sharecounts", {{"token", me.token}, {"objIds", question}, {"categories", "7"}});
    EXPECT_EQ(counts["visits"]["57"].value(question, 0), 128) << counts.dump();
    const json floors = call("commentlist", {{"token", me.token}, {"objIds", question}, {"types", "7"}}).value("usercomments", json::array());
    ASSERT_EQ(floors.size(), 1u);
    std::vector<std::string> rows, toRows;
    for (const json& c : floors[0]["commentList"]) {
        rows.push_back(c.value("rows", ""));
        toRows.push_back(c.value("toRows", ""));
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"1", "2", "3", "4"})) << "three answers and the noticed one";
    EXPECT_EQ(toRows, (std::vector<std::string>{"", "1", "", ""}));

    // The comment notices name kept posts, with what a new-comment row shows.
    const json notices = seeded.value("commentNotices", json::array());
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].value("feed", ""), "family");
    EXPECT_EQ(id(notices[0]["extra"]["objInfo"]["id"]), id(seeded["family"][1]));
    EXPECT_EQ(statusOf(notices[0]["extra"]["objInfo"].value("picUrl", "")), 200);
    EXPECT_EQ(notices[1].value("feed", ""), "anonymous");
    EXPECT_EQ(id(notices[1]["extra"]["objInfo"]["id"]), question);
    EXPECT_EQ(notices[1]["extra"].value("rows", ""), "4");
}

} // namespace
} // namespace oltest::service
