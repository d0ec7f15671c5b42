/*
 * Shows four picture grids side by side in a horizontal pager under a bar of tabs, and separately
 * a small panel for choosing between two filters. The pager's views are built once, and each
 * layout pass then derives the frames from the view's bounds. m_selectTabIndex is the state that
 * taps, scrolling and layout share: a tap sets it and moves the pager, scrolling works it out from
 * the offset, and layout moves the pager back to it. Tab colours don't follow the index by
 * themselves; they change when updateUIWithSelectIndex is called. The panel keeps its own choice
 * and passes it to a block as it closes.
 */
#include "BabyShowVC.h"

#include "BabyShow/Contest/ContestPublisher.h"
#include "BabyShow/Contest/ContestStyle.h"
#include "Common/UIImage+Stretch.h"

namespace S = ContestStyle;

namespace {
// The position in this table is also the button's tag, the page's index in m_pages and the index
// into kChannels. Changing the order therefore also affects the page accessors and the tests for
// index 1, 2 and 3 below.
const char* const kTabTitles[] = {"最新", "最热", "随机", "排行"};
// The channel of the page at the same position. The numbers skip 1, so a page index can't serve as
// a channel: page 1 uses channel 2 and page 3 uses channel 4.
constexpr qint64 kChannels[] = {0, 2, 3, 4};
} // namespace

BabyShowVC::BabyShowVC() { setObjectName(QStringLiteral("BabyShowVC")); }

void BabyShowVC::viewDidLoad()
{
    UIViewController::viewDidLoad();
    setTitle(QStringLiteral("宝宝秀"));
    view()->setBackgroundColor(OLPalette::groupedBackground());
    // The publisher takes this screen as its QObject parent and is destroyed with it.
    m_publisher = new ContestPublisher(this);
    m_scrollView = new UIScrollView(view()->bounds());
    m_scrollView->setPagingEnabled(true);
    m_scrollView->setShowsHorizontalScrollIndicator(false);
    m_scrollView->setDelegate(this);
    view()->addSubview(m_scrollView);

    m_titleBar = new UIView;
    m_titleBar->setBackgroundColor(OLPalette::background());
    view()->addSubview(m_titleBar);
    const auto titleButton = [this](const QString& title, const char* name) {
        auto* b = new UIButton;
        b->setObjectName(QString::fromLatin1(name));
        b->setTitle(title, UIControlStateNormal);
        b->setTitleColor(S::contestOrange(), UIControlStateNormal);
        b->titleLabel()->setFont(S::titleButtonFont());
        // Equal caps on all four sides keep the drawn border at its own size while the middle of
        // the image fills the button.
        const UIEdgeInsets caps = UIEdgeInsetsMake(S::kTitleButtonCaps, S::kTitleButtonCaps, S::kTitleButtonCaps, S::kTitleButtonCaps);
        b->setBackgroundImage(UIImage::imageNamed(QStringLiteral("btn_bg_org_line")).resizableImageWithCapInsets(caps), UIControlStateNormal);
        b->setBackgroundImage(UIImage::imageNamed(QStringLiteral("btn_bg_org_line_down")).resizableImageWithCapInsets(caps),
                              UIControlStateHighlighted);
        m_titleBar->addSubview(b);
        return b;
    };
    m_btnMine = titleButton(QStringLiteral("我的"), "btnMine");
    m_btnMine->addTarget(this, &BabyShowVC::btnMePressed, UIControlEventTouchUpInside);
    m_btnPublish = titleButton(QStringLiteral("发布"), "btnPublish");
    m_btnPublish->addTarget(this, &BabyShowVC::btnPublishPressed, UIControlEventTouchUpInside);
    m_tabFrame = new UIView;
    m_tabFrame->layer()->setBorderWidth(S::kTabFrameWidth);
    m_tabFrame->layer()->setBorderColor(S::contestOrange());
    m_tabFrame->layer()->setCornerRadius(S::kTabFrameCorner);
    // The tab backgrounds are square, so without clipping the outer two would cover the frame's
    // rounded corners.
    m_tabFrame->setClipsToBounds(true);
    m_titleBar->addSubview(m_tabFrame);
    // Each button sits in a background view of its own, so that selection can colour the two
    // separately. Both lists grow in the same step, which lets the other methods use one index for
    // both.
    for (int i = 0; i < 4; ++i) {
        auto* bk = new UIView;
        m_tabFrame->addSubview(bk);
        auto* b = new UIButton;
        b->setTag(i);
        b->setTitle(QString::fromUtf8(kTabTitles[i]), UIControlStateNormal);
        b->titleLabel()->setFont(S::tabFont());
        b->addTarget(this, &BabyShowVC::btnFilterTypePressed, UIControlEventTouchUpInside);
        bk->addSubview(b);
        m_buttons.append(b);
        m_tabBackgrounds.append(bk);
    }
    // No pages exist yet, so this pass places the bar and sizes the pager; loadPhotoList lays out
    // again once it has added the pages. The selection comes last because it colours the buttons
    // made above, and index 0 triggers no reload.
    layoutPages();
    loadPhotoList();
    updateUIWithSelectIndex(0);
}

// Creates the pages in the order of kChannels. The accessors such as photoListVCRandom() find a
// page by its position in m_pages, so the append order matters.
void BabyShowVC::loadPhotoList()
{
    for (int i = 0; i < 4; ++i) {
        auto* page = qobject_cast<PhotoListVC*>(UIStoryboard::storyboardWithName(QStringLiteral("ChildrenPresentation"))
                                                    ->instantiateViewControllerWithIdentifier(QStringLiteral("PhotoListVC")));
        // The cast gives null both when the storyboard returns nothing and when it returns another
        // type; a plainly constructed page then takes its place.
        if (!page)
            page = new PhotoListVC;
        // The channel and flags are set before page->view() is used below, because a view
        // controller loads its view on first access.
        page->setChannelPara(OLChannelPara::initWithBaby(kChannels[i]));
        page->setMoreToRefresh(i == 1 || i == 3);
        page->setShowRank(i == 3);
        page->setParentVC(this);
        m_pages.append(page);
        // The usual containment order: the child is added, then its view, and then it is told that
        // the move is complete.
        addChildViewController(page);
        m_scrollView->addSubview(page->view());
        page->didMoveToParentViewController(this);
    }
    layoutPages();
}

void BabyShowVC::viewWillLayoutSubviews() { layoutPages(); }

// Can run before the pages exist and any number of times after, since every frame is computed
// afresh from the bounds and m_selectTabIndex.
void BabyShowVC::layoutPages()
{
    const CGRect b = view()->bounds();
    // The three insets are the gaps above the title buttons, between them and the tab row, and
    // below the tab row. tabY uses the first two of them.
    const CGFloat titleHeight = S::kTitleButtonHeight + S::kTabRowHeight + 3 * S::kTabRowInset;
    m_titleBar->setFrame(CGRect(0, 0, b.width(), titleHeight));
    m_btnMine->setFrame(CGRect(S::kTabRowInset, S::kTabRowInset, S::kTitleButtonWidth, S::kTitleButtonHeight));
    m_btnPublish->setFrame(CGRect(b.width() - S::kTabRowInset - S::kTitleButtonWidth, S::kTabRowInset, S::kTitleButtonWidth, S::kTitleButtonHeight));
    const CGFloat tabY = 2 * S::kTabRowInset + S::kTitleButtonHeight, tabWidth = b.width() - 2 * S::kTabRowInset;
    m_tabFrame->setFrame(CGRect(S::kTabRowInset, tabY, tabWidth, S::kTabRowHeight));
    for (int i = 0; i < m_tabBackgrounds.size(); ++i) {
        m_tabBackgrounds[i]->setFrame(CGRect(i * tabWidth / 4, 0, tabWidth / 4, S::kTabRowHeight));
        m_buttons[i]->setFrame(CGRect(0, 0, tabWidth / 4, S::kTabRowHeight));
    }
    static_cast<UIView*>(m_scrollView)->setFrame(b);
    // The width covers four pages, and a height of zero leaves nothing to scroll vertically, so
    // the pager itself moves only sideways.
    m_scrollView->setContentSize(CGSize(4 * b.width(), 0));
    for (int i = 0; i < m_pages.size(); ++i) {
        m_pages[i]->view()->setFrame(CGRect(i * b.width(), 0, b.width(), b.height()));
        // A page is as high as the whole view and runs beneath the title bar. The top inset makes
        // its first row start below the bar.
        if (UICollectionView* grid = m_pages[i]->collectionView())
            grid->setContentInset(UIEdgeInsetsMake(titleHeight, 0, 0, 0));
    }
    // The offset is in points, so a new width makes the old one wrong. With page 2 selected it is
    // 640 at a width of 320 and must become 960 at a width of 480.
    m_scrollView->setContentOffset(CGPoint(m_selectTabIndex * b.width(), 0));
}

// Clears all tabs before marking one, so no earlier selection has to be remembered. It neither
// stores the index nor moves the pager; the callers have done that already.
void BabyShowVC::updateUIWithSelectIndex(int index)
{
    for (int i = 0; i < m_buttons.size(); ++i) {
        m_buttons[i]->setTitleColor(S::contestOrange(), UIControlStateNormal);
        m_tabBackgrounds[i]->setBackgroundColor(S::tabBackground());
    }
    // The ranking and random pages reload on each selection, even when their tab is tapped again.
    // The accessors return null while m_pages is still short, hence the checks.
    if (index == 3 && photoListVCCurrent())
        photoListVCCurrent()->refreshData();
    if (index == 2 && photoListVCRandom())
        photoListVCRandom()->refreshData();
    // An index outside the list leaves every tab in its unselected colours.
    if (index >= 0 && index < m_buttons.size()) {
        m_buttons[index]->setTitleColor(S::tabSelectedTitle(), UIControlStateNormal);
        m_tabBackgrounds[index]->setBackgroundColor(S::contestOrange());
    }
}

void BabyShowVC::btnFilterTypePressed(UIButton* button)
{
    const int index = int(button->tag());
    // The index is stored before the pager moves. scrollViewDidScroll derives the same value from
    // the new offset, for example 640 / 320 = 2. The jump is not animated and so has no
    // deceleration to end, which is why the tabs are updated directly here.
    m_selectTabIndex = index;
    m_scrollView->setContentOffset(CGPoint(m_scrollView->bounds().width() * index, 0), false);
    updateUIWithSelectIndex(index);
}

// The publisher is created in viewDidLoad, so both actions need the view to have loaded.
void BabyShowVC::btnMePressed() { m_publisher->showOwnEntries(); }
void BabyShowVC::btnPublishPressed() { m_publisher->startPublish(); }

// Before the view has loaded there are no pages, and the call does nothing.
void BabyShowVC::refreshHeaderView()
{
    for (PhotoListVC* page : m_pages)
        page->refreshHeaderView();
}

void BabyShowVC::scrollViewDidScroll(UIScrollView* scrollView)
{
    const CGFloat width = scrollView->bounds().width();
    // The pager has no width until it is laid out, and the division below needs one.
    if (width <= 0)
        return;
    // The cast drops the fraction, so a page counts once its left edge is reached: at a width of
    // 320, offset 639 gives 1 and 640 gives 2. The clamp keeps an offset beyond either end within
    // 0 to 3.
    m_selectTabIndex = std::clamp(int(scrollView->contentOffset().x() / width), 0, 3);
}

// Colours and reloads wait until the pager rests, so pages merely passed during a swipe are not
// reloaded.
void BabyShowVC::scrollViewDidEndDecelerating(UIScrollView*) { updateUIWithSelectIndex(m_selectTabIndex); }

BabyShowFilterVC::BabyShowFilterVC() { setObjectName(QStringLiteral("BabyShowFilterVC")); }

void BabyShowFilterVC::viewDidLoad()
{
    UIViewController::viewDidLoad();
    view()->setBackgroundColor(S::filterDimming());
    const CGRect b = view()->bounds();
    m_viewBackground = new UIView(CGRect((b.width() - S::kFilterWidth) / 2, (b.height() - S::kFilterHeight) / 2, S::kFilterWidth, S::kFilterHeight));
    m_viewBackground->setBackgroundColor(OLPalette::background());
    // With all four margins flexible the panel stays centred when the view around it changes size.
    m_viewBackground->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                                          UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin);
    view()->addSubview(m_viewBackground);
    auto* title = new UILabel(CGRect(0, S::kTabRowInset, S::kFilterWidth, S::kFilterChoiceHeight));
    title->setText(QStringLiteral("看谁的宝宝"));
    title->setFont(S::filterFont());
    title->setTextAlignment(NSTextAlignmentCenter);
    m_viewBackground->addSubview(title);
    const CGFloat inner = S::kFilterWidth - 2 * OLSpacing::kMargin;
    m_viewFilter = new UIView(CGRect(OLSpacing::kMargin, 2 * S::kTabRowInset + S::kFilterChoiceHeight, inner, S::kFilterChoiceHeight));
    m_viewFilter->layer()->setBorderWidth(S::kTabFrameWidth);
    m_viewFilter->layer()->setBorderColor(S::contestOrange());
    m_viewBackground->addSubview(m_viewFilter);
    // The marker covers half the row and is added before the choice buttons, so it lies behind
    // their titles.
    m_viewMask = new UIView(CGRect(0, 0, inner / 2, S::kFilterChoiceHeight));
    m_viewMask->setBackgroundColor(S::filterMarker());
    m_viewFilter->addSubview(m_viewMask);
    const QStringList titles{QStringLiteral("所有宝宝"), QStringLiteral("亲友的宝宝")};
    for (int i = 0; i < titles.size(); ++i) {
        auto* choice = new UIButton(CGRect(i * inner / 2, 0, inner / 2, S::kFilterChoiceHeight));
        // The tag is the value that m_selectIndex takes and that the block receives on confirm.
        choice->setTag(i);
        choice->setTitle(titles[i], UIControlStateNormal);
        choice->setTitleColor(S::filterOther(), UIControlStateNormal);
        choice->titleLabel()->setFont(S::filterFont());
        choice->addTarget(this, &BabyShowFilterVC::btnFilterPressed, UIControlEventTouchUpInside);
        m_viewFilter->addSubview(choice);
        m_choices.append(choice);
    }
    const CGFloat buttonY = S::kFilterHeight - S::kTabRowInset - S::kFilterChoiceHeight;
    // The index sets both column and style: 0 is the outlined button on the left, 1 the filled one
    // on the right. The gap between them is one inset. With an inner width of 200 and an inset of
    // 10, both are 95 wide and start 0 and 105 after the margin.
    const auto closeButton = [&](const QString& text, int i) {
        auto* c = new UIButton(CGRect(OLSpacing::kMargin + i * (inner / 2 + S::kTabRowInset / 2), buttonY, inner / 2 - S::kTabRowInset / 2,
                                      S::kFilterChoiceHeight));
        c->setTitle(text, UIControlStateNormal);
        c->setTitleColor(i ? OLPalette::onAccent() : S::contestOrange(), UIControlStateNormal);
        c->setBackgroundColor(i ? S::contestOrange() : OLPalette::background());
        c->layer()->setBorderWidth(S::kTabFrameWidth);
        c->layer()->setBorderColor(S::contestOrange());
        c->titleLabel()->setFont(S::filterFont());
        m_viewBackground->addSubview(c);
        return c;
    };
    closeButton(QStringLiteral("取消"), 0)->addTarget(this, &BabyShowFilterVC::btnCancelPressed, UIControlEventTouchUpInside);
    closeButton(QStringLiteral("确定"), 1)->addTarget(this, &BabyShowFilterVC::btnConfirmPressed, UIControlEventTouchUpInside);
    for (UIView* v : {m_viewFilter, m_viewBackground, m_viewMask}) {
        v->layer()->setCornerRadius(S::kFilterCorner);
        v->setClipsToBounds(true);
    }
    // The default is read here and nowhere else, so setDefaultIndex has to be called before the
    // view loads. A value other than 0 or 1 falls back to choice 0.
    m_selectIndex = 0;
    if (m_defaultIndex == 0 || m_defaultIndex == 1) {
        m_selectIndex = m_defaultIndex;
        updateLayoutNoAnimation();
    }
}

// Places the marker at once from m_selectIndex. Only its x changes; width and height are carried
// over from its present frame.
void BabyShowFilterVC::updateLayoutNoAnimation()
{
    for (UIButton* b : m_choices) {
        const bool chosen = b->tag() == m_selectIndex;
        b->setTitleColor(chosen ? S::filterChosen() : S::filterOther(), UIControlStateNormal);
        if (chosen)
            m_viewMask->setFrame(CGRect(b->frame().x(), 0, m_viewMask->frame().width(), m_viewMask->frame().height()));
    }
}

void BabyShowFilterVC::btnFilterPressed(UIButton* button)
{
    // Stored before the slide starts, so confirming during the animation already reports the new
    // choice.
    m_selectIndex = int(button->tag());
    // The completion runs after the slide, when the panel or the button may be gone, so it holds
    // both weakly and checks them.
    QPointer<BabyShowFilterVC> self(this);
    QPointer<UIButton> pressed(button);
    const CGRect target(button->frame().x(), 0, m_viewMask->frame().width(), m_viewMask->frame().height());
    UIView::animateWithDuration(S::kFilterSlide, [this, target] { m_viewMask->setFrame(target); }, [self, pressed](bool) {
        if (!self)
            return;
        for (UIButton* b : self->m_choices)
            b->setTitleColor(S::filterOther(), UIControlStateNormal);
        if (pressed)
            pressed->setTitleColor(S::filterChosen(), UIControlStateNormal);
    });
}

void BabyShowFilterVC::close(int result)
{
    // The view is removed first, so the block runs with the panel already off the screen. The
    // block is optional, and the controller itself is not deleted here.
    view()->removeFromSuperview();
    if (m_filterBlock)
        m_filterBlock(result);
}

// Cancelling reports -1, which can't be mistaken for a choice because the tags are 0 and 1.
void BabyShowFilterVC::btnCancelPressed() { close(-1); }
void BabyShowFilterVC::btnConfirmPressed() { close(m_selectIndex); }
