/*
 * Shows three pages side by side in a scroll view and keeps the button bar above them in step. A
 * button's tag selects the page: it sets the scroll offset and goes to updateUIWithSelectIndex,
 * which stores m_index, recolours the buttons and shows or hides the create button. layoutPages
 * places everything from the current size and restores the offset from m_index. Scrolling is
 * tracked apart in m_selectTabIndex, which becomes the selection when deceleration ends.
 */
#include "GroupTabViewController.h"

#include "Group/GroupCreationGate.h"
#include "Group/GroupListVController.h"
#include "Group/GroupPages.h"
#include "Group/GroupStyle.h"
#include "Utils/OLServerConfig.h"

#include <algorithm>
#include "uikit/UILayoutView.h"

using namespace GroupStyle;

// The root lays the parts out whenever its size changes.
void GroupTabViewController::loadView() { setView(new UILayoutView([this] { layoutPages(); })); }

void GroupTabViewController::viewDidLoad()
{
    UIViewController::viewDidLoad();
    view()->setBackgroundColor(tabBackground());
    m_bar = new UIView(CGRect(0, 0, view()->bounds().width(), kTabBarHeight));
    m_bar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_bar->setBackgroundColor(tabBackground());
    view()->addSubview(m_bar);
    m_frame = new UIView(CGRectZero);
    m_bar->addSubview(m_frame);
    const OLServerConfig* config = OLServerConfig::ofSession();
    const QStringList titles = {config ? config->getChatTabName() : QString(), QStringLiteral("推荐群"), QStringLiteral("我的群")};
    for (int i = 0; i < 3; ++i) {
        // Each button sits in a holder view, and the holder carries the selected or unselected
        // background; updateUIWithSelectIndex reaches it through superview().
        auto* holder = new UIView(CGRectZero);
        auto* b = UIButton::buttonWithType(UIButtonTypeCustom);
        // The tag is both the index in m_buttons and the page's position in the strip, so titles,
        // buttons and pages must keep the same order.
        b->setTag(i);
        // Only the first title can be empty: there may be no session configuration, or it may give
        // no name.
        b->setTitle(titles[i].isEmpty() && i == 0 ? QStringLiteral("附近的人") : titles[i], UIControlStateNormal);
        b->titleLabel()->setFont(tabFont());
        b->addTarget(this, &GroupTabViewController::btnFilterTypePressed, UIControlEventTouchUpInside);
        holder->addSubview(b);
        m_frame->addSubview(holder);
        m_buttons << b;
    }
    // Must follow the loop, since the index is clamped to the number of buttons. m_create is still
    // null here, which is why the method tests it.
    updateUIWithSelectIndex(0);
    m_frame->layer()->setBorderWidth(kTabFrameBorder);
    m_frame->layer()->setBorderColor(tabStrip());
    m_frame->layer()->setCornerRadius(kTabFrameCorner);
    m_frame->setClipsToBounds(true);

    UIStoryboardPtr board = UIStoryboard::storyboardWithName(QStringLiteral("GroupView"));
    m_local = board ? board->instantiateViewControllerWithIdentifier(QStringLiteral("LocalPeople")) : nullptr;
    // Both group lists are separate instances of the same scene and differ only by the type set
    // below. Without a storyboard all three pages stay null.
    m_comm = board ? qobject_cast<GroupListVController*>(board->instantiateViewControllerWithIdentifier(QStringLiteral("GroupList"))) : nullptr;
    m_mine = board ? qobject_cast<GroupListVController*>(board->instantiateViewControllerWithIdentifier(QStringLiteral("GroupList"))) : nullptr;

    m_strip = new UIScrollView(CGRect(0, kTabBarHeight, view()->bounds().width(), std::max<CGFloat>(0, view()->bounds().height() - kTabBarHeight)));
    m_strip->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_strip->setScrollEnabled(false);
    m_strip->setDelegate(this);
    view()->addSubview(m_strip);
    const QList<std::pair<UIViewController*, int>> pages = {{m_local, 0}, {m_comm, GroupListVController::kRecommended},
                                                            {m_mine, GroupListVController::kMine}};
    for (const auto& [page, type] : pages) {
        // A missing page leaves its slot empty; the others keep their positions.
        if (!page)
            continue;
        // Asking for the view loads it, so a list receives its type only after its view has
        // loaded.
        m_strip->addSubview(page->view());
        addChildViewController(page);
        page->didMoveToParentViewController(this);
        if (auto* list = qobject_cast<GroupListVController*>(page))
            list->setType(type);
    }

    m_create = OLGroupLineButton(QStringLiteral("创建群"));
    m_create->addTarget(this, &GroupTabViewController::btnCreateGroup, UIControlEventTouchUpInside);
    // Page 0 is selected at the start, and the earlier selection call came before this button
    // existed.
    m_create->setHidden(true);
    view()->addSubview(m_create);
    layoutPages();
}

void GroupTabViewController::viewWillLayoutSubviews() { layoutPages(); }

void GroupTabViewController::layoutPages()
{
    // The root view can ask for layout before viewDidLoad has built the strip.
    if (!m_strip)
        return;
    const CGFloat w = view()->bounds().width();
    // Clamped at 0, so a view lower than the bar gives no negative heights.
    const CGFloat h = std::max<CGFloat>(0, view()->bounds().height() - kTabBarHeight);
    m_bar->setFrame(CGRect(0, 0, w, kTabBarHeight));
    m_frame->setFrame(CGRect(kMargin, kTabButtonsInset, std::max<CGFloat>(0, w - 2 * kMargin), kTabBarHeight - 2 * kTabButtonsInset));
    const CGFloat bw = m_frame->bounds().width() / m_buttons.size();
    for (int i = 0; i < m_buttons.size(); ++i) {
        UIView* holder = m_buttons[i]->superview();
        holder->setFrame(CGRect(i * bw, 0, bw, m_frame->bounds().height()));
        m_buttons[i]->setFrame(holder->bounds());
    }
    static_cast<UIView*>(m_strip)->setFrame(CGRect(0, kTabBarHeight, w, h));
    m_strip->setContentSize(CGSize(w * m_buttons.size(), h));
    // The second value is the height kept free below a page: with h at 400 the first page is 400
    // high and the group lists 360, leaving 40 for the create button.
    const QList<std::pair<UIViewController*, CGFloat>> pages = {{m_local, 0}, {m_comm, kCreateRoom}, {m_mine, kCreateRoom}};
    for (int i = 0; i < pages.size(); ++i)
        if (UIViewController* page = pages[i].first)
            page->view()->setFrame(CGRect(i * w, 0, w, std::max<CGFloat>(0, h - pages[i].second)));
    // Centres the button in that free band: with h at 400 the band runs from 404 to 444, and the
    // button from 44 + 400 - 40 + 4 = 408 to 440.
    m_create->setFrame(CGRect(kMargin, kTabBarHeight + h - kCreateRoom + (kCreateRoom - kCreateButtonHeight) / 2,
                              std::max<CGFloat>(0, w - 2 * kMargin), kCreateButtonHeight));
    // The offset is in points, so a new width would leave the strip between pages. Page 2 sits at
    // 640 when the width is 320 and at 960 when it is 480.
    m_strip->setContentOffset(CGPointMake(w * m_index, 0), false);
}

void GroupTabViewController::showMinePage()
{
    // Forces the view to load, so that m_strip and the buttons exist when this is called on a
    // fresh controller.
    view();
    m_strip->setContentOffset(CGPointMake(2 * m_strip->bounds().width(), 0), false);
    // Storing the index also covers a strip that has no width yet: the offset above is then 0, and
    // the next layoutPages moves it to the right page.
    updateUIWithSelectIndex(2);
}

void GroupTabViewController::btnFilterTypePressed(UIButton* sender)
{
    const int tag = int(sender->tag());
    m_strip->setContentOffset(CGPointMake(m_strip->bounds().width() * tag, 0), false);
    updateUIWithSelectIndex(tag);
}

void GroupTabViewController::updateUIWithSelectIndex(int index)
{
    // Out-of-range values land on the nearest page: -1 becomes 0 and 7 becomes 2.
    m_index = std::clamp(index, 0, int(m_buttons.size()) - 1);
    if (m_create)
        m_create->setHidden(m_index == 0);
    // All buttons are reset first, so the previous selection needn't be known.
    for (UIButton* b : m_buttons) {
        b->setTitleColor(tabStrip(), UIControlStateNormal);
        b->superview()->setBackgroundColor(tabBackground());
    }
    if (UIButton* b = m_buttons.value(m_index)) {
        b->setTitleColor(tabSelectedTitle(), UIControlStateNormal);
        b->superview()->setBackgroundColor(tabStrip());
    }
}

void GroupTabViewController::btnCreateGroup() { OLRunGroupCreationGate(this); }

void GroupTabViewController::scrollViewDidScroll(UIScrollView* scrollView)
{
    // A strip without width would lead to a division by zero below.
    if (scrollView->bounds().width() <= 0)
        return;
    // The cast cuts off the fraction: an offset of 500 at a width of 320 is 1.56 pages and gives
    // page 1.
    m_selectTabIndex = std::clamp(int(scrollView->contentOffset().x() / scrollView->bounds().width()), 0, int(m_buttons.size()) - 1);
}

void GroupTabViewController::scrollViewDidEndDecelerating(UIScrollView*) { updateUIWithSelectIndex(m_selectTabIndex); }
