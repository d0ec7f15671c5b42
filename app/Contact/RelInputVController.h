#pragma once
// A relation typed in the user's own words (at most five characters) for a relative outside the direct line:
// "确定" sends it as the person's custom relation (RelationRequest.h); an empty field sends nothing.
#include "Common/BaseViewController.h"

class RelInputVController : public BaseUIViewController, public UITextFieldDelegate {
    Q_OBJECT
public:
    RelInputVController() = default;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // Removing one character is always allowed; any other change only while the text stays under six characters.
    bool textFieldShouldChangeCharactersInRange(UITextField* field, const NSRange& range, const QString& replacement) override;
    void btnSureClick();

    UITextField* txtInput() const { return m_txtInput; }
    UIButton* btnSure() const { return m_btnSure; }
    UILabel* lbDesc() const { return m_lbDesc; }

private:
    UITextField* m_txtInput = nullptr;
    UIButton* m_btnSure = nullptr;
    UILabel* m_lbDesc = nullptr;
};
