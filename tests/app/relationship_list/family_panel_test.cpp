// The graph and list switch and the home screen's family action panel, offscreen against devserver through the
// window: the switch flips in half a second on the stepped clock and the list follows the graph's centre; the
// panel's page texts follow the state and the scroll position; the visitor flag, the red dot and the login
// prompts while logged out; the function buttons open their screens; each panel places its pages; a post of
// several chosen pictures is one family post with all of them.
#include "relationship_fixture.h"
#include "test_pictures.h"
#include "ui_driving.h"

#include "addressbook/ABAddressBook.h"

#include "Manager/Model/OLShareList.h"
#include "Manager/OLShareManager.h"
#include "Relationship/FamilyArrangeViewController.h"
#include "Relationship/FamilyListVC.h"
#include "Relationship/RelationshipListViewController.h"
#include "Relationship/RelationshipListStyle.h"
#include "Relationship/ui/FamilyArrangeView.h"

#include <QFile>
#include <QTemporaryDir>

#include "qstring_print.h"

namespace {

// Drives the family screens by tapping real controls in the window and reading back what the views
// then show. The tests start from a signed-in or logged-out home screen, apart from the
// page-placement test, which builds its panels straight from the storyboard. The helpers split the
// work: one reaches the embedded panel, one moves its pages, two read the texts that result.
// Account changes go through the fixture's seeding calls, which wait until the buddy manager holds
// the new entries, so later checks start from a known state. Animation mode, clock and address
// book are set through static calls and so reach beyond the object under test.
class FamilyPanelTest : public reltest::RelationshipFixture {
protected:
    // The tap comes first because the page button is what brings the panel up. The cast yields
    // null when the embedded controller is absent or of another class, so callers assert the
    // result before using it.
    static FamilyArrangeViewController* panelOf(FYMainViewController* home)
    {
        uitest::tap(home->btnBuddyList());
        return qobject_cast<FamilyArrangeViewController*>(home->familyArrangeVC());
    }
    // Scrolls the pages to OFFSET page widths as the page control does (animated, at rest at once here).
    static void scrollTo(FamilyArrangeViewController* panel, double pages)
    {
        UIScrollView* s = panel->panelView()->scrollView();
        // The offset is pages times the visible width, so 2.5 pages at a width of 320 is x = 800.
        // The scroll view must have been laid out before this: with a width of 0 every page would
        // map to offset 0.
        s->setContentOffset(CGPoint(pages * s->bounds().width(), 0), true);
    }
    static QString actionTitle(FamilyArrangeViewController* panel) { return panel->panelView()->btnAction()->titleForState(UIControlStateNormal); }
    static QString tipText(FamilyArrangeViewController* panel) { return panel->panelView()->lblImageTip()->text(); }
};

TEST_F(FamilyPanelTest, TheSwitchFlipsInHalfASecondAndTheListFollowsTheGraphsCentre)
{
    FYMainViewController* home = signIn();
    ASSERT_TRUE(home);
    seedRelatives(1);
    // value(0) gives a null pointer on an empty list instead of reading out of range, so the
    // assertion below reports a failed seeding.
    const OLBuddyPtr relative = buddies()->buddyList().value(0);
    ASSERT_TRUE(relative);
    uitest::tap(home->messageButton());
    auto* family = waitForPushed<FamilyListVC>();
    ASSERT_TRUE(family);
    window->layoutTreeIfNeeded();
    RelationshipListViewController* list = family->relationshipListVC();
    FamilyGraphVC* graph = family->relationVC();
    ASSERT_TRUE(list && graph);
    EXPECT_EQ(list->view()->superview(), family->view()) << "the switch opens on the list";
    EXPECT_EQ(family->title(), "我的亲友录");

    // Both settings must precede the tap: with immediate completion the flip would be over before
    // it could be observed, and with the real clock the half second could not be cut at an exact
    // millisecond.
    UIView::setAnimationsCompleteImmediately(false);
    UIClock::setFake(true);
    uitest::tap(family->btnSwitch());
    EXPECT_EQ(family->currentPageType(), FamilyListVC::PageGraph);
    // 499 ms followed by 1 ms pins the duration from both sides: the flip is still running at 499
    // and finished at 500.
    UIClock::advance(499);
    EXPECT_TRUE(family->isSwitching()) << "the flip lasts half a second";
    // The a entry of an affine transform is 1 for a view at rest, so another value shows that the
    // graph is still being transformed.
    EXPECT_NE(graph->view()->presentationTransform().a, 1) << "the graph is still turning in";
    UIClock::advance(1);
    EXPECT_FALSE(family->isSwitching());
    // The finished flip leaves just one of the two views in the family view; the other is taken
    // out of the tree, not merely hidden.
    EXPECT_EQ(graph->view()->superview(), family->view());
    EXPECT_EQ(list->view()->superview(), nullptr);
    EXPECT_FALSE(graph->animated()) << "the graph opens without its opening animation";

    // The graph walks to the relative (once it holds the relative's own relatives, which it fetches first); back on
    // the list, that relative's relatives are listed under their name.
    graph->showItemsForUserID(relative);
    // This wait runs in real time for the service's answer while the stepped clock stands still.
    // The current id already changes when the walk begins, so no advance is needed to get past it.
    ASSERT_TRUE(oltest::waitUntil([&] { return graph->getCurrentUserID() == relative->friendId(); }, 15000))
        << "the walk starts once the relative's relatives are in";
    UIClock::advance(2000); // the walk plays to its end
    window->layoutTreeIfNeeded();
    uitest::tap(family->btnSwitch());
    UIClock::advance(500);
    EXPECT_EQ(list->view()->superview(), family->view());
    EXPECT_EQ(list->userID(), relative->friendId());
    EXPECT_FALSE(list->isSelf());
    const QString name = graph->getCurrentUserDisplayName();
    // An empty name would let the title check below pass on the bare suffix, so the name is
    // checked first.
    EXPECT_FALSE(name.isEmpty());
    EXPECT_EQ(list->title(), QStringLiteral("%1的亲友录").arg(name));
    EXPECT_EQ(family->title(), list->title());

    // Home again: the own list's title.
    window->layoutTreeIfNeeded();
    uitest::tap(family->btnSwitch());
    UIClock::advance(500);
    // The axis's home node takes the graph back to the user.
    window->layoutTreeIfNeeded();
    const CATreeLayerPtr& axis = graph->axis()->layer();
    // The node's position is relative to the axis layer, so the axis frame's origin is added to
    // get a point in the container: an origin of (10, 400) and a position of (30, 20) give (40,
    // 420). Index 1 relies on the order in which the axis holds its sublayers.
    const CGPoint homeNode = axis->frame().topLeft() + axis->sublayers()[1]->position();
    uitest::tap(graph->viewContainer(), QPoint(qRound(homeNode.x()), qRound(homeNode.y())));
    UIClock::advance(2000);
    // Asserted rather than expected, because the title check after the next switch means nothing
    // unless the graph's centre is the own account again.
    ASSERT_EQ(graph->getCurrentUserID(), ownId()) << "the graph is home";
    window->layoutTreeIfNeeded();
    uitest::tap(family->btnSwitch());
    UIClock::advance(500);
    EXPECT_TRUE(list->isSelf());
    EXPECT_EQ(list->title(), "我的亲友录");
    // The flag is static and would outlive this test; the other tests count on scrolls and pushes
    // being at rest at once.
    UIView::setAnimationsCompleteImmediately(true);
}

TEST_F(FamilyPanelTest, PageTextsFollowTheStateAndTheScrollPosition)
{
    FYMainViewController* home = signIn();
    ASSERT_TRUE(home);
    FamilyArrangeViewController* panel = panelOf(home);
    ASSERT_TRUE(panel) << "the home screen embeds the family panel";
    window->layoutTreeIfNeeded();
    UIView* lastRow = panel->panelView()->row(1);
    // The row's bounds are converted to window coordinates before the comparison, since its own
    // frame is relative to its parent. A bottom edge exactly on the window's edge still passes.
    EXPECT_LE(CGRectGetMaxY(lastRow->convertRectToView(lastRow->bounds(), window)), window->bounds().height())
        << "the second row of function buttons is on screen";
    EXPECT_EQ(panel->scrollPageIndex(), 0);
    EXPECT_EQ(actionTitle(panel), "立即参加");
    EXPECT_EQ(tipText(panel), "登录即送100元滴滴打车大礼包~");

    struct Case {
        double offset; // in page widths
        int page;
        const char* title;
        const char* tip;
    };
    // Each case scrolls on from where the one before it stopped, so the order of a table is also
    // the path the pages take, including the way back.
    const auto check = [&](const char* state, std::initializer_list<Case> cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(QStringLiteral("%1, offset %2").arg(QLatin1String(state)).arg(c.offset).toStdString());
            scrollTo(panel, c.offset);
            EXPECT_EQ(panel->scrollPageIndex(), c.page);
            // The panel's own index and the page control are separate readings and must agree
            // after each scroll.
            EXPECT_EQ(panel->panelView()->pageControl()->currentPage(), c.page);
            EXPECT_EQ(actionTitle(panel), QString::fromUtf8(c.title));
            EXPECT_EQ(tipText(panel), QString::fromUtf8(c.tip));
        }
    };
    // The page is the whole part of the offset, not the nearest page: 2.5 stays on page 2, 3.9 on
    // page 3 and 0.99 on page 0. The last case also covers scrolling back from the far end.
    check("nobody", {{1, 1, "现在添加", "添加亲友给他们分享照片视频吧~"},
                     {2.5, 2, "绑定电视", "绑定电视与亲友们视频聊聊天吧~"},
                     {3.9, 3, "现在设置", "重要日子不要忘记与父母联系~"},
                     {0.99, 0, "立即参加", "登录即送100元滴滴打车大礼包~"}});
    seedRelatives(1);
    bindTelevision();
    // With a relative, page 1 changes from adding to sharing; with a television, page 2 changes
    // from binding to calling. Page 3 depends on neither and keeps its texts.
    check("a relative and a television", {{1, 1, "现在分享", "分享你的照片视频给亲友们看吧~"},
                                          {2, 2, "视频通话", "现在就和亲友们视频聊聊天吧~"},
                                          {3, 3, "现在设置", "重要日子不要忘记与父母联系~"}});
    // Page 2 with a television opens the relation list without a prompt.
    scrollTo(panel, 2);
    uitest::tap(panel->panelView()->btnAction());
    EXPECT_TRUE(waitForPushed<RelationshipListViewController>());
    EXPECT_EQ(shownLoginPrompt(), nullptr);
}

TEST_F(FamilyPanelTest, LoggedOutTheVisitorFlagShowsAndEveryAccountActionAsksForALogin)
{
    FYMainViewController* home = homeLoggedOut();
    ASSERT_TRUE(home);
    window->layoutTreeIfNeeded();
    FamilyArrangeViewController* panel = panelOf(home);
    ASSERT_TRUE(panel);
    window->layoutTreeIfNeeded();
    FamilyArrangeView* v = panel->panelView();
    EXPECT_FALSE(v->imgViewVisitor()->isHidden());
    EXPECT_TRUE(v->imgViewAddFailyReddot()->isHidden()) << "no red dot without an account";

    struct Case {
        int tag; // a function button, or -1 for the action button on PAGE
        int page;
        const char* title;
        const char* icon;
    } cases[] = {
        {FamilyArrangeViewController::TagShare, 0, "登录后就可以分享照片和视频给你的亲友啦", "login_icon_share"},
        {FamilyArrangeViewController::TagTalk, 0, "登录后和亲友视频通话啦", "Visitor_Talk"},
        {FamilyArrangeViewController::TagRemind, 0, "登录后就可以设置亲情提醒啦", "Visitor_Reminder"},
        {FamilyArrangeViewController::TagAddFamily, 0, "登录后就可以分享照片和视频给你的亲友啦", "Visitor_Share"},
        {FamilyArrangeViewController::TagBindTV, 0, "登录后就可以绑定电视，分享照片在电视看啦", "Visitor_Bind_TV"},
        {-1, 1, "登录后就可以添加亲友，和亲友视频通话啦", "Visitor_Talk"},
        {-1, 2, "登录后就可以绑定电视，分享照片在电视看啦", "Visitor_Bind_TV"},
        {-1, 3, "登录后就可以设置亲情提醒啦", "Visitor_Reminder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("button %1 page %2").arg(c.tag).arg(c.page).toStdString());
        // The scroll must come before the tap because the action button is one control whose
        // meaning follows the current page. The function buttons are all tried from page 0.
        scrollTo(panel, c.page);
        uitest::tap(c.tag >= 0 ? v->functionButton(c.tag) : v->btnAction());
        LoginPopViewController* pop = shownLoginPrompt();
        ASSERT_TRUE(pop);
        // The texts are read as Qt properties by name; an unknown name would give an empty string
        // and fail the comparison.
        EXPECT_EQ(pop->property("loginTitle").toString(), QString::fromUtf8(c.title));
        EXPECT_EQ(pop->property("loginIcon").toString(), QString::fromUtf8(c.icon));
        // Takes the prompt out of the view tree so that the next case begins without one and
        // cannot read the texts of this one.
        pop->view()->removeFromSuperview();
        window->layoutTreeIfNeeded();
    }
    EXPECT_EQ(stack()->topViewController(), home) << "nothing opened without a login";
}

TEST_F(FamilyPanelTest, TheRedDotCountsRelativesButNotTelevisionsAndTheButtonsOpenTheirScreens)
{
    FYMainViewController* home = signIn();
    ASSERT_TRUE(home);
    FamilyArrangeViewController* panel = panelOf(home);
    ASSERT_TRUE(panel);
    window->layoutTreeIfNeeded();
    FamilyArrangeView* v = panel->panelView();
    EXPECT_TRUE(v->imgViewVisitor()->isHidden());
    EXPECT_FALSE(v->imgViewAddFailyReddot()->isHidden()) << "logged in without a relative";
    bindTelevision();
    EXPECT_FALSE(v->imgViewAddFailyReddot()->isHidden()) << "a television does not count";
    seedRelatives(1);
    // Seeding returns once the buddy manager holds the relative, but the dot is a view that may
    // follow later, hence a wait instead of an immediate check.
    ASSERT_TRUE(oltest::waitUntil([&] { return v->imgViewAddFailyReddot()->isHidden(); }, 10000));

    struct Case {
        int tag;
        const char* board; // the placeholder scene opened, or null for a built screen
        const char* identifier; // the placeholder's identifier, or the built screen's class
    } cases[] = {
        {FamilyArrangeViewController::TagRemind, nullptr, "RemindListTController"},
        {FamilyArrangeViewController::TagAddFamily, nullptr, "AddRelativesViewController"},
        {FamilyArrangeViewController::TagBindTV, nullptr, "AddRelativesBindTVViewController"},
        {FamilyArrangeViewController::TagTalk, nullptr, "RelationshipListViewController"},
    };
    // The add-relatives screens read the address book as they open: one that grants and holds nobody.
    ABAddressBook::setSource(std::make_unique<ABScriptedAddressBook>(QList<ABPerson>{}, true));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identifier);
        // The previous case left its screen on top. Popping without animation makes home the top
        // controller at once, and the page button then shows the panel again for the next tap.
        stack()->popToRootViewControllerAnimated(false);
        uitest::tap(home->btnBuddyList());
        window->layoutTreeIfNeeded();
        uitest::tap(v->functionButton(c.tag));
        // Lets queued work run, so that a screen pushed from a posted event is on the stack before
        // its top is read.
        oltest::drainEvents();
        UIViewController* top = stack()->topViewController();
        ASSERT_NE(top, home);
        if (c.board) {
            auto* placeholder = qobject_cast<UIPlaceholderViewController*>(top);
            ASSERT_TRUE(placeholder) << top->metaObject()->className();
            EXPECT_EQ(placeholder->storyboardName(), QLatin1String(c.board));
            EXPECT_EQ(placeholder->identifier(), QLatin1String(c.identifier));
        } else {
            // Comparing the class name demands exactly this class, where a cast would also accept
            // a subclass.
            EXPECT_STREQ(top->metaObject()->className(), c.identifier) << "the built screen, by its class";
        }
        EXPECT_EQ(v->functionLabel(c.tag)->textColor(), RelationshipStyle::panelLabel()) << "the button shows normal again";
    }
    // The source is static, so the scripted book is withdrawn here to keep it from reaching later
    // tests.
    ABAddressBook::setSource(nullptr);
}

TEST_F(FamilyPanelTest, EveryPanelPlacesItsPagesOnItsFirstAppearance)
{
    // The second round catches placement that is done once per process instead of once per panel:
    // the first panel would pass and the next would have its pages unplaced.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first panel" : "a panel made after the first");
        auto* panel = qobject_cast<FamilyArrangeViewController*>(
            UIStoryboard::storyboardWithName(QStringLiteral("FamilyArrange"))->instantiateViewControllerWithIdentifier(QStringLiteral("FamilyArrangeViewController")));
        ASSERT_TRUE(panel);
        auto* nav = new UINavigationController(panel);
        window->setRootViewController(nav);
        window->layoutTreeIfNeeded();
        UIScrollView* s = panel->panelView()->scrollView();
        const CGFloat w = s->bounds().width();
        // At a width of 0 all four expected frames would start at x = 0, and pages lying on top of
        // each other would pass. With 320, tags 1 to 4 must start at 0, 320, 640 and 960.
        ASSERT_GT(w, 0);
        for (int tag = 1; tag <= 4; ++tag)
            EXPECT_EQ(panel->panelView()->page(tag)->frame(), CGRect((tag - 1) * w, 0, w, s->bounds().height())) << "page " << tag;
        // The window lets go of the controller before it is deleted, so it is not left holding a
        // dangling root.
        window->setRootViewController(nullptr);
        delete nav;
    }
}

TEST_F(FamilyPanelTest, PublishingSeveralChosenPicturesPostsThemAllInOneFamilyPost)
{
    FYMainViewController* home = signIn();
    ASSERT_TRUE(home);
    FamilyArrangeViewController* panel = panelOf(home);
    ASSERT_TRUE(panel);
    OLShareManager* shares = OLFactory::GetInstance()->shareManager();
    const qsizetype before = shares->getShareListCommon().size();

    // The directory and its files are removed when this object goes out of scope, so it has to
    // outlive the publishing; the wait further down keeps the test here until the post is through.
    QTemporaryDir dir;
    ShareTextDataObject data;
    data.msgContent = QStringLiteral("三张照片");
    for (const char* name : {"a.png", "b.png", "c.png"}) {
        // The file object is destroyed at the end of each pass, which flushes and closes the
        // picture before anything reads it by its path.
        QFile f(dir.filePath(QLatin1String(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromStdString(oltest::tinyPng()));
        data.pictures << f.fileName();
    }
    data.pictureSize = QSizeF(720.7, 1280.2);
    // The two calls fail one condition each: kind 1 comes with complete data, kind 2 with none.
    // Events are drained before counting so that a queued post would be noticed.
    panel->publish(1, &data);
    panel->publish(2, nullptr);
    oltest::drainEvents();
    EXPECT_EQ(shares->getShareListCommon().size(), before) << "a text kind and a post without data post nothing";

    panel->publish(2, &data);
    // Matching the content makes sure that entry 0 is this post and not an older one, and the
    // non-empty tid is waited for because the post may be listed before it has one.
    ASSERT_TRUE(oltest::waitUntil([&] {
        const OLSharePtr s = shares->getShareListCommon().value(0);
        return s && s->content() == data.msgContent && !s->tid().isEmpty();
    }, 30000));
    const OLSharePtr post = shares->getShareListCommon().value(0);
    EXPECT_EQ(post->pictures().size(), 3) << "every chosen picture is posted";
    // Read together with the picture count: three separate posts would give before + 3.
    EXPECT_EQ(shares->getShareListCommon().size(), before + 1) << "as one post";
}

} // namespace
