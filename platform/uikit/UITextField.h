#pragma once
// UITextField: one line of text over Qt's line editor, with the delegate's shouldChangeCharactersInRange:
// replacementString: veto on every typed, pasted or deleted piece, a placeholder, a left view, the return key and
// secure entry.
#include "UIControl.h"
#include "UILabel.h"
#include "UITextInput.h"
#include "UIWeak.h"

class UITextField;
class QLineEdit;

enum UITextFieldViewMode { UITextFieldViewModeNever, UITextFieldViewModeWhileEditing, UITextFieldViewModeUnlessEditing, UITextFieldViewModeAlways };

class UITextFieldDelegate {
public:
    virtual ~UITextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(UITextField*) { return true; }
    virtual void textFieldDidBeginEditing(UITextField*) {}
    virtual bool textFieldShouldEndEditing(UITextField*) { return true; }
    virtual void textFieldDidEndEditing(UITextField*) {}
    virtual bool textFieldShouldChangeCharactersInRange(UITextField*, const NSRange&, const QString&) { return true; }
    virtual bool textFieldShouldClear(UITextField*) { return true; }
    virtual bool textFieldShouldReturn(UITextField*) { return true; }
};

class UITextField : public UIControl {
    Q_OBJECT
public:
    explicit UITextField(const CGRect& frame = CGRectZero);
    QString text() const;
    void setText(const QString& text);
    QString placeholder() const { return m_placeholder; }
    void setPlaceholder(const QString& p);
    UIFont font() const { return m_look.font(); }
    void setFont(const UIFont& f) { m_look.setFont(f); }
    UIColor textColor() const { return m_look.textColor(); }
    void setTextColor(const UIColor& c) { m_look.setTextColor(c); }
    NSTextAlignment textAlignment() const { return m_alignment; }
    void setTextAlignment(NSTextAlignment a);
    bool isSecureTextEntry() const { return m_secure; }
    void setSecureTextEntry(bool s);
    UIReturnKeyType returnKeyType() const { return m_returnKey; }
    void setReturnKeyType(UIReturnKeyType t) { m_returnKey = t; }
    UIKeyboardType keyboardType() const { return m_keyboardType; }
    void setKeyboardType(UIKeyboardType t) { m_keyboardType = t; }
    UITextFieldViewMode clearButtonMode() const { return m_clearMode; }
    void setClearButtonMode(UITextFieldViewMode m);
    UIView* leftView() const { return m_leftView; }
    void setLeftView(UIView* v);
    void setLeftViewMode(UITextFieldViewMode m) { m_leftMode = m; layoutSubviews(); }
    UITextFieldDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(UITextFieldDelegate* d) { m_delegate.set(d); }
    bool isEditing() const;
    // The selection, or the caret as an empty range.
    NSRange selectedRange() const;

    bool isFirstResponder() const override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;

    // What typing does: replaces the selection (or inserts at the cursor) with TEXT, if the delegate allows it.
    bool insertText(const QString& text);
    // What the delete key does.
    bool deleteBackward();
    // What the return key does.
    void pressReturn();
    QLineEdit* editor() const { return m_editor; }
    void layoutSubviews() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool replace(const NSRange& range, const QString& text);
    void deleteForward();
    void cut();
    QLineEdit* m_editor;
    UITextInputLook m_look;
    UITextInputEdits m_edits;
    QString m_placeholder;
    NSTextAlignment m_alignment = NSTextAlignmentLeft;
    bool m_secure = false;
    UIReturnKeyType m_returnKey = UIReturnKeyDefault;
    UIKeyboardType m_keyboardType = UIKeyboardTypeDefault;
    UITextFieldViewMode m_clearMode = UITextFieldViewModeNever;
    UITextFieldViewMode m_leftMode = UITextFieldViewModeNever;
    UIView* m_leftView = nullptr;
    UIWeak<UITextFieldDelegate> m_delegate;
};
