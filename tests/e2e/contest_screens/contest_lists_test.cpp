// The contest grids between real peers through devserver: A is this process with the screens on an offscreen
// window, B an olcore child with a placed baby-show entry. A finds B's entry in the newest grid and votes from its
// cell: "投票成功", the cell's count up by exactly one, and B reads its entry's total one higher; a second vote the
// same day shows "今天已经赞过，明天再来吧!" and changes no count.
#include "olcore_child.h"
#include "screens_window.h"
#include "ui_driving.h"

#include "BabyShow/Contest/BabyShowVC.h"
#include "Manager/Model/OLAccount.h"
#include "Manager/OLAccountManager.h"

#include <QDateTime>
#include <QPointer>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

constexpr const char* kSalt = "contest screens salt";

QString freshMobile()
{
    static qint64 n = QDateTime::currentMSecsSinceEpoch() % 10000000;
    return QStringLiteral("139%1").arg(++n * 17 % 100000000, 8, 10, QChar(u'0'));
}

struct Local : oltest::SignedUpLocal {
    Local() : SignedUpLocal(kSalt, "ol-contest-screens", freshMobile(), QStringLiteral("secret12")) {}
};

Local& local() { return oltest::suiteLocal<Local>(); }

class ContestScreensE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(local().ready) << local().server.errorLog();
        ASSERT_TRUE(screens.openHome(CGRect(0, 0, 375, 667)));
    }
    void TearDown() override { screens.close(); }
    BabyShowVC* openBabyShow()
    {
        auto* show = qobject_cast<BabyShowVC*>(UIStoryboard::storyboardWithName(QStringLiteral("ChildrenPresentation"))
                                                   ->instantiateViewControllerWithIdentifier(QStringLiteral("BabyShowVC")));
        if (show && screens.nav)
            screens.nav->pushViewController(show, false);
        screens.window->layoutTreeIfNeeded();
        return show;
    }
    // The cell of the entry with that object id in the list, scrolled into view.
    PresentationCellView* cellOf(PhotoListVC* list, const QString& objectId)
    {
        for (int row = 0; row < list->shareList().size(); ++row) {
            if (list->shareList().at(row)->objectId() != objectId)
                continue;
            const NSIndexPath index = NSIndexPath::indexPathForItem(row, 0);
            list->collectionView()->scrollToItemAtIndexPath(index, UICollectionViewScrollPositionCenteredVertically, false);
            screens.window->layoutTreeIfNeeded();
            return qobject_cast<PresentationCellView*>(list->collectionView()->cellForItemAtIndexPath(index));
        }
        return nullptr;
    }
    // A toast of that text on the screen's view.
    static bool toastShows(UIView* view, const QString& text)
    {
        return oltest::waitUntil([&] {
            const QList<UIToastView*> toasts = UIToastView::toastsIn(view);
            return std::any_of(toasts.begin(), toasts.end(), [&](const UIToastView* t) { return t->text() == text; });
        }, 20000);
    }
    static void dismissToasts(UIView* view)
    {
        for (UIToastView* t : UIToastView::toastsIn(view)) {
            t->removeFromSuperview();
            t->deleteLater();
        }
    }
    // B's total for its entry as B's core reads it from the service in the baby-show list CHANNEL, one B has not
    // loaded before (a refresh keeps the records a channel already holds), until the counts that follow the page
    // show EXPECTED or the time is up; the last total read.
    static int totalSeenBy(oltest::OlcoreChild& b, const std::string& objectId, int channel, int expected)
    {
        int seen = -1;
        oltest::waitUntil([&] {
            const std::size_t mark = b.out().size();
            b.command("contest list 4 " + std::to_string(channel));
            b.waitLine("contest list", 30000, mark);
            b.waitLine("event contest.common", 5000, mark);
            const std::size_t shown = b.out().size();
            b.command("contest show 4 " + std::to_string(channel));
            const std::vector<std::string> groups = b.waitLine("contest record \\d+ " + objectId + " \\d+ (\\d+)", 30000, shown);
            seen = groups.size() < 2 ? -1 : std::stoi(groups[1]);
            return seen == expected;
        }, 30000);
        return seen;
    }

    oltest::ScreensWindow screens;
};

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
