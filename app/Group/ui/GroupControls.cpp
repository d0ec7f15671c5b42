/*
 * Builds the views with fonts, colours and images set but without a frame, so the caller must size
 * and place them.
 */
#include "GroupControls.h"

#include "Group/GroupStyle.h"

using namespace GroupStyle;

UIButton* OLGroupLineButton(const QString& title)
{
    auto* b = UIButton::buttonWithType(UIButtonTypeCustom);
    b->setTitle(title, UIControlStateNormal);
    b->setTitleColor(createTitle(), UIControlStateNormal);
    b->titleLabel()->setFont(createFont());
    // The caps keep the border's corners in shape when the button is larger than the image.
    const UIEdgeInsets caps = UIEdgeInsetsMake(kButtonCap, kButtonCap, kButtonCap, kButtonCap);
    b->setBackgroundImage(UIImage::imageNamed(QStringLiteral("btn_bg_org_line")).resizableImageWithCapInsets(caps), UIControlStateNormal);
    b->setBackgroundImage(UIImage::imageNamed(QStringLiteral("btn_bg_org_line_down")).resizableImageWithCapInsets(caps),
                          UIControlStateHighlighted);
    return b;
}

UILabel* OLGroupPageLabel()
{
    auto* label = new UILabel(CGRectZero);
    // Zero lifts the line limit, so the text can wrap.
    label->setNumberOfLines(0);
    label->setFont(pageFont());
    label->setTextColor(pageText());
    return label;
}
