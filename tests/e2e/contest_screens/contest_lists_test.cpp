// The contest grids between real peers through devserver: A is this process with the screens on an offscreen
// window, B an olcore child with a placed baby-show entry. A finds B's entry in the newest grid and votes from its
// cell: "投票成功", the cell's count up by exactly one, and B reads its entry's total one higher; a second vote the
// same day shows "今天已经赞过，明天再来吧!" and changes no count.
#include "contest_screens.h"

namespace {

// Declared in the file's anonymous namespace, so that a helper local() of another file compiled in the same
// batch is an error here and not the one silently called.
using contestscreens::local;

TEST_F(ContestScreensE2E, AVotesForBsEntryFromACellAndBsTotalGoesUpByOne)
{
    oltest::OlcoreChild b(local().root.path() + "/b", local().server);
    ASSERT_FALSE(b.userId().empty()) << b.log();
    const nlohmann::json seeded = local().server.post(
        "/test/contests/seed", {{"entries", {{{"userId", b.userId()}, {"role", 4}, {"content", "我家宝宝会走路啦"}, {"status", 1}, {"votes", 6},
                                              {"picUrl", "http://127.0.0.1:" + std::to_string(local().server.httpPort()) + "/fixtures/contest/kite_300x400.png"}}}}});
    ASSERT_EQ(seeded["objectIds"].size(), 1u) << seeded.dump();
    const std::string objectId = std::to_string(seeded["objectIds"][0].get<long long>());
    ASSERT_EQ(totalSeenBy(b, objectId, 0, 6), 6) << b.out();

    BabyShowVC* show = openBabyShow();
    ASSERT_TRUE(show);
    PhotoListVC* newest = show->photoListVCNew();
    const QString id = QString::fromStdString(objectId);
    PresentationCellView* cell = nullptr;
    ASSERT_TRUE(oltest::waitUntil([&] {
        cell = cellOf(newest, id);
        return cell && cell->btnVote()->titleForState(UIControlStateNormal) == "6";
    }, 20000)) << "B's entry with its six votes";

    QPointer<PresentationCellView> tapped(cell);
    uitest::tap(cell->btnVote());
    EXPECT_TRUE(toastShows(newest->view(), QStringLiteral("投票成功")));
    // As the toast shows, the tapped cell counts the vote once (the manager's total already holds it).
    ASSERT_TRUE(tapped);
    EXPECT_EQ(tapped->btnVote()->titleForState(UIControlStateNormal), "7");
    cell = cellOf(newest, id);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->btnVote()->titleForState(UIControlStateNormal), "7") << "up by exactly one";
    EXPECT_EQ(totalSeenBy(b, objectId, 2, 7), 7) << b.out();

    dismissToasts(newest->view());
    uitest::tapFound([&] { return cellOf(newest, id)->btnVote(); });
    EXPECT_TRUE(toastShows(newest->view(), QStringLiteral("今天已经赞过，明天再来吧!")));
    EXPECT_EQ(cellOf(newest, id)->btnVote()->titleForState(UIControlStateNormal), "7");
    EXPECT_EQ(totalSeenBy(b, objectId, 4, 7), 7) << "the refused vote counted nothing";
}

} // namespace
