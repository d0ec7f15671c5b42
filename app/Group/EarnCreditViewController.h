#pragma once
// How to earn member points ("EarnCreditViewController" of "ChildrenPresentation", showEarnCreditViewController):
// "邀请好友" runs the member-points invitation, "去答题" opens the groups page of the home screen, where the
// group quiz earns points.
#include "Common/BaseViewController.h"
#include "sms/MFMessageComposeViewController.h"

class EarnCreditViewController : public BaseUIViewController, public MFMessageComposeViewControllerDelegate {
    Q_OBJECT
public:
    EarnCreditViewController() = default;
    void loadView() override;
    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    void inviteBuddyClicked();
    void btnQuestionClicked();
    void messageComposeViewControllerDidFinishWithResult(MFMessageComposeViewController* controller,
                                                         MessageComposeResult result) override;
    UIButton* inviteButton() const { return m_invite; }
    UIButton* questionButton() const { return m_question; }

private:
    UILabel* m_text = nullptr;
    UIButton* m_invite = nullptr;
    UIButton* m_question = nullptr;
};
