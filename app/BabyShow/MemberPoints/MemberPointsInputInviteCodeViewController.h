#pragma once
// The invite-code entry ("memberPointsInputInviteCode" of "MemberPoints", opened from the history's invite-code
// panel): four fields of one letter or digit each over their pictures ("memberpoints_img_edit" empty,
// "memberpoints_img_edit_done" filled); the submit button is enabled only while all four hold a character. A valid
// code toasts "邀请成功，对方已获得10个积分" and the screen pops itself 1.2 s later; a refused one toasts the
// service's text and the fields stay as they are.
#include "Common/BaseViewController.h"

class MemberPointsInputInviteCodeViewController : public BaseUIViewController, public UITextFieldDelegate {
    Q_OBJECT
public:
    static constexpr int kCodeLength = 4;
    static constexpr NSTimeInterval kToastSeconds = 1.5;
    static constexpr NSTimeInterval kPopDelaySeconds = 1.2;

    MemberPointsInputInviteCodeViewController() = default;
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    UITextField* textfieldCode(int index) const { return m_fields.value(index); }
    UIImageView* codeBackground(int index) const { return m_backgrounds.value(index); }
    UIButton* btnSubmit() const { return m_btnSubmit; }

    // Whether a code field holding CURRENT takes REPLACEMENT over RANGE: letters A-Z, a-z and digits alone (an
    // empty replacement, a deletion, passes), at most one character afterwards.
    static bool acceptsCodeChange(const QString& current, const NSRange& range, const QString& replacement);

    bool textFieldShouldChangeCharactersInRange(UITextField* field, const NSRange& range, const QString& replacement) override;
    void textfieldCodeTextChanged(UITextField* field);
    void btnOKClicked();

private:
    void layoutParts();

    QList<UITextField*> m_fields;
    QList<UIImageView*> m_backgrounds;
    UILabel* m_note = nullptr;
    UIButton* m_btnSubmit = nullptr;
};
