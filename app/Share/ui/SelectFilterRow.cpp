/*
 * Lays equal buttons over one movable highlight. A press only reports its button through
 * m_onPress; the highlight and the colours change when showChoice is called. The button's tag ties
 * the parts together: the constructor sets it to the title's index, and showChoice and colour look
 * buttons up by it. Until the first showChoice the highlight lies under the first button while all
 * titles have the unselected colour.
 */
#include "Share/ui/SelectFilterRow.h"

#include "Share/ShareStyle.h"

SelectFilterRow::SelectFilterRow(const CGRect& frame, const QStringList& titles) : UIView(frame)
{
    using namespace ShareStyle;
    setBackgroundColor(filterRowBackground());
    layer()->setCornerRadius(kFilterCorner);
    setClipsToBounds(true);
    // Three titles in a row 300 wide get 100 each; the test avoids dividing by zero when there are
    // none.
    const CGFloat w = titles.isEmpty() ? 0 : frame.width() / titles.size();
    m_mask = new UIView(CGRect(0, 0, w, frame.height()));
    m_mask->setBackgroundColor(filterChoiceHighlight());
    m_mask->layer()->setCornerRadius(kFilterCorner);
    m_mask->setClipsToBounds(true);
    // Added before the buttons so that it lies behind their titles.
    addSubview(m_mask);
    for (int i = 0; i < titles.size(); ++i) {
        auto* b = new UIButton(CGRect(i * w, 0, w, frame.height()));
        b->setTag(i);
        b->setTitle(titles[i], UIControlStateNormal);
        b->titleLabel()->setFont(filterChoiceFont());
        b->setTitleColor(filterChoiceOther(), UIControlStateNormal);
        // m_onPress is read at the press, so it may be set or replaced after the buttons are made.
        b->addTarget(this, [this, b](UIControl*) {
            if (m_onPress)
                m_onPress(b);
        }, UIControlEventTouchUpInside);
        addSubview(b);
        m_buttons << b;
    }
}

void SelectFilterRow::colour(NSInteger index)
{
    for (UIButton* b : m_buttons)
        b->setTitleColor(ShareStyle::filterChoiceOther(), UIControlStateNormal);
    for (UIButton* b : m_buttons)
        if (b->tag() == index)
            b->setTitleColor(ShareStyle::filterChoiceSelected(), UIControlStateNormal);
}

void SelectFilterRow::showChoice(NSInteger index, bool animated)
{
    UIButton* chosen = nullptr;
    for (UIButton* b : m_buttons)
        if (b->tag() == index)
            chosen = b;
    // An index without a button leaves both the highlight and the colours as they were.
    if (!chosen)
        return;
    const CGRect to(chosen->frame().x(), m_mask->frame().y(), m_mask->frame().width(), m_mask->frame().height());
    if (!animated) {
        m_mask->setFrame(to);
        colour(index);
        return;
    }
    // The row may be deleted while the highlight slides; the guard then keeps the completion from
    // touching it.
    QPointer<SelectFilterRow> guard(this);
    UIView::animateWithDuration(0.2, [this, to] { m_mask->setFrame(to); }, [guard, index](bool) {
        if (guard)
            guard->colour(index);
    });
}
