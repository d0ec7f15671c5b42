#pragma once
// "备注名": the remark the user gives a contact (at most ten characters), saved through the buddy manager; the
// page returns once the service accepted it (the manager then announces the changed record) and shows the
// service's text when it did not.
#include "Common/BaseViewController.h"

class OLAsyncResult;
class OLError;

class ContactMemoNameViewController : public BaseUIViewController, public UITextFieldDelegate {
    Q_OBJECT
public:
    ContactMemoNameViewController() = default;

    void viewDidLoad() override;
    // An edit is taken while the field stays within ten characters; shortening edits always are.
    bool textFieldShouldChangeCharactersInRange(UITextField* field, const NSRange& range, const QString& replacement) override;
    void rightBarButtonAction();

    UITextField* textField() const { return m_textField; }

private:
    void asyncModifyBuddyAliasCallback(const OLAsyncResult& result);
    void handleModifyBuddyAliasError(const OLError& error);

    UITextField* m_textField = nullptr;
};
