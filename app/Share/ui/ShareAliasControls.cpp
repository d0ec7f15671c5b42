/*
 * Switches one set of controls between two looks, depending on whether there is an alias. The same
 * buttons go through both branches over time, so each branch also undoes what the other one set:
 * images, backgrounds, title and the edit button's visibility.
 */
#include "Share/ui/ShareAliasControls.h"

#include "Share/ShareStyle.h"

void OLLayoutAliasControls(UIView* area, UIButton* useAlias, UIButton* edit, const QString& alias, CGFloat barWidth,
                           CGFloat h)
{
    const CGFloat gap = ShareStyle::kAliasEdgeGap;
    if (!alias.isEmpty()) {
        const CGFloat w = ShareStyle::kAliasWidthWithAlias;
        // The area ends at the bar's right edge: with a bar of 320 and an area of 130 it starts at
        // 190. The buttons' frames below are in the area's own coordinates, so they start from w
        // and not from barWidth.
        area->setFrame(CGRectMake(barWidth - w, 0, w, h));
        edit->setHidden(false);
        edit->setFrame(CGRectMake(w - gap - ShareStyle::kAliasEditWidth, 0, ShareStyle::kAliasEditWidth, h));
        // Empty images remove the button background that the branch without an alias sets.
        useAlias->setBackgroundImage(UIImage(), UIControlStateNormal);
        useAlias->setBackgroundImage(UIImage(), UIControlStateHighlighted);
        useAlias->setImage(UIImage::imageNamed(QStringLiteral("share_icon_alias_unchecked")), UIControlStateNormal);
        useAlias->setImage(UIImage::imageNamed(QStringLiteral("share_icon_alias_checked")), UIControlStateSelected);
        useAlias->setTitle(alias, UIControlStateNormal);
        // The selection is read at this moment, and the colour is stored for the normal state.
        useAlias->setTitleColor(useAlias->isSelected() ? ShareStyle::checkSelected() : ShareStyle::checkUnselected(),
                                UIControlStateNormal);
        const CGFloat bw = ShareStyle::kAliasButtonWithAlias;
        // Measured from the edit button's left edge with 2 points between them, so the edit
        // button's frame has to be set first.
        useAlias->setFrame(CGRectMake(edit->frame().left() - 2 - bw, 0, bw, h));
        return;
    }
    const CGFloat w = ShareStyle::kAliasWidthWithout;
    area->setFrame(CGRectMake(barWidth - w, 0, w, h));
    // The caps keep the picture's edges unstretched while its middle grows to the button's size.
    const UIEdgeInsets caps = ShareStyle::aliasButtonCaps();
    useAlias->setBackgroundImage(UIImage::imageNamed(QStringLiteral("share_btn_alias_edit")).resizableImageWithCapInsets(caps),
                                 UIControlStateNormal);
    useAlias->setBackgroundImage(
        UIImage::imageNamed(QStringLiteral("share_btn_alias_edit_down")).resizableImageWithCapInsets(caps), UIControlStateHighlighted);
    // Takes away the check pictures in both states, leaving the title alone on the background.
    useAlias->setImage(UIImage(), UIControlStateNormal);
    useAlias->setImage(UIImage(), UIControlStateSelected);
    useAlias->setTitle(QStringLiteral("设置代号"), UIControlStateNormal);
    useAlias->setTitleColor(ShareStyle::checkSelected(), UIControlStateNormal);
    const CGFloat bw = ShareStyle::kAliasButtonWithout;
    useAlias->setFrame(CGRectMake(w - gap - bw, 0, bw, h));
    edit->setHidden(true);
}
