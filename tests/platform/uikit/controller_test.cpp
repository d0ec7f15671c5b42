// View controllers, navigation, presentation, segues and the window root.
#include "uikit_fixture.h"

namespace {

// Setting the title and asking isViewLoaded() must not load the view. The first view() call loads
// it, and the second returns the same pointer without adding another log entry.
TEST_F(UIKitTest, ViewLoadsLazilyOnceAndPropertiesSetBeforeLoadSurvive)
{
    QStringList log;
    RecordingController vc("a", &log);
    vc.setTitle("Title");
    EXPECT_FALSE(vc.isViewLoaded());
    EXPECT_TRUE(log.isEmpty());
    UIView* v = vc.view();
    EXPECT_TRUE(vc.isViewLoaded());
    EXPECT_EQ(vc.view(), v);
    EXPECT_EQ(log, QStringList{"a.viewDidLoad"});
    EXPECT_EQ(vc.navigationItem()->title(), "Title");
    EXPECT_EQ(v->frame().size(), CGSize(375, 667));
}

TEST_F(UIKitTest, PushAndPopCallAppearanceInUIKitOrder)
{
    // Declared before the window and so destroyed after it, which keeps the list alive for
    // anything logged while the window is torn down.
    QStringList log;
    UIWindow window;
    auto* root = new RecordingController("root", &log);
    auto* nav = new UINavigationController(root);
    window.setRootViewController(nav);
    window.makeKeyAndVisible();
    EXPECT_EQ(log, (QStringList{"root.viewDidLoad", "root.viewWillAppear", "root.viewDidAppear"}));

    // Both passes compare the log right after the call, without advancing a clock, so the animated
    // pass relies on the transition finishing inside the call.
    for (bool animated : {false, true}) {
        log.clear();
        // Each pass needs a new controller, because the pop below ends with the pushed one being
        // deleted.
        auto* second = new RecordingController("second", &log);
        nav->pushViewController(second, animated);
        // The push itself loads the new view, so viewDidLoad comes first. Then both "will" calls
        // run before either "did" call, the leaving controller first in each pair.
        EXPECT_EQ(log, (QStringList{"second.viewDidLoad", "root.viewWillDisappear", "second.viewWillAppear",
                                    "root.viewDidDisappear", "second.viewDidAppear"}));
        EXPECT_EQ(nav->topViewController(), second);
        EXPECT_EQ(second->navigationController(), nav);
        EXPECT_TRUE(root->view()->isSuppressed());
        EXPECT_EQ(second->view()->frame(), nav->contentFrame());

        log.clear();
        EXPECT_EQ(nav->popViewControllerAnimated(animated), second);
        // Root logs no second viewDidLoad: its view stayed loaded while it was covered.
        EXPECT_EQ(log, (QStringList{"second.viewWillDisappear", "root.viewWillAppear", "second.viewDidDisappear",
                                    "root.viewDidAppear"}));
        EXPECT_EQ(nav->viewControllers(), QList<UIViewController*>{root});
        // A QPointer turns null when its object is destroyed, so it must be taken while the popped
        // controller still exists, before events run.
        QPointer<UIViewController> gone(second);
        QCoreApplication::processEvents();
        // Delivers deleteLater() requests explicitly, since processEvents() called outside an
        // event loop can leave them queued.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(gone.isNull()) << "a popped controller goes away";
    }
    EXPECT_EQ(nav->popViewControllerAnimated(true), nullptr) << "the root is never popped";
}

// With a, b and c stacked, going back to a changes only what is on screen at the two ends. The
// middle controller b was already hidden, so it logs nothing.
TEST_F(UIKitTest, PopToRootSkipsAppearanceOfTheMiddleControllers)
{
    QStringList log;
    UIWindow window;
    auto* nav = new UINavigationController(new RecordingController("a", &log));
    window.setRootViewController(nav);
    window.makeKeyAndVisible();
    auto* b = new RecordingController("b", &log);
    auto* c = new RecordingController("c", &log);
    nav->pushViewController(b, false);
    nav->pushViewController(c, true);
    log.clear();
    const auto popped = nav->popToRootViewControllerAnimated(true);
    // The popped controllers come back in stack order, lowest first, not in the order they would
    // leave one by one.
    EXPECT_EQ(popped, (QList<UIViewController*>{b, c}));
    EXPECT_EQ(log, (QStringList{"c.viewWillDisappear", "a.viewWillAppear", "c.viewDidDisappear", "a.viewDidAppear"}));
    EXPECT_EQ(nav->viewControllers().size(), 1);
    // Passes b after its pop, so do not process events before this line: popped controllers are
    // deleted once events run.
    EXPECT_TRUE(nav->popToViewController(b, false).isEmpty()) << "a controller no longer on the stack";
}

TEST_F(UIKitTest, BackButtonAndBarItemsFollowTheTopController)
{
    UIWindow window;
    auto* root = new UIViewController;
    root->setTitle("Root");
    auto* nav = new UINavigationController(root);
    window.setRootViewController(nav);
    window.makeKeyAndVisible();
    EXPECT_TRUE(nav->navigationBar()->itemViews().isEmpty());
    EXPECT_EQ(nav->navigationBar()->shownTitle(), "Root");

    auto* next = new UIViewController;
    next->setTitle("Next");
    nav->pushViewController(next, false);
    ASSERT_EQ(nav->navigationBar()->itemViews().size(), 1) << "a back button";
    // The cast gives null if the item view is not a button, and the assertion then stops the test
    // before it is used.
    auto* back = qobject_cast<UIButton*>(nav->navigationBar()->itemViews().first());
    ASSERT_TRUE(back);
    back->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_EQ(nav->topViewController(), root);

    int taps = 0;
    // Root is already on top when the item is set, so the bar has to update without a push or pop.
    // The count is one because the back button left with the popped controller.
    root->navigationItem()->setRightBarButtonItem(
        new UIBarButtonItem("Edit", UIBarButtonItemStylePlain, root, [&](UIBarButtonItem*) { ++taps; }));
    ASSERT_EQ(nav->navigationBar()->itemViews().size(), 1);
    qobject_cast<UIButton*>(nav->navigationBar()->itemViews().first())->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_EQ(taps, 1);
}

TEST_F(UIKitTest, PresentAndDismissRunCompletionsAndAppearance)
{
    QStringList log;
    UIWindow window;
    auto* root = new RecordingController("root", &log);
    window.setRootViewController(root);
    window.makeKeyAndVisible();
    log.clear();
    auto* modal = new RecordingController("modal", &log);
    bool presented = false;
    root->presentViewController(modal, true, [&] { presented = true; });
    EXPECT_TRUE(presented);
    EXPECT_EQ(root->presentedViewController(), modal);
    EXPECT_EQ(modal->presentingViewController(), root);
    // Unlike a push, the incoming controller's viewWillAppear runs before the outgoing one's
    // viewWillDisappear. The "did" calls still start with the outgoing controller.
    EXPECT_EQ(log, (QStringList{"modal.viewDidLoad", "modal.viewWillAppear", "root.viewWillDisappear",
                                "root.viewDidDisappear", "modal.viewDidAppear"}));
    log.clear();
    bool dismissed = false;
    // Dismissal is asked of the presented controller itself, yet it must also clear the link held
    // by its presenter.
    modal->dismissViewControllerAnimated(true, [&] { dismissed = true; });
    EXPECT_TRUE(dismissed);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(log, (QStringList{"modal.viewWillDisappear", "root.viewWillAppear", "modal.viewDidDisappear",
                                "root.viewDidAppear"}));
    EXPECT_FALSE(root->view()->isSuppressed());
}

TEST_F(UIKitTest, SeguesPrepareThenPushAndControlsAskFirst)
{
    QStringList log;
    UIWindow window;
    auto* root = new RecordingController("root", &log);
    auto* nav = new UINavigationController(root);
    window.setRootViewController(nav);
    window.makeKeyAndVisible();
    root->registerSegue("next", UIStoryboardSeguePush, [&] { return new RecordingController("next", &log); });
    root->registerSegue("refused", UIStoryboardSeguePush, [&] { return new RecordingController("never", &log); });
    auto* refusedButton = new UIButton;
    root->view()->addSubview(refusedButton);
    // A segue tied to a control asks shouldPerformSegueWithIdentifier first. The refusal leaves
    // only root on the stack.
    root->connectSegue("refused", refusedButton);
    refusedButton->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_EQ(nav->viewControllers().size(), 1) << "shouldPerformSegueWithIdentifier said no";

    log.clear();
    root->performSegueWithIdentifier("next", nullptr);
    ASSERT_EQ(nav->viewControllers().size(), 2);
    // Prepare is logged ahead of the new controller's viewDidLoad, so values handed over in
    // prepare are in place before its view loads.
    EXPECT_EQ(log.first(), "root.prepare next");
}

TEST_F(UIKitTest, ReplacingTheWindowRootSwapsAppearanceAndReleasesTheOldRoot)
{
    QStringList log;
    UIWindow window;
    auto* overlay = new UIView(CGRect(0, 0, 10, 10));
    auto* first = new RecordingController("first", &log);
    window.setRootViewController(first);
    window.makeKeyAndVisible();
    // Added after the first root's view, so the overlay lies above it. The replacement view must
    // go in at the bottom; appending it would cover the overlay.
    window.addSubview(overlay);
    QPointer<UIViewController> old(first);
    log.clear();
    auto* second = new RecordingController("second", &log);
    window.setRootViewController(second);
    EXPECT_EQ(log, (QStringList{"second.viewDidLoad", "first.viewWillDisappear", "second.viewWillAppear",
                                "first.viewDidDisappear", "second.viewDidAppear"}));
    EXPECT_EQ(window.subviews().first(), second->view()) << "the root stays below the overlays";
    EXPECT_EQ(window.subviews().last(), overlay);
    QCoreApplication::processEvents();
    EXPECT_TRUE(old.isNull());
}

TEST_F(UIKitTest, StoryboardInstancesAreDistinctAndUnknownScenesArePlaceholders)
{
    UIStoryboard::registerScene("TestBoard", "Main", [] { return new UIViewController; });
    UIStoryboard::setInitialScene("TestBoard", "Main");
    // "Main" is listed although it already has a factory: only "Later" may become a placeholder.
    UIStoryboard::registerPlaceholderScenes("TestBoard", {"Later", "Main"});
    EXPECT_FALSE(UIStoryboard::isPlaceholderScene("TestBoard", "Main")) << "a built scene is never replaced by a placeholder";
    auto a = UIStoryboard::storyboardWithName("TestBoard");
    auto b = UIStoryboard::storyboardWithName("TestBoard");
    ASSERT_TRUE(a && b);
    EXPECT_NE(a.get(), b.get());
    // The unique_ptr takes ownership of the new controller, which has no parent here to delete it.
    std::unique_ptr<UIViewController> initial(a->instantiateInitialViewController());
    EXPECT_EQ(initial->storyboard(), a);
    EXPECT_EQ(initial->sceneIdentifier(), "Main");
    std::unique_ptr<UIViewController> later(a->instantiateViewControllerWithIdentifier("Later"));
    auto* placeholder = qobject_cast<UIPlaceholderViewController*>(later.get());
    ASSERT_TRUE(placeholder);
    EXPECT_EQ(placeholder->storyboardName(), "TestBoard");
    EXPECT_EQ(placeholder->identifier(), "Later");
    EXPECT_EQ(UIStoryboard::storyboardWithName("NoSuchBoard"), nullptr);
}

} // namespace


namespace {

TEST_F(UIKitTest, TheTabBarsSelectionIndicatorLiesUnderTheSelectedItem)
{
    UIWindow window;
    auto* tabs = new UITabBarController;
    QList<UIViewController*> list;
    for (const char* title : {"a", "b", "c"}) {
        auto* vc = new UIViewController;
        vc->tabBarItem()->setTitle(QString::fromLatin1(title));
        list.append(vc);
    }
    tabs->setViewControllers(list);
    QPixmap green(8, 8);
    green.fill(Qt::green);
    tabs->tabBar()->setSelectionIndicatorImage(UIImage(green));
    window.setRootViewController(tabs);
    window.makeKeyAndVisible();
    UITabBar* bar = tabs->tabBar();
    const CGFloat third = bar->frame().width() / 3;
    auto colourAt = [bar](CGFloat x) {
        const QImage shot = bar->grab().toImage();
        // The grabbed image is measured in device pixels, so the sampling point is scaled: at a
        // ratio of 2, x = 4 and y = 2 read pixel (8, 4).
        const qreal s = bar->devicePixelRatioF();
        return QColor(shot.pixel(int(x * s), int(2 * s)));
    };
    // The order 0, 2, 1 moves the indicator both right and left, and across a skipped item.
    for (NSUInteger selected : {NSUInteger(0), NSUInteger(2), NSUInteger(1)}) {
        SCOPED_TRACE(selected);
        tabs->setSelectedIndex(selected);
        // For a bar 375 wide, third is 125, so index 2 expects a frame starting at x = 250.
        EXPECT_EQ(bar->selectedItemFrame(), CGRect(selected * third, 0, third, UITabBar::kHeight));
        // Samples each item 4 points in from its left edge. Checking the unselected ones too shows
        // that the indicator was cleared from its former place.
        for (NSUInteger i = 0; i < 3; ++i)
            EXPECT_EQ(colourAt(i * third + 4) == QColor(Qt::green), i == selected) << i;
    }
}

} // namespace
