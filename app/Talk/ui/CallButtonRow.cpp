/*
 * Builds the text buttons of a row and shares the row's width among those not hidden. New buttons
 * get no frame here, so layout has to run after they are added and again when one is shown or
 * hidden or the width changes.
 */
#include "CallButtonRow.h"

#include "Talk/TalkStyle.h"

namespace CallButtonRow {

UIButton* addButton(UIView* row, const QString& title, const UIColor& fill)
{
    auto* b = new UIButton;
    b->setTitle(title, UIControlStateNormal);
    b->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
    b->titleLabel()->setFont(TalkStyle::buttonFont());
    b->setBackgroundImage(OLStyleRoundedFill(fill, TalkStyle::kTextButtonCorner), UIControlStateNormal);
    b->setBackgroundImage(OLStyleRoundedFill(fill.colorWithAlphaComponent(TalkStyle::kTextButtonPressedAlpha), TalkStyle::kTextButtonCorner), UIControlStateHighlighted);
    b->setBackgroundImage(OLStyleRoundedFill(fill.colorWithAlphaComponent(TalkStyle::kTextButtonDisabledAlpha), TalkStyle::kTextButtonCorner), UIControlStateDisabled);
    row->addSubview(b);
    return b;
}

void layout(const QList<UIButton*>& buttons, CGFloat w, CGFloat h)
{
    QList<UIButton*> shown;
    for (UIButton* b : buttons)
        if (!b->isHidden())
            shown.append(b);
    // Leaves before the division by the number of shown buttons.
    if (shown.isEmpty())
        return;
    const CGFloat gap = 10;
    // N buttons have N + 1 gaps. With w = 320 and two shown, bw = (320 - 30) / 2 = 145 and the
    // frames start at x = 10 and 165.
    const CGFloat bw = (w - gap * (shown.size() + 1)) / shown.size();
    for (int i = 0; i < shown.size(); ++i)
        shown[i]->setFrame(CGRect(gap + i * (bw + gap), 8, bw, h - 16));
}

} // namespace CallButtonRow
