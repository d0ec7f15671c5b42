/*
 * Shows a short explanation above two full-width buttons and hands each tap on to shared helpers.
 * viewDidLoad creates the label and buttons without frames, and viewWillLayoutSubviews, called by
 * the root on a size change, stacks them from the top. The page is also the message-compose
 * delegate, so the end of an invitation arrives here and is passed on.
 */
#include "EarnCreditViewController.h"

#include "Common/UIViewController+MemberPoints.h"
#include "Group/GroupPages.h"
#include "Group/GroupStyle.h"
#include "OrvaleFaceAppDelegate.h"
#include "uikit/UILayoutView.h"

using namespace GroupStyle;

// The root lays the parts out whenever its size changes.
void EarnCreditViewController::loadView() { setView(new UILayoutView([this] { viewWillLayoutSubviews(); })); }

void EarnCreditViewController::viewDidLoad()
{
    BaseUIViewController::viewDidLoad();
    setTitle(QStringLiteral("赚积分"));
    initBackButton(this);
    view()->setBackgroundColor(pageBackground());
    m_text = OLGroupPageLabel();
    m_text->setText(QStringLiteral("邀请亲友加入，每成功邀请一人可获得积分；\n在群里答对题目也能获得积分。"));
    view()->addSubview(m_text);
    m_invite = OLGroupLineButton(QStringLiteral("邀请好友"));
    m_invite->addTarget(this, &EarnCreditViewController::inviteBuddyClicked, UIControlEventTouchUpInside);
    view()->addSubview(m_invite);
    m_question = OLGroupLineButton(QStringLiteral("去答题"));
    m_question->addTarget(this, &EarnCreditViewController::btnQuestionClicked, UIControlEventTouchUpInside);
    view()->addSubview(m_question);
}

void EarnCreditViewController::viewWillLayoutSubviews()
{
    // The root may be laid out before viewDidLoad has created the parts.
    if (!m_text)
        return;
    const CGFloat w = view()->bounds().width();
    m_text->setFrame(CGRect(kMargin, kPageTop, w - 2 * kMargin, kTextHeight));
    CGFloat y = kPageTop + kTextHeight + kMargin;
    // The list order is the order on screen. With a button height of 40 and kMargin 10, the second
    // button sits 50 below the first.
    for (UIButton* b : {m_invite, m_question}) {
        b->setFrame(CGRect(kMargin, y, w - 2 * kMargin, kPageButtonHeight));
        y += kPageButtonHeight + kMargin;
    }
}

// The page fills both arguments because it is a view controller and a compose delegate at once.
void EarnCreditViewController::inviteBuddyClicked() { doMemberPointsInvite(this, this); }

void EarnCreditViewController::btnQuestionClicked()
{
    // Without an app delegate the tap does nothing.
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared())
        app->showGroupMine(this);
}

void EarnCreditViewController::messageComposeViewControllerDidFinishWithResult(MFMessageComposeViewController* controller,
                                                                               MessageComposeResult result)
{
    OLInviteSheetFinished(controller, result);
}
