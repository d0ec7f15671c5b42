/*
 * Creates one fixed tree of subviews in the constructor and works out their frames in
 * layoutSubviews from the bounds and the scale. The height is shared out from below: the function
 * area and the strip with the tip and the action button take theirs, and the scrolling pages get
 * the rest. A new scale is only stored and waits for the next layout, while placing the pages sets
 * a flag that makes each later layout repeat it.
 */
#include "FamilyArrangeView.h"

#include "Relationship/RelationshipListStyle.h"

using namespace RelationshipStyle;

namespace {
// A title's index is the tag of its button, so the order here decides the place: 0 to 2 fill the
// upper row, 3 to 5 the lower. The constructor hangs the red dot on container 4, so moving 添加亲友
// means changing that index too.
const char* const kTitles[6] = {"分享", "聊天", "提醒", "匿名", "添加亲友", "绑定电视"};
} // namespace

FamilyArrangeView::FamilyArrangeView(const CGRect& frame) : UIView(frame)
{
    setBackgroundColor(panelBackground());
    m_scrollView = new UIScrollView;
    m_scrollView->setPagingEnabled(true);
    m_scrollView->setShowsHorizontalScrollIndicator(false);
    for (int i = 0; i < 4; ++i) {
        m_pages[i] = new UIView;
        // The tags run from 1 while the arrays run from 0; page() and pageImage() subtract the one
        // again.
        m_pages[i]->setTag(i + 1);
        m_pageImages[i] = new UIImageView;
        m_pageImages[i]->setContentMode(UIViewContentModeScaleAspectFill);
        // Aspect fill lets a picture grow past its view, so the mask keeps it from running into
        // the neighbouring page.
        m_pageImages[i]->layer()->setMasksToBounds(true);
        // Layout sets no frame for these pictures; they follow the size of their page through this
        // mask.
        m_pageImages[i]->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        m_pages[i]->addSubview(m_pageImages[i]);
        m_scrollView->addSubview(m_pages[i]);
    }
    addSubview(m_scrollView);
    m_pageControl = new UIPageControl;
    m_pageControl->setNumberOfPages(4);
    m_pageControl->setPageIndicatorTintColor(panelPageDot());
    m_pageControl->setCurrentPageIndicatorTintColor(panelPageDotCurrent());
    addSubview(m_pageControl);
    m_visitor = new UIImageView(UIImage::imageNamed(QStringLiteral("FA_Visitor")));
    addSubview(m_visitor);
    m_lblImageTip = new UILabel;
    m_lblImageTip->setTextColor(panelTip());
    m_lblImageTip->setFont(panelTipFont());
    m_lblImageTip->setTextAlignment(NSTextAlignmentCenter);
    addSubview(m_lblImageTip);
    m_btnAction = new UIButton;
    m_btnAction->setTitleColor(panelActionTitle(), UIControlStateNormal);
    m_btnAction->titleLabel()->setFont(panelActionFont());
    addSubview(m_btnAction);
    m_viewFunction = new UIView;
    m_viewFunction->setBackgroundColor(panelFunctionBackground());
    for (int r = 0; r < 2; ++r) {
        m_rows[r] = new UIView;
        m_viewFunction->addSubview(m_rows[r]);
    }
    for (int tag = 0; tag < 6; ++tag) {
        m_containers[tag] = new UIView;
        m_images[tag] = new UIImageView;
        // Inside a container, 1 marks the picture, 2 the label and 3 the red dot. The button's tag
        // is the function number instead, so the two numberings overlap.
        m_images[tag]->setTag(1);
        m_labels[tag] = new UILabel;
        m_labels[tag]->setTag(2);
        m_labels[tag]->setText(QString::fromUtf8(kTitles[tag]));
        m_labels[tag]->setTextAlignment(NSTextAlignmentCenter);
        m_labels[tag]->setFont(panelLabelFont());
        m_labels[tag]->setTextColor(panelLabel());
        m_buttons[tag] = new UIButton;
        m_buttons[tag]->setTag(tag);
        m_buttons[tag]->setAccessibleName(m_labels[tag]->text()); // the title under it names the bare button
        m_containers[tag]->addSubview(m_images[tag]);
        m_containers[tag]->addSubview(m_labels[tag]);
        // Added after the picture and the label so that it lies over both and a tap anywhere in
        // the container reaches it.
        m_containers[tag]->addSubview(m_buttons[tag]);
        // Tag 4 gives row 4 / 3 = 1, and layout puts it in column 4 % 3 = 1, the middle of the
        // lower row.
        m_rows[tag / 3]->addSubview(m_containers[tag]);
    }
    m_reddot = new UIImageView(UIImage::imageNamed(QStringLiteral("FA_Reddot")));
    m_reddot->setTag(3);
    m_containers[4]->addSubview(m_reddot);
    addSubview(m_viewFunction);
}

// The fonts are not derived from the scale, so the caller has to pass sizes that suit it. The tip
// and the action button change only their font, as their heights are not scaled.
void FamilyArrangeView::setScale(CGFloat scale, const UIFont& tipFont, const UIFont& actionFont)
{
    m_scale = scale;
    m_lblImageTip->setFont(tipFont);
    m_btnAction->titleLabel()->setFont(actionFont);
    setNeedsLayout();
}

// Reads the scroll view's current size, so a call before the first layout places the pages at
// whatever size it has then; the flag lets the next layout correct them. With a page area 320
// wide, the pages start at 0, 320, 640 and 960 and the content is 1280 wide.
void FamilyArrangeView::placePages()
{
    m_pagesPlaced = true;
    const CGSize size = m_scrollView->bounds().size();
    for (int i = 0; i < 4; ++i)
        m_pages[i]->setFrame(CGRect(i * size.width(), 0, size.width(), size.height()));
    // A content height of 0 is never taller than the view, which leaves only sideways scrolling.
    m_scrollView->setContentSize(CGSize(4 * size.width(), 0));
}

void FamilyArrangeView::layoutSubviews()
{
    UIView::layoutSubviews();
    const CGRect b = bounds();
    const CGFloat function = kPanelFunctionHeight * m_scale;
    const CGFloat under = kPanelTipHeight + kPanelActionHeight + kListMargin;
    // When the bounds are lower than the fixed parts together, the pages shrink to nothing instead
    // of getting a negative height.
    const CGFloat pages = qMax<CGFloat>(0, b.height() - function - under);
    static_cast<UIView*>(m_scrollView)->setFrame(CGRect(0, 0, b.width(), pages));
    m_scrollView->setContentSize(CGSize(4 * b.width(), 0));
    // Has to follow the scroll view's setFrame, because placePages takes its size from there.
    if (m_pagesPlaced)
        placePages();
    // The dots lie over the lowest strip of the pages and take no height of their own.
    m_pageControl->setFrame(CGRect(0, pages - kPanelPageDotsHeight, b.width(), kPanelPageDotsHeight));
    m_visitor->setFrame(CGRect(b.width() - kPanelVisitorWidth - kListMargin, kListMargin, kPanelVisitorWidth, kPanelVisitorHeight));
    m_lblImageTip->setFrame(CGRect(kListMargin, pages, b.width() - 2 * kListMargin, kPanelTipHeight));
    m_btnAction->setFrame(CGRect((b.width() - kPanelActionWidth) / 2, pages + kPanelTipHeight, kPanelActionWidth, kPanelActionHeight));
    m_viewFunction->setFrame(CGRect(0, b.height() - function, b.width(), function));
    // Each row takes half the area; a container its third of the row, one point less high; the button fills
    // it; the picture and the label keep their designed places, their heights scaled.
    const CGFloat rowHeight = function / 2;
    const CGFloat third = b.width() / 3;
    const CGFloat icon = kPanelIconSide * m_scale;
    const CGFloat label = kPanelLabelHeight * m_scale;
    for (int r = 0; r < 2; ++r)
        m_rows[r]->setFrame(CGRect(0, r * rowHeight, b.width(), rowHeight));
    for (int tag = 0; tag < 6; ++tag) {
        const CGFloat h = rowHeight - 1;
        m_containers[tag]->setFrame(CGRect((tag % 3) * third, 0, third, h));
        m_buttons[tag]->setFrame(CGRect(0, 0, third, h));
        // Picture and label are centred as one block: with h 79, icon 40 and label 19, the top is
        // 10, the label starts at 50 and 10 stay free below.
        const CGFloat top = (h - icon - label) / 2;
        m_images[tag]->setFrame(CGRect((third - icon) / 2, top, icon, icon));
        m_labels[tag]->setFrame(CGRect(0, top + icon, third, label));
    }
    // The right edge of the centred picture, (third - icon) / 2 + icon: 70 for a third of 100 and
    // an icon of 40. The dot's centre sits on that edge and its top is level with the picture's,
    // in the coordinates of container 4.
    const CGFloat iconRight = (third + icon) / 2;
    m_reddot->setFrame(CGRect(iconRight - kPanelDotSide / 2, (rowHeight - 1 - icon - label) / 2, kPanelDotSide, kPanelDotSide));
}
