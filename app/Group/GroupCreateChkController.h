#pragma once
// The creation check ("GroupCreateChk" of "GroupView"), opened by the creation gate when the user's points are
// below the configured creation score: "<A>积分可以创建一个群,你当前的积分为<B>,无法创建群聊" with both numbers in
// orange, and "邀请好友赚积分", the member-points invitation.
#include "Common/BaseViewController.h"
#include "sms/MFMessageComposeViewController.h"

class GroupCreateChkController : public BaseUIViewController, public MFMessageComposeViewControllerDelegate {
    Q_OBJECT
    Q_PROPERTY(int score READ score WRITE setScore)
    Q_PROPERTY(int freezen READ freezen WRITE setFreezen)
public:
    GroupCreateChkController() = default;

    int score() const { return m_score; }
    void setScore(int v) { m_score = v; }
    int freezen() const { return m_freezen; }
    void setFreezen(int v) { m_freezen = v; }
    UILabel* lbScoreDesc() const { return m_desc; }
    UIButton* btnInvite() const { return m_invite; }

    // The explanation for a creation score and the user's points, the two numbers orange.
    static NSAttributedString scoreText(qint64 createScore, qint64 score);

    void loadView() override;
    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    void RefreshData();
    void btnInviteFriend();
    void messageComposeViewControllerDidFinishWithResult(MFMessageComposeViewController* controller,
                                                         MessageComposeResult result) override;

private:
    int m_score = 0;
    int m_freezen = 0;
    UILabel* m_desc = nullptr;
    UIButton* m_invite = nullptr;
};
