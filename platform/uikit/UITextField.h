/*
 * Declares the field as both a control and a UITextInput, together with the delegate it consults.
 * Text and deletions enter through the UITextInput base, which calls back into the private
 * replace(); focus and key events enter through eventFilter. The QLineEdit holds the text, the
 * selection and the focus, while the members here keep settings such as the placeholder, alignment
 * and view modes.
 */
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

// Every question defaults to yes and every notice to nothing, so a delegate overrides just what it
// needs.
class UITextFieldDelegate {
public:
    virtual ~UITextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(UITextField*) { return true; }
    virtual void textFieldDidBeginEditing(UITextField*) {}
    virtual bool textFieldShouldEndEditing(UITextField*) { return true; }
    virtual void textFieldDidEndEditing(UITextField*) {}
    // The range is already clamped to the current text; an empty string asks to delete the range.
    virtual bool textFieldShouldChangeCharactersInRange(UITextField*, const NSRange&, const QString&) { return true; }
    virtual bool textFieldShouldClear(UITextField*) { return true; }
    virtual bool textFieldShouldReturn(UITextField*) { return true; }
};

// UIControl comes first because Qt's meta-object system needs the QObject base to be the first
// one.
class UITextField : public UIControl, public UITextInput {
    Q_OBJECT
public:
    explicit UITextField(const CGRect& frame = CGRectZero);
    // The input's font, not the widget's.
    using UITextInput::font;
    using UITextInput::setFont;
    QString placeholder() const { return m_placeholder; }
    void setPlaceholder(const QString& p);
    NSTextAlignment textAlignment() const { return m_alignment; }
    void setTextAlignment(NSTextAlignment a);
    bool isSecureTextEntry() const { return m_secure; }
    void setSecureTextEntry(bool s);
    UIKeyboardType keyboardType() const { return m_keyboardType; }
    void setKeyboardType(UIKeyboardType t) { m_keyboardType = t; }
    UITextFieldViewMode clearButtonMode() const { return m_clearMode; }
    void setClearButtonMode(UITextFieldViewMode m);
    UIView* leftView() const { return m_leftView; }
    void setLeftView(UIView* v);
    // Lays out at once, since the mode decides both whether the left view shows and how much width
    // the editor gets.
    void setLeftViewMode(UITextFieldViewMode m) { m_leftMode = m; layoutSubviews(); }
    UITextFieldDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(UITextFieldDelegate* d) { m_delegate.set(d); }
    bool isEditing() const;
    NSRange selectedRange() const override;

    bool isFirstResponder() const override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;

    // What the return key does.
    void pressReturn();
    QLineEdit* editor() const { return m_editor; }
    void layoutSubviews() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool replace(const NSRange& range, const QString& text) override;
    void deleteForward();
    void cut();
    // A Qt child of the field, deleted with it.
    QLineEdit* m_editor;
    QString m_placeholder;
    NSTextAlignment m_alignment = NSTextAlignmentLeft;
    bool m_secure = false;
    UIKeyboardType m_keyboardType = UIKeyboardTypeDefault;
    UITextFieldViewMode m_clearMode = UITextFieldViewModeNever;
    // With this default a left view stays hidden until setLeftViewMode is called.
    UITextFieldViewMode m_leftMode = UITextFieldViewModeNever;
    UIView* m_leftView = nullptr;
    UIWeak<UITextFieldDelegate> m_delegate;
};
