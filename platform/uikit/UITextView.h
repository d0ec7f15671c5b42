#pragma once
// UITextView: several lines of text over Qt's plain-text editor, with the delegate's
// textView:shouldChangeTextInRange:replacementText: veto on every typed, pasted or deleted piece.
#include "UITextInput.h"
#include "UIView.h"
#include "UIWeak.h"

class UITextView;
class QPlainTextEdit;

class UITextViewDelegate {
public:
    virtual ~UITextViewDelegate() = default;
    virtual bool textViewShouldBeginEditing(UITextView*) { return true; }
    virtual void textViewDidBeginEditing(UITextView*) {}
    virtual void textViewDidEndEditing(UITextView*) {}
    virtual bool textViewShouldChangeTextInRange(UITextView*, const NSRange&, const QString&) { return true; }
    virtual void textViewDidChange(UITextView*) {}
};

class UITextView : public UIView {
    Q_OBJECT
public:
    explicit UITextView(const CGRect& frame = CGRectZero);
    QString text() const;
    void setText(const QString& text);
    UIFont font() const { return m_look.font(); }
    void setFont(const UIFont& f) { m_look.setFont(f); }
    UIColor textColor() const { return m_look.textColor(); }
    void setTextColor(const UIColor& c) { m_look.setTextColor(c); }
    bool isEditable() const { return m_editable; }
    void setEditable(bool e);
    UIReturnKeyType returnKeyType() const { return m_returnKey; }
    void setReturnKeyType(UIReturnKeyType t) { m_returnKey = t; }
    NSRange selectedRange() const;
    UITextViewDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(UITextViewDelegate* d) { m_delegate.set(d); }
    bool isFirstResponder() const override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool insertText(const QString& text);
    bool deleteBackward();
    QPlainTextEdit* editor() const { return m_editor; }
    void layoutSubviews() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool replace(const NSRange& range, const QString& text);
    QPlainTextEdit* m_editor;
    UITextInputLook m_look;
    UITextInputEdits m_edits;
    bool m_editable = true;
    UIReturnKeyType m_returnKey = UIReturnKeyDefault;
    UIWeak<UITextViewDelegate> m_delegate;
};
