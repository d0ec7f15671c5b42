#pragma once
// The privacy notice ("ModPrivacy" of "SettingTVM"): a panel over the screen that shows it, dimmed behind, with
// what the application keeps private and the button "我知道了", which closes the notice. The navigation interface's
// showPrivacyView adds it as a child of the calling screen and its view over that screen's view.
#include "uikit/UIKit.h"

class ModPrivacyController : public UIViewController {
    Q_OBJECT
public:
    static const QString& noticeText();

    void loadView() override;
    void viewDidLoad() override;
    // Places the panel in the middle of the view's bounds (the view calls it when it is laid out).
    void layoutNotice();
    void btnOkClick();

    UIView* bgview() const { return m_bgview; }
    UIView* formview() const { return m_formview; }
    UIButton* btnOk() const { return m_btnOk; }
    UILabel* textLabel() const { return m_text; }

private:
    UIView* m_bgview = nullptr;
    UIView* m_formview = nullptr;
    UILabel* m_title = nullptr;
    UILabel* m_text = nullptr;
    UIButton* m_btnOk = nullptr;
};
