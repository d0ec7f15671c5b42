// The family feed between two relatives through devserver: this test process (A) runs the registry with the
// family feed on an offscreen window, an olcore child (B) a relative's core. B's posts reach A's feed through the
// new-post notice; A answers B's comment in the bar under the rows, which B hears of; A praises B's post and
// takes the praise back, each through the row's button. A's vote on its forward of B's contest entry counts for the
// entry; two pictures posted with "also anonymous" reach both feeds, and a text alone is refused.
#include "async_answer.h"
#include "olcore_child.h"
#include "test_pictures.h"

#include "Base/OLFactory.h"
#include "Main/OLStoryboards.h"
#include "Manager/Model/OLAccount.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLAnonyShareManger.h"
#include "Manager/OLBabyShareManger.h"
#include "Manager/OLShareManager.h"
#include "Manager/Model/OLChannel.h"
#include "OrvaleFaceAppDelegate.h"
#include "Share/FamilyShare.h"
#include "Share/HeadADView.h"
#include "Share/NSString+OLShare.h"
#include "ui_driving.h"
#include "uikit/UIToastView.h"

#include <QFile>
#include <QSet>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

struct Local {
    oltest::SipDevServer server{"feed screens salt"};
    oltest::TempDir root{"ol-feed-screens"};
    bool ready = false;
    Local()
    {
        if (server.isReady() && root.ok())
            ready = oltest::loginLocalGuest(server, root.path() + "/local", root.path());
    }
    static QString userId() { return OLFactory::GetInstance()->accountManager()->account()->userId(); }
};

Local& local() { return oltest::suiteLocal<Local>(); }

class FeedScreensE2EFamily : public ::testing::Test {
protected:
    void SetUp() override
    {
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
    // B's picture post: a written picture file and the command.
    void postPictures(oltest::OlcoreChild& b, const std::string& name)
    {
        const QString path = QString::fromStdString(local().root.path()) + QLatin1Char('/') + QString::fromStdString(name);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromStdString(oltest::tinyPng()));
        f.close();
        b.command("post pictures 720 1280 " + path.toStdString());
    }
    // B, an olcore child logged in and linked to A as a relative; null (the failure reported) when it cannot be.
    oltest::OlcoreChild* linkedRelative()
    {
        Local& l = local();
        if (!l.ready) {
            ADD_FAILURE() << l.server.errorLog();
            return nullptr;
        }
        oltest::OlcoreChild& b = oltest::suiteChildB<Local>();
        if (b.userId().empty()) {
            ADD_FAILURE() << b.log() << l.server.errorLog();
            return nullptr;
        }
        const nlohmann::json linked = l.server.post("/test/relatives/link", {{"a", Local::userId().toStdString()}, {"b", b.userId()}});
        if (!linked.is_object() || linked.value("result", -1) != 0) {
            ADD_FAILURE() << linked.dump();
            return nullptr;
        }
        return &b;
    }
    // The row of the first share by USERID in A's table, or -1.
    int shareRowBy(const std::string& userId) const
    {
        const QList<OFShareItem>& rows = page->shareListController()->shareCommentList();
        for (int i = 0; i < rows.size(); ++i)
            if (rows.at(i).type == OFShareItem::Share && rows.at(i).share->userId().toStdString() == userId)
                return i;
        return -1;
    }

    OLShareLayoutScope width{nullptr, 320};
    std::unique_ptr<UIWindow> window;
    OrvaleFaceAppDelegate delegate;
    FamilyShareViewController* page = nullptr;
};

} // namespace

TEST_F(FeedScreensE2EFamily, RelativesPostCommentAnswerAndPraiseThroughTheFeed)
{
    oltest::OlcoreChild* relative = linkedRelative();
    ASSERT_TRUE(relative);
    oltest::OlcoreChild& b = *relative;

    page = makeFamilyShare();
    window->setRootViewController(new UINavigationController(page));
    window->layoutTreeIfNeeded();
    NewShareListViewController* table = page->shareListController();
    ASSERT_TRUE(table);

    // Nothing posted yet: the tip covers the empty feed under the service's banner, which stays in sight, the tip's
    // text clear of its arrow.
    auto* banner = qobject_cast<HeadADView*>(table->tableHeaderView());
    ASSERT_TRUE(banner);
    ASSERT_TRUE(oltest::waitUntil([&] { return banner->rowHeight(QStringLiteral("headpic")) > 0; }, 20000)) << "the family banner";
    window->layoutTreeIfNeeded();
    EXPECT_EQ(page->view()->subviews().last(), page->viewShareTip);
    const CGRect bannerShown = banner->convertRectToView(banner->bounds(), window.get());
    const CGRect tipShown = page->viewShareTip->convertRectToView(page->viewShareTip->bounds(), window.get());
    EXPECT_GT(bannerShown.height(), 0);
    EXPECT_GE(tipShown.top(), bannerShown.bottom()) << "the tip stands under the banner";
    EXPECT_LE(page->lblShareTip->frame().bottom(), page->imageviewShareTip2->frame().top());

    // B posts pictures: A's feed hears of it, asks the service and shows the row.
    postPictures(b, "b1.png");
    ASSERT_TRUE(oltest::waitUntil([&] { return shareRowBy(b.userId()) >= 0; }, 30000)) << b.log();
    OLSharePtr post = table->shareCommentList().at(shareRowBy(b.userId())).share;
    ASSERT_TRUE(oltest::waitUntil([&] { return !post->objectId().isEmpty(); }, 20000));

    // B comments on its post and posts again: the refresh that follows brings the comment under the first post.
    b.command("comment " + post->objectId().toStdString() + " 孩子长高了");
    ASSERT_FALSE(b.waitLine("comment \\S+ 0\n").empty()) << b.log();
    postPictures(b, "b2.png");
    OLCommentPtr comment;
    NSIndexPath commentRow;
    ASSERT_TRUE(oltest::waitUntil([&] {
        const QList<OFShareItem>& rows = table->shareCommentList();
        for (int i = 0; i < rows.size(); ++i)
            if (rows.at(i).type == OFShareItem::Comment && rows.at(i).comment->content() == QStringLiteral("孩子长高了")) {
                comment = rows.at(i).comment;
                commentRow = NSIndexPath(0, i);
                return true;
            }
        return false;
    }, 30000)) << b.log();
    post = table->shareCommentList().at(commentRow.row() - 1).share;
    // The comment's row, found again before each tap: later answers of the service rebuild the rows.
    auto rowOfComment = [&] {
        const QList<OFShareItem>& rows = table->shareCommentList();
        for (int i = 0; i < rows.size(); ++i)
            if (rows.at(i).type == OFShareItem::Comment && rows.at(i).comment->content() == QStringLiteral("孩子长高了"))
                return NSIndexPath(0, i);
        return NSIndexPath();
    };

    // A answers it inline: a tap on the row beside its text (the commenter's name is a link to their shares).
    auto tapComment = [&] {
        uitest::tapFound([&]() -> UIView* {
            commentRow = rowOfComment();
            table->tablView->scrollToRowAtIndexPath(commentRow, UITableViewScrollPositionBottom, false);
            return table->tablView->cellForRowAtIndexPath(commentRow);
        }, [](UIView* cell) { return QPoint(cell->width() - 8, cell->height() / 2); });
    };
    tapComment();
    ASSERT_TRUE(table->inputController());
    EXPECT_EQ(table->inputController()->placeHolderLabel->text(), QStringLiteral("回复%1").arg(comment->name()));
    ASSERT_TRUE(table->btnMask() && table->btnMask()->superview());
    const CGRect r = table->tablView->rectForRowAtIndexPath(commentRow);
    EXPECT_LE(CGRectGetMaxY(r) - table->tablView->contentOffset().y(), table->viewSearch->frame().y() + 1)
        << "the answered comment stands above the bar";
    // The mask closes the bar without sending; the answer goes out when typed.
    uitest::tap(table->btnMask());
    EXPECT_TRUE(table->viewSearch->isHidden());
    tapComment();
    ASSERT_FALSE(table->viewSearch->isHidden());
    uitest::type(table->inputController()->textView, QStringLiteral("是啊，一年高了五厘米"));
    uitest::press(Qt::Key_Return);
    EXPECT_TRUE(table->viewSearch->isHidden());
    // B hears of the answer on its post.
    ASSERT_FALSE(b.waitLine("notice 1100 \\S+ \\S+\n").empty()) << b.log();
    ASSERT_TRUE(oltest::waitUntil([&] {
        for (const OLCommentPtr& c : post->commentList())
            if (c->content() == QStringLiteral("是啊，一年高了五厘米") && c->toUserId().toStdString() == b.userId())
                return true;
        return false;
    }, 20000)) << "A's answer is addressed to B";

    // A praises B's post and takes the praise back, through the row's button. Each answer reloads the list, and a
    // reload may give the post's row another cell: the button is looked up again after the events a tap lets run, and
    // a praise is seen done when the row shows it (the list has taken the answer).
    auto praiseButton = [&]() -> UIButton* {
        const int row = [&] {
            const QList<OFShareItem>& rows = table->shareCommentList();
            for (int i = 0; i < rows.size(); ++i)
                if (rows.at(i).share == post && rows.at(i).type == OFShareItem::Share)
                    return i;
            return -1;
        }();
        if (row < 0)
            return nullptr;
        table->tablView->scrollToRowAtIndexPath(NSIndexPath(0, row), UITableViewScrollPositionTop, false);
        auto* cell = qobject_cast<NewShareCell*>(table->tablView->cellForRowAtIndexPath(NSIndexPath(0, row)));
        return cell ? cell->btnPraise : nullptr;
    };
    auto praised = [&] { return post->praise() && post->praise()->praised(); };
    ASSERT_FALSE(praised());
    ASSERT_TRUE(praiseButton());
    auto praiseTitle = [&] {
        UIButton* b = praiseButton();
        return b ? b->currentTitle().toStdString() : std::string("(no button)");
    };
    auto praiseShown = [&](const std::string& title) { return oltest::waitUntil([&] { return praiseTitle() == title; }, 20000); };
    uitest::tapFound(praiseButton);
    ASSERT_TRUE(oltest::waitUntil(praised, 20000));
    EXPECT_TRUE(praiseShown(" 1")) << praiseTitle();
    uitest::tapFound(praiseButton);
    ASSERT_TRUE(oltest::waitUntil([&] { return !praised(); }, 20000));
    EXPECT_TRUE(praiseShown(" 0")) << praiseTitle();
    EXPECT_TRUE(uitest::alertMessages().isEmpty()) << uitest::alertMessages().join(QLatin1Char(' ')).toStdString();
}

TEST_F(FeedScreensE2EFamily, VoteOnAForwardedEntryAndPicturesPostedToBothFeeds)
{
    Local& l = local();
    ASSERT_TRUE(l.ready) << l.server.errorLog();
    oltest::OlcoreChild& b = oltest::suiteChildB<Local>();
    ASSERT_FALSE(b.userId().empty()) << b.log() << l.server.errorLog();
    // B's baby-show entry, which A passes on into the family feed.
    const nlohmann::json seeded = l.server.post("/test/contests/seed", {{"entries", nlohmann::json::array({
        {{"userId", b.userId()}, {"role", 4}, {"content", "宝宝第一次笑"}, {"picUrl", "http://127.0.0.1:1/p/x_src.jpg"}, {"votes", 2}}})}});
    ASSERT_TRUE(seeded.is_object() && seeded["objectIds"].size() == 1) << seeded.dump();
    const QString entryId = QString::number(seeded["objectIds"][0].get<long long>());
    OLBabyShareManger* contests = OLFactory::GetInstance()->babyShareManger();
    OLShareManager* shares = OLFactory::GetInstance()->shareManager();
    const OLChannelPara newest = OLChannelPara::initWith(4, 0);
    bool listed = false;
    ASSERT_TRUE(contests->asyncGetShareListChannelRefresh(20, newest, OLAsyncCallback([&](const OLAsyncResult&) { listed = true; })));
    ASSERT_TRUE(oltest::waitUntil([&] { return listed; }, 20000));
    OLSharePtr entry;
    for (const OLSharePtr& s : contests->getShareListChannel(newest))
        if (s->objectId() == entryId)
            entry = s;
    ASSERT_TRUE(entry);
    bool forwarded = false;
    ASSERT_TRUE(shares->asyncAddBabyShareForward(entry, OLAsyncCallback([&](const OLAsyncResult& r) { forwarded = r.successed(); })));
    ASSERT_TRUE(oltest::waitUntil([&] { return forwarded; }, 20000));

    // A's feed shows the forward with its vote button; the vote goes to the entry in its own role.
    page = makeFamilyShare();
    window->setRootViewController(new UINavigationController(page));
    window->layoutTreeIfNeeded();
    NewShareListViewController* table = page->shareListController();
    NSIndexPath row;
    ASSERT_TRUE(oltest::waitUntil([&] {
        const QList<OFShareItem>& rows = table->shareCommentList();
        for (int i = 0; i < rows.size(); ++i)
            if (rows.at(i).type == OFShareItem::Share && rows.at(i).share->forwardShare() &&
                rows.at(i).share->forwardShare()->objectId() == entryId) {
                row = NSIndexPath(0, i);
                return true;
            }
        return false;
    }, 20000));
    table->tablView->scrollToRowAtIndexPath(row, UITableViewScrollPositionTop, false);
    auto* cell = qobject_cast<NewShareCell*>(table->tablView->cellForRowAtIndexPath(row));
    ASSERT_TRUE(cell);
    ASSERT_FALSE(cell->btnVote->isHidden());
    uitest::tap(cell->btnVote);
    const auto toasts = [&] {
        QStringList texts;
        for (UIToastView* t : UIToastView::toastsIn(page->view()))
            texts << t->text();
        return texts;
    };
    ASSERT_TRUE(oltest::waitUntil([&] { return toasts().contains(QStringLiteral("投票成功")) || !uitest::alertMessages().isEmpty(); }, 20000));
    EXPECT_EQ(toasts(), QStringList{QStringLiteral("投票成功")}) << uitest::alertMessages().join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(oltest::waitUntil([&] { return entry->praise() && entry->praise()->total() == 3; }, 20000))
        << "the entry has B's two votes and A's";

    // Two pictures handed over by the composer with "also anonymous" on reach both feeds; a text alone is refused.
    ShareTextDataObject data;
    data.msgContent = QStringLiteral("一家人去爬山");
    for (const char* name : {"a1.png", "a2.png"}) {
        QFile f(QString::fromStdString(l.root.path()) + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromStdString(oltest::tinyPng()));
        data.pictures << f.fileName();
    }
    data.pictureSize = QSizeF(720, 1280);
    data.publishBothShare = true;
    page->publish(2, &data);
    ASSERT_TRUE(oltest::waitUntil([&] {
        for (const OFShareItem& item : table->shareCommentList())
            if (item.type == OFShareItem::Share && item.share->content() == data.msgContent && !item.share->shareId().isEmpty())
                return item.share->pictures().size() == 2;
        return false;
    }, 30000)) << "A's family feed shows the post";
    OLAnonyShareManger* anony = OLFactory::GetInstance()->anonyShareManger();
    const OLChannelPara anonyNewest = OLChannelPara::initWithAnony(1, 0); // the own list
    bool fetched = false;
    ASSERT_TRUE(anony->asyncGetShareListChannelRefresh(20, anonyNewest, OLAsyncCallback([&](const OLAsyncResult&) { fetched = true; })));
    ASSERT_TRUE(oltest::waitUntil([&] { return fetched; }, 20000));
    bool inAnonymous = false;
    for (const OLSharePtr& s : anony->getShareListChannel(anonyNewest))
        inAnonymous = inAnonymous || s->content() == data.msgContent;
    EXPECT_TRUE(inAnonymous) << "the anonymous feed shows it too";

    ShareTextDataObject text;
    text.msgContent = QStringLiteral("只有文字");
    uitest::dismissAlerts();
    page->publish(1, &text);
    EXPECT_EQ(uitest::alertMessages(), QStringList{QStringLiteral("暂不支持只发文字，添加一段视频或图片吧")});
}

TEST_F(FeedScreensE2EFamily, OwnPraiseOutranksAPraiseListTheServiceReadBeforeIt)
{
    Local& l = local();
    oltest::OlcoreChild* relative = linkedRelative();
    ASSERT_TRUE(relative);
    oltest::OlcoreChild& b = *relative;
    OLShareManager* shares = OLFactory::GetInstance()->shareManager();
    const OLChannelPara family = OLChannelPara::initWithFamily(0);
    auto refresh = [&] {
        bool done = false;
        EXPECT_TRUE(shares->asyncGetShareListChannelRefresh(20, family, OLAsyncCallback([&](const OLAsyncResult&) { done = true; })));
        return oltest::waitUntil([&] { return done; }, 20000);
    };
    ASSERT_TRUE(refresh());
    QSet<QString> before;
    for (const OLSharePtr& s : shares->getShareListCommon())
        before.insert(s->objectId());
    postPictures(b, "b-praised.png");
    OLSharePtr post;
    ASSERT_TRUE(oltest::waitUntil([&] {
        if (!refresh())
            return false;
        for (const OLSharePtr& s : shares->getShareListCommon())
            if (s->userId().toStdString() == b.userId() && !s->objectId().isEmpty() && !before.contains(s->objectId()))
                post = s;
        return post != nullptr;
    }, 30000)) << b.log();

    // A refresh whose praise list the service reads now and answers only after A's praise has been answered.
    // A's own answer: B's core reads the praise lists of its feed too.
    const auto stall = [&](const std::string& query) { return l.server.get("/test/stall?key=coutUserPraise" + query); };
    stall("&ms=30000&user=" + Local::userId().toStdString());
    int updates = 0;
    QObject owner;
    shares->eventShareCommonUpdate().attachBlock([&](const OLNotification&) { ++updates; }, &owner);
    ASSERT_TRUE(shares->asyncGetShareListChannelRefresh(20, family, {}));
    ASSERT_TRUE(oltest::waitUntil([&] { return !stall("").value("pending", true); }, 20000)) << l.server.errorLog();
    ASSERT_TRUE(oltest::waitUntil([&] { return updates > 0; }, 20000)); // the refresh's comments are in
    oltest::Answer praise;
    ASSERT_TRUE(shares->asyncPraiseShare(post->userId(), post->objectId(), praise.callback()));
    ASSERT_TRUE(praise.wait());
    ASSERT_TRUE(praise.ok());
    ASSERT_TRUE(post->praise() && post->praise()->praised());
    const int seen = updates;
    stall("&release=1");
    ASSERT_TRUE(oltest::waitUntil([&] { return updates > seen; }, 20000));
    EXPECT_TRUE(post->praise() && post->praise()->praised()) << "the praise list read before the praise undid it";
    EXPECT_EQ(post->praise() ? post->praise()->total() : -1, 1);
    // A later refresh reads the praise as the service keeps it.
    ASSERT_TRUE(refresh());
    EXPECT_TRUE(oltest::waitUntil([&] { return post->praise() && post->praise()->praised(); }, 20000));
}
