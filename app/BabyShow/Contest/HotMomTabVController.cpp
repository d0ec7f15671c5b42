/*
 * Lays three child controllers side by side in a scroll view under a tab strip, with
 * m_selectTabIndex as the page number both share. A choice in the strip moves the content offset
 * by whole page widths; a scroll goes the other way, its offset giving the index that is handed to
 * the strip when the movement stops. The order in viewDidLoad matters: strip and scroll view get
 * their frames first, the controllers get their settings next, and only then are their views
 * loaded and attached.
 */
#include "HotMomTabVController.h"

#include "BabyShow/Contest/ContestStyle.h"
#include "Base/OLFactory.h"
#include "Manager/OLAccountManager.h"

namespace S = ContestStyle;

namespace {
// Falls back to an empty controller when the storyboard gives none, so a page that cannot be built
// leaves a blank page and the later ones keep their index.
UIViewController* scene(const char* board, const char* identifier)
{
    UIViewController* vc = UIStoryboard::storyboardWithName(QString::fromLatin1(board))
                               ->instantiateViewControllerWithIdentifier(QString::fromLatin1(identifier));
    return vc ? vc : new UIViewController;
}
} // namespace

HotMomTabVController::HotMomTabVController() { setObjectName(QStringLiteral("HotMomTabVController")); }

void HotMomTabVController::viewDidLoad()
{
    UIViewController::viewDidLoad();
    setTitle(QStringLiteral("我的辣妈秀"));
    view()->setBackgroundColor(OLPalette::groupedBackground());
    m_tabView = new BannerTabView;
    m_tabView->setBackgroundColor(OLPalette::background());
    view()->addSubview(m_tabView);
    auto* box = new UIView;
    m_tabView->addSubview(box);
    const QStringList titles{QStringLiteral("我的参赛"), QStringLiteral("人气收藏"), QStringLiteral("送出的花")};
    for (int i = 0; i < titles.size(); ++i) {
        auto* cell = new UIView;
        box->addSubview(cell);
        auto* b = new UIButton;
        b->setTitle(titles[i], UIControlStateNormal);
        b->titleLabel()->setFont(S::tabFont());
        b->setTag(i + 1);
        cell->addSubview(b);
    }
    m_scrollView = new UIScrollView;
    view()->addSubview(m_scrollView);
    // Called by hand, while m_pages is still empty, to give the strip and the scroll view their
    // frames: appendToScrollview sizes the pages from the scroll view's bounds. Both views must
    // exist by now, since the method tests only m_tabView before it uses m_scrollView.
    viewWillLayoutSubviews();
    m_tabView->awakeFromNib();
    m_tabView->setDelegate(this);
    m_scrollView->setDelegate(this);

    UIViewController* own = scene("ChildrenPresentation", "MyBabyVC");
    // The own hot-mom channel (role 20, channel 1) of the logged-in user, set before the page's view loads.
    const OLAccountPtr me = OLOwnAccountOf(OLFactory::GetInstance()->accountManager());
    own->setProperty("showRole", 20);
    own->setProperty("userId", me ? me->userId() : QString());
    m_pages.append(own);
    m_favorList = qobject_cast<PhotoListVC*>(scene("ChildrenPresentation", "PhotoListVC"));
    if (!m_favorList)
        m_favorList = new PhotoListVC;
    // The channel has to be set before appendToScrollview asks for the view, because the list's
    // viewDidLoad reads the role and requests the entries at once. Role 20 also means that this
    // list builds no head banner.
    m_favorList->setChannelPara(OLChannelPara::initWith(20, 5));
    m_favorList->setMoreToRefresh(true);
    m_pages.append(m_favorList);
    m_sendFlowers = scene("HotMomShow", "SendFlowersVC");
    m_pages.append(m_sendFlowers);
    appendToScrollview(m_pages);
}

void HotMomTabVController::viewWillLayoutSubviews()
{
    if (!m_tabView)
        return;
    const CGRect b = view()->bounds();
    m_tabView->setFrame(CGRect(0, 0, b.width(), S::kHotMomTabHeight));
    const CGFloat inner = b.width() - 2 * S::kTabRowInset;
    if (UIView* box = m_tabView->subviews().value(0)) {
        // The row is inset 8 points at each side and 4 at top and bottom. On a view 320 wide it is
        // 304 by 32, and each of the three cells is about 101.3 wide.
        box->setFrame(CGRect(S::kTabRowInset, S::kTabRowInset / 2, inner, S::kHotMomTabHeight - S::kTabRowInset));
        const QList<UIView*> cells = box->subviews();
        for (int i = 0; i < cells.size(); ++i) {
            cells[i]->setFrame(CGRect(i * inner / cells.size(), 0, inner / cells.size(), box->frame().height()));
            if (UIView* button = cells[i]->subviews().value(0))
                button->setFrame(cells[i]->bounds());
        }
    }
    static_cast<UIView*>(m_scrollView)->setFrame(CGRect(0, S::kHotMomTabHeight, b.width(), b.height() - S::kHotMomTabHeight));
    // Pages are placed by their index in m_pages, the same index the strip reports, so the order
    // of the list must match the order of the titles.
    for (int i = 0; i < m_pages.size(); ++i)
        m_pages[i]->view()->setFrame(CGRect(i * b.width(), 0, b.width(), m_scrollView->frame().height()));
    m_scrollView->setContentSize(CGSize(b.width() * m_pages.size(), m_scrollView->frame().height()));
}

// Replaces whatever the scroll view holds with the given controllers' views, one page width apart:
// at width 320 the third starts at x 640. Each controller is added as a child before its view goes
// in and is told of its parent afterwards, the order UIKit containment expects.
void HotMomTabVController::appendToScrollview(const QList<UIViewController*>& controllers)
{
    m_scrollView->setScrollEnabled(false);
    for (UIView* v : m_scrollView->subviews())
        v->removeFromSuperview();
    const CGSize size = m_scrollView->bounds().size();
    const CGFloat screen = view()->bounds().width();
    m_scrollView->setContentSize(CGSize(screen * controllers.size(), m_scrollView->frame().height()));
    for (int i = 0; i < controllers.size(); ++i) {
        addChildViewController(controllers[i]);
        m_scrollView->addSubview(controllers[i]->view());
        controllers[i]->view()->setFrame(CGRect(i * screen, 0, size.width(), size.height()));
        controllers[i]->didMoveToParentViewController(this);
    }
}

void HotMomTabVController::onSelectIndexChanged(NSInteger index)
{
    m_scrollView->setContentOffset(CGPoint(index * m_scrollView->bounds().width(), 0), false);
    m_selectTabIndex = int(index);
}

void HotMomTabVController::scrollViewDidScroll(UIScrollView* scrollView)
{
    const CGFloat width = scrollView->bounds().width();
    // The division drops the fraction, so offset 500 at width 320 is still page 1. The inner max
    // keeps the upper bound at 0 for an empty strip, as std::clamp needs a range that is not
    // reversed.
    if (width > 0)
        m_selectTabIndex = std::clamp(int(scrollView->contentOffset().x() / width), 0, std::max(0, int(m_tabView->Count()) - 1));
}

void HotMomTabVController::scrollViewDidEndDecelerating(UIScrollView*) { m_tabView->selectedWithIndex(m_selectTabIndex); }
