/*
 * Keeps a relation list and a family graph as child screens and shows one view at a time.
 * loadSubVC() creates both and shows the list; afterwards transition() swaps the views for
 * btnSwitchPressed() and onSelectBuddy(). Those two set m_currentPageType and the titles before
 * the animation starts, while m_switching holds off further switches until it ends.
 */
#include "FamilyListVC.h"

#include "Base/OLFactory.h"
#include "Base/OLLog.h"
#include "Manager/OLAccountManager.h"
#include "RelationshipListViewController.h"
#include "RelationshipListStyle.h"

using namespace RelationshipStyle;

void FamilyListVC::viewDidLoad()
{
    BaseUIViewController::viewDidLoad();
    m_btnSwitch = new UIButton(CGRect(0, 0, kSwitchButtonWidth, kBarButtonHeight));
    m_btnSwitch->setTitleColor(switchTitle(), UIControlStateNormal);
    m_btnSwitch->titleLabel()->setFont(switchFont());
    m_btnSwitch->addTarget(this, &FamilyListVC::btnSwitchPressed, UIControlEventTouchUpInside);
    navigationItem()->setRightBarButtonItem(new UIBarButtonItem(m_btnSwitch));
    initBackButton(this);
    // Comes after the button is made, because showTitleOf() writes the button's first text during
    // this call.
    loadSubVC();
}

void FamilyListVC::loadSubVC()
{
    m_relationVC = makeFamilyGraph();
    if (m_relationVC)
        m_relationVC->setAnimated(false);
    UIStoryboardPtr story = UIStoryboard::storyboardWithName(QStringLiteral("RelationshipList"));
    m_relationshipListVC = story ? qobject_cast<RelationshipListViewController*>(
                                       story->instantiateViewControllerWithIdentifier(QStringLiteral("RelationshipListViewController")))
                                 : nullptr;
    // Both sides are needed. If one is missing, no child is added, and the switch and selection
    // handlers turn back on the same test.
    if (!OL_SOFT_ASSERT(m_relationVC && m_relationshipListVC))
        return;
    const OLAccountPtr account = OLOwnAccountOf(OLFactory::GetInstance()->accountManager());
    m_relationshipListVC->setUserID(account ? account->userId() : QString());
    m_relationshipListVC->setUserDisplayName(QStringLiteral("我"));
    m_relationshipListVC->setShowNoFamilyTip(true);
    // Both become children now, but only the list's view is added; the graph's view is first asked
    // for in transition().
    addChildViewController(m_relationVC);
    addChildViewController(m_relationshipListVC);
    UIView* list = m_relationshipListVC->view();
    list->setFrame(view()->bounds());
    list->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    view()->addSubview(list);
    m_currentPageType = PageList;
    showTitleOf(m_relationshipListVC);
}

// The bar names the side being shown while the button names the other one, where a press leads:
// with the list shown, the button reads "图谱".
void FamilyListVC::showTitleOf(UIViewController* shown)
{
    setTitle(shown == m_relationshipListVC ? m_relationshipListVC->title() : QStringLiteral("亲友关系图"));
    if (m_btnSwitch)
        m_btnSwitch->setTitle(shown == m_relationshipListVC ? QStringLiteral("图谱") : QStringLiteral("列表"), UIControlStateNormal);
}

void FamilyListVC::transition(UIViewController* from, UIViewController* to, bool flip, std::function<void()> completion)
{
    m_switching = true;
    // The sides appear and disappear as they are swapped (the graph builds its scene as it first appears).
    from->beginAppearanceTransition(false, flip);
    // Each begin call is paired with an end call in finish, so both screens get complete
    // appearance changes.
    to->beginAppearanceTransition(true, flip);
    UIView* fromView = from->view();
    UIView* toView = to->view();
    toView->setFrame(view()->bounds());
    toView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    // The animations may outlast the screens, so the closures hold guarded pointers instead of the
    // plain ones.
    QPointer<FamilyListVC> self(this);
    QPointer<UIView> fromGuard(fromView), toGuard(toView);
    QPointer<UIViewController> fromScreen(from), toScreen(to);
    const auto finish = [self, fromGuard, toGuard, fromScreen, toScreen, completion] {
        if (!self)
            return;
        if (fromScreen)
            fromScreen->endAppearanceTransition();
        if (toScreen)
            toScreen->endAppearanceTransition();
        if (fromGuard) {
            fromGuard->removeFromSuperview();
            // A flip leaves the outgoing view at a hundredth of its width. Without this reset, a
            // graph flipped away would still be a sliver when onSelectBuddy() later brings it back
            // by a plain cut.
            fromGuard->setTransform(CGAffineTransformIdentity);
        }
        if (toGuard)
            toGuard->setTransform(CGAffineTransformIdentity);
        // Cleared before the completion runs, so the completion already sees the switch as
        // finished.
        self->m_switching = false;
        if (completion)
            completion();
    };
    // A flip has two stages of equal length: the half second splits into 0.25 s out and 0.25 s in.
    const double half = kSwitchSeconds / 2;
    if (!flip) {
        // A cut: the new side shows at once, the call completes when the half second is over.
        view()->addSubview(toView);
        // The old view goes only after the new one has been added, so the container is not empty
        // in between.
        fromView->removeFromSuperview();
        UIView::animateWithDuration(kSwitchSeconds, [toView] { toView->setAlpha(1); }, [finish](bool) { finish(); });
        return;
    }
    // The flip from the right: the shown side turns edge-on, then the other side turns in.
    UIView::animateWithDuration(half, [fromView] { fromView->setTransform(CGAffineTransformMakeScale(0.01, 1)); },
                                [self, fromGuard, toGuard, half, finish](bool) {
                                    if (!self || !toGuard)
                                        return;
                                    if (fromGuard)
                                        fromGuard->removeFromSuperview();
                                    // The incoming view starts as narrow as the outgoing one
                                    // ended, so the two stages read as a single turn.
                                    toGuard->setTransform(CGAffineTransformMakeScale(0.01, 1));
                                    self->view()->addSubview(toGuard);
                                    UIView::animateWithDuration(half, [toGuard] { toGuard->setTransform(CGAffineTransformIdentity); },
                                                                [finish](bool) { finish(); });
                                });
}

void FamilyListVC::btnSwitchPressed()
{
    if (m_switching || !m_relationVC || !m_relationshipListVC)
        return;
    if (m_currentPageType == PageGraph) {
        // The graph's current user is handed over and the list refreshed before the flip, so the
        // list turns in with the right person.
        m_relationshipListVC->setUserID(m_relationVC->getCurrentUserID());
        m_relationshipListVC->setUserDisplayName(m_relationVC->getCurrentUserDisplayName());
        m_relationshipListVC->refreshData();
        m_currentPageType = PageList;
        showTitleOf(m_relationshipListVC);
        transition(m_relationVC, m_relationshipListVC, true, nullptr);
    } else {
        // The graph's own opening animation is switched off so that it does not run on top of the
        // flip.
        m_relationVC->setAnimated(false);
        m_currentPageType = PageGraph;
        showTitleOf(m_relationVC);
        transition(m_relationshipListVC, m_relationVC, true, nullptr);
    }
}

void FamilyListVC::btnBackPressed()
{
    if (navigationController())
        navigationController()->popViewControllerAnimated(true);
}

void FamilyListVC::onSelectBuddy(const OLBuddyPtr& buddy)
{
    // A choice counts only while the list is showing and no switch is running.
    if (m_switching || !buddy || !m_relationVC || !m_relationshipListVC || m_currentPageType == PageGraph)
        return;
    QPointer<FamilyGraphVC> graph(m_relationVC);
    m_currentPageType = PageGraph;
    showTitleOf(m_relationVC);
    transition(m_relationshipListVC, m_relationVC, false, [graph, buddy] {
        // The walk to the buddy waits for the end of the transition, when the graph has appeared
        // and its scene exists.
        if (graph)
            graph->showItemsForUserID(buddy);
    });
}
