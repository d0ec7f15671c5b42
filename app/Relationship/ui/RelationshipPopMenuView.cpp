/*
 * Turns a list of entries into one button each inside a centred box. The button's tag carries the
 * entry's index, so a tap can be reported without looking the entry up.
 */
#include "RelationshipPopMenuView.h"

#include "Relationship/RelationshipStyle.h"

using namespace RelationshipStyle;

RelationshipPopMenuView::RelationshipPopMenuView(const CGRect& frame, QList<Entry> entries, Selected selected)
    : UIView(frame), m_entries(std::move(entries)), m_selected(std::move(selected))
{
    setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_box = new UIView;
    m_box->setBackgroundColor(menuSheet());
    m_box->layer()->setCornerRadius(kPopMenuCornerRadius);
    m_box->layer()->setMasksToBounds(true);
    addSubview(m_box);
    // Goes through the member, since the parameter has been moved from by now.
    for (const Entry& e : m_entries) {
        auto* b = new UIButton;
        b->setTag(e.index);
        b->setImage(e.icon, UIControlStateNormal);
        b->setTitle(e.title, UIControlStateNormal);
        b->setTitleColor(menuTitle(), UIControlStateNormal);
        b->titleLabel()->setFont(menuTitleFont());
        b->setTitleEdgeInsets(UIEdgeInsets(0, kPopMenuPadding, 0, -kPopMenuPadding)); // moved beside the icon, not narrowed
        b->addTarget(this, &RelationshipPopMenuView::rowPressed, UIControlEventTouchUpInside);
        m_box->addSubview(b);
        m_rows.append(b);
    }
    setNeedsLayout();
}

// INDEX is the entry's own number, not its position in the menu; with duplicates the first row
// wins.
UIButton* RelationshipPopMenuView::row(NSInteger index) const
{
    for (UIButton* b : m_rows)
        if (b->tag() == index)
            return b;
    return nullptr;
}

// Leaves the screen at once, but the deletion waits for the event loop, so the owner may call this
// from the selection callback while the row's press is still being handled.
void RelationshipPopMenuView::dismiss()
{
    removeFromSuperview();
    deleteLater();
}

void RelationshipPopMenuView::layoutSubviews()
{
    const CGSize s = bounds().size();
    // On a width of 300 with a margin of 20 and a menu width of 280, the box becomes 260 wide. Its
    // height follows the number of rows and has no upper limit.
    const CGFloat w = std::min(s.width() - 2 * kPopMenuMargin, kPopMenuWidth);
    const CGFloat h = kPopMenuRowHeight * CGFloat(m_rows.size());
    m_box->setFrame(CGRect((s.width() - w) / 2, (s.height() - h) / 2, w, h));
    for (int i = 0; i < m_rows.size(); ++i)
        m_rows[i]->setFrame(CGRect(0, kPopMenuRowHeight * i, w, kPopMenuRowHeight));
}

void RelationshipPopMenuView::rowPressed(UIButton* row)
{
    // Calling an empty std::function throws, so a menu without a callback ignores taps.
    if (m_selected)
        m_selected(row->tag());
}
