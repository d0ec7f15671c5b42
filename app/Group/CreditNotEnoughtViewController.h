#pragma once
// The panel shown in place of sending flowers when the user's points are too few ("CreditNotEnought" of
// "ChildrenPresentation"), over the whole window as a child of the calling screen: "赚积分" opens the earn-points
// page on the home screen and closes the panel, "取消" only closes it.
#include "uikit/UIKit.h"

class CreditNotEnoughtViewController : public UIViewController {
    Q_OBJECT
public:
    CreditNotEnoughtViewController() = default;
    void loadView() override;
    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    void btnCreditClicked();
    void btnCancelClicked();
    UIButton* creditButton() const { return m_credit; }
    UIButton* cancelButton() const { return m_cancel; }

private:
    void close();
    UIView* m_panel = nullptr;
    UILabel* m_text = nullptr;
    UIButton* m_credit = nullptr;
    UIButton* m_cancel = nullptr;
};
