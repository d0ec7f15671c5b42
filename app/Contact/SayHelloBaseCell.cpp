/*
 * Builds a greeting row's views once, places them by the cell's width and handles its two buttons.
 * Both buttons work on m_greeting, which the page sets when it fills the row, and do nothing
 * without it. Agreeing asks the buddy manager to add the sender; the answer, or a failure to
 * start, arrives in asyncAddBuddyCallback, which then turns to the greeting manager.
 */
#include "SayHelloBaseCell.h"

#include "Base/OLAsyncCallback.h"
#include "Base/OLFactory.h"
#include "Common/UIView+Sizes.h"
#include "ContactStyle.h"
#include "Manager/OLBuddyManager.h"
#include "OrvaleFaceAppDelegate.h"

using namespace ContactStyle;

SayHelloBaseCell::SayHelloBaseCell() : UITableViewCell(UITableViewCellStyleDefault, kIdentifier)
{
    setFrame(CGRectMake(0, 0, 320, kGreetingRowHeight));
    UIView* content = contentView();
    auto* portrait = new UIImageView;
    portrait->setTag(kTagPortrait);
    portrait->setContentMode(UIViewContentModeScaleAspectFill);
    content->addSubview(portrait);
    m_portraitButton = new UIButton;
    m_portraitButton->addTarget(this, &SayHelloBaseCell::portraitButtonClicked, UIControlEventTouchUpInside);
    // Added after the portrait, so it lies above the picture and takes the touches.
    content->addSubview(m_portraitButton);
    addTaggedLabel(content, kTagName, nameFont(), nameColor());
    addTaggedLabel(content, kTagContent, contentFont(), contentColor());
    UILabel* added = addTaggedLabel(content, kTagIsBuddy, contentFont(), contentColor());
    // The text is fixed here; filling a row only shows or hides this label.
    added->setText(QStringLiteral("已添加"));
    added->setTextAlignment(NSTextAlignmentCenter);
    m_agreeButton = new UIButton;
    m_agreeButton->setTag(kTagAgree);
    m_agreeButton->setTitle(QStringLiteral("同意"), UIControlStateNormal);
    m_agreeButton->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
    m_agreeButton->titleLabel()->setFont(contentFont());
    m_agreeButton->setBackgroundImage(OLStyleRoundedFill(OLPalette::accent()), UIControlStateNormal);
    m_agreeButton->addTarget(this, &SayHelloBaseCell::agreeBtnClicked, UIControlEventTouchUpInside);
    content->addSubview(m_agreeButton);
    layoutSubviews();
}

void SayHelloBaseCell::layoutSubviews()
{
    UITableViewCell::layoutSubviews();
    const CGFloat w = contentView()->bounds().width();
    const CGRect portrait = CGRectMake(kMargin, (kGreetingRowHeight - kPortraitSide) / 2, kPortraitSide, kPortraitSide);
    viewWithTag(kTagPortrait)->setFrame(portrait);
    m_portraitButton->setFrame(portrait);
    // The text ends one margin before the side column, which itself keeps one margin to the right
    // edge. In a very narrow cell the width stops at 0 instead of turning negative.
    const CGFloat textWidth = qMax<CGFloat>(0, w - kTextLeft - kAgreeWidth - 2 * kMargin);
    viewWithTag(kTagName)->setFrame(CGRectMake(kTextLeft, 12, textWidth, 22));
    viewWithTag(kTagContent)->setFrame(CGRectMake(kTextLeft, 38, textWidth, 20));
    // The mark and the agree button take the same place, so a row must show only one of them.
    const CGRect side = CGRectMake(w - kMargin - kAgreeWidth, (kGreetingRowHeight - kAgreeHeight) / 2, kAgreeWidth, kAgreeHeight);
    viewWithTag(kTagIsBuddy)->setFrame(side);
    m_agreeButton->setFrame(side);
}

OLGreetingManagerDelegate* SayHelloBaseCell::greetingManager() const
{
    // The manager handed in by the page wins, so read marks go to the manager whose list is on
    // show.
    return m_greetings ? m_greetings : OLFactory::GetInstance()->greetingManager();
}

void SayHelloBaseCell::agreeBtnClicked()
{
    OLBuddyManager* buddies = OLFactory::GetInstance()->buddyManager();
    // A record for the sender must be found or created before the add is asked for; without one
    // nothing is sent and no greeting is marked.
    if (!m_greeting || !buddies || !buddies->findOrCreateBuddy(m_greeting->friendId))
        return;
    // The sender's greetings are marked read once the add has answered (see asyncAddBuddyCallback).
    OLError error;
    // An add that cannot start gets no answer of its own here, so a failed result is passed to the
    // callback by hand. Both ways thus run the same steps, including the read mark.
    if (!buddies->asyncAddBuddy(m_greeting->friendId, OLAsyncCallback(this, &SayHelloBaseCell::asyncAddBuddyCallback), &error))
        asyncAddBuddyCallback(OLAsyncResult(QVariant(), false, error));
}

void SayHelloBaseCell::asyncAddBuddyCallback(const OLAsyncResult& result)
{
    OLGreetingManagerDelegate* greetings = greetingManager();
    if (m_greeting && greetings)
        greetings->asyncSetGreetingsReadByUserId(m_greeting->friendId,
                                                 OLAsyncCallback(this, &SayHelloBaseCell::asyncSetGreetingReadCallback), nullptr);
    if (!result.successed())
        handleAddBuddyError(result.error());
}

void SayHelloBaseCell::portraitButtonClicked()
{
    if (!m_greeting)
        return;
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared())
        app->showBuddyInfo(viewController(this), m_greeting->friendId);
}
