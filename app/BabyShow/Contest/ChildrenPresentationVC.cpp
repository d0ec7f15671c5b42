/*
 * Shows one of two stacked picture grids under a banner that slides away as the grid scrolls. The
 * banner and its tabs are built and laid out first, because the grids take their top inset from
 * the banner's height. Scrolling a grid calls the callback set in observe, which pairs the new
 * offset with the grid's previous one and passes both to contentOffsetChanged, where the banner is
 * moved. A tab press goes through select, which swaps the grids and fits the shown one's offset to
 * the banner's present position.
 */
#include "ChildrenPresentationVC.h"

#include "BabyShow/Contest/ContestPublisher.h"
#include "BabyShow/Contest/ContestStyle.h"
#include "Common/BaseViewController.h"
#include "OrvaleFaceAppDelegate.h"

namespace S = ContestStyle;

ChildrenPresentationVC::ChildrenPresentationVC() { setObjectName(QStringLiteral("ChildrenPresentationVC")); }

void ChildrenPresentationVC::viewDidLoad()
{
    UIViewController::viewDidLoad();
    setTitle(QStringLiteral("萌宝秀场"));
    initBackButton(this);
    view()->setBackgroundColor(OLPalette::groupedBackground());
    m_publisher = new ContestPublisher(this);
    const auto barButton = [this](const QString& title, void (ChildrenPresentationVC::*action)()) {
        return new UIBarButtonItem(title, UIBarButtonItemStylePlain, this, [this, action](UIBarButtonItem*) { (this->*action)(); });
    };
    // A navigation bar lays out its right items from the edge inwards, so the first one, publish,
    // is outermost and the own entries stand to its left.
    navigationItem()->setRightBarButtonItems({barButton(QStringLiteral("发布"), &ChildrenPresentationVC::btnPublishClicked),
                                              barButton(QStringLiteral("我的"), &ChildrenPresentationVC::btnMyBabyPressed)});
    // The container is added before the banner, so the banner lies over the grids and covers their
    // top part.
    m_viewPresentation = new UIView;
    view()->addSubview(m_viewPresentation);
    m_viewActivity = new UIView;
    m_viewActivity->setBackgroundColor(OLPalette::background());
    view()->addSubview(m_viewActivity);
    m_rule = new UIImageView(UIImage::imageNamed(QStringLiteral("contest_activity_rule")));
    m_rule->setObjectName(QStringLiteral("activityRule"));
    m_rule->setContentMode(UIViewContentModeScaleAspectFill);
    m_rule->setClipsToBounds(true);
    // Image views ignore touches by default, and the tap recognizer below would not fire without
    // this.
    m_rule->setUserInteractionEnabled(true);
    m_rule->addGestureRecognizer(new UITapGestureRecognizer(this, [this](UIGestureRecognizer*) { imageTapped(); }));
    m_viewActivity->addSubview(m_rule);
    m_btnRule = new UIButton;
    m_btnRule->setTitle(QStringLiteral("活动规则"), UIControlStateNormal);
    m_btnRule->setTitleColor(OLPalette::onAccent(), UIControlStateNormal);
    m_btnRule->setBackgroundColor(S::rankBand());
    m_btnRule->titleLabel()->setFont(S::countFont());
    m_btnRule->addTarget(this, &ChildrenPresentationVC::btnActivityRulePressed, UIControlEventTouchUpInside);
    m_viewActivity->addSubview(m_btnRule);
    m_viewTab = new UIView;
    m_viewTab->setBackgroundColor(OLPalette::background());
    m_viewActivity->addSubview(m_viewTab);
    const auto tab = [this](const QString& title) {
        auto* b = new UIButton;
        b->setTitle(title, UIControlStateNormal);
        b->titleLabel()->setFont(S::childrenTabFont());
        m_viewTab->addSubview(b);
        return b;
    };
    m_btnNew = tab(QStringLiteral("最新"));
    m_btnNew->addTarget(this, &ChildrenPresentationVC::btnRandNewPressed, UIControlEventTouchUpInside);
    m_btnHot = tab(QStringLiteral("最热"));
    m_btnHot->addTarget(this, &ChildrenPresentationVC::btnRankHotPressed, UIControlEventTouchUpInside);
    m_btnNew->setTitleColor(S::childrenTabSelected(), UIControlStateNormal);
    m_btnHot->setTitleColor(S::childrenTabNormal(), UIControlStateNormal);
    m_viewLine = new UIView;
    m_viewLine->setBackgroundColor(S::childrenTabSelected());
    m_viewTab->addSubview(m_viewLine);
    // Called directly so that the banner has its height before loadPhotoList reads it for the
    // grids' insets and starting offsets.
    viewWillLayoutSubviews();
    loadPhotoList();
}

void ChildrenPresentationVC::viewWillLayoutSubviews()
{
    // A layout pass that comes before viewDidLoad has built the banner has nothing to place.
    if (!m_viewActivity)
        return;
    const CGRect b = view()->bounds();
    const CGFloat activityHeight = S::kActivityRuleHeight + S::kChildrenTabHeight;
    // The vertical position is carried over, so a layout pass doesn't bring back a banner that has
    // slid up.
    const CGFloat y = m_viewActivity->frame().y();
    m_viewActivity->setFrame(CGRect(0, y, b.width(), activityHeight));
    m_rule->setFrame(CGRect(0, 0, b.width(), S::kActivityRuleHeight));
    m_btnRule->setFrame(CGRect(b.width() - S::kRuleButtonWidth - OLSpacing::kSmall, S::kActivityRuleHeight - S::kRuleButtonHeight - OLSpacing::kSmall,
                               S::kRuleButtonWidth, S::kRuleButtonHeight));
    m_viewTab->setFrame(CGRect(0, S::kActivityRuleHeight, b.width(), S::kChildrenTabHeight));
    m_btnNew->setFrame(CGRect(0, 0, b.width() / 2, S::kChildrenTabHeight - S::kTabLineHeight));
    m_btnHot->setFrame(CGRect(b.width() / 2, 0, b.width() / 2, S::kChildrenTabHeight - S::kTabLineHeight));
    // The selection isn't stored; it is read from which grid is hidden. While the grids don't
    // exist yet, the newest tab counts as selected.
    const UIButton* selected = m_hotVC && !m_hotVC->view()->isHidden() ? m_btnHot : m_btnNew;
    m_viewLine->setFrame(CGRect(selected->frame().x(), S::kChildrenTabHeight - S::kTabLineHeight, b.width() / 2, S::kTabLineHeight));
    m_viewPresentation->setFrame(b);
    // Both pointers are null on the first pass, which runs before loadPhotoList.
    for (PhotoListVC* list : {m_newVC, m_hotVC})
        if (list)
            list->view()->setFrame(m_viewPresentation->bounds());
}

void ChildrenPresentationVC::loadPhotoList()
{
    const auto make = [this](qint64 channel) {
        auto* list = qobject_cast<PhotoListVC*>(UIStoryboard::storyboardWithName(QStringLiteral("ChildrenPresentation"))
                                                    ->instantiateViewControllerWithIdentifier(QStringLiteral("PhotoListVC")));
        if (!list)
            list = new PhotoListVC;
        // Makes this screen the list's owner, so the list is destroyed with it.
        list->setParent(this);
        list->setChannelPara(OLChannelPara::initWithBaby(channel));
        list->setParentVC(this);
        m_viewPresentation->addSubview(list->view());
        list->view()->setFrame(m_viewPresentation->bounds());
        // The grid fills the container beneath the banner, so its content is pushed down by the
        // banner's full height. The offset must start at the negative of that height to show the
        // first row just below: a banner 200 high gives -200.
        list->collectionView()->setContentInset(UIEdgeInsetsMake(m_viewActivity->frame().height(), 0, S::kListBottomInset, 0));
        list->collectionView()->setContentOffset(CGPoint(0, -m_viewActivity->frame().height()));
        // Observed only after the starting offset is set, so that offset becomes the baseline and
        // isn't taken for a scroll.
        observe(list);
        return list;
    };
    m_newVC = make(0);
    m_hotVC = make(2);
    m_hotVC->view()->setHidden(true);
    m_viewPresentation->bringSubviewToFront(m_newVC->view());
}

// The callback delivers the grid but not where it was before, so the last offset is kept in
// m_lastY. Each grid has its own entry; with a shared one, changing grids would look like a jump.
void ChildrenPresentationVC::observe(PhotoListVC* list)
{
    UICollectionView* grid = list->collectionView();
    m_lastY.insert(grid, grid->contentOffset().y());
    QPointer<ChildrenPresentationVC> self(this);
    list->onScroll = [self](UICollectionView* g) {
        if (!self)
            return;
        // A grid without an entry falls back to its current offset, which contentOffsetChanged
        // ignores as no movement.
        const CGFloat oldY = self->m_lastY.value(g, g->contentOffset().y());
        self->m_lastY.insert(g, g->contentOffset().y());
        self->contentOffsetChanged(oldY, g->contentOffset().y());
    };
}

// A falling offset means movement towards the top, a rising one movement towards the end. The two
// directions have different thresholds, so small movements don't make the banner flicker.
void ChildrenPresentationVC::contentOffsetChanged(CGFloat oldY, CGFloat newY)
{
    if (newY == oldY)
        return;
    const CGFloat slide = m_rule->frame().height();
    if (newY < oldY) {
        // The first step back only sets the anchor, and distance counts from there. With a rules
        // picture 100 high, going from 500 to 480 anchors at 480; at 380 the distance is 100 and
        // not yet enough, at 379 it is 101 and the banner returns.
        if (!m_tracking) {
            m_tracking = true;
            m_anchor = newY;
        }
        if (m_anchor - newY > slide)
            UIView::animateWithDuration(S::kBannerSlide, [this] {
                m_viewActivity->setFrame(CGRect(0, 0, m_viewActivity->frame().width(), m_viewActivity->frame().height()));
            });
        return;
    }
    // Any step towards the end drops the anchor, so the next drag back has to cover the full
    // distance again.
    m_tracking = false;
    m_anchor = 0;
    // At rest the offset is negative because of the top inset. The banner leaves once the offset
    // reaches 0, and moves up by the height of the rules picture alone, so the tab row below the
    // picture stays at the top edge.
    if (newY >= 0)
        UIView::animateWithDuration(S::kBannerSlide, [this, slide] {
            m_viewActivity->setFrame(CGRect(0, -slide, m_viewActivity->frame().width(), m_viewActivity->frame().height()));
        });
}

// With the banner up, only the tab row covers the grid. A grid still resting at the full inset
// would show an empty gap, so it is moved up: with tabs 40 high, an offset of -200 becomes -40.
// Grids scrolled further keep their place.
void ChildrenPresentationVC::amendContentOffset(UICollectionView* collectionView)
{
    const CGFloat tab = m_viewTab->frame().height();
    if (m_viewActivity->frame().y() < 0 && collectionView->contentOffset().y() < -tab)
        collectionView->setContentOffset(CGPoint(collectionView->contentOffset().x(), -tab));
}

// The grids and the buttons are passed as matching pairs, the selected one first in each. The line
// keeps its height and width and takes only its x from the selected button.
void ChildrenPresentationVC::select(PhotoListVC* shown, PhotoListVC* hidden, UIButton* on, UIButton* off)
{
    on->setTitleColor(S::childrenTabSelected(), UIControlStateNormal);
    off->setTitleColor(S::childrenTabNormal(), UIControlStateNormal);
    hidden->view()->setHidden(true);
    shown->view()->setHidden(false);
    m_viewLine->setFrame(CGRect(on->frame().x(), m_viewLine->frame().y(), m_viewLine->frame().width(), m_viewLine->frame().height()));
    amendContentOffset(shown->collectionView());
    m_viewPresentation->bringSubviewToFront(shown->view());
}

// Both handlers need the grids that loadPhotoList creates, so the view must have loaded.
void ChildrenPresentationVC::btnRankHotPressed() { select(m_hotVC, m_newVC, m_btnHot, m_btnNew); }
void ChildrenPresentationVC::btnRandNewPressed() { select(m_newVC, m_hotVC, m_btnNew, m_btnHot); }
void ChildrenPresentationVC::btnMyBabyPressed() { m_publisher->showOwnEntries(); }
void ChildrenPresentationVC::btnPublishClicked() { m_publisher->startPublish(); }

void ChildrenPresentationVC::btnActivityRulePressed()
{
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared())
        app->showBabaAcitvityViewController(this);
}

void ChildrenPresentationVC::imageTapped()
{
    // Checked before the scene is created, so no controller is made that could not be pushed.
    if (!navigationController())
        return;
    if (UIViewController* invite = UIStoryboard::storyboardWithName(QStringLiteral("ChildrenPresentation"))
                                       ->instantiateViewControllerWithIdentifier(QStringLiteral("babyActivityInvite")))
        navigationController()->pushViewController(invite, true);
}

void ChildrenPresentationVC::btnBackPressed()
{
    if (navigationController())
        navigationController()->popViewControllerAnimated(true);
}
