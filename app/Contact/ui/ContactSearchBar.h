#pragma once
// The search bar of the contact list: a rounded field with the magnifier and the placeholder "搜索", and a cancel
// button that shows while the field is being edited. Its delegate hears each change of the text, the keyboard's
// search key and the cancel button; the bar itself decides nothing.
#include "uikit/UIKit.h"

class ContactSearchBar;

class ContactSearchBarDelegate {
public:
    virtual ~ContactSearchBarDelegate() = default;
    virtual void searchBarTextDidChange(ContactSearchBar* bar, const QString& text) = 0;
    virtual void searchBarSearchButtonClicked(ContactSearchBar* bar) = 0;
    virtual void searchBarCancelButtonClicked(ContactSearchBar* bar) = 0;
};

class ContactSearchBar : public UIView, public UITextFieldDelegate {
    Q_OBJECT
public:
    explicit ContactSearchBar(const CGRect& frame);

    ContactSearchBarDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(ContactSearchBarDelegate* d) { m_delegate.set(d); }
    QString text() const { return m_field->text(); }
    UITextField* textField() const { return m_field; }
    UIButton* cancelButton() const { return m_cancel; }
    // Gives up the keyboard (the text stays) and hides the cancel button.
    bool resignFirstResponder() override;

    void textFieldDidBeginEditing(UITextField* field) override;
    bool textFieldShouldReturn(UITextField* field) override;
    void layoutSubviews() override;

private:
    void textChanged();
    void cancelClicked();
    void showCancel(bool shown);
    void placeViews();

    UITextField* m_field;
    UIButton* m_cancel;
    UIWeak<ContactSearchBarDelegate> m_delegate;
};
