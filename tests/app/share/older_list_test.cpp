// The older share list through the window, opened as its scene: the empty-list tip, the header of the new-comments
// tip and the banner (hidden on a share's own page), the long-press report of a share or of the comment under the
// finger, the input bar (kept in the detail layout, closed by the mask in the list), answers to an anonymous
// share's comments opening the share, rows whose cells end where the row height says, and the Weibo share.
#include "feed_table_support.h"
#include "clone_paths.h"

#include "Share/CommentListCell.h"
#include "Share/OLShare+NewUI.h"
#include "Share/ShareListViewController.h"
#include "outside/OutsideClients.h"
#include "uikit/UIClock.h"

#include "ol_test_wait.h"

#include <QPainter>

using namespace feedtable;

namespace {

// Adds the answers that only the older list asks for: the number of new comments, and the taps on
// its tip and banner.
class OlderDelegate : public RecordingListDelegate {
public:
    // The tests set this before the list asks; 0 means that no tip is shown.
    int newComments = 0;
    int getRealtimeCommentCount() override { return newComments; }
    void clickRealtimeTip() override { calls << QStringLiteral("tip"); }
    void clickHeaderBanner() override { calls << QStringLiteral("banner"); }
};

// The list is opened from its storyboard scene in a 320 x 568 window. A test may call open() more
// than once; list then points to the newest one, and earlier pointers to its cells must not be
// used.
class OlderList : public ::testing::Test {
protected:
    void SetUp() override
    {
        UIView::setAnimationsCompleteImmediately(true);
        UIImage::addResourceFolder(QString::fromStdString(oltest::sourcePath("resources/images"))); // the tip's picture is read
        OLRegisterStoryboards();
        window = std::make_unique<UIWindow>(CGRect(0, 0, 320, 568));
        navigation.setWindow(window.get());
        UIApplication::sharedApplication()->setDelegate(&navigation);
        window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        uitest::dismissAlerts();
        // Done here and not at the end of the test, so real time also returns when an ASSERT has
        // left a test early.
        UIClock::setFake(false);
        UIApplication::sharedApplication()->setDelegate(nullptr);
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The scene "shareListOld", configured by SETUP, shown with SHARES.
    ShareListViewController* open(const QList<OLSharePtr>& shares, const std::function<void(ShareListViewController*)>& setup = {},
                                  bool withDelegate = true)
    {
        UIViewController* made = UIStoryboard::storyboardWithName("Share")->instantiateViewControllerWithIdentifier("shareListOld");
        list = qobject_cast<ShareListViewController*>(made);
        EXPECT_TRUE(list) << "the scene is the older list";
        if (!list)
            return nullptr;
        if (withDelegate)
            list->setDelegate(&listDelegate);
        // Runs before the list enters the window, so modes such as the detail layout or the report
        // menu are set by the time the view loads. The shares follow once it is in the window.
        if (setup)
            setup(list);
        window->setRootViewController(new UINavigationController(list));
        list->setShareList(shares);
        window->layoutTreeIfNeeded();
        return list;
    }
    ShareListCell* cellAt(int row) const
    {
        // The layout comes first, since rows that were reloaded have no cells until then. The
        // result is null for a row that is off screen.
        list->tablView->layoutTreeIfNeeded();
        return qobject_cast<ShareListCell*>(list->tablView->cellForRowAtIndexPath(NSIndexPath(0, row)));
    }

    // Taps the comment button of ROW's cell as it is when touched: the list reloads its rows a moment after a page
    // arrives, which may give a share another cell between a look and a tap.
    void tapComment(int row) const
    {
        uitest::tapFound([this, row]() -> UIView* {
            ShareListCell* cell = cellAt(row);
            return cell ? cell->btnComment : nullptr;
        });
    }

    // Sets the layout width to the window's 320, as a member so that it holds for the whole test;
    // heights worked out for another width would not fit the rows.
    OLShareLayoutScope width{nullptr, 320};
    std::unique_ptr<UIWindow> window;
    RecordingNavigation navigation;
    OlderDelegate listDelegate;
    ShareListViewController* list = nullptr;
};

TEST_F(OlderList, AnEmptyListShowsTheTipInPlaceOfTheTable)
{
    // The first round has no delegate at all: the list has to show its tip without anyone to ask.
    for (bool withDelegate : {false, true}) {
        SCOPED_TRACE(withDelegate ? "with a delegate" : "opened with nobody behind it");
        ASSERT_TRUE(open({}, {}, withDelegate));
        EXPECT_FALSE(list->viewShareTip->isHidden());
        EXPECT_EQ(list->lblShareTip->text(), QStringLiteral("您的亲友还没有发布过和视频"));
        EXPECT_FALSE(list->imageviewShareTip->image().isNull()) << "the no-login picture";
        EXPECT_TRUE(list->tablView->isHidden());
        // Rows come: the tip goes.
        list->setShareList({share(0, 1)});
        EXPECT_TRUE(list->viewShareTip->isHidden());
        EXPECT_FALSE(list->tablView->isHidden());
        // One row although the share has a comment: here the comments sit in a table inside the
        // share's cell, unlike the feed table, which gives each its own row.
        EXPECT_EQ(list->tablView->numberOfRowsInSection(0), 1);
    }
}

// The header's height is the sum of its shown parts: banner 96 and tip 48 make 144, the tip alone
// 48, neither of them 0.
TEST_F(OlderList, TheHeaderShowsNewCommentsUnderTheBannerButNotOnAShareOwnPage)
{
    listDelegate.newComments = 3;
    // Kept as a function because the last part uses it again, to show that a share's own page
    // drops even a configured banner.
    auto banner = [](ShareListViewController* l) {
        l->setBShowHeaderBanner(true);
        l->setStrHeaderBannerImage(QStringLiteral("share_family_empty"));
    };
    ASSERT_TRUE(open({share(0, 1)}, banner));
    UIView* header = list->tablView->tableHeaderView();
    ASSERT_TRUE(header);
    EXPECT_FALSE(header->isHidden());
    EXPECT_EQ(header->frame().height(), 144);
    auto* tip = qobject_cast<UILabel*>(list->viewHeaderTip->viewWithTag(2));
    ASSERT_TRUE(tip);
    EXPECT_EQ(tip->text(), QStringLiteral("3条新消息"));
    EXPECT_EQ(list->viewHeaderTip->frame().y(), 96) << "the tip right below the banner";
    uitest::tap(tip);
    uitest::tap(list->imageviewHeaderBanner);
    EXPECT_EQ(listDelegate.calls, (QStringList{"tip", "banner"}));

    // Without the banner the tip stands alone at the top; with no new comment the header is gone.
    ASSERT_TRUE(open({share(0, 1)}));
    EXPECT_EQ(list->tablView->tableHeaderView()->frame().height(), 48);
    listDelegate.newComments = 0;
    // The count is asked from the delegate again on a refresh; changing the number alone would not
    // move the header.
    list->refreshTableView();
    EXPECT_EQ(list->tablView->tableHeaderView()->frame().height(), 0);

    // A share's own page has no header even with new comments and the banner.
    listDelegate.newComments = 3;
    const OLSharePtr own = share(0, 2);
    ASSERT_TRUE(open({own}, [&](ShareListViewController* l) {
        banner(l);
        // Giving the list a share makes it that share's own page, and this outweighs both the
        // banner and the three new comments.
        l->setShare(own);
    }));
    EXPECT_EQ(list->tablView->tableHeaderView()->frame().height(), 0);
    EXPECT_TRUE(list->tablView->tableHeaderView()->isHidden());
}

TEST_F(OlderList, ALongPressReportsTheShareOrTheCommentUnderTheFinger)
{
    UIClock::setFake(true);
    const OLSharePtr s = share(0, 3);
    ASSERT_TRUE(open({s}, [](ShareListViewController* l) { l->setAllowReport(true); }));
    ASSERT_TRUE(cellAt(0));
    struct Case {
        const char* name;
        std::function<UIView*()> where; // found when the finger comes down: a reload gives rows other cells
        QString report;
    };
    // Looks for the comment in the table inside row 0's cell, which is laid out first so that its
    // second row has a cell.
    auto secondComment = [this]() -> UIView* {
        ShareListCell* c = cellAt(0);
        c->tableComment->layoutTreeIfNeeded();
        return c->tableComment->cellForRowAtIndexPath(NSIndexPath(0, 1));
    };
    // The third case repeats the first after a press on a comment: the report must name "-" again,
    // so the comment of the press before may not be remembered.
    const Case cases[] = {
        {"beside the comments, on the text", [this] { return cellAt(0)->viewContent; }, "report " + s->shareId() + " -"},
        {"on the second comment", secondComment, "report " + s->shareId() + " " + s->commentList()[1]->commentId()},
        {"on the text again", [this] { return cellAt(0)->viewContent; }, "report " + s->shareId() + " -"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        listDelegate.calls.clear();
        // Asked for only now, after the sheet of the previous case has closed, so the view belongs
        // to the cell that is on screen.
        UIView* where = c.where();
        ASSERT_TRUE(where);
        {
            uitest::Touch hold(where);
            // One millisecond short of the limit; the step after it completes the 600.
            UIClock::advance(599);
            EXPECT_EQ(topSheet(), nullptr) << "a shorter press is no long press";
            UIClock::advance(1);
        }
        auto* sheet = qobject_cast<UIActionSheet*>(topSheet());
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->shownButtonTitles(), (QStringList{"举报", "取消"}));
        uitest::tapSheetButton(sheet, QStringLiteral("举报"));
        EXPECT_EQ(listDelegate.calls, QStringList{c.report});
        // Lifting the finger after a long press must not count as a tap, which would open the
        // input bar for an answer.
        EXPECT_TRUE(list->viewSearch->isHidden()) << "the press is no tap: no answer begins";
    }
}

TEST_F(OlderList, TheDetailLayoutKeepsItsInputBarAndTheListClosesIt)
{
    const OLSharePtr s = share(0, 2);
    ASSERT_TRUE(open({s}, [&](ShareListViewController* l) {
        l->setShowShareDetail(true);
        // Both settings are needed for this page: the first chooses the detail layout, the second
        // names the share it is about.
        l->setShare(s);
    }));
    EXPECT_FALSE(list->viewSearch->isHidden()) << "the detail layout shows its bar at once";
    EXPECT_LE(CGRectGetMaxY(list->tablView->frame()), list->viewSearch->frame().y()) << "the table ends above the bar";
    EXPECT_EQ(OLShareUI::currentCommentListCount(*s), 2) << "the share shows all its comments";
    ShareListCell* cell = cellAt(0);
    ASSERT_TRUE(cell);
    cell->tableComment->layoutTreeIfNeeded();
    // The inner table may not have to scroll: if its content were taller than its frame, the last
    // comment would be cut off.
    EXPECT_LE(cell->tableComment->contentSize().height(), cell->tableComment->frame().height()) << "every comment whole";
    EXPECT_EQ(cell->tableComment->visibleCells().size(), 2);
    tapComment(0);
    // Tapping the comment button lays the mask over the page; without it the tap below would have
    // nothing to hit.
    ASSERT_TRUE(list->btnMask() && list->btnMask()->superview());
    uitest::tap(list->btnMask());
    EXPECT_FALSE(list->viewSearch->isHidden()) << "the mask keeps the detail layout's bar";

    // The list: the comment button opens the bar, the mask closes it, a sent text reaches the delegate.
    const OLSharePtr r = share(0, 1);
    // A new list without the detail layout; from here list and its bar are other objects than
    // above.
    ASSERT_TRUE(open({r}));
    EXPECT_TRUE(list->viewSearch->isHidden());
    tapComment(0);
    EXPECT_FALSE(list->viewSearch->isHidden());
    uitest::tap(list->btnMask());
    EXPECT_TRUE(list->viewSearch->isHidden());
    tapComment(0);
    uitest::type(list->inputController()->textView, QStringLiteral("好"));
    uitest::press(Qt::Key_Return);
    // The "-" stands for the comment being answered: the button on the share answers the share
    // itself. Return sends the text.
    EXPECT_EQ(listDelegate.calls.last(), "comment " + r->shareId() + " - 好");
    EXPECT_TRUE(list->viewSearch->isHidden()) << "sent, the list's bar closes";
}

TEST_F(OlderList, AnswersToAnAnonymousShareOpenItInTheList)
{
    const OLSharePtr anonymous = share(7, 2);
    const OLSharePtr family = share(0, 2);
    ASSERT_TRUE(open({anonymous, family}));
    tapComment(0);
    // The same route as a tap on an anonymous share in the feed table, with an empty field and the
    // role 7 at its end.
    EXPECT_EQ(navigation.routes, QStringList{"share  " + anonymous->shareId() + " 7"});
    EXPECT_TRUE(list->viewSearch->isHidden()) << "no input bar for it";
    tapComment(1);
    EXPECT_FALSE(list->viewSearch->isHidden()) << "a family share is answered in the bar";
    // The bar must know whose answer it holds: the second share, not the anonymous one tapped
    // before it.
    EXPECT_EQ(list->selectedShare(), family);
}

// A picture of W x H pixels of noise, which JPEG cannot make small.
UIImage noisyPicture(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    // A fixed seed gives the same pixels in each run, so the sizes that the Weibo test depends on
    // do not vary.
    quint32 seed = 7;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // A linear congruential step; the unsigned 32-bit value wraps around by design, so the
            // overflow is defined.
            seed = seed * 1103515245u + 12345u;
            // The shift drops the lowest eight bits, the least random ones of such a generator,
            // and leaves 24 bits for red, green and blue.
            image.setPixel(x, y, seed >> 8);
        }
    return UIImage(QPixmap::fromImage(image));
}

// One share of each shape that changes the row's height: text, one picture, four pictures, a
// video, more comments than are shown, a ranked contest entry and an anonymous share. For each,
// the drawn parts are compared with the height the table reserved.
TEST_F(OlderList, RowsEndWhereTheirHeightSays)
{
    const OLSharePtr text = share(0, 3);
    const OLSharePtr lone = share(0, 0, kOther, 2);
    lone->setPictures({QStringLiteral("http://127.0.0.1:9/a.jpg")});
    // The size is given with the share, so the row can be measured without the picture having
    // loaded: 300 x 100 is shown at half, 150 x 50.
    lone->setHorizontalPixel(300);
    lone->setVerticalPixel(100);
    const OLSharePtr grid = share(0, 2, kOther, 2);
    grid->setPictures({"http://127.0.0.1:9/1.jpg", "http://127.0.0.1:9/2.jpg", "http://127.0.0.1:9/3.jpg", "http://127.0.0.1:9/4.jpg"});
    const OLSharePtr video = share(0, 1, kOther, 3);
    video->setPictures({QStringLiteral("http://127.0.0.1:9/cover.jpg")});
    // Two more than the ten comments that a row shows, so the footer has to appear.
    const OLSharePtr many = share(0, 12);
    const OLSharePtr contest = share(4, 1, kOther, 2);
    contest->setPictures({QStringLiteral("http://127.0.0.1:9/b.jpg")});
    contest->setRank(3);
    const OLSharePtr anonymous = share(7, 2);
    const QList<OLSharePtr> shares{text, lone, grid, video, many, contest, anonymous};
    ASSERT_TRUE(open(shares));
    for (int row = 0; row < shares.size(); ++row) {
        SCOPED_TRACE(row);
        // Puts the row at the top, so it has a cell to measure and as much of the window as
        // possible.
        list->tablView->scrollToRowAtIndexPath(NSIndexPath(0, row), UITableViewScrollPositionTop, false);
        ShareListCell* cell = cellAt(row);
        ASSERT_TRUE(cell);
        const CGFloat height = list->tablView->rectForRowAtIndexPath(NSIndexPath(0, row)).height();
        CGFloat lowest = 0;
        // Finds the lowest edge of the parts that are really drawn; hidden and empty views keep
        // frames that would spoil the result.
        for (UIView* part : cell->contentView()->subviews())
            if (!part->isHidden() && part->frame().height() > 0)
                lowest = std::max(lowest, CGRectGetMaxY(part->frame()));
        EXPECT_LE(lowest, height) << "nothing of the share below its row";
        // With the check above this leaves a band of 15: in a row 200 high the lowest part must
        // end between 185 and 200.
        EXPECT_GE(lowest, height - 15) << "no gap under the share beyond the bottom margin";
    }
    // The first share's comment rows show their texts whole inside their rows.
    list->tablView->scrollToRowAtIndexPath(NSIndexPath(0, 0), UITableViewScrollPositionTop, false);
    ShareListCell* first = cellAt(0);
    ASSERT_TRUE(first);
    first->tableComment->layoutTreeIfNeeded();
    const QList<UITableViewCell*> rows = first->tableComment->visibleCells();
    ASSERT_EQ(rows.size(), 3);
    for (UITableViewCell* row : rows) {
        auto* comment = qobject_cast<CommentListCell*>(row);
        ASSERT_TRUE(comment);
        const CGRect text = comment->viewContent->frame();
        EXPECT_GE(text.y(), 0) << comment->lblText->frame().height();
        EXPECT_LE(CGRectGetMaxY(text), comment->frame().height()) << "the text cut at the row's foot";
    }
    // The lone wide picture is 150 x 50; eleven or more comments show ten and the expanding footer.
    list->tablView->scrollToRowAtIndexPath(NSIndexPath(0, 1), UITableViewScrollPositionTop, false);
    ASSERT_TRUE(cellAt(1));
    EXPECT_EQ(cellAt(1)->imgViewImage->frame().size(), CGSize(150, 50));
    list->tablView->scrollToRowAtIndexPath(NSIndexPath(0, 4), UITableViewScrollPositionBottom, false);
    ShareListCell* manyCell = cellAt(4);
    ASSERT_TRUE(manyCell && manyCell->btnMoreComment);
    // The share still holds twelve comments; only the inner table stops at ten.
    EXPECT_EQ(manyCell->tableComment->numberOfRowsInSection(0), 10);
    EXPECT_EQ(manyCell->btnMoreComment->currentTitle(), QStringLiteral("更多评论"));
    // The pictures that fail to load reload their rows, which may give the share another cell meanwhile.
    uitest::tapFound([&]() -> UIView* {
        ShareListCell* cell = cellAt(4);
        return cell ? cell->btnMoreComment : nullptr;
    });
    ASSERT_FALSE(navigation.routes.isEmpty());
    // The footer opens the share's own page instead of lengthening the row; the 0 is the family
    // role.
    EXPECT_EQ(navigation.routes.last(), "share  " + many->shareId() + " 0");
}

class RecordingWeibo : public WeiboSDKBackend {
public:
    // The list is borrowed from the test and must outlive the backend, which is why the test takes
    // the backend out again.
    explicit RecordingWeibo(QList<QVariantMap>* sent) : m_sent(sent) {}
    bool registerApp(const QString&) override { return true; }
    // Answers yes, so the test does not depend on an installed app.
    bool isWeiboAppInstalled() override { return true; }
    bool handleOpenURL(const QUrl&, WeiboSDKDelegate*) override { return false; }
    bool sendRequest(const QVariantMap& request) override
    {
        // Kept as it was sent, so the test can read the fields by name.
        m_sent->append(request);
        return true;
    }
    void logOutWithToken(const QString&) override {}

private:
    QList<QVariantMap>* m_sent;
};

TEST_F(OlderList, AWeiboShareCarriesThePictureOrTheVideo)
{
    QList<QVariantMap> sent;
    WeiboSDK::setBackend(std::make_unique<RecordingWeibo>(&sent));
    const UIImage small = noisyPicture(40, 40);
    const UIImage big = noisyPicture(400, 400);
    // Guards for the fixtures: 32768 bytes at quality 0.5 is where the thumbnail's treatment
    // changes, so one picture must lie on each side of it or the last check would prove nothing.
    ASSERT_GE(UIImageJPEGRepresentation(big, 0.5).size(), 32768) << "the fixture must be big enough";
    ASSERT_LT(UIImageJPEGRepresentation(small, 0.5).size(), 32768);
    const OLSharePtr picture = share(0, 0, kOther, 2);
    const OLSharePtr video = share(0, 0, kOther, 3);
    video->setTid(QStringLiteral("tid-5"));
    video->setVideoUrl(QStringLiteral("http://127.0.0.1:9/v.mp4"));
    // An empty list is enough, since doWeiBo() is handed its share and picture directly.
    ASSERT_TRUE(open({}));
    // No share, so nothing may be sent: four calls give three requests, and sent[0] already
    // belongs to the picture share.
    list->doWeiBo(nullptr, small);
    list->doWeiBo(picture, small);
    list->doWeiBo(video, small);
    list->doWeiBo(video, big);
    // Taken out before the checks: the backend points to the local list, and a failed ASSERT below
    // would leave the test with it still installed.
    WeiboSDK::setBackend(nullptr);
    ASSERT_EQ(sent.size(), 3) << "nothing without a share";
    EXPECT_EQ(sent[0].value("text").toString(), picture->content());
    // A picture share sends the image itself at full quality and has no object id, which is what
    // tells it from a video.
    EXPECT_EQ(sent[0].value("imageData").toByteArray(), UIImageJPEGRepresentation(small, 1.0));
    EXPECT_FALSE(sent[0].contains("objectID"));
    EXPECT_EQ(sent[1].value("objectID").toString(), "tid-5");
    EXPECT_EQ(sent[1].value("title").toString(), QStringLiteral("托维玛视频"));
    EXPECT_EQ(sent[1].value("videoStreamUrl").toString(), video->videoUrl());
    EXPECT_EQ(sent[1].value("webpageUrl").toString(), video->createVideoPlayUrl());
    // The small picture stays under the limit, so its thumbnail goes at 0.5, while the big one in
    // the next request drops to 0.3.
    EXPECT_EQ(sent[1].value("thumbnailData").toByteArray(), UIImageJPEGRepresentation(small, 0.5));
    EXPECT_EQ(sent[2].value("thumbnailData").toByteArray(), UIImageJPEGRepresentation(big, 0.3)) << "a big thumbnail goes at 0.3";
}

} // namespace
