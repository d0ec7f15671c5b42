/*
 * Runs a screen of four tabs over pages laid side by side in a horizontal scroll view that the
 * user cannot drag. The shared state is m_category: showSharePage sets it, makes the page on its
 * first visit and moves the scroll offset, while the tab highlight, the indicator and the layout
 * are all worked out from it. Several categories share a slot, so the slot alone does not tell
 * which page is meant; slotOf gives the mapping. Events attached in viewDidLoad refresh the area
 * title, the dots and the message badge, and a logout leads back to the anonymous page. The
 * outlets exist only once loadView has run, so the methods that touch them need a loaded view;
 * showSharePage loads it itself.
 */
#include "Share/ShareViewController.h"

#include "Base/OLEventHandler.h"
#include "Base/OLEvents.h"
#include "Base/OLFactory.h"
#include "Base/OLLog.h"
#include "Base/OLMainThread.h"
#include "Common/UIView+BadgeView.h"
#include "Common/UIView+Sizes.h"
#include "Helper/OLLocaitonHelper.h"
#include "Login/LoginCommon.h"
#include "Main/FYMainViewController.h"
#include "Manager/Model/OLAccount.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLAnonyShareManger.h"
#include "Manager/Model/OLShare.h"
#include "OrvaleFaceAppDelegate.h"
#include "Share/AnonymFilterShareViewController.h"
#include "Share/SharePages.h"
#include "Share/ShareStyle.h"
#include "Utils/OLLibUtils.h"

#include <algorithm>

namespace {

// Sets the tab width, the content width and the size of the slot table in scrollViewDidScroll. The
// results of slotOf and the page lists in layoutPages and currentPage hold slots 0 to 3 by hand,
// so a new tab has to be added there too.
constexpr int kPageCount = 4;
const QString kLocal = QStringLiteral("本地");

// Calls an operation a page may have (the pages are other features' screens, or placeholders until they land).
void tellPage(UIViewController* page, const char* method)
{
    // The lookup goes through Qt's meta-object, so only a slot, signal or Q_INVOKABLE without
    // parameters is found; a plain C++ method of that name is skipped silently. A null page is
    // accepted, which lets showSharePage pass on a failed showPage.
    if (page && page->metaObject()->indexOfMethod(QByteArray(method) + "()") >= 0)
        QMetaObject::invokeMethod(page, method);
}

// Maps a category to its place from the left, counted from 0. Categories not named here fall to
// slot 3, in step with the default branches of showSharePage and initTopView; if the three
// disagreed, the offset, the page and the lit tab would no longer match.
int slotOf(int category)
{
    switch (category) {
    case ShareViewController::kAnonym: return 0;
    case ShareViewController::kFamily:
    case ShareViewController::kGroups:
    case ShareViewController::kGroupsMine: return 1;
    case ShareViewController::kMessageBox: return 2;
    default: return 3;
    }
}

} // namespace

// The short name wins and the located city is only the fallback; with both empty the result is
// empty. Names of up to three characters stay whole, longer ones are cut to three and an ellipsis:
// "石家庄" is kept, "呼和浩特" becomes "呼和浩…".
QString OLShareAreaName(const QString& areaShortName, const QString& locatedCity)
{
    const QString name = areaShortName.isEmpty() ? locatedCity : areaShortName;
    return name.size() >= 4 ? QStringLiteral("%1…").arg(name.left(3)) : name;
}

// Builds the title as one rich string because its two parts differ in font and colour: "本地"
// follows the selection, while the area in brackets keeps the unselected colour. An empty area
// leaves out the brackets as well.
NSAttributedString OLShareAreaTitle(const QString& areaName, bool selected)
{
    using namespace ShareStyle;
    const UIColor local = selected ? tabLocalSelected() : tabTitle();
    NSAttributedString title(kLocal, {{NSFontAttributeName, QVariant::fromValue(QFont(tabFont()))},
                                      {NSForegroundColorAttributeName, QVariant::fromValue(QColor(local))}});
    if (!areaName.isEmpty())
        title.appendAttributedString(NSAttributedString(QStringLiteral("(%1)").arg(areaName),
                                                        {{NSFontAttributeName, QVariant::fromValue(QFont(tabAreaFont()))},
                                                         {NSForegroundColorAttributeName, QVariant::fromValue(QColor(tabTitle()))}}));
    return title;
}

// Adds up the entries of the listed types and ignores null entries and other types. Types 625 and
// 655 carry their own count, the rest add one while unread. A 625 with msgUnread 3, an unread 600
// and an unread 700 give 3 + 1 + 0 = 4.
int OLMessageBoxUnreadCount(const OLMessageInfoArray& entries)
{
    static const QList<int> kept = {600, 601, 606, 608, 609, 620, 625, 630, 655};
    int total = 0;
    for (const OLMessageInfoPtr& e : entries) {
        if (!e || !kept.contains(e->type))
            continue;
        // A negative count is taken as zero, so that one entry cannot lower what the others add.
        if (e->type == 625 || e->type == 655)
            total += std::max(0, e->msgUnread);
        else if (!e->msgRead)
            total += 1;
    }
    return total;
}

ShareViewController::ShareViewController() = default;

// Takes this object out of the notification centre, so that a later notification posted there does
// not reach a destroyed screen.
ShareViewController::~ShareViewController() { OLNotificationCenter::defaultCenter().removeObserver(this); }

// Builds the views only; targets, events and the first page follow in viewDidLoad. The tab bar is
// added to the root after the page container and so lies over it, which is why the pages are
// placed below kTabBarHeight.
void ShareViewController::loadView()
{
    using namespace ShareStyle;
    const CGRect screen = UIScreen::mainScreen()->bounds();
    const CGFloat w = screen.width();
    auto* root = new UIView(screen);
    root->setBackgroundColor(pageBackground());
    setView(root);

    m_viewContainer = new UIView(root->bounds());
    m_viewContainer->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    root->addSubview(m_viewContainer);
    m_scrollViewContainer = new UIScrollView(m_viewContainer->bounds());
    m_scrollViewContainer->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_scrollViewContainer->setShowsHorizontalScrollIndicator(false);
    m_scrollViewContainer->setShowsVerticalScrollIndicator(false);
    m_viewContainer->addSubview(m_scrollViewContainer);

    m_viewTop = new UIView(CGRect(0, 0, w, kTabBarHeight));
    m_viewTop->setBackgroundColor(tabBarBackground());
    m_viewTop->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    root->addSubview(m_viewTop);
    auto* line = new UIView(CGRect(0, kTabBarHeight - OLSpacing::kHairline, w, OLSpacing::kHairline));
    line->setBackgroundColor(tabBarSeparator());
    line->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
    m_viewTop->addSubview(line);

    auto makeTab = [&](int index, const QString& title) {
        auto* b = new UIButton(CGRect(index * w / kPageCount, 0, w / kPageCount, kTabBarHeight));
        b->setTitle(title, UIControlStateNormal);
        b->titleLabel()->setFont(tabFont());
        b->setTitleColor(tabTitle(), UIControlStateNormal);
        b->setTitleColor(tabTitleSelected(), UIControlStateSelected);
        m_viewTop->addSubview(b);
        return b;
    };
    m_btnAnoym = makeTab(0, QStringLiteral("匿名"));
    m_btnFamily = makeTab(1, QString());
    m_btnMessage = makeTab(2, QStringLiteral("消息"));
    m_btnBabyShow = makeTab(3, QStringLiteral("发现"));
    // The middle tab's title is rich text: a label over the button, letting its touches through.
    m_familyTitle = new UILabel(m_btnFamily->bounds());
    m_familyTitle->setTextAlignment(NSTextAlignmentCenter);
    m_familyTitle->setUserInteractionEnabled(false);
    m_familyTitle->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_btnFamily->addSubview(m_familyTitle);

    m_viewTopic = new UIView(CGRect(0, kTabBarHeight - kTabIndicatorHeight, w / kPageCount, kTabIndicatorHeight));
    m_viewTopic->setBackgroundColor(tabIndicator());
    m_viewTop->addSubview(m_viewTopic);

    // Both dots start hidden and are children of the bar, so they slide away with it in
    // hideTopView. Their left edge is set later, in layoutPages and showShareNewBadge, since it
    // depends on the tab widths.
    for (UIImageView** dot : {&m_imageviewAnonyNew, &m_imageviewFamilyNew}) {
        *dot = new UIImageView(CGRect(0, kTabDotSize, kTabDotSize, kTabDotSize));
        (*dot)->setImage(UIImage::imageNamed(QStringLiteral("share_new_tip")));
        (*dot)->setHidden(true);
        m_viewTop->addSubview(*dot);
    }
}

void ShareViewController::viewDidLoad()
{
    BaseUIViewController::viewDidLoad();
    m_scrollViewContainer->setScrollEnabled(false); // pages change by the tabs only
    m_scrollViewContainer->setDelegate(this);
    layoutPages();

    m_btnAnoym->addTarget(this, &ShareViewController::btnAnonymClicked, UIControlEventTouchUpInside);
    m_btnFamily->addTarget(this, &ShareViewController::btnFamilyClicked, UIControlEventTouchUpInside);
    m_btnMessage->addTarget(this, &ShareViewController::btnMessageClicked, UIControlEventTouchUpInside);
    m_btnBabyShow->addTarget(this, &ShareViewController::btnBabyShowClicked, UIControlEventTouchUpInside);

    // The category may have been chosen before the view existed: showSharePage then only stores it
    // and asks for the view, and the page itself is shown from here.
    const int first = m_category;
    showSharePage(first == kAnonym ? kAnonym : first);

    // These five events share one handler, which works out the dots afresh and so does not need to
    // know which event came.
    for (const char* name : {OLEventShareCommonUpdate, OLEventShareCommonNew, OLEventAnonyShareCommonUpdate,
                             OLEventAnonyShareCommonNew, OLEventShareUnReadCountChanged})
        OLEventHandler(QLatin1String(name)).attachEvent(this, &ShareViewController::onShareUpdate);
    OLEventHandler(QLatin1String(OLEventLoginStatusChanged)).attachEvent(this, &ShareViewController::onLoginStatusChanged);
    OLEventHandler(QLatin1String(OLEventMessageInfoListUpdate)).attachEvent(this, &ShareViewController::onMessageInfoUpdate);
    OLEventHandler(QLatin1String(OLEventAccountInfoChanged)).attachEvent(this, &ShareViewController::onLocationChanged);
    OLLocaitonHelper::GetInstance()->eventLocationGeoUpdate().attachEvent(this, &ShareViewController::onLocationChanged);
    // The events report later changes only, so the area title and the message badge get their
    // first values here.
    updateAreaTitle();
    showMessageBoxUnReadBadge();
}

void ShareViewController::viewWillAppear(bool animated)
{
    BaseUIViewController::viewWillAppear(animated);
    showShareNewBadge();
}

void ShareViewController::viewWillLayoutSubviews()
{
    BaseUIViewController::viewWillLayoutSubviews();
    layoutPages();
}

// Lays the tabs, the dots and the pages out for the current width (the window may be resized).
void ShareViewController::layoutPages()
{
    using namespace ShareStyle;
    const CGFloat w = width(m_scrollViewContainer), h = height(m_scrollViewContainer);
    const QList<UIButton*> tabs = {m_btnAnoym, m_btnFamily, m_btnMessage, m_btnBabyShow};
    for (int i = 0; i < tabs.size(); ++i)
        tabs[i]->setFrame(CGRect(i * w / kPageCount, 0, w / kPageCount, kTabBarHeight));
    setLeft(m_imageviewAnonyNew, CGRectGetMaxX(m_btnAnoym->frame()) - kTabDotInset);
    setLeft(m_imageviewFamilyNew, CGRectGetMaxX(m_btnFamily->frame()) - kTabDotInset);
    // The height of 0 leaves nothing to scroll vertically; the width makes room for every slot, so
    // that the offset of the last one stays within the content.
    m_scrollViewContainer->setContentSize(CGSizeMake(kPageCount * w, 0));
    // Pages not made yet are skipped, and showPage gives them their frame when they come. With w =
    // 400 the message page in slot 2 starts at x = 800, while its tab starts at 2 * 400 / 4 = 200.
    const QList<std::pair<UIViewController*, int>> pages = {
        {m_anonymFilterController, 0}, {m_familyController, 1}, {m_groupController, 1},
        {m_messageController, 2},      {m_shareFoundController, 3}, {m_babyShowVC, 3}};
    for (const auto& [page, slot] : pages)
        if (page && page->isViewLoaded())
            page->view()->setFrame(CGRect(slot * w, kTabBarHeight, w, h - kTabBarHeight));
    // The offset is in points, not pages, so a new width needs a new offset: slot 2 lies at 800
    // for a width of 400 but at 1000 for 500. Without this step a resize would leave the view
    // between two pages.
    m_scrollViewContainer->setContentOffset(CGPointMake(slotOf(m_category) * w, 0));
    // Not animated, so that the indicator keeps up with the tabs while the window is being
    // resized.
    initTopView(false);
}

// Returns the page held in PAGE, making and placing it if the pointer is null, and brings it to
// the front. As PAGE is a QPointer, a page destroyed elsewhere reads as null and is made anew on
// the next visit. If MAKE yields nothing the result is null and the scroll view is left as it was.
UIViewController* ShareViewController::showPage(QPointer<UIViewController>& page, UIViewController* (*make)(), int slot,
                                                bool underTopBar)
{
    const CGFloat w = width(m_scrollViewContainer), h = height(m_scrollViewContainer);
    if (!page) {
        page = make();
        if (!OL_SOFT_ASSERT(page))
            return nullptr;
        addChildViewController(page);
        const CGFloat top = underTopBar ? ShareStyle::kTabBarHeight : 0;
        page->view()->setFrame(CGRect(slot * w, top, w, h - top));
        // The page follows the container's height (the home screen fits the container in after making it); the
        // widths and places follow in layoutPages.
        page->view()->setAutoresizingMask(UIViewAutoresizingFlexibleHeight);
        m_scrollViewContainer->addSubview(page->view());
    }
    // Pages that share a slot lie over one another: the one shown is in front.
    m_scrollViewContainer->bringSubviewToFront(page->view());
    return page;
}

void ShareViewController::showSharePage(int category)
{
    // Asking for the view runs viewDidLoad, which calls back here with the stored category. The
    // return keeps the page from being shown, and told to refresh, a second time.
    if (!isViewLoaded()) {
        m_category = category;
        view();
        return;
    }
    // Has to be set before the offset moves. For kFamily, scrollViewDidScroll then finds slot 1
    // already matching and leaves the category alone; with the old one still in place it would put
    // kGroups there.
    m_category = category;
    UIViewController* shown = nullptr;
    switch (category) {
    case kAnonym: {
        // Read before showPage fills the pointer, so that the pan handler is installed once, when
        // the page is made. If the page is of another class the cast gives null and no handler is
        // set.
        const bool made = m_anonymFilterController;
        shown = showPage(m_anonymFilterController, &makeAnonymSharePage, 0, true);
        // The pages' first one leaves the pans to the right to this screen.
        if (auto* pages = qobject_cast<AnonymFilterShareViewController*>(shown); pages && !made)
            pages->setUnusedPanHandler([guard = QPointer<ShareViewController>(this)](const CGPoint& travel) {
                if (guard)
                    guard->anonymPagePanned(travel);
            });
        break;
    }
    case kFamily: shown = showPage(m_familyController, &makeFamilySharePage, 1, true); break;
    case kGroups: shown = showPage(m_groupController, &makeGroupPage, 1, true); break;
    // Uses the same page object as kGroups and then asks it to switch to its own section, so
    // moving between the two categories makes no second page.
    case kGroupsMine:
        shown = showPage(m_groupController, &makeGroupPage, 1, true);
        tellPage(shown, "showMinePage");
        break;
    case kMessageBox:
        shown = showPage(m_messageController, &makeMessageBoxPage, 2, true);
        tellPage(shown, "refreshMessageInfoList");
        break;
    case kFound: shown = showPage(m_shareFoundController, &makeShareFoundPage, 3, true); break;
    default:
        shown = showPage(m_babyShowVC, &makeBabyShowPage, 3, true);
        tellPage(shown, "refreshHeaderView");
        break;
    }
    m_scrollViewContainer->setContentOffset(CGPointMake(slotOf(category) * width(m_scrollViewContainer), 0), false);
    initTopView(true);
}

// Finds the page the user sees. Slots 1 and 3 can each hold two pages, and the later subview lies
// in front: with the family page at index 0 and the group page at index 2, the group page is
// returned. The result is null while the slot has no page.
UIViewController* ShareViewController::currentPage() const
{
    const int slot = slotOf(m_category);
    const QList<std::pair<UIViewController*, int>> pages = {
        {m_anonymFilterController, 0}, {m_familyController, 1}, {m_groupController, 1},
        {m_messageController, 2},      {m_shareFoundController, 3}, {m_babyShowVC, 3}};
    UIViewController* front = nullptr;
    int frontIndex = -1;
    for (const auto& [page, s] : pages) {
        if (!page || s != slot || !page->isViewLoaded())
            continue;
        const int index = int(m_scrollViewContainer->subviews().indexOf(page->view()));
        if (index > frontIndex) {
            frontIndex = index;
            front = page;
        }
    }
    return front;
}

void ShareViewController::scrollViewDidScroll(UIScrollView* scrollView)
{
    // The width is a divisor below, so a container not laid out yet has to be turned away here.
    if (scrollView != m_scrollViewContainer || width(scrollView) <= 0)
        return;
    // The page under the offset names the category: the groups and the found page stand for their slots.
    const int index = std::clamp(int(scrollView->contentOffset().x() / width(scrollView)), 0, kPageCount - 1);
    static constexpr int kSlotCategory[kPageCount] = {kAnonym, kGroups, kMessageBox, kFound};
    // Replaced only when the slot differs; otherwise kFamily or kGroupsMine would turn into
    // kGroups at every scroll callback within slot 1.
    if (slotOf(m_category) != index)
        m_category = kSlotCategory[index];
    initTopView(true);
}

void ShareViewController::anonymPagePanned(const CGPoint& travel)
{
    // Only on the anonymous page: a pan to the right opens the home screen's side bar, as its portrait does.
    if (m_scrollViewContainer->contentOffset().x() > 0 || travel.x() < ShareStyle::kSideBarPanDistance)
        return;
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared())
        if (FYMainViewController* home = app->mainViewController())
            home->btnSettingClicked();
}

// Brings the bar in line with m_category and changes no page, so it may be called at any time
// after loadView.
void ShareViewController::initTopView(bool animated)
{
    UIButton* selected = nullptr;
    switch (m_category) {
    case kAnonym: selected = m_btnAnoym; break;
    case kGroups:
    case kGroupsMine:
    case kFamily: selected = m_btnFamily; break;
    case kMessageBox: selected = m_btnMessage; break;
    default: selected = m_btnBabyShow; break;
    }
    for (UIButton* b : {m_btnAnoym, m_btnFamily, m_btnMessage, m_btnBabyShow})
        b->setSelected(b == selected);
    // The middle tab's text is a label of its own, which the button's selected state does not
    // recolour; it is therefore rebuilt with each change of selection.
    m_familyTitle->setAttributedText(OLShareAreaTitle(m_areaName, selected == m_btnFamily));
    // The position and width come from the selected tab, the height and vertical place from the
    // indicator itself, so it moves sideways only.
    const CGRect target(selected->frame().x(), m_viewTopic->frame().y(), selected->frame().width(), m_viewTopic->frame().height());
    UIView::animateWithDuration(animated ? 0.3 : 0, [this, target] { m_viewTopic->setFrame(target); });
}

// Slides the bar out above the top edge or back to 0. A call that asks for the present state, or
// that comes during a slide, is dropped and not queued.
void ShareViewController::hideTopView(bool hide, bool animated)
{
    if (m_viewTop->isHidden() == hide || m_topViewAnimating)
        return;
    // The flag is this screen's: a screen that goes mid-slide takes it along, and no other screen waits on it.
    m_topViewAnimating = true;
    // When showing, the bar must be visible before it slides in; when hiding, it is hidden only in
    // the completion, or the slide would not be seen.
    if (!hide)
        m_viewTop->setHidden(false);
    // The completion may run after the screen is gone, so it goes through a guarded pointer and
    // not through this.
    QPointer<ShareViewController> guard(this);
    UIView::animateWithDuration(
        animated ? 0.5 : 0, [this, hide] { setTop(m_viewTop, hide ? -height(m_viewTop) : 0); },
        [guard, hide](bool) {
            if (!guard)
                return;
            guard->m_viewTop->setHidden(hide);
            guard->m_topViewAnimating = false;
        });
}

// The anonymous tab's dot shows if at least one real-time comment is unread or the home screen
// reports a new anonymous share. A missing manager, app delegate or home screen counts as nothing
// new.
void ShareViewController::showShareNewBadge()
{
    bool unread = false;
    if (OLAnonyShareManger* anonym = OLFactory::GetInstance()->anonyShareManger())
        for (const OLRealTimeCommentPtr& c : anonym->getRealTimeCommentList())
            unread = unread || (c && !c->commentIsRead);
    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    const FYMainViewController* home = app ? app->mainViewController() : nullptr;
    setLeft(m_imageviewAnonyNew, CGRectGetMaxX(m_btnAnoym->frame()) - ShareStyle::kTabDotInset);
    m_imageviewAnonyNew->setHidden(!(unread || (home && home->hasNewAnonymShare())));
    setLeft(m_imageviewFamilyNew, CGRectGetMaxX(m_btnFamily->frame()) - ShareStyle::kTabDotInset);
    m_imageviewFamilyNew->setHidden(true);
}

void ShareViewController::showMessageBoxUnReadBadge()
{
    const int total = OLMessageBoxUnreadCount(OLMessageInfoList::getInstance()->messageInfoList());
    if (total > 0)
        setBadgeValue(m_btnMessage, QString::number(total), 1, ShareStyle::messageBadgeOffset());
    else
        setBadgeValue(m_btnMessage, QString(), 1, ShareStyle::messageBadgeClearedOffset());
    // Written for zero too, so that the number on the app icon goes away once everything is read.
    UIApplication::sharedApplication()->setApplicationIconBadgeNumber(total);
}

void ShareViewController::onShareUpdate(const OLNotification&)
{
    // The home screen takes its new-share flag from the same events: the dot is placed once every observer has.
    ol::runOnMain(this, [this] { showShareNewBadge(); });
}

void ShareViewController::onMessageInfoUpdate(const OLNotification&) { showMessageBoxUnReadBadge(); }

// Only a successful change to logged out moves the user; a failed attempt, an event without a
// status or a login leaves the present page in front.
void ShareViewController::onLoginStatusChanged(const OLNotification& n)
{
    const OLLoginStatusEvent e = OLReadLoginStatusEvent(n);
    if (e.succeeded && e.status && *e.status == OLLoginStatus::LoggedOut)
        showSharePage(kAnonym);
}

// Serves both the account and the location event. A result that reports failure keeps the title as
// it is, while an event without a result object still refreshes it.
void ShareViewController::onLocationChanged(const OLNotification& n)
{
    const auto* result = n.object();
    if (result && !result->successed())
        return;
    updateAreaTitle();
}

// The account's area code takes precedence, and the located city is asked for only when there is
// no code. A code without a short name does not fall back to the city: both values are then empty
// and the tab reads just "本地".
void ShareViewController::updateAreaTitle()
{
    QString areaCode;
    if (OLAccountManager* accounts = OLFactory::GetInstance()->accountManager(); accounts && accounts->account())
        areaCode = accounts->account()->areaCode();
    const QString shortName = areaCode.isEmpty() ? QString() : OLLibUtils::getAreaShortNameBycode(areaCode);
    // Kept in a member because initTopView rebuilds the title from it on each change of tab.
    m_areaName = OLShareAreaName(shortName, areaCode.isEmpty() ? OLLocaitonHelper::GetInstance()->getCity(true) : QString());
    m_familyTitle->setAttributedText(OLShareAreaTitle(m_areaName, m_btnFamily->isSelected()));
}
