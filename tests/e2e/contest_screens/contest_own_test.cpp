// The user's own contest entries between two users through devserver: this test process (A) runs the registry with
// the own-entries screen on an offscreen window, an olcore child (B) another user's core. A publishes a picture
// entry through the composer (the album stand-in gives the picture): the toast shows and the screen lists it
// "审核中", while B's newest list does not show it; once the service has approved it, A's screen reads
// "目前排名: N" and B's newest list holds it.
#include "contest_screens.h"

#include "BabyShow/MyBaby/ContestPublish.h"
#include "BabyShow/MyBaby/MyBabyCellView.h"
#include "BabyShow/MyBaby/MyBabyVC.h"
#include "Base/OLFactory.h"
#include "Common/UIViewController+ShareText.h"
#include "Share/ShareTextViewController.h"
#include "album/OLAlbumPicker.h"
#include "composer_steps.h"
#include "uikit/UIToastView.h"

#include <QDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace contestscreens;

namespace {

// The own entries pushed on the home screen's stack.
MyBabyVC* openOwnEntries(oltest::ScreensWindow& screens)
{
    auto* screen = qobject_cast<MyBabyVC*>(UIStoryboard::storyboardWithName(QStringLiteral("ChildrenPresentation"))
                                               ->instantiateViewControllerWithIdentifier(QStringLiteral("MyBabyVC")));
    if (screen && screens.nav)
        screens.nav->pushViewController(screen, false);
    screens.window->layoutTreeIfNeeded();
    return screen;
}

MyBabyCellView* cell(oltest::ScreensWindow& screens, MyBabyVC* s, int item)
{
    screens.window->layoutTreeIfNeeded();
    return qobject_cast<MyBabyCellView*>(s->collectionView()->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(item, 0)));
}

QStringList toasts(UIView* view)
{
    QStringList out;
    for (UIToastView* t : UIToastView::toastsIn(view))
        out.append(t->text());
    return out;
}

QString rankingOf(MyBabyCellView* c) { return c ? c->lblRanking()->text() : QStringLiteral("<no cell>"); }

// B's newest baby-show list, freshly fetched: the share ids it holds.
std::string newestOfB(oltest::OlcoreChild& b)
{
    const std::size_t mark = b.out().size();
    b.command("contest list 4 0");
    const std::vector<std::string> groups = b.waitLine("contest list([^\n]*)\n", 20000, mark);
    return groups.size() < 2 ? "<no answer>" : groups[1];
}

} // namespace

TEST_F(ContestScreensE2E, APublishedEntryIsReviewedThenPlacedAndSeenByAnother)
{
    Local& l = local();
    oltest::OlcoreChild b(l.root.path() + "/b-own", l.server);
    ASSERT_FALSE(b.userId().empty()) << b.log() << l.server.errorLog();
    OLScriptedAlbumPicker album;
    ShareText::setAlbumPicker(&album);
    struct Restore {
        ~Restore() { ShareText::setAlbumPicker(nullptr); }
    } restore;

    const QString file = QDir(QString::fromStdString(l.root.path())).filePath(QStringLiteral("contest-baby.png"));
    QImage baby(1200, 1600, QImage::Format_RGB32);
    baby.fill(QColor(250, 200, 150));
    ASSERT_TRUE(baby.save(file));
    album.next = {file};

    UINavigationController* nav = screens.nav;
    ASSERT_TRUE(nav);
    MyBabyVC* screen = openOwnEntries(screens);
    ASSERT_TRUE(screen);
    auto* tile = qobject_cast<UploadCellView*>(screen->collectionView()->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(0, 0)));
    ASSERT_TRUE(tile);
    uitest::tap(tile->btnUpload());
    auto* composer = qobject_cast<ShareTextViewController*>(nav->topViewController());
    ASSERT_TRUE(uitest::composePicturePost(composer, QStringLiteral("看我的小酒窝")));
    uitest::tap(composer->btnSend);
    ASSERT_TRUE(oltest::waitUntil([&] { return nav->topViewController() == screen; }));

    ASSERT_TRUE(oltest::waitUntil([&] { return toasts(screen->view()).contains(ContestPublish::publishedText()); }, 30000))
        << l.server.errorLog();
    ASSERT_TRUE(oltest::waitUntil([&] { return screen->shareList().size() == 1; }, 20000));
    const QString shareId = screen->shareList().first()->shareId();
    ASSERT_FALSE(shareId.isEmpty());
    EXPECT_EQ(rankingOf(cell(screens, screen, 1)), QStringLiteral("审核中"));
    const std::string before = newestOfB(b);
    ASSERT_NE(before, "<no answer>") << b.log();
    EXPECT_EQ(before.find(shareId.toStdString()), std::string::npos) << "an entry under review is its author's alone";

    const nlohmann::json reviewed = l.server.post("/test/contests/review", {{"id", shareId.toLongLong()}, {"status", 1}});
    ASSERT_TRUE(reviewed.is_object() && !reviewed.contains("errorCode")) << reviewed.dump();
    uitest::tapBack(screen);
    ASSERT_TRUE(oltest::waitUntil([&] { return nav->topViewController() != screen; }));
    screen = openOwnEntries(screens);
    ASSERT_TRUE(screen);
    ASSERT_TRUE(oltest::waitUntil([&] { return rankingOf(cell(screens, screen, 1)).startsWith(QStringLiteral("目前排名: ")); }, 20000))
        << rankingOf(cell(screens, screen, 1)).toStdString();
    EXPECT_NE(rankingOf(cell(screens, screen, 1)), QStringLiteral("目前排名: 0"));
    EXPECT_TRUE(cell(screens, screen, 1)->btnVote()->isEnabled());
    EXPECT_NE(newestOfB(b).find(shareId.toStdString()), std::string::npos) << "approved, every user sees it";
}
