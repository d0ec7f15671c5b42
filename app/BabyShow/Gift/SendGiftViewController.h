#pragma once
// The send screen of a gift ("SendGiftView" of "Gift", reached through the catalogue's "sendGiftSegue"): the gift
// handed to it, its picture and title; "选择亲友" opens the contact selection list. "重新选择" and "赠送" do nothing
// yet: no chosen contact comes back to this screen.
#include "Common/BaseViewController.h"
#include "Manager/Model/OLGift.h"

class SendGiftViewController : public BaseUIViewController {
    Q_OBJECT
public:
    SendGiftViewController() = default;
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    const OLGiftPtr& gift() const { return m_gift; }
    void setGift(const OLGiftPtr& gift) { m_gift = gift; }
    UIImageView* imageviewGift() const { return m_imageviewGift; }
    UILabel* labelGiftTitle() const { return m_labelGiftTitle; }
    UIButton* btnSelectBuddy() const { return m_btnSelectBuddy; }

    void btnSelectBuddyClicked();
    void btnSelectAgainClicked() {}
    void btnSendClicked() {}

private:
    void layoutParts();

    OLGiftPtr m_gift;
    UIImageView* m_imageviewGift = nullptr;
    UILabel* m_labelGiftTitle = nullptr;
    UIButton* m_btnSelectBuddy = nullptr;
    UIButton* m_btnSelectAgain = nullptr;
    UIButton* m_btnSend = nullptr;
};
