/*
 * Shows a ring of relatives around a centre portrait and lets the user walk from person to person.
 * The scene is built once, on the first appearance; after that a ring is either rebuilt in place
 * or reached by an animated walk, each run by a director whose completion block leads to
 * directorFinished. While m_doingAnyAnimation is set, walks and axis taps are refused and manager
 * events are kept for later. m_relationChain holds the path to the centre and must change together
 * with m_axis, whose level is the chain's length minus one. In the chain and in
 * refreshStageWithBuddy a null buddy means the own user.
 */
#include "RelationshipViewController.h"

#include "Base/OLEvents.h"
#include "Base/OLFactory.h"
#include "Base/OLLog.h"
#include "Base/OLMainThread.h"
#include "Common/OLBuddy+Ext.h"
#include "Manager/Model/OLAccount.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLBuddyManager.h"
#include "Manager/OLConfigManager.h"
#include "Manager/OLMessageInfoManager.h"
#include "OrvaleFaceAppDelegate.h"
#include "RelationshipListViewController.h"
#include "RelationshipStyle.h"
#include "Utils/OLAnalytics.h"

#include <QMouseEvent>

namespace {

const QString kPageName = QStringLiteral("P1018亲友脉络");

OLBuddyManager* buddyManager() { return OLFactory::GetInstance()->buddyManager(); }
QString ownUserID() { return OLOwnUserIdOf(OLFactory::GetInstance()->accountManager()); }

// Null counts as no relative. Type 1 is the one applyBuddysInfo draws as confirmed; type 4 gets
// the menu with calls enabled without a look at the own list.
bool isRingType(const OLBuddyPtr& b) { return b && (b->relationType() == 1 || b->relationType() == 4); }

} // namespace

// The tap checker holds its delegate weakly as a shared pointer; this forwards to the screen while it lives.
class RelationshipViewController::TapForwarder : public FRInteractiveDelegate {
public:
    explicit TapForwarder(RelationshipViewController* screen) : m_screen(screen) {}
    void onTapPortrait(const std::shared_ptr<FRPortrait>& portrait) override
    {
        if (m_screen)
            m_screen->onTapPortrait(portrait);
    }
    void onTapAxisNode(int node) override
    {
        if (m_screen)
            m_screen->onTapAxisNode(node);
    }

private:
    // Becomes null when the screen is destroyed, so a tap delivered late ends here instead of
    // reaching a dead object.
    QPointer<RelationshipViewController> m_screen;
};

// The user given here is kept until the own ring stands; viewWillAppear then moves the map to
// them. Null opens on the own ring and stays there.
RelationshipViewController::RelationshipViewController(QObject* parent, OLBuddyPtr user)
    : UIViewController(parent), m_animateTo(std::move(user))
{
}

RelationshipViewController::~RelationshipViewController()
{
    OLNotificationCenter::defaultCenter().removeObserver(this);
    destroyAllDirectors();
    // showMenu puts the menu's view into the key window, outside this screen's view tree, so it
    // would stay there unless it is removed by hand.
    if (m_menuVC && m_menuVC->isViewLoaded())
        m_menuVC->view()->removeFromSuperview();
}

void RelationshipViewController::loadView()
{
    using namespace RelationshipStyle;
    const CGRect screen = UIScreen::mainScreen()->bounds();
    auto* root = new UIView(screen);
    root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    setView(root);
    // The map has a container of its own: the bars are added to the root after it and so lie above
    // it, and the tap recogniser and event filter set on it see only the map's own input.
    m_viewContainer = new UIView(root->bounds());
    m_viewContainer->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    root->addSubview(m_viewContainer);
    const CGFloat w = screen.width();
    m_searchBar = new SearchBarView(CGRect(kBarMargin, kBarMargin, w - 2 * kBarMargin, kSearchBarHeight));
    m_searchBar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_searchBar->setDelegate(this);
    m_searchBar->setHidden(true); // shown once the scene is
    root->addSubview(m_searchBar);
    // The button sits right-aligned, one margin below the search bar: on a screen 320 wide, x =
    // 320 - 10 - 36 = 274 and y = 2 * 10 + 44 = 64. The flexible left margin keeps it at the right
    // edge when the width changes.
    m_btnList = new UIButton(CGRect(w - kBarMargin - kListButtonSide, 2 * kBarMargin + kSearchBarHeight, kListButtonSide, kListButtonSide));
    m_btnList->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    m_btnList->setImage(UIImage::imageNamed(QStringLiteral("switch_to_list")), UIControlStateNormal);
    m_btnList->addTarget(this, &RelationshipViewController::btnShowListPressed, UIControlEventTouchUpInside);
    root->addSubview(m_btnList);
}

void RelationshipViewController::viewDidLoad()
{
    UIViewController::viewDidLoad();
    if (OLBuddyManager* buddies = buddyManager()) {
        buddies->eventBuddyListUpdate().attachEvent(this, &RelationshipViewController::buddyListUpdate);
        buddies->eventBuddysInfoChanged().attachEvent(this, &RelationshipViewController::buddysInfoChanged);
    }
    // These flags are what viewWillAppear and viewDidAppear test, so they must be false before the
    // first appearance or the scene would not be built or opened.
    m_runAnimation = m_createResource = m_doingAnyAnimation = m_shouldRefresh = false;
    m_relationChain.clear();
    m_defaultImage = UIImage::imageNamed(QStringLiteral("DefaultPortrait"));
    m_defaultImageMyTV = UIImage::imageNamed(QStringLiteral("my_tv"));
    m_defaultImageMale = UIImage::imageNamed(QStringLiteral("contacthead_male_default"));
    m_defaultImageFemale = UIImage::imageNamed(QStringLiteral("contacthead_female_default"));
    m_defaultImageConfirmed = UIImage::imageNamed(QStringLiteral("default_portrait_confirmed"));
    m_specialImages = {UIImage::imageNamed(QStringLiteral("qin_you_tuan")), UIImage::imageNamed(QStringLiteral("discovery"))};
    m_btnList->setImage(UIImage::imageNamed(QStringLiteral("switch_to_list_highlight")), UIControlStateHighlighted);
    // A changed list and a new message share one handler, which counts the unread notices afresh
    // instead of adjusting a number.
    if (OLMessageInfoManager* box = OLFactory::GetInstance()->messageInfoManager()) {
        box->eventMessageInfoListUpdate().attachEvent(this, &RelationshipViewController::onMessageInfoListUpdate);
        box->eventMessageInfoNew().attachEvent(this, &RelationshipViewController::onMessageInfoListUpdate);
    }
}

void RelationshipViewController::viewWillAppear(bool animated)
{
    UIViewController::viewWillAppear(animated);
    OLAnalyticsBeginPage(kPageName);
    // Appearing again, for example after a pushed screen is popped, must not build a second stage
    // or add a second recogniser, so this block runs once.
    if (!m_createResource) {
        m_createResource = true;
        m_geoHelper = std::make_unique<GeometryHelper>(m_viewContainer->bounds().size());
        m_tapForwarder = std::make_shared<TapForwarder>(this);
        // The checker does not keep its delegate alive; m_tapForwarder is the reference that does,
        // and without it taps would go nowhere.
        m_interactiveCheck.setDelegate(m_tapForwarder);
        auto* tap = new UITapGestureRecognizer(this, &RelationshipViewController::onTapView);
        tap->setNumberOfTapsRequired(1);
        m_viewContainer->addGestureRecognizer(tap);
        // The recogniser reports finished taps, while the filter passes on the raw press, move and
        // release that the checker also follows.
        m_viewContainer->installEventFilter(this);
        createStage();
        createBackgroundGrid();
        createBackgroundItemAndMgr();
        createAxis();
        if (m_animated)
            createLoadingMask();
        m_interactiveCheck.setStage(m_stage);
        createCenterItem(nullptr);
        // The chain starts with the own user as its single step. This first step does not push a
        // level, so the axis stays at home.
        updateRelationChain(ChainStep{ownUserID(), nullptr});
    }
    if (!m_animated && !m_runAnimation) {
        m_runAnimation = true;
        showAllAtOnce();
        if (m_animateTo) {
            QPointer<RelationshipViewController> self(this);
            // The move is put off to a later turn of the main loop so that it does not start
            // inside the appearance call. By then the screen may be gone, hence the test of self.
            ol::runOnMain(this, [self] {
                if (!self || !self->m_animateTo)
                    return;
                // Taking the user out of the member makes this a single request: a later
                // appearance does not move the map again.
                const OLBuddyPtr to = std::exchange(self->m_animateTo, nullptr);
                self->showItemsForUserID(to);
            });
        }
    }
}

void RelationshipViewController::showAllAtOnce()
{
    // With actions disabled, layer changes up to the end of this function take effect without
    // implicit animation, so the ring appears finished.
    CATransaction transaction;
    CATransaction::setDisableActions(true);
    createAroundItemsForItem(m_centerItem, nullptr, false);
    m_showSelfDirector = createShowSelfDirectorForUser(QString());
    m_showSelfDirector->show();
    m_backgroundMgr->layoutDefault();
    // The director was only shown, not started, so no completion block will come. What
    // directorFinished does for a running one, releasing it and clearing the busy flag, is done
    // here directly.
    destroyAllDirectors();
    m_doingAnyAnimation = false;
    showSearchBar();
    m_axis->setAlpha(1);
}

// The search bar lays its placeholder out again once shown: it was hidden while the scene was built.
void RelationshipViewController::showSearchBar()
{
    m_searchBar->setHidden(false);
    m_searchBar->textField()->setNeedsLayout();
    m_searchBar->textField()->layoutIfNeeded();
}

void RelationshipViewController::viewDidAppear(bool animated)
{
    UIViewController::viewDidAppear(animated);
    // m_runAnimation limits the opening to the first appearance. In the form without animation
    // viewWillAppear has already shown the ring.
    if (!m_animated || m_runAnimation)
        return;
    // Set before either opening starts and held through both the loading and the ring's arrival,
    // so events that come in between wait for directorFinished.
    m_doingAnyAnimation = true;
    m_runAnimation = true;
    if (m_opensWithLoading)
        startAnimationWithLoading();
    else
        startOpening();
}

// The animated opening: the ring arrives around the centre, then the map settles and the bars show.
void RelationshipViewController::startOpening()
{
    createAroundItemsForItem(m_centerItem, nullptr, false);
    m_showSelfDirector = createShowSelfDirectorForUser(QString());
    QPointer<RelationshipViewController> self(this);
    m_showSelfDirector->startWithCompleteBlock([self] {
        if (self)
            self->finishOpening();
    });
}

// directorFinished comes last because it may start a refresh at once; the map's layout, the search
// bar and the axis are in place by then.
void RelationshipViewController::finishOpening()
{
    m_backgroundMgr->layoutDefault();
    showSearchBar();
    m_axis->setAlpha(1);
    directorFinished();
}

void RelationshipViewController::createLoadingDirector()
{
    m_loadingDirector = std::make_shared<FRLoadingDirector>(m_stage, m_viewContainer->bounds());
    m_loadingDirector->prepareForRun();
}

// The opening behind the loading mask: the map slides in the mask's window, then the usual opening follows.
void RelationshipViewController::startAnimationWithLoading()
{
    // The loading director is not released when its own run ends: it stays held through the ring's
    // opening until directorFinished drops all of them.
    createLoadingDirector();
    QPointer<RelationshipViewController> self(this);
    m_loadingDirector->startWithCompleteBlock([self] {
        if (self)
            self->startOpening();
    });
}

void RelationshipViewController::viewWillDisappear(bool animated)
{
    UIViewController::viewWillDisappear(animated);
    OLAnalyticsEndPage(kPageName);
}

// --- directors

std::shared_ptr<FRShowSelfDirector> RelationshipViewController::createShowSelfDirectorForUser(const QString& userID)
{
    const QString own = ownUserID();
    // Only a null id stands for the own user. The test is isNull, so an empty string that is not
    // null would be passed on as an id.
    auto director = std::make_shared<FRShowSelfDirector>(m_stage, userID.isNull() ? own : userID, own);
    director->prepareForRun();
    return director;
}

void RelationshipViewController::destroyAllDirectors()
{
    m_showSelfDirector.reset();
    m_loadingDirector.reset();
    m_toNeighborDirector.reset();
}

// Every director's end: the scene is free again, and what arrived meanwhile is looked at.
void RelationshipViewController::directorFinished()
{
    destroyAllDirectors();
    // The flag must be cleared before checkShouldRefresh: a refresh sets it again for its own
    // animation, and clearing it afterwards would let taps into a running scene.
    m_doingAnyAnimation = false;
    checkShouldRefresh();
}

void RelationshipViewController::checkShouldRefresh()
{
    const bool atHome = m_centerItem && m_centerItem->isSelf();
    // Both stores are emptied before the centre is tested, so nothing collected now is replayed at
    // a later end. A changed list wins over changed persons, since the rebuild replaces the whole
    // ring anyway.
    const bool listChanged = std::exchange(m_shouldRefresh, false);
    const QList<OLBuddyPtr> changed = std::exchange(m_changedWhileBusy, {});
    if (!atHome)
        return; // another user's circle does not follow the user's own list
    if (listChanged)
        refreshStageWithBuddy(nullptr);
    else if (!changed.isEmpty())
        applyBuddysInfo(changed);
}

// Replaces centre and ring without a walk, for B or, when B is null, for the own user. It leaves
// the chain alone, so a caller that changes the centre has to update the chain first.
void RelationshipViewController::refreshStageWithBuddy(const OLBuddyPtr& b)
{
    {
        // The new ring reaches the screen in one update, not in one per layer it sets up.
        CATransaction transaction;
        removeAllItemsFromStage();
        // The centre has to exist before the ring, which is built around m_centerItem.
        createCenterItem(b);
        createAroundItemsForItem(m_centerItem, nullptr, false);
    }
    // The inner block has closed the transaction by now, so the director's animations do not
    // become part of the update that set up the layers.
    m_showSelfDirector = createShowSelfDirectorForUser(b ? b->friendId() : QString());
    m_doingAnyAnimation = true;
    QPointer<RelationshipViewController> self(this);
    m_showSelfDirector->startWithCompleteBlock([self] {
        if (self)
            self->directorFinished();
    });
}

// A walk moves the portraits, and whether a name belongs under or over its portrait depends on
// where the portrait now stands.
void RelationshipViewController::reLayoutDesc()
{
    for (const FRItemPtr& child : m_stage->subItems())
        if (auto p = std::dynamic_pointer_cast<FRPortrait>(child))
            p->setDescOnBottom(m_geoHelper->isDescOnBottomWithRefPoint(p->center()));
}

// --- taps

QString RelationshipViewController::userIDOf(const std::shared_ptr<FRItemBase>& item)
{
    // Items without portrait data, and a null item, give a null id, so callers can ask about
    // whatever is on the stage.
    const auto* data = item ? frExactUserData<FRUserData_Portrait>(item->userData()) : nullptr;
    return data ? data->userID : QString();
}

void RelationshipViewController::onTapView(UIGestureRecognizer* recognizer)
{
    m_interactiveCheck.onTap(recognizer->locationInView(m_viewContainer));
}

bool RelationshipViewController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_viewContainer) {
        // The cast waits in a lambda because it is valid for the three mouse cases only; an
        // UngrabMouse event is not a QMouseEvent and carries no position.
        const auto at = [event] { return CGPoint(static_cast<QMouseEvent*>(event)->position()); };
        switch (event->type()) {
        case QEvent::MouseButtonPress: m_interactiveCheck.touchesBegan(at()); break;
        case QEvent::MouseMove: m_interactiveCheck.touchesMoved(at()); break;
        case QEvent::MouseButtonRelease: m_interactiveCheck.touchesEnded(at()); break;
        // When the mouse grab is taken away no release may follow, so the touch in progress is
        // cancelled here.
        case QEvent::UngrabMouse: m_interactiveCheck.touchesCancelled(); break;
        default: break;
        }
    }
    // The filter only watches: it does not swallow the event itself, so the tap recogniser can
    // still get it.
    return UIViewController::eventFilter(watched, event);
}

// No value means that the relatives are not known; an empty list means that there are none.
// onMoveToCenter depends on the difference, while onTapPortrait treats both as nobody found.
std::optional<QList<OLBuddyPtr>> RelationshipViewController::centreRelatives(const std::shared_ptr<FRPortrait>& c) const
{
    if (!c)
        return std::nullopt;
    return ringSource(userIDOf(c), c->isSelf(), false);
}

void RelationshipViewController::onTapPortrait(const std::shared_ptr<FRPortrait>& item)
{
    // The family group and discovery portraits are told apart by fixed ids and handled first,
    // since they stand for no person and must not reach the relative lookup.
    const QString id = userIDOf(item);
    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    if (id == kFamilyGroupID) {
        OLConfigManager* config = OLFactory::GetInstance()->configManager();
        const QString team = config ? config->serverConfig().velotaTeam() : QString();
        if (team.isEmpty()) {
            // No service chat is known: nothing to open, and the notices stay unread.
            OLLog(OLLogLevelInfo, QStringLiteral("RelationshipViewController: no velotateam in the configuration"));
            return;
        }
        if (app)
            app->makeChatUserId(this, team);
        setAllMsgStatusToReaded();
        OLAnalyticsEvent(QStringLiteral("E1012"));
        return;
    }
    if (id == kDiscoveryID) {
        if (app)
            app->showMayKnownRelatives(this);
        OLAnalyticsEvent(QStringLiteral("E1014"));
        return;
    }
    // Stays null when the tapped person is not among the centre's relatives; such a portrait is
    // selected but gets no menu.
    OLBuddyPtr entry;
    for (const OLBuddyPtr& b : centreRelatives(m_centerItem).value_or(QList<OLBuddyPtr>()))
        if (b->friendId() == id) {
            entry = b;
            break;
        }
    if (item == m_centerItem) {
        if (app)
            app->showBuddyInfo(this, id);
        m_selectedItem = item;
        if (m_centerItem->isSelf())
            OLAnalyticsEvent(QStringLiteral("E1013"));
        return;
    }
    // The selection is set before the menu opens, because onClickMenuItem and onMoveToCenter later
    // read from it whom the menu is about.
    m_selectedItem = item;
    if (entry && entry->relationType() == 4) {
        showMenu(false);
        OLAnalyticsEvent(QStringLiteral("E1016"));
    } else if (entry) {
        // The relative's own relatives, kept by the manager for the walk.
        if (OLBuddyManager* buddies = buddyManager())
            buddies->asyncGetRelationBuddyList(id, OLAsyncCallback::initWithCallback([](const OLAsyncResult&) {}), nullptr);
        // Someone on another user's ring may be a stranger to the own user. If A's ring shows B
        // and B is not a type 1 or 4 relative in the own list, the menu opens with talking
        // disabled.
        showMenu(!isMyBuddy(id));
        OLAnalyticsEvent(QStringLiteral("E1015"));
    } else {
        OLAnalyticsEvent(QStringLiteral("E1015"));
    }
}

bool RelationshipViewController::isMyBuddy(const QString& userID) const
{
    // An own list that is not known yet counts as empty, so the answer is then false and the menu
    // opens restricted.
    for (const OLBuddyPtr& b : relativesOf(QString(), true).value_or(QList<OLBuddyPtr>()))
        if (b && b->friendId() == userID && isRingType(b))
            return true;
    return false;
}

void RelationshipViewController::showMenu(bool disableTalk)
{
    // At most one menu is up: the earlier one leaves the window before its controller is deleted,
    // and the deletion waits for the event loop in case the menu is still handling an event.
    if (m_menuVC) {
        if (m_menuVC->isViewLoaded())
            m_menuVC->view()->removeFromSuperview();
        m_menuVC->deleteLater();
    }
    UIStoryboardPtr story = UIStoryboard::storyboardWithName(QStringLiteral("Relationship"));
    auto* menu = story ? qobject_cast<RelationshipMenuVC*>(story->instantiateViewControllerWithIdentifier(QStringLiteral("RelationshipMenuVC")))
                       : nullptr;
    if (!OL_SOFT_ASSERT(menu))
        return;
    menu->setParent(this);
    m_menuVC = menu;
    menu->setDisableTalk(disableTalk);
    menu->setDelegate(this);
    // The key window is preferred so that the menu also covers what surrounds this screen; without
    // one it goes into the screen's own view.
    UIWindow* window = UIApplication::sharedApplication()->keyWindow();
    UIView* host = window ? static_cast<UIView*>(window) : view();
    host->addSubview(menu->view());
    host->bringSubviewToFront(menu->view());
    menu->view()->setFrame(host->bounds());
}

void RelationshipViewController::onClickMenuItem(NSInteger index)
{
    const QString id = userIDOf(m_selectedItem.lock());
    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    switch (index) {
    case RelationshipMenuVC::PersonInfo:
        if (app)
            app->showBuddyInfo(this, id);
        break;
    case RelationshipMenuVC::Relationship:
        onMoveToCenter();
        break;
    case RelationshipMenuVC::AudioTalk:
    case RelationshipMenuVC::VideoTalk:
        if (app)
            app->makeCall(id, index == RelationshipMenuVC::VideoTalk);
        break;
    case RelationshipMenuVC::LeaveWord:
        OLAnalyticsEvent(QStringLiteral("E1203"));
        if (app)
            app->makeChatUserId(this, id);
        break;
    default:
        break;
    }
}

void RelationshipViewController::onMoveToCenter()
{
    // The selection is held weakly: if a refresh has released the portrait since the tap, lock
    // gives null and no walk starts.
    const std::shared_ptr<FRPortrait> s = m_selectedItem.lock();
    const std::shared_ptr<FRPortrait> c = m_centerItem;
    if (!s || !c || m_doingAnyAnimation)
        return;
    const QString sID = userIDOf(s);
    // The record of the selected relative among the centre's relatives; without it (the centre's list changed
    // since the ring was built) the walk would leave the chain without a step, so it does not start.
    OLBuddyPtr record;
    // At home, without a separate source, the manager finds the record by id; in the other cases
    // it is searched for in the centre's list.
    if (c->isSelf() && !m_source) {
        if (OLBuddyManager* buddies = buddyManager())
            record = buddies->findBuddy(sID);
    } else {
        for (const OLBuddyPtr& b : centreRelatives(c).value_or(QList<OLBuddyPtr>()))
            if (b->friendId() == sID) {
                record = b;
                break;
            }
    }
    // The next ring must be known before anything moves. An empty list is enough for a walk; only
    // a missing one brings up the alert, and then neither chain nor scene has changed.
    const std::optional<QList<OLBuddyPtr>> theirs = ringSource(sID, s->isSelf(), false);
    if (!theirs || !record) {
        auto* alert = new UIAlertView(QStringLiteral("提示"), QStringLiteral("还没有获取到亲友列表，请稍后重试"), nullptr,
                                      QStringLiteral("确定"));
        alert->show();
        return;
    }
    updateRelationChain(ChainStep{sID, s->isSelf() ? nullptr : record});
    // The map shifts by the way from the selected portrait to the centre. With the centre at (160,
    // 240) and the portrait at (260, 200) the offset is (-100, 40), which brings the portrait's
    // spot to the middle.
    const CGPoint from = c->center(), to = s->center();
    m_backgroundMgr->changeLayoutWithXOffset(from.x() - to.x(), from.y() - to.y());
    createAroundItemsForItem(s, c, true);
    m_toNeighborDirector = std::make_shared<FRToNeighborDirector>(m_stage, s, c);
    // The centre changes as the walk starts, not when it ends, so events arriving on the way are
    // judged by the user being walked to: they are ignored on the way to a relative and stored on
    // the way home.
    m_centerItem = s;
    m_selectedItem.reset();
    m_toNeighborDirector->prepareForRun();
    m_doingAnyAnimation = true;
    QPointer<RelationshipViewController> self(this);
    m_toNeighborDirector->startWithCompleteBlock([self] {
        if (!self)
            return;
        // Labels are placed before directorFinished, which may replace this ring with a new one.
        self->reLayoutDesc();
        self->directorFinished();
    });
}

void RelationshipViewController::showItemsForUserID(const OLBuddyPtr& b)
{
    if (!b)
        return;
    for (const FRItemPtr& child : m_stage->subItems()) {
        auto p = std::dynamic_pointer_cast<FRPortrait>(child);
        // The exact type test leaves out special items, which also pass as portraits. The centre
        // is skipped because there is nowhere to walk to.
        if (p && typeid(*p) == typeid(FRPortrait) && p != m_centerItem && userIDOf(p) == b->friendId()) {
            OLBuddyManager* buddies = m_source ? nullptr : buddyManager();
            if (buddies && !p->isSelf() && !buddies->getRelationBuddyList(b->friendId())) {
                // The walk needs B's relatives: fetch them first, then walk (once; a failure leaves the ring as it is).
                QPointer<RelationshipViewController> self(this);
                const OLBuddyPtr target = b;
                buddies->asyncGetRelationBuddyList(b->friendId(), OLAsyncCallback::initWithCallback([self, target](const OLAsyncResult& r) {
                    // The retry requires that the list is now really held by the manager. The
                    // second call then passes the test above and walks, so it cannot fetch again
                    // and again.
                    if (self && r.successed() && buddyManager() && buddyManager()->getRelationBuddyList(target->friendId()))
                        self->showItemsForUserID(target);
                }), nullptr);
                return;
            }
            m_selectedItem = p;
            onMoveToCenter();
            return;
        }
    }
    // The person is not on the present ring, so there is no portrait to walk to: the chain gets
    // its step and the ring is rebuilt around them.
    updateRelationChain(ChainStep{b->friendId(), isBuddySelf(b) ? nullptr : b});
    refreshStageWithBuddy(isBuddySelf(b) ? nullptr : b);
}

// --- the walk

QStringList RelationshipViewController::relationChainIDs() const
{
    QStringList ids;
    for (const ChainStep& s : m_relationChain)
        ids.append(s.id);
    return ids;
}

void RelationshipViewController::updateRelationChain(const ChainStep& step)
{
    if (m_relationChain.size() >= 2) {
        // Going to the step just before the last is going back. From [me, A, B], a step to A gives
        // [me, A] and pops a level, while a step to C gives [me, A, B, C] and pushes one. Only
        // that one step is compared, so meeting an earlier person again lengthens the chain.
        if (m_relationChain[m_relationChain.size() - 2].id == step.id) {
            m_relationChain.removeLast();
            m_axis->popLevel();
        } else {
            m_relationChain.append(step);
            m_axis->pushLevel();
        }
    } else if (m_relationChain.size() == 1) {
        m_axis->pushLevel();
        m_relationChain.append(step);
    } else {
        m_relationChain.append(step);
    }
}

void RelationshipViewController::updateRelationChainToHome()
{
    m_relationChain = {ChainStep{ownUserID(), nullptr}};
    m_axis->popToHome();
}

bool RelationshipViewController::updateRelationChainToLevel(int node)
{
    const int c = int(m_relationChain.size());
    // With nine steps, nodes 3, 4 and 5 become indexes 6, 7 and 8, the last three; nodes 0 to 2
    // keep their own index. Below seven steps a node is the index itself.
    if (c >= 7 && node >= 3)
        node = c + node - 6; // the axis's last three nodes stand for the last three steps of a long walk
    // The axis is asked first. If it refuses, the chain is left as it was and the two still agree.
    if (!m_axis->popToLevel(unsigned(node)))
        return false;
    // Index node stays as the last step: for node 6 in a chain of nine, two steps go and seven
    // remain.
    while (m_relationChain.size() > node + 1)
        m_relationChain.removeLast();
    return true;
}

void RelationshipViewController::onTapAxisNode(int node)
{
    if (m_doingAnyAnimation)
        return;
    if (node == 0) {
        updateRelationChainToHome();
        refreshStageWithBuddy(nullptr);
        OLAnalyticsEvent(QStringLiteral("E1280"));
        return;
    }
    // The chain is cut first because its new last step names the user to show. That step's buddy
    // may be null, which shows the own ring.
    if (updateRelationChainToLevel(node))
        refreshStageWithBuddy(m_relationChain.last().buddy);
    if (node == 1)
        OLAnalyticsEvent(QStringLiteral("E1281"));
}

QString RelationshipViewController::getCurrentUserID() const { return m_centerItem ? userIDOf(m_centerItem) : QString(); }

QString RelationshipViewController::getCurrentUserDisplayName() const
{
    if (!m_centerItem || m_relationChain.isEmpty())
        return QString();
    // The chain's last step is the centre, and a null buddy there is the own user, who is called
    // "我" (me) instead of by name.
    const OLBuddyPtr& last = m_relationChain.last().buddy;
    return last ? displayName(*last) : QStringLiteral("我");
}

// --- events

void RelationshipViewController::buddyListUpdate(const OLNotification&)
{
    if (!m_centerItem || !m_centerItem->isSelf())
        return;
    // Any number of list updates during an animation leaves one flag and so leads to one rebuild
    // at its end.
    if (m_doingAnyAnimation)
        m_shouldRefresh = true;
    else
        refreshStageWithBuddy(nullptr);
}

void RelationshipViewController::buddysInfoChanged(const OLNotification& n)
{
    const OLAsyncResult* r = n.object();
    if (!r || !r->successed() || !m_centerItem || !m_centerItem->isSelf())
        return;
    const QList<OLBuddyPtr> changed = r->result().value<QList<OLBuddyPtr>>();
    // Appended in order of arrival, so if the same person changes twice the later record is
    // applied last and stands.
    if (m_doingAnyAnimation)
        m_changedWhileBusy.append(changed);
    else
        applyBuddysInfo(changed);
}

void RelationshipViewController::applyBuddysInfo(const QList<OLBuddyPtr>& changed)
{
    using namespace RelationshipStyle;
    bool rebuild = false;
    for (const OLBuddyPtr& b : changed) {
        if (!b)
            continue;
        const bool confirmed = b->relationType() == 1;
        bool matched = false;
        // The loop goes on after a match because a person can have both a portrait and a line
        // leading to it, and both must show the new state.
        for (const FRItemPtr& child : m_stage->subItems()) {
            if (typeid(*child) == typeid(FRPortrait) && userIDOf(child) == b->friendId()) {
                auto p = std::static_pointer_cast<FRPortrait>(child);
                p->setRingColor(confirmed ? ringConfirmed() : ringPending());
                p->setDesc(displayName(*b));
                p->redrawItem();
                loadPortrait(p, b->portrait());
                matched = true;
            } else if (typeid(*child) == typeid(FRLine)) {
                const auto* line = frExactUserData<FRUserData_Line>(child->userData());
                if (!line || line->toUserID != b->friendId())
                    continue;
                auto l = std::static_pointer_cast<FRLine>(child);
                l->setLineColor(confirmed ? ringConfirmed() : ringPending());
                l->setIsSolidLine(confirmed);
                l->redrawItem();
                matched = true;
            }
        }
        // A confirmed relative with nothing on the stage needs a new place on the ring. An
        // unconfirmed one without an item is passed over. The rebuild waits until the loop is
        // done, so several newcomers cause just one.
        rebuild = rebuild || (!matched && confirmed);
    }
    if (rebuild)
        refreshStageWithBuddy(nullptr);
}

void RelationshipViewController::onMessageInfoListUpdate(const OLNotification&) { showMessageBoxUnReadBadge(); }

int RelationshipViewController::getUnReadMsgCount()
{
    OLMessageInfoManager* box = OLFactory::GetInstance()->messageInfoManager();
    if (!box)
        return 0;
    int count = 0;
    // Counts by the same test, unread and of type 601, by which setAllMsgStatusToReaded picks the
    // messages to mark, so the badge stands for what opening the chat marks as read.
    for (const OLMessageInfoPtr& e : box->messageInfoList())
        if (e && e->type == 601 && !e->msgRead)
            ++count;
    return count;
}

void RelationshipViewController::showMessageBoxUnReadBadge()
{
    // The message events are attached in viewDidLoad, before the stage is created, so one can
    // arrive when there is nothing to put a badge on.
    if (!m_stage)
        return;
    const bool show = getUnReadMsgCount() > 0;
    for (const std::shared_ptr<FRPortrait>& p : portraitsOf(kFamilyGroupID))
        if (auto special = std::dynamic_pointer_cast<FRSpecialItem>(p))
            special->setShowBadge(show);
}

void RelationshipViewController::setAllMsgStatusToReaded()
{
    OLMessageInfoManager* box = OLFactory::GetInstance()->messageInfoManager();
    if (!box)
        return;
    // The ids are gathered before the first request, so a list that changes as messages are marked
    // cannot disturb the loop over it.
    QStringList unread;
    for (const OLMessageInfoPtr& e : box->messageInfoList())
        if (e && e->type == 601 && !e->msgRead)
            unread.append(e->messageInfoId);
    for (const QString& id : unread)
        box->asyncReadMessageInfo(id, OLAsyncCallback::initWithCallback([](const OLAsyncResult&) {}));
}

QList<std::shared_ptr<FRPortrait>> RelationshipViewController::portraitsOf(const QString& userID) const
{
    QList<std::shared_ptr<FRPortrait>> out;
    if (!m_stage)
        return out;
    // Unlike the exact type tests elsewhere, this cast also accepts special items, which the badge
    // needs to find the family group.
    for (const FRItemPtr& child : m_stage->subItems())
        if (auto p = std::dynamic_pointer_cast<FRPortrait>(child); p && userIDOf(p) == userID)
            out.append(p);
    return out;
}

// --- search and list

void RelationshipViewController::SearchBarViewSearch(SearchBarView* bar, const QString& text)
{
    OLAnalyticsEvent(QStringLiteral("E1010"));
    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    UIStoryboardPtr story = app ? app->mainStory() : UIStoryboard::storyboardWithName(QStringLiteral("Main"));
    UIViewController* search = story ? story->instantiateViewControllerWithIdentifier(QStringLiteral("SearchViewController")) : nullptr;
    if (!search)
        return;
    // The search screen is reached through Qt's meta-object, so its class need not be known here:
    // its invokable setter is used if it has one, otherwise the text is set as a property.
    if (search->metaObject()->indexOfMethod("setSearchText(QString)") >= 0)
        QMetaObject::invokeMethod(search, "setSearchText", Q_ARG(QString, text));
    else
        search->setProperty("searchText", text);
    if (bar)
        bar->textField()->setText(QString());
    // The new controller has no owner yet; if there is no navigation controller to push it on, it
    // is deleted here or it would leak.
    if (navigationController())
        navigationController()->pushViewController(search, true);
    else
        search->deleteLater();
}

void RelationshipViewController::btnShowListPressed(UIButton*)
{
    m_selectedItem.reset();
    if (!m_centerItem)
        return;
    UIStoryboardPtr story = UIStoryboard::storyboardWithName(QStringLiteral("RelationshipList"));
    auto* list = story ? qobject_cast<RelationshipListViewController*>(
                             story->instantiateViewControllerWithIdentifier(QStringLiteral("RelationshipListViewController")))
                       : nullptr;
    if (!list)
        return;
    // The list opens for whoever is at the centre, so after a walk to a relative it shows that
    // relative's list under their name.
    list->setUserID(getCurrentUserID());
    list->setUserDisplayName(getCurrentUserDisplayName());
    list->setShowNoFamilyTip(false);
    // For the list's creator: a relative handed here is shown on the map on the next turn of the main loop.
    QPointer<RelationshipViewController> self(this);
    list->setSelectBlock([self](const OLBuddyPtr& b) {
        ol::runOnMain(self, [self, b] {
            if (self && b)
                self->showItemsForUserID(b);
        });
    });
    if (navigationController())
        navigationController()->pushViewController(list, true);
    else
        list->deleteLater();
    OLAnalyticsEvent(QStringLiteral("E1011"));
}
