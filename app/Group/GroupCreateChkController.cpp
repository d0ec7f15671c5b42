/*
 * Explains with two highlighted numbers why a group cannot be created, and offers an invitation
 * instead. The opener sets score before the view loads, because viewDidLoad ends by calling
 * RefreshData, which reads it together with the configured creation score. Frames are set apart
 * from that, in the layout pass the root triggers.
 */
#include "GroupCreateChkController.h"

#include "Common/UIViewController+MemberPoints.h"
#include "Group/GroupPages.h"
#include "Group/GroupStyle.h"
#include "Utils/OLServerConfig.h"
#include "uikit/UILayoutView.h"

using namespace GroupStyle;

// The colour ranges are found in the finished string, so rewording the sentence means checking
// them. For 100 and 30, the first range is 0 to 2; "积分为" is found at 17, and the second number
// starts three characters on, at 20, with length 2.
NSAttributedString GroupCreateChkController::scoreText(qint64 createScore, qint64 score)
{
    const QString a = QString::number(createScore), b = QString::number(score);
    NSAttributedString text(QStringLiteral("%1积分可以创建一个群,你当前的积分为%2,无法创建群聊").arg(a, b));
    text.addAttribute(NSForegroundColorAttributeName, QVariant::fromValue(QColor(pointsHighlight())), NSMakeRange(0, a.size()));
    const qsizetype at = text.string().indexOf(QStringLiteral("积分为"));
    if (at >= 0)
        text.addAttribute(NSForegroundColorAttributeName, QVariant::fromValue(QColor(pointsHighlight())), NSMakeRange(at + 3, b.size()));
    return text;
}

// The root lays the parts out whenever its size changes.
void GroupCreateChkController::loadView() { setView(new UILayoutView([this] { viewWillLayoutSubviews(); })); }

void GroupCreateChkController::viewDidLoad()
{
    BaseUIViewController::viewDidLoad();
    setTitle(QStringLiteral("创建群"));
    initBackButton(this);
    view()->setBackgroundColor(pageBackground());
    m_desc = OLGroupPageLabel();
    view()->addSubview(m_desc);
    m_invite = OLGroupLineButton(QStringLiteral("邀请好友赚积分"));
    m_invite->addTarget(this, &GroupCreateChkController::btnInviteFriend, UIControlEventTouchUpInside);
    view()->addSubview(m_invite);
    // Needs m_desc, so it comes after the label is made. setScore only stores its value; a later
    // change shows after another RefreshData.
    RefreshData();
}

void GroupCreateChkController::viewWillLayoutSubviews()
{
    if (!m_desc)
        return;
    const CGFloat w = view()->bounds().width();
    m_desc->setFrame(CGRect(kMargin, kPageTop, w - 2 * kMargin, kTextHeight));
    m_invite->setFrame(CGRect(kMargin, kPageTop + kTextHeight + kMargin, w - 2 * kMargin, kPageButtonHeight));
}

void GroupCreateChkController::RefreshData()
{
    // With no session configuration the sentence shows a creation score of 0.
    const OLServerConfig* config = OLServerConfig::ofSession();
    m_desc->setAttributedText(scoreText(config ? config->groupCreateScore() : 0, m_score));
}

void GroupCreateChkController::btnInviteFriend() { doMemberPointsInvite(this, this); }

void GroupCreateChkController::messageComposeViewControllerDidFinishWithResult(MFMessageComposeViewController* controller,
                                                                              MessageComposeResult result)
{
    OLInviteSheetFinished(controller, result);
}
