// The older timeline between two relatives through devserver: this test process (A) runs the registry with the
// tab-bar home screen on an offscreen window and the timeline presented over it (showDynamic), an olcore child (B) a
// relative's core. B posts a text and a clip. A pulls down: B's posts show, and with fewer than 20 shares the
// pull-down control goes for good while pulling up still loads more. A comments through the bar (B hears of it),
// answers a comment from its row ("回复%@："), likes B's post (the praise names B as the author), sees a refused
// like's error, plays the clip, forwards it through the posting screen and goes back.
#include "olcore_child.h"
#include "pull_driving.h"

#include "Base/OLFactory.h"
#include "Dynamic/DynamicTextViewController.h"
#include "Dynamic/DynamicViewController.h"
#include "Dynamic/ui/WeiboCell.h"
#include "Dynamic/ui/WeiboCommentContentView.h"
#include "Dynamic/ui/WeiboContentView.h"
#include "Main/OLStoryboards.h"
#include "Manager/Model/OLShare.h"
#include "OrvaleFaceAppDelegate.h"
#include "VideoRecord/VideoPlayViewController.h"
#include "movie/OLTestMovie.h"
#include "ui_driving.h"

#include <QDir>
#include <QImage>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

struct Local : oltest::GuestLocal {
    Local() : GuestLocal("timeline salt", "ol-timeline") {}
};

Local& local() { return oltest::suiteLocal<Local>(); }

class FeedPagesE2ETimeline : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Logged in first: the login's status change would put the home storyboard in the window.
        ASSERT_TRUE(local().ready) << local().server.errorLog();
        oltest::drainEvents(); // the status change is handed over through the event loop
        UIView::setAnimationsCompleteImmediately(true);
        OLRegisterStoryboards();
        window = std::make_unique<UIWindow>(CGRect(0, 0, 320, 568));
        delegate.setWindow(window.get());
        UIApplication::sharedApplication()->setDelegate(&delegate);
        window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        uitest::dismissAlerts();
        window->setRootViewController(nullptr);
        UIApplication::sharedApplication()->setDelegate(nullptr);
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    UIViewController* top() const { return uitest::topScreenOver(window->rootViewController()); }
    // The row of the first post whose share satisfies WHICH, or -1.
    int rowOf(const std::function<bool(const OLShare&)>& which) const
    {
        const QList<DynamicDataPtr>& rows = page->datas();
        for (int i = 0; i < rows.size(); ++i)
            if (rows.at(i)->getData() && which(*rows.at(i)->getData()))
                return i;
        return -1;
    }
    // The comment block of ROW's cell, the row scrolled to the top of the table first.
    WeiboCommentContentView* commentsOf(int row) const
    {
        if (row < 0)
            return nullptr;
        page->weiboView->scrollToRowAtIndexPath(NSIndexPath(0, row), UITableViewScrollPositionTop, false);
        page->weiboView->layoutTreeIfNeeded();
        auto* cell = qobject_cast<WeiboCell*>(page->weiboView->cellForRowAtIndexPath(NSIndexPath(0, row)));
        return cell && !cell->contentViews.isEmpty() ? qobject_cast<WeiboCommentContentView*>(cell->contentViews.last()) : nullptr;
    }

    std::unique_ptr<UIWindow> window;
    OrvaleFaceAppDelegate delegate;
    QPointer<DynamicViewController> page;
};

} // namespace

TEST_F(FeedPagesE2ETimeline, RefreshCommentAnswerLikePlayForwardAndBack)
{
    Local& l = local();
    ASSERT_TRUE(l.ready) << l.server.errorLog();
    oltest::OlcoreChild& b = oltest::suiteChildB<Local>();
    ASSERT_FALSE(b.userId().empty()) << b.log() << l.server.errorLog();
    const nlohmann::json linked = l.server.post("/test/relatives/link", {{"a", Local::userId().toStdString()}, {"b", b.userId()}});
    ASSERT_TRUE(linked.is_object() && linked.value("result", -1) == 0) << linked.dump();

    // B posts a text and a clip with its first picture.
    const QString dir = QString::fromStdString(l.root.path());
    const QString clip = QDir(dir).filePath(QStringLiteral("dumplings.mp4"));
    OLTestMovieSpec spec;
    spec.seconds = 1;
    spec.width = 320;
    spec.height = 240;
    ASSERT_TRUE(OLWriteTestMovie(clip, spec));
    const QString frame = QDir(dir).filePath(QStringLiteral("dumplings.jpg"));
    QImage first(320, 240, QImage::Format_RGB32);
    first.fill(QColor(200, 150, 90));
    ASSERT_TRUE(first.save(frame));
    std::size_t mark = b.out().size();
    b.command("post text 今天包饺子");
    ASSERT_FALSE(b.waitLine("post text \\S+ 2 0", 30000, mark).empty()) << b.log();
    mark = b.out().size();
    b.command("post video " + clip.toStdString() + " 1 320 240 " + frame.toStdString() + " 饺子出锅");
    ASSERT_FALSE(b.waitLine("post video \\S+ 2 0", 60000, mark).empty()) << b.log();

    // The timeline over the tab-bar home screen, the one screen that offers showDynamic (nothing in the application
    // calls it), showing the channel's cache (nothing asked yet).
    oltest::drainEvents();
    window->setRootViewController(delegate.mainStory()->instantiateViewControllerWithIdentifier(QStringLiteral("MainTab")));
    delegate.showDynamic();
    page = qobject_cast<DynamicViewController*>(top());
    ASSERT_TRUE(page) << "the timeline is presented in its navigation controller, not "
                      << (top() ? top()->metaObject()->className() : "nothing") << " over "
                      << window->rootViewController()->metaObject()->className();
    ASSERT_TRUE(page->navigationController());
    window->layoutTreeIfNeeded();
    ASSERT_TRUE(page->refreshHeader() && page->refreshFooter());
    const QString bId = QString::fromStdString(b.userId());
    const auto textPost = [&](const OLShare& s) { return s.userId() == bId && s.content() == QStringLiteral("今天包饺子"); };
    const auto clipPost = [&](const OLShare& s) { return s.userId() == bId && s.type() == 3; };

    // Pulled down: B's posts, and with fewer than 20 shares the pull-down control is gone for the page's life.
    uitest::pull(page->weiboView, 200, page->refreshHeader());
    ASSERT_TRUE(oltest::waitUntil([&] { return rowOf(textPost) >= 0 && rowOf(clipPost) >= 0; }, 30000));
    ASSERT_TRUE(oltest::waitUntil([&] { return !page->refreshHeader(); }, 10000)) << "fewer than 20 shares";
    OLRefreshView* footer = page->refreshFooter();
    ASSERT_TRUE(footer);
    ASSERT_TRUE(oltest::waitUntil([&] { return QScroller::scroller(page->weiboView)->state() == QScroller::Inactive; }, 5000));
    uitest::pull(page->weiboView, -200, footer);
    EXPECT_EQ(footer->statusLabel()->text(), QStringLiteral("正在加载"));
    ASSERT_TRUE(oltest::waitUntil([&] { return footer->state() == OLRefreshView::Normal; }, 20000)) << "the load ends";
    EXPECT_EQ(footer->statusLabel()->text(), QStringLiteral("上拉加载更多"));
    EXPECT_TRUE(page->datas().size() < 20);
    // A touch while the rows still move only stops them: the test's touches wait until the rows rest.
    ASSERT_TRUE(oltest::waitUntil([&] { return QScroller::scroller(page->weiboView)->state() == QScroller::Inactive; }, 5000));

    // A comments on B's text post through the bar, which opens empty; B hears of it.
    DynamicInputViewController* bar = page->inputViewController();
    ASSERT_TRUE(bar);
    uitest::tapFound([&]() -> UIView* {
        WeiboCommentContentView* c = commentsOf(rowOf(textPost));
        return c ? c->btnComment : nullptr;
    });
    EXPECT_EQ(bar->status(), DynamicInputViewController::kShown);
    EXPECT_EQ(bar->textViewContent->text(), QString());
    EXPECT_TRUE(bar->textViewContent->isFirstResponder());
    mark = b.out().size();
    uitest::type(bar->textViewContent, QStringLiteral("饺子真香"));
    uitest::tap(bar->btnSend);
    EXPECT_EQ(bar->status(), DynamicInputViewController::kHidden);
    ASSERT_FALSE(b.waitLine("notice 1100 \\S+ \\S+\n", 30000, mark).empty()) << b.log();
    const auto commented = [&](const QString& content) {
        const int row = rowOf(textPost);
        if (row < 0)
            return OLCommentPtr();
        for (const OLCommentPtr& c : page->datas().at(row)->getData()->commentList())
            if (c->content() == content)
                return c;
        return OLCommentPtr();
    };
    ASSERT_TRUE(oltest::waitUntil([&] { return bool(commented(QStringLiteral("饺子真香"))); }, 20000));
    const OLCommentPtr mine = commented(QStringLiteral("饺子真香"));

    // A tap on that comment's row opens the bar with "回复name："; the answer goes to the commenter.
    const auto commentRow = [&]() -> UIView* {
        WeiboCommentContentView* c = commentsOf(rowOf(textPost));
        return c && c->tableviewComment ? c->tableviewComment->cellForRowAtIndexPath(NSIndexPath(0, 0)) : nullptr;
    };
    ASSERT_TRUE(oltest::waitUntil([&] { return commentRow() != nullptr; }, 10000)) << "the comment's row is drawn";
    uitest::tapFound(commentRow);
    ASSERT_EQ(bar->status(), DynamicInputViewController::kShown);
    const QString prefix = QStringLiteral("回复%1：").arg(mine->name());
    EXPECT_EQ(bar->textViewContent->text(), prefix);
    uitest::type(bar->textViewContent, QStringLiteral("多吃点"));
    uitest::tap(bar->btnSend);
    ASSERT_TRUE(oltest::waitUntil([&] { return bool(commented(prefix + QStringLiteral("多吃点"))); }, 20000))
        << "the text goes as typed, its prefix included";
    EXPECT_EQ(commented(prefix + QStringLiteral("多吃点"))->toUserId(), mine->userId());

    // A likes B's post: the praise names the post's author, and the service takes it.
    const auto praised = [&] {
        const int row = rowOf(textPost);
        const OLSharePtr s = row >= 0 ? page->datas().at(row)->getData() : nullptr;
        return s && s->praise() && s->praise()->praised();
    };
    ASSERT_FALSE(praised());
    uitest::tapFound([&]() -> UIView* {
        WeiboCommentContentView* c = commentsOf(rowOf(textPost));
        return c ? c->btnLike : nullptr;
    });
    ASSERT_TRUE(oltest::waitUntil(praised, 20000)) << uitest::alertMessages().join(' ').toStdString();
    EXPECT_TRUE(uitest::alertMessages().isEmpty()) << uitest::alertMessages().join(' ').toStdString();

    // A like the service refuses shows its error.
    l.server.post("/test/feed/refuse", {{"endpoint", "userPraise"}, {"code", "ERROR_00301"}});
    uitest::tapFound([&]() -> UIView* {
        WeiboCommentContentView* c = commentsOf(rowOf(clipPost));
        return c ? c->btnLike : nullptr;
    });
    ASSERT_TRUE(oltest::waitUntil([] { return !uitest::alertMessages().isEmpty(); }, 20000)) << "the refusal is shown";
    EXPECT_FALSE(uitest::alertMessages().first().isEmpty());
    uitest::dismissAlerts();

    // The clip's play button opens the player over its share.
    uitest::tapFound([&]() -> UIView* {
        const int row = rowOf(clipPost);
        commentsOf(row);
        auto* cell = row >= 0 ? qobject_cast<WeiboCell*>(page->weiboView->cellForRowAtIndexPath(NSIndexPath(0, row))) : nullptr;
        auto* video = cell && cell->contentViews.size() > 2 ? qobject_cast<WeiboVideoContentView*>(cell->contentViews.at(2)) : nullptr;
        return video ? video->btnPlay : nullptr;
    });
    auto* player = qobject_cast<VideoPlayViewController*>(top());
    ASSERT_TRUE(player);
    EXPECT_EQ(player->share(), page->datas().at(rowOf(clipPost))->getData());
    page->navigationController()->popViewControllerAnimated(false);

    // Its forward button opens the posting screen over the share, in forward mode.
    uitest::tapFound([&]() -> UIView* {
        WeiboCommentContentView* c = commentsOf(rowOf(clipPost));
        return c ? c->btnReply : nullptr;
    });
    auto* forward = qobject_cast<DynamicTextViewController*>(top());
    ASSERT_TRUE(forward);
    EXPECT_FALSE(forward->isNewMode());
    EXPECT_EQ(forward->share(), page->datas().at(rowOf(clipPost))->getData());
    uitest::tapBack(forward);
    ASSERT_EQ(top(), page.data());

    // Back: the timeline goes, the home screen is on top again.
    UIViewController* presenter = page->navigationController()->presentingViewController();
    ASSERT_TRUE(presenter);
    uitest::tap(qobject_cast<UIView*>(page->navigationItem()->leftBarButtonItem()->customView()));
    EXPECT_FALSE(presenter->presentedViewController());
}
