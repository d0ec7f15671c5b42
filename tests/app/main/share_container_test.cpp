// The share container on the signed-in home screen against devserver, tapped through the window: each tab makes
// its page once and selects itself with the indicator under it; pages sharing a slot show the one asked for in
// front; logout returns to the anonymous page; the message tab counts the unread message-box entries and puts the
// count on the application's icon; the anonymous tab's dot shows for a new anonymous share or an unread comment;
// the middle tab's area title comes from the account's area code, else the located place; the family feed is a
// few taps away from the home screen, and its publish button opens the composer.
#include "main_fixture.h"
#include "scripted_place.h"

#include "Base/OLEventHandler.h"
#include "Base/OLEvents.h"
#include "Common/UIView+BadgeView.h"
#include "Share/AnonymFilterShareViewController.h"
#include "Manager/Model/OLAccount.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLAnonyShareManger.h"
#include "Manager/Model/OLShare.h"
#include "Manager/OLMessageInfo.h"
#include "Manager/OLShareManager.h"
#include "Share/AnonymShareViewController.h"
#include "Share/FamilyShareViewController.h"
#include "Share/ShareFoundViewController.h"
#include "Share/SharePages.h"
#include "Share/ShareStyle.h"
#include "Share/ShareTextViewController.h"
#include "Share/ShareViewController.h"
#include "VideoRecord/VideoCaptureViewController.h"
#include "capture/OLTestMovieCaptureSession.h"

#include "qstring_print.h"

namespace {

class ShareContainerTest : public maintest::MainScreenFixture {
protected:
    ShareViewController* container(FYMainViewController* home)
    {
        return home ? qobject_cast<ShareViewController*>(home->shareListController()) : nullptr;
    }
    static QList<UIButton*> selectedTabs(ShareViewController* share)
    {
        QList<UIButton*> on;
        for (UIButton* b : {share->btnAnoym(), share->btnFamily(), share->btnMessage(), share->btnBabyShow()})
            if (b->isSelected())
                on << b;
        return on;
    }
    // The page shown: in front in its slot, the paged area scrolled to it, its tab alone selected, the indicator under it.
    static void expectShown(ShareViewController* share, UIViewController* page, UIButton* tab)
    {
        ASSERT_TRUE(page);
        EXPECT_EQ(share->currentPage(), page);
        EXPECT_EQ(page->view()->superview(), share->scrollViewContainer());
        EXPECT_EQ(share->scrollViewContainer()->contentOffset().x(), page->view()->frame().x());
        EXPECT_EQ(selectedTabs(share), QList<UIButton*>{tab});
        EXPECT_EQ(share->viewTopic()->frame().x(), tab->frame().x());
        EXPECT_EQ(share->viewTopic()->frame().width(), tab->frame().width());
    }
    // From the home screen through the window: 动态, the middle tab (the groups' page), the found tab, its "亲友圈"
    // row, to the family feed pushed on the home screen's stack.
    FamilyShareViewController* familyFeedFromHome(FYMainViewController* home)
    {
        ShareViewController* share = container(home);
        EXPECT_TRUE(share);
        if (!share)
            return nullptr;
        uitest::tap(home->btnBuddyList());
        uitest::tap(home->btnShare());
        EXPECT_EQ(share->view()->superview(), home->containerView()) << "动态 shows the share page";
        uitest::tap(share->btnFamily());
        expectShown(share, share->groupController(), share->btnFamily());
        uitest::tap(share->btnBabyShow());
        auto* found = qobject_cast<ShareFoundViewController*>(share->shareFoundController());
        EXPECT_TRUE(found);
        if (!found)
            return nullptr;
        expectShown(share, found, share->btnBabyShow());
        UITableViewCell* familyRow = nullptr;
        for (NSInteger row = 0; row < found->tableView()->numberOfRowsInSection(0); ++row)
            if (UITableViewCell* cell = found->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0));
                cell && cell->tag() == ShareFoundViewController::kTagFamilyShare)
                familyRow = cell;
        EXPECT_TRUE(familyRow);
        if (!familyRow)
            return nullptr;
        EXPECT_EQ(familyRow->textLabel()->text(), "亲友圈");
        uitest::tap(familyRow);
        auto* feed = waitForPushed<FamilyShareViewController>();
        EXPECT_TRUE(feed) << "the row opens the family feed";
        if (feed) {
            EXPECT_FALSE(feed->share()) << "the feed, not one share's page";
        }
        return feed;
    }
    static void postBoxChanged()
    {
        OLEventHandler(QLatin1String(OLEventMessageInfoListUpdate)).invokeInMainThread(OLAsyncResult(QVariant(), true, OLError()));
        oltest::drainEvents();
    }
};

TEST_F(ShareContainerTest, EachTabMakesItsPageOnceAndSelectsItself)
{
    FYMainViewController* home = signIn();
    ShareViewController* share = container(home);
    ASSERT_TRUE(share) << "the home screen's share page is the share container";
    EXPECT_EQ(share->category(), ShareViewController::kAnonym);
    auto* anonym = qobject_cast<AnonymFilterShareViewController*>(share->anonymFilterController());
    ASSERT_TRUE(anonym);
    expectShown(share, anonym, share->btnAnoym());
    EXPECT_EQ(anonym->view()->frame().y(), ShareStyle::kTabBarHeight) << "pages lie under the tab bar";
    for (UIViewController* made : {share->familyController(), share->groupController(), share->messageController(),
                                   share->shareFoundController(), share->babyShowVC()})
        EXPECT_EQ(made, nullptr) << "pages are made on their first showing";

    using Page = UIViewController* (*)(const ShareViewController*);
    struct Tab {
        const char* name;
        UIButton* tab;
        int category;
        Page page;
    };
    const QList<Tab> tabs = {
        {"groups", share->btnFamily(), ShareViewController::kGroups, [](const ShareViewController* s) { return s->groupController(); }},
        {"message box", share->btnMessage(), ShareViewController::kMessageBox,
         [](const ShareViewController* s) { return s->messageController(); }},
        {"found", share->btnBabyShow(), ShareViewController::kFound, [](const ShareViewController* s) { return s->shareFoundController(); }},
        {"anonymous", share->btnAnoym(), ShareViewController::kAnonym,
         [](const ShareViewController* s) { return s->anonymFilterController(); }}};
    QList<UIViewController*> first;
    for (int round = 0; round < 2; ++round) {
        for (const Tab& t : tabs) {
            SCOPED_TRACE(t.name);
            uitest::tap(t.tab);
            EXPECT_EQ(share->category(), t.category);
            UIViewController* page = t.page(share);
            expectShown(share, page, t.tab);
            if (round == 0)
                first << page;
            else
                EXPECT_EQ(page, first.value(int(&t - tabs.data()))) << "made once, kept";
        }
    }
    EXPECT_EQ(share->familyController(), nullptr) << "the middle tab shows the groups";
    EXPECT_EQ(share->babyShowVC(), nullptr) << "the right tab shows the found page";

    // The family feed is opened from elsewhere: the middle tab is selected, the family page in front of the groups;
    // the tab brings the groups back to the front.
    home->showFamilySharePage();
    ASSERT_TRUE(share->familyController());
    expectShown(share, share->familyController(), share->btnFamily());
    uitest::tap(share->btnFamily());
    expectShown(share, share->groupController(), share->btnFamily());
    // The home screen's page codes reach the container after a pop to the home screen.
    home->navigationController()->pushViewController(new UIViewController, false);
    home->showSharePage(ShareViewController::kMessageBox);
    EXPECT_EQ(home->navigationController()->topViewController(), home);
    expectShown(share, share->messageController(), share->btnMessage());
    home->showSharePage(ShareViewController::kBabyShow);
    ASSERT_TRUE(share->babyShowVC());
    expectShown(share, share->babyShowVC(), share->btnBabyShow());
}

TEST_F(ShareContainerTest, LogoutReturnsToTheAnonymousPage)
{
    FYMainViewController* home = signIn();
    ShareViewController* share = container(home);
    ASSERT_TRUE(share);
    uitest::tap(share->btnMessage());
    ASSERT_EQ(share->category(), ShareViewController::kMessageBox);
    ASSERT_TRUE(h.logout());
    oltest::drainEvents();
    EXPECT_EQ(share->category(), ShareViewController::kAnonym);
    expectShown(share, share->anonymFilterController(), share->btnAnoym());
}

TEST_F(ShareContainerTest, TheMessageTabAndTheIconCountTheUnreadEntries)
{
    FYMainViewController* home = signIn();
    ShareViewController* share = container(home);
    ASSERT_TRUE(share);
    EXPECT_EQ(badgeView(share->btnMessage()), nullptr) << "an empty box shows no number";
    EXPECT_EQ(UIApplication::sharedApplication()->applicationIconBadgeNumber(), 0);

    auto entry = [](int type, bool read, int unread) {
        auto e = std::make_shared<OLMessageInfo>();
        e->type = type;
        e->msgRead = read;
        e->msgUnread = unread;
        return e;
    };
    // Three unread entries of other types, one read, a person's chat with 5 unread messages, a group chat with none.
    OLMessageInfoList::getInstance()->setMessageInfoList(
        {entry(600, false, 0), entry(601, false, 0), entry(620, false, 0), entry(606, true, 0), entry(655, false, 5),
         entry(625, false, 0)});
    postBoxChanged();
    ASSERT_TRUE(badgeView(share->btnMessage()));
    EXPECT_EQ(badgeView(share->btnMessage())->text(), "8");
    EXPECT_EQ(UIApplication::sharedApplication()->applicationIconBadgeNumber(), 8);

    OLMessageInfoList::getInstance()->readMessageInfoAll();
    for (const OLMessageInfoPtr& e : OLMessageInfoList::getInstance()->messageInfoList())
        e->msgUnread = 0;
    postBoxChanged();
    EXPECT_EQ(badgeView(share->btnMessage()), nullptr);
    EXPECT_EQ(UIApplication::sharedApplication()->applicationIconBadgeNumber(), 0) << "reading all clears the icon";
    OLMessageInfoList::getInstance()->reset();
}

TEST_F(ShareContainerTest, TheAnonymousDotFollowsNewSharesAndUnreadCommentsTheMiddleOneNeverShows)
{
    FYMainViewController* home = signIn();
    ShareViewController* share = container(home);
    ASSERT_TRUE(share);
    OLAnonyShareManger* anonym = OLFactory::GetInstance()->anonyShareManger();
    ASSERT_TRUE(anonym);
    EXPECT_TRUE(share->imageviewAnonyNew()->isHidden());
    EXPECT_EQ(share->imageviewAnonyNew()->frame().x(), CGRectGetMaxX(share->btnAnoym()->frame()) - ShareStyle::kTabDotInset);

    // The home screen reports a new anonymous share: the dot shows with no unread comment.
    home->setHasNewAnonymShare(true);
    OLEventHandler(QLatin1String(OLEventAnonyShareCommonNew)).invokeInMainThread(OLAsyncResult(QVariant(), true, OLError()));
    EXPECT_TRUE(oltest::waitUntil([&] { return !share->imageviewAnonyNew()->isHidden(); }, 5000));
    home->setHasNewAnonymShare(false);
    OLEventHandler(QLatin1String(OLEventAnonyShareCommonUpdate)).invokeInMainThread(OLAsyncResult(QVariant(), true, OLError()));
    EXPECT_TRUE(oltest::waitUntil([&] { return share->imageviewAnonyNew()->isHidden(); }, 5000));

    // An unread new comment on an anonymous share shows it; read, it goes.
    auto comment = std::make_shared<OLRealTimeComment>();
    comment->commentId = QStringLiteral("a1");
    comment->shareId = QStringLiteral("s1");
    comment->shareCategory = 7;
    anonym->addRealTimeComment(comment);
    EXPECT_TRUE(oltest::waitUntil([&] { return !share->imageviewAnonyNew()->isHidden(); }, 5000));
    anonym->setRealTimeCommentRead(QStringLiteral("a1"));
    EXPECT_TRUE(oltest::waitUntil([&] { return share->imageviewAnonyNew()->isHidden(); }, 5000));
    EXPECT_TRUE(share->imageviewFamilyNew()->isHidden()) << "the middle tab's dot never shows";
    anonym->clearRealTimeComments();
}

// The anonymous manager's new-post event alone (the home screen's flag untouched) shows the dot, and the pages'
// own reload on that event leaves it.
TEST_F(ShareContainerTest, ANewAnonymousPostShowsTheDotWhileThePagesReload)
{
    ShareViewController* share = container(signIn());
    ASSERT_TRUE(share && OLFactory::GetInstance()->anonyShareManger());
    ASSERT_TRUE(share->imageviewAnonyNew()->isHidden()) << "nothing new after the sign-in";
    OLFactory::GetInstance()->anonyShareManger()->eventShareCommonNew().invokeInMainThread(OLAsyncResult::success());
    EXPECT_TRUE(oltest::waitUntil([&] { return !share->imageviewAnonyNew()->isHidden(); }, 5000));
    // The pages ask the service again and take its answers: the dot stays through them.
    EXPECT_FALSE(oltest::waitUntil([&] { return share->imageviewAnonyNew()->isHidden(); }, 3000))
        << "a reload the person did not ask for keeps the dot";
}

// A family-feed event recomputes the unread comments of both feeds: the news of an anonymous post the person has
// not looked at stays, with its dot, until the anonymous page asks for its list.
TEST_F(ShareContainerTest, AFamilyFeedEventKeepsTheNewsOfAnAnonymousPost)
{
    FYMainViewController* home = signIn();
    ShareViewController* share = container(home);
    OLFactory* registry = OLFactory::GetInstance();
    ASSERT_TRUE(share && registry->anonyShareManger() && registry->shareManager());
    ASSERT_EQ(registry->anonyShareManger()->countUnreadRealTimeComment(), 0);
    OLEventHandler(QLatin1String(OLEventAnonyShareCommonNew)).invokeInMainThread(OLAsyncResult::success());
    ASSERT_TRUE(oltest::waitUntil([&] { return home->hasNewAnonymShare() && !share->imageviewAnonyNew()->isHidden(); }, 5000));
    registry->shareManager()->eventShareCommonNew().invokeInMainThread(OLAsyncResult::success());
    registry->shareManager()->eventUnReadCountChanged().invokeInMainThread(OLAsyncResult::success());
    EXPECT_FALSE(oltest::waitUntil([&] { return !home->hasNewAnonymShare() || share->imageviewAnonyNew()->isHidden(); }, 3000))
        << "the family feed's news leaves the anonymous post's";
    home->setHasNewAnonymShare(false); // the anonymous page asked for its list
    registry->shareManager()->eventShareCommonNew().invokeInMainThread(OLAsyncResult::success());
    EXPECT_TRUE(oltest::waitUntil([&] { return share->imageviewAnonyNew()->isHidden(); }, 5000));
}

// The anonymous page on the home screen: its publish buttons stand inside the window, over nothing else.
TEST_F(ShareContainerTest, TheAnonymousPagesPublishButtonsAreInTheWindow)
{
    ShareViewController* share = container(signIn());
    ASSERT_TRUE(share);
    auto* pages = qobject_cast<AnonymFilterShareViewController*>(share->anonymFilterController());
    ASSERT_TRUE(pages && pages->anonymNewController());
    window->layoutTreeIfNeeded();
    AnonymShareViewController* feed = pages->anonymNewController();
    for (UIButton* b : {feed->btnMine, feed->btnPublishNewShare}) {
        SCOPED_TRACE(b->currentTitle().toStdString());
        QPoint at;
        EXPECT_TRUE(uitest::touchPoint(b, &at)) << "a finger reaches it";
        const CGRect inWindow = b->convertRectToView(b->bounds(), window);
        EXPECT_LE(CGRectGetMaxY(inWindow), window->bounds().height());
    }
}

TEST_F(ShareContainerTest, APanToTheRightOnTheAnonymousPageOpensTheSideBar)
{
    FYMainViewController* home = signIn();
    ShareViewController* share = container(home);
    ASSERT_TRUE(share);
    OLSideBarController* bar = leftSideBar(home->navigationController());
    ASSERT_TRUE(bar);
    UIView* page = share->anonymFilterController()->view();
    const auto pan = [&](UIView* on, int dx) {
        const QPoint from(on->width() / 4, on->height() / 2);
        uitest::Touch finger(on, from);
        for (int step = 1; step <= 4; ++step)
            finger.moveTo(from + QPoint(step * dx / 4, 0));
        finger.lift();
        oltest::drainEvents();
    };
    pan(page, 20);
    EXPECT_FALSE(bar->isOpen()) << "a short pan opens nothing";
    pan(page, 120);
    EXPECT_TRUE(bar->isOpen());
    bar->showHideSidebar();
    ASSERT_FALSE(bar->isOpen());

    uitest::tap(share->btnFamily());
    pan(share->groupController()->view(), 120);
    EXPECT_FALSE(bar->isOpen()) << "only on the anonymous page";
}

// The road a person takes to the family feed: 动态 on the home screen, the found tab, its "亲友圈" row. The middle
// tab, on the way, shows the groups' page.
TEST_F(ShareContainerTest, TheFamilyFeedIsReachedFromTheHomeThroughTheFoundPage)
{
    FYMainViewController* home = signIn();
    FamilyShareViewController* feed = familyFeedFromHome(home);
    ASSERT_TRUE(feed);
    uitest::tapBack(feed);
    EXPECT_TRUE(oltest::waitUntil([&] { return home->navigationController()->topViewController() == home; }, 5000));
}

// The family feed's publish button, on that road, opens the composer over the feed; giving the post up returns
// to the feed.
TEST_F(ShareContainerTest, TheFamilyFeedsPublishButtonOpensTheComposer)
{
    FYMainViewController* home = signIn();
    FamilyShareViewController* feed = familyFeedFromHome(home);
    ASSERT_TRUE(feed);
    uitest::tap(feed->btnPublishNewShare);
    auto* composer = waitForPushed<ShareTextViewController>();
    ASSERT_TRUE(composer) << "publish opens the composer";
    EXPECT_TRUE(oltest::waitUntil([&] { return composer->view()->isVisible(); }));
    EXPECT_TRUE(composer->isPlaceHolderShowing());
    EXPECT_EQ(composer->textView->text(), "说点什么吧～") << "the family feed's hint";
    uitest::tapBack(composer);
    ASSERT_FALSE(UIActionSheet::visibleSheets().isEmpty()) << "back asks before giving the post up";
    uitest::tapSheetButton(UIActionSheet::visibleSheets().last(), QStringLiteral("确定要放弃发布吗？"));
    EXPECT_TRUE(oltest::waitUntil([&] { return home->navigationController()->topViewController() == feed; }, 5000));
}

// The family feed shown inside the home screen's share container (a message-box notice or a banner opens it
// there): its publish button puts the composer on the home screen's stack.
TEST_F(ShareContainerTest, TheEmbeddedFamilyFeedsPublishButtonOpensTheComposerOnTheHomeStack)
{
    FYMainViewController* home = signIn();
    ShareViewController* share = container(home);
    ASSERT_TRUE(share);
    uitest::tap(home->btnShare());
    home->showFamilySharePage();
    auto* feed = qobject_cast<FamilyShareViewController*>(share->familyController());
    ASSERT_TRUE(feed);
    uitest::tap(feed->btnPublishNewShare);
    auto* composer = waitForPushed<ShareTextViewController>();
    ASSERT_TRUE(composer) << "publish opens the composer";
    EXPECT_EQ(composer->navigationController(), home->navigationController());
    uitest::tapBack(composer);
    ASSERT_FALSE(UIActionSheet::visibleSheets().isEmpty());
    uitest::tapSheetButton(UIActionSheet::visibleSheets().last(), QStringLiteral("确定要放弃发布吗？"));
    EXPECT_TRUE(oltest::waitUntil([&] { return home->navigationController()->topViewController() == home; }, 5000));
    expectShown(share, feed, share->btnFamily());
}

// The composer's video entry, on that road, opens the clip recorder over the composer (the stand-in camera); a
// clip held there for more than two seconds comes back to the composer as its video.
TEST_F(ShareContainerTest, TheComposersVideoEntryOpensTheClipRecorderWhoseClipTheComposerTakes)
{
    OLCaptureSession::setFactory([] { return std::make_unique<OLTestMovieCaptureSession>(); });
    FYMainViewController* home = signIn();
    FamilyShareViewController* feed = familyFeedFromHome(home);
    ASSERT_TRUE(feed);
    uitest::tap(feed->btnPublishNewShare);
    auto* composer = waitForPushed<ShareTextViewController>();
    ASSERT_TRUE(composer);
    ASSERT_TRUE(oltest::waitUntil([&] { return composer->view()->isVisible(); }));
    uitest::tap(composer->btnAddVideo);
    QPointer<VideoCaptureViewController> capture = waitForPushed<VideoCaptureViewController>();
    ASSERT_TRUE(capture) << "the video entry opens the clip recorder";
    {
        uitest::Touch finger(capture->recordButton());
        ASSERT_TRUE(oltest::waitUntil([&] { return capture->recorder()->currentVideoDuration() >= 2.2; }, 30000));
    }
    // The merge takes long under load; a failed one shows its alert and ends the wait.
    oltest::waitUntil([&] { return stack()->topViewController() == composer || !uitest::alertMessages().isEmpty(); },
                      180000);
    ASSERT_EQ(stack()->topViewController(), composer)
        << "the merged clip goes back to the composer: " << uitest::alertMessages().join(' ').toStdString();
    EXPECT_TRUE(oltest::waitUntil([&] { return composer->mediaType() == 3; }, 5000));
    OLCaptureSession::setFactory({});
}

class ShareContainerPlaceTest : public ShareContainerTest {
protected:
    void SetUp() override
    {
        place.named = {QStringLiteral("中国"), QStringLiteral("上海市"), QStringLiteral("上海市"), QStringLiteral("浦东新区")};
        place.install();
        ShareContainerTest::SetUp();
    }
    maintest::ScriptedPlace place;
};

TEST_F(ShareContainerPlaceTest, TheAreaTitleComesFromTheAreaCodeElseTheLocatedPlace)
{
    FYMainViewController* home = signIn();
    ShareViewController* share = container(home);
    ASSERT_TRUE(share);
    UILabel* title = share->familyTitleLabel();
    EXPECT_EQ(title->attributedText().string(), "本地") << "no area code, no place found yet";

    ASSERT_TRUE(place.manager);
    place.fix();
    EXPECT_TRUE(oltest::waitUntil([&] { return title->attributedText().string() == "本地(上海市)"; }, 5000))
        << title->attributedText().string().toStdString();

    OLAccountManager* accounts = OLFactory::GetInstance()->accountManager();
    accounts->account()->setAreaCode(QStringLiteral("310115"));
    accounts->eventAccountInfoChanged().invokeInMainThread(OLAsyncResult(QVariant(), true, OLError()));
    oltest::drainEvents();
    EXPECT_EQ(title->attributedText().string(), "本地(上海)") << "the area code's short name wins over the place";

    // "本地" is grey on an unselected tab and orange on the selected one; the name stays grey and small.
    auto colourAt = [&](int index) { return title->attributedText().attributesAtIndex(index).value(NSForegroundColorAttributeName).value<QColor>(); };
    EXPECT_EQ(colourAt(0), QColor(ShareStyle::tabTitle()));
    uitest::tap(share->btnFamily());
    EXPECT_EQ(colourAt(0), QColor(ShareStyle::tabLocalSelected()));
    EXPECT_EQ(colourAt(3), QColor(ShareStyle::tabTitle()));
    EXPECT_EQ(title->attributedText().attributesAtIndex(3).value(NSFontAttributeName).value<QFont>().pixelSize(),
              ShareStyle::tabAreaFont().pixelSize());
}

TEST(ShareAreaName, LongNamesEndInAnEllipsis)
{
    const struct {
        const char *shortName, *city, *shown;
    } cases[] = {{"上海", "北京市", "上海"},       {"", "上海市", "上海市"},     {"", "乌鲁木齐市", "乌鲁木…"},
                 {"", "", ""},                  {"黔东南州", "", "黔东南…"}, {"阿坝", "乌鲁木齐市", "阿坝"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(OLShareAreaName(QString::fromUtf8(c.shortName), QString::fromUtf8(c.city)), QString::fromUtf8(c.shown));
    }
}

} // namespace
