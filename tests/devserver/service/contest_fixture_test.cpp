// The contest fixture as an outside client sees it: both contests list a few dozen entries of a dozen people
// whose pictures are drawings of the size the entry's "ratio" names (several aspect ratios), one entry of each
// contest without a size and one whose picture answers 404; the user gets, once, own entries in each review
// state, contest flowers sent and received, points and head banners, while the shared entries are made only once.
#include "service_fixture.h"

#include <map>
#include <set>

namespace oltest::service {
namespace {

struct ContestFixture : Service {
    json list(const Account& a, const std::string& endpoint, const std::string& season, const std::string& uid = "")
    {
        httplib::Params p{{"token", a.token}, {"babySeason", season}, {"countNumber", "400"}};
        if (!uid.empty())
            p.emplace("uid", uid);
        return call(endpoint, p).value("usershare", json::array());
    }
    // The width and height of a PNG picture at PATH, {0, 0} when it answers no PNG.
    std::pair<int, int> pngSize(const std::string& url)
    {
        const std::string path = url.substr(url.find("/fixtures/"));
        auto r = client()->Get(path.c_str());
        if (!r || r->status != 200 || r->body.size() < 24 || r->body.compare(1, 3, "PNG") != 0)
            return {0, 0};
        const auto be32 = [&](size_t at) {
            return (int(uint8_t(r->body[at])) << 24) | (int(uint8_t(r->body[at + 1])) << 16) |
                   (int(uint8_t(r->body[at + 2])) << 8) | int(uint8_t(r->body[at + 3]));
        };
        return {be32(16), be32(20)};
    }
};

TEST_F(ContestFixture, BothContestsListDrawnEntriesOfSeveralShapesWithOneUnsizedAndOneBroken)
{
    const Account a = account();
    ASSERT_FALSE(a.id.empty());
    const json seeded = server.post("/test/fixtures/contest", {{"userId", a.id}});
    ASSERT_GT(seeded.value("added", 0), 0) << seeded.dump();
    EXPECT_EQ(seeded["people"].size(), 12u);

    for (const auto& [season, endpoint] : {std::pair{"4", "share_babylst"}, std::pair{"1", "share_hotlst"}}) {
        SCOPED_TRACE(endpoint);
        const json entries = list(a, endpoint, season);
        ASSERT_GE(entries.size(), 24u);
        std::set<std::string> ratios, authors;
        int unsized = 0, broken = 0;
        long long newer = std::numeric_limits<long long>::max();
        for (const json& e : entries) {
            EXPECT_LE(e.value("createAt", 0LL), newer) << "newest first";
            newer = e.value("createAt", 0LL);
            authors.insert(std::to_string(e.value("userId", 0LL)));
            const std::string url = e["info"]["picUrl"][0];
            if (url.find("/fixtures/contest/gone.png") != std::string::npos) {
                ++broken;
                EXPECT_EQ(pngSize(url), (std::pair{0, 0})) << url;
                continue;
            }
            if (!e.contains("ratio")) {
                ++unsized;
                EXPECT_NE(pngSize(url).first, 0) << url;
                continue;
            }
            // "ratio" is "height_width", and the picture is drawn at that size (one picture of each shape read).
            if (ratios.insert(e.value("ratio", "")).second) {
                const auto [w, h] = pngSize(url);
                EXPECT_EQ(e.value("ratio", ""), std::to_string(h) + "_" + std::to_string(w)) << url;
            }
        }
        EXPECT_EQ(unsized, 1);
        EXPECT_EQ(broken, 1);
        EXPECT_GE(ratios.size(), 5u);
        EXPECT_GE(authors.size(), 10u);
        // The ranking carries places, most votes first.
        const json ranking = list(a, "share_babyrankings", season);
        ASSERT_EQ(ranking.size(), entries.size());
        for (size_t i = 1; i < ranking.size(); ++i) {
            EXPECT_EQ(ranking[i].value("rank", 0), int(i) + 1);
            EXPECT_GE(ranking[i - 1].value("voteCount", 0), ranking[i].value("voteCount", 0));
        }
    }
}

TEST_F(ContestFixture, TheUserGetsOwnEntriesFlowersPointsAndBannersOnceAndTheEntriesAreShared)
{
    const Account a = account(), b = account();
    ASSERT_FALSE(a.id.empty() || b.id.empty());
    const json seeded = server.post("/test/fixtures/contest", {{"userId", a.id}});
    EXPECT_EQ(server.post("/test/fixtures/contest", {{"userId", a.id}}).value("added", -1), 0) << "once per user";
    EXPECT_EQ(seeded.value("points", 0), 120);
    EXPECT_EQ(call("getScoreHistory", {{"token", a.token}, {"start", "0"}, {"count", "20"}}).value("totalScore", 0), 120);

    // Own entries in each review state, in each contest.
    std::map<std::string, std::multiset<int>> states;
    for (const auto& [season, endpoint] : {std::pair{"4", "share_babylst"}, std::pair{"1", "share_hotlst"}})
        for (const json& e : list(a, endpoint, season, a.id))
            states[season].insert(e.value("status", 9));
    EXPECT_EQ(states["4"], (std::multiset<int>{-1, 0, 1}));
    EXPECT_EQ(states["1"], (std::multiset<int>{0, 1}));

    // Flowers the user sent to hot-mom entries, and those the placed entries received, counted on the entries.
    const json sent = call("listSelfSendFlower", {{"token", a.token}, {"firstNumber", "0"}, {"countNumber", "50"}, {"category", "20"}});
    long long sentCount = 0;
    for (const json& f : sent.value("flowers", json::array()))
        sentCount += f.value("totalCount", 0LL);
    EXPECT_EQ(sentCount, 11) << sent.dump();
    long long onEntries = 0;
    for (const auto& [season, endpoint] : {std::pair{"4", "share_babylst"}, std::pair{"1", "share_hotlst"}})
        for (const json& e : list(a, endpoint, season, a.id))
            onEntries += e.value("flowerCount", 0LL);
    EXPECT_EQ(onEntries, 12);

    // Banners of the baby show as /test/banners takes them, their pictures drawn.
    ASSERT_EQ(seeded["headpic"].size(), 2u);
    for (const json& banner : seeded["headpic"]) {
        EXPECT_EQ(banner.value("type", 0), 3);
        EXPECT_EQ(pngSize(banner.value("pic", "")), (std::pair{640, 230}));
    }

    // Another user gets own entries, the shared ones are not made twice.
    const size_t before = list(a, "share_babylst", "4").size();
    const json other = server.post("/test/fixtures/contest", {{"userId", b.id}});
    EXPECT_EQ(other["entries"], seeded["entries"]);
    // Of the other user's three own entries only the approved one is listed to others; all three to their author.
    EXPECT_EQ(list(a, "share_babylst", "4").size(), before + 1);
    EXPECT_EQ(list(b, "share_babylst", "4", b.id).size(), 3u);
}

TEST_F(ContestFixture, PicturesOfNoSensibleSizeAreRefused)
{
    const struct {
        const char* path;
        int status;
    } cases[] = {
        {"/fixtures/contest/kite_400x400.svg", 200},  {"/fixtures/contest/kite_16x16.png", 200},
        {"/fixtures/contest/kite_10x400.png", 404},   {"/fixtures/contest/kite_400x1201.png", 404},
        {"/fixtures/contest/kite_400x99999.png", 404}, {"/fixtures/contest/gone.png", 404},
    };
    for (const auto& c : cases) {
        auto r = client()->Get(c.path);
        ASSERT_TRUE(r) << c.path;
        EXPECT_EQ(r->status, c.status) << c.path;
    }
}

} // namespace
} // namespace oltest::service
