// The found page and the anonymous feed's filter panels tapped through the window. The found page's rows open
// the contest, the baby show and the family feed by their tags, its hidden row collapses to 0.01 points. The
// filter panels open with their defaults (out of range: 0), answer the chosen pair on confirm, even while the
// highlight still slides, and (-1, -1) on cancel, and take their view away first.
#include "Main/OLStoryboards.h"
#include "OrvaleFaceAppDelegate.h"
#include "Share/SelectFilterAllVC.h"
#include "Share/SelectFilterOrderVC.h"
#include "BabyShow/Contest/BabyShowVC.h"
#include "Share/ShareFoundViewController.h"
#include "Share/ShareStyle.h"

#include "ui_driving.h"

#include <gtest/gtest.h>

#include "qstring_print.h"

namespace {

// Replaces the two routes that would leave the page under test and logs them as text, so a test
// can check which one ran and how often without a web view opening. The fixture installs it as the
// application's delegate.
class RecordingDelegate : public OrvaleFaceAppDelegate {
public:
    QStringList routes;
    void showHotMomPage(UIViewController*) override { routes << QStringLiteral("hot mom"); }
    void showWebView(UIViewController*, const QString& url, const QString& title) override { routes << "web " + url + " " + title; }
};

// Each test gets a 320 x 568 key window whose navigation controller starts on a blank root. The
// found page is pushed onto that stack, while the filter panels are laid straight over the window.
class SharePages : public ::testing::Test {
protected:
    // The storyboards are registered first because scene() looks them up by name. The delegate is
    // handed over by address and is a member of the fixture, so it must be taken back before the
    // fixture goes.
    void SetUp() override
    {
        OLRegisterStoryboards();
        window = std::make_unique<UIWindow>(CGRect(0, 0, 320, 568));
        delegate.setWindow(window.get());
        UIApplication::sharedApplication()->setDelegate(&delegate);
        root = new UIViewController;
        nav = new UINavigationController(root);
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
    }
    // The application lets go of the delegate before the window and its controllers are torn down.
    // Animations and clock are process-wide and one test changes both, so they are reset here,
    // where a test that stopped at a failed ASSERT passes too. The last line runs pending deferred
    // deletes, so no controller outlives its test.
    void TearDown() override
    {
        UIApplication::sharedApplication()->setDelegate(nullptr);
        window.reset();
        UIView::setAnimationsCompleteImmediately(true);
        UIClock::setFake(false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Returns null both when the storyboard is unknown and when the scene is of another class than
    // T, so a caller's ASSERT_TRUE checks the scene's class as well.
    template <class T>
    T* scene(const char* board, const char* id)
    {
        UIStoryboardPtr story = UIStoryboard::storyboardWithName(QLatin1String(board));
        return story ? qobject_cast<T*>(story->instantiateViewControllerWithIdentifier(QLatin1String(id))) : nullptr;
    }
    // A panel laid over the window, as the anonymous feed shows it.
    template <class T>
    T* overWindow(T* panel)
    {
        // Defaults and the answer block are set before this call in every test here, since asking
        // for the view is what brings the panel up.
        window->addSubview(panel->view());
        panel->view()->setFrame(window->bounds());
        window->bringSubviewToFront(panel->view());
        // Layout is forced now because shownChoice() compares the frames of the highlight and the
        // buttons.
        window->layoutTreeIfNeeded();
        return panel;
    }
    // Looks a button up by its tag, the value the panel answers, and not by its place in the row.
    // Null when no button carries the tag.
    static UIButton* choice(SelectFilterRow* row, NSInteger tag)
    {
        for (UIButton* b : row->buttons())
            if (b->tag() == tag)
                return b;
        return nullptr;
    }
    // Reads the choice from what the row draws: the tag of the button with the selected title
    // colour, or -1 when none has it. It also checks that the highlight's x equals that button's
    // x, so it is meant for a row at rest and would fail during a slide.
    static NSInteger shownChoice(SelectFilterRow* row)
    {
        NSInteger shown = -1;
        for (UIButton* b : row->buttons()) {
            const bool black = b->titleColorForState(UIControlStateNormal) == UIColor(ShareStyle::filterChoiceSelected());
            if (black) {
                // Still -1 at the first selected title; a second one in the same row fails here.
                EXPECT_EQ(shown, -1) << "one black title per row";
                shown = b->tag();
                EXPECT_EQ(row->mask()->frame().x(), b->frame().x()) << "the highlight under the chosen one";
            } else {
                EXPECT_EQ(b->titleColorForState(UIControlStateNormal), UIColor(ShareStyle::filterChoiceOther()));
            }
        }
        return shown;
    }
    RecordingDelegate delegate;
    std::unique_ptr<UIWindow> window;
    UIViewController* root = nullptr;
    UINavigationController* nav = nullptr;
};

TEST_F(SharePages, TheFoundPagesRowsOpenByTheirTags)
{
    auto* found = scene<ShareFoundViewController>("Share", "ShareFound");
    ASSERT_TRUE(found) << "the scene is the found page";
    nav->pushViewController(found, false);
    window->layoutTreeIfNeeded();
    UITableView* table = found->tableView();
    ASSERT_EQ(table->numberOfRowsInSection(0), 4);
    // The rows in table order. The hidden one keeps its index 2, so the family feed is tapped at
    // row 3 and not at row 2.
    const struct {
        NSInteger tag;
        bool hidden;
    } rows[] = {{ShareFoundViewController::kTagHotMom, false},
                {ShareFoundViewController::kTagBabyShow, false},
                {ShareFoundViewController::kTagSeasonResults, true},
                {ShareFoundViewController::kTagFamilyShare, false}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const NSIndexPath at = NSIndexPath::indexPathForRow(i, 0);
        EXPECT_EQ(found->staticCellAt(at)->tag(), rows[i].tag);
        // A hidden row still counts among the four; only its height gives it away, 0.01 against
        // 60.
        EXPECT_EQ(found->tableViewHeightForRowAtIndexPath(table, at), rows[i].hidden ? 0.01 : 60);
    }

    uitest::tapRow(table, NSIndexPath::indexPathForRow(0, 0));
    EXPECT_EQ(delegate.routes, QStringList{"hot mom"});
    uitest::tapRow(table, NSIndexPath::indexPathForRow(1, 0));
    auto* baby = qobject_cast<BabyShowVC*>(nav->topViewController());
    ASSERT_TRUE(baby) << "the baby-show grids, the scene \"BabyShowVC\" of \"ChildrenPresentation\"";
    EXPECT_EQ(baby->sceneIdentifier(), "BabyShowVC");
    ASSERT_TRUE(baby->storyboard());
    EXPECT_EQ(baby->storyboard()->name(), "ChildrenPresentation");
    // Popped without animation, so the found page is on top again before the next row is tapped.
    nav->popViewControllerAnimated(false);
    uitest::tapRow(table, NSIndexPath::indexPathForRow(3, 0));
    ASSERT_NE(nav->topViewController(), found);
    EXPECT_TRUE(OLIsScreen(nav->topViewController(), "FamilyShareViewController", QStringLiteral("familyshare")));
    // Still the single entry from the first tap: the baby show and the family feed are pushed on
    // the stack and do not pass through the delegate's routes.
    EXPECT_EQ(delegate.routes.size(), 1);
}

TEST_F(SharePages, TheTwoRowPanelAnswersItsChoicesOrMinusOneOnCancel)
{
    // The two rows have different ranges and fall back separately. Condition takes 0 and 1, order
    // takes 0 to 2: the pair (2, 1) opens as (0, 1), because 2 is too high for a condition while 1
    // is a valid order.
    const struct {
        const char* name;
        NSInteger condition, order;  // the defaults given
        NSInteger shownCondition, shownOrder;
    } opens[] = {{"in range", 1, 2, 1, 2}, {"out of range", -1, 3, 0, 0}, {"condition 2", 2, 1, 0, 1}};
    for (const auto& o : opens) {
        SCOPED_TRACE(o.name);
        auto* panel = scene<SelectFilterAllVC>("SelectFilter", "SelectFilterAllVC");
        ASSERT_TRUE(panel);
        // Adding the view to the window leaves the controller to the test, so each pass deletes
        // its own panel.
        std::unique_ptr<SelectFilterAllVC> keep(panel);
        // Answers are collected in a list, so comparing it with one pair also proves that the
        // block ran exactly once.
        QList<std::pair<NSInteger, NSInteger>> answers;
        panel->setDefaultConditionIndex(o.condition);
        panel->setDefaultOrderIndex(o.order);
        panel->setFilterBlock([&](NSInteger c, NSInteger r) { answers << std::make_pair(c, r); });
        overWindow(panel);
        EXPECT_EQ(shownChoice(panel->viewCondition()), o.shownCondition);
        EXPECT_EQ(shownChoice(panel->viewOrder()), o.shownOrder);
        // Confirm without touching anything answers what was preselected.
        uitest::tap(panel->btnConfirm());
        EXPECT_EQ(panel->view()->superview(), nullptr) << "the panel goes first";
        EXPECT_EQ(answers, (QList<std::pair<NSInteger, NSInteger>>{{o.shownCondition, o.shownOrder}}));
    }

    // Choosing slides the highlight; confirming while it slides answers the new choice.
    UIClock::setFake(true);
    // From here slides take time on the fake clock and move only when the test advances it.
    // TearDown puts both settings back.
    UIView::setAnimationsCompleteImmediately(false);
    std::unique_ptr<SelectFilterAllVC> panel(scene<SelectFilterAllVC>("SelectFilter", "SelectFilterAllVC"));
    ASSERT_TRUE(panel);
    QList<std::pair<NSInteger, NSInteger>> answers;
    panel->setFilterBlock([&](NSInteger c, NSInteger r) { answers << std::make_pair(c, r); });
    overWindow(panel.get());
    // Both rows are tapped before the clock moves, so their highlights slide at the same time.
    uitest::tap(choice(panel->viewOrder(), 2));
    uitest::tap(choice(panel->viewCondition(), 1));
    EXPECT_EQ(panel->selectOrderIndex(), 2) << "the choice is taken at once";
    // At 100 ms the slide is under way and the new button still has the old title colour; by 250
    // ms in total it has arrived. The choice itself was already taken at the tap.
    UIClock::advance(100);
    EXPECT_EQ(panel->viewOrder()->buttons()[2]->titleColorForState(UIControlStateNormal), UIColor(ShareStyle::filterChoiceOther()))
        << "recoloured when the highlight arrives";
    UIClock::advance(150);
    EXPECT_EQ(shownChoice(panel->viewOrder()), 2);
    EXPECT_EQ(shownChoice(panel->viewCondition()), 1);
    // No time passes between this tap and the confirm, so the highlight has not reached button 0.
    // The answer must be (1, 0) and not (1, 2), the pair last drawn at rest.
    uitest::tap(choice(panel->viewOrder(), 0));
    uitest::tap(panel->btnConfirm());
    EXPECT_EQ(answers, (QList<std::pair<NSInteger, NSInteger>>{{1, 0}}));

    std::unique_ptr<SelectFilterAllVC> cancelled(scene<SelectFilterAllVC>("SelectFilter", "SelectFilterAllVC"));
    answers.clear();
    // A valid default is given so that cancel has something to ignore: the order answered is -1,
    // not 2.
    cancelled->setDefaultOrderIndex(2);
    cancelled->setFilterBlock([&](NSInteger c, NSInteger r) { answers << std::make_pair(c, r); });
    overWindow(cancelled.get());
    uitest::tap(cancelled->btnCancel());
    EXPECT_EQ(cancelled->view()->superview(), nullptr);
    EXPECT_EQ(answers, (QList<std::pair<NSInteger, NSInteger>>{{-1, -1}}));
}

TEST_F(SharePages, TheOrderPanelAnswersOneChoice)
{
    // The highest valid index is kept, while one above the range and one below it both come back
    // as 0.
    const struct {
        NSInteger given, answered;
    } cases[] = {{2, 2}, {5, 0}, {-1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        std::unique_ptr<SelectFilterOrderVC> panel(scene<SelectFilterOrderVC>("SelectFilter", "SelectFilterOrderVC"));
        ASSERT_TRUE(panel);
        QList<NSInteger> answers;
        panel->setDefaultIndex(c.given);
        panel->setFilterBlock([&](NSInteger o) { answers << o; });
        overWindow(panel.get());
        uitest::tap(panel->btnConfirm());
        EXPECT_EQ(answers, QList<NSInteger>{c.answered});
    }
    std::unique_ptr<SelectFilterOrderVC> panel(scene<SelectFilterOrderVC>("SelectFilter", "SelectFilterOrderVC"));
    QList<NSInteger> answers;
    panel->setFilterBlock([&](NSInteger o) { answers << o; });
    overWindow(panel.get());
    // Another button is chosen first, so the -1 cannot be confused with a panel nobody touched.
    uitest::tap(choice(panel->viewOrder(), 1));
    uitest::tap(panel->btnCancel());
    EXPECT_EQ(panel->view()->superview(), nullptr);
    EXPECT_EQ(answers, QList<NSInteger>{-1}) << "cancel answers -1 whatever was chosen";
}

} // namespace
