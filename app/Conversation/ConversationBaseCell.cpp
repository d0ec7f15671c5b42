/*
 * Builds the views of a conversation row, places them, and opens the peer's info when the portrait
 * is tapped. Apart from the button, views are reached by tag, so the constructor must add them all
 * before layoutSubviews looks them up. The tap reads the conversation set at that moment, so a
 * reused cell acts for the row it now shows.
 */
#include "ConversationBaseCell.h"

#include "Common/UIView+Sizes.h"
#include "ConversationStyle.h"
#include "OrvaleFaceAppDelegate.h"

using namespace ConversationStyle;

ConversationBaseCell::ConversationBaseCell() : UITableViewCell(UITableViewCellStyleDefault, kIdentifier)
{
    setFrame(CGRectMake(0, 0, 320, kRowHeight));
    UIView* content = contentView();
    auto* portrait = new UIImageView(CGRectMake(kMargin, (kRowHeight - kPortraitSide) / 2, kPortraitSide, kPortraitSide));
    portrait->setTag(kTagPortrait);
    portrait->setContentMode(UIViewContentModeScaleAspectFill);
    content->addSubview(portrait);
    // Shares the portrait's frame and is added after it, so it lies on top and takes the taps.
    m_portraitButton = new UIButton(portrait->frame());
    m_portraitButton->addTarget(this, &ConversationBaseCell::portraitButtonClicked, UIControlEventTouchUpInside);
    content->addSubview(m_portraitButton);
    addTaggedLabel(content, kTagName, nameFont(), nameColor());
    addTaggedLabel(content, kTagSummary, summaryFont(), summaryColor());
    addTaggedLabel(content, kTagTime, timeFont(), timeColor())->setTextAlignment(NSTextAlignmentRight);
    auto* badge = new UIView;
    badge->setTag(kTagBadge);
    content->addSubview(badge);
    layoutSubviews(); // the badge is placed inside its view's frame, which must exist before the first badge
}

void ConversationBaseCell::layoutSubviews()
{
    UITableViewCell::layoutSubviews();
    const CGFloat w = contentView()->bounds().width();
    // At a width of 320 this is 234: the name ends at 238, where the time starts, and the summary
    // ends at 266, 8 short of the badge. qMax keeps narrow widths from going negative.
    const CGFloat textWidth = qMax<CGFloat>(0, w - kTextLeft - kMargin);
    viewWithTag(kTagName)->setFrame(CGRectMake(kTextLeft, 14, qMax<CGFloat>(0, textWidth - kTimeWidth), 22));
    viewWithTag(kTagTime)->setFrame(CGRectMake(w - kMargin - kTimeWidth, 16, kTimeWidth, 18));
    viewWithTag(kTagSummary)->setFrame(CGRectMake(kTextLeft, 42, qMax<CGFloat>(0, textWidth - kBadgeWidth - 8), 20));
    viewWithTag(kTagBadge)->setFrame(CGRectMake(w - kMargin - kBadgeWidth, 40, kBadgeWidth, kBadgeHeight));
}

void ConversationBaseCell::portraitButtonClicked()
{
    if (!m_conversation)
        return;
    UIViewController* shown = nullptr;
    // Climbs the parents until a view yields a controller; shown stays null if none does.
    for (QObject* p = parent(); p && !shown; p = p->parent())
        if (auto* v = qobject_cast<UIView*>(p))
            shown = v->owningController();
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared())
        app->showBuddyInfo(shown, m_conversation->friendId());
}
