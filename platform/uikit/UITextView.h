#pragma once
// UITextView: several lines of text over Qt's plain-text editor, with the delegate's
// textView:shouldChangeTextInRange:replacementText: veto on every typed, pasted or deleted piece, and its
// textViewShouldBeginEditing question asked once whether editing begins by a tap or by becomeFirstResponder.
#include "UITextInput.h"
#include "UIView.h"
#include "UIWeak.h"

class UITextView;
class QPlainTextEdit;
class QMimeData;

class UITextViewDelegate {
public:
    virtual ~UITextViewDelegate() = default;
    virtual bool textViewShouldBeginEditing(UITextView*) { return true; }
    virtual void textViewDidBeginEditing(UITextView*) {}
    virtual void textViewDidEndEditing(UITextView*) {}
    virtual bool textViewShouldChangeTextInRange(UITextView*, const NSRange&, const QString&) { return true; }
    virtual void textViewDidChange(UITextView*) {}
    // Pasted content that holds a picture or files (desktop): true when the delegate took it, so nothing is typed;
    // false types its text.
    virtual bool textViewPasteMimeData(UITextView*, const QMimeData*) { return false; }
};

class UITextView : public UIView, public UITextInput {
    Q_OBJECT
public:
    explicit UITextView(const CGRect& frame = CGRectZero);
    // The input's font, not the widget's.
    using UITextInput::font;
    using UITextInput::setFont;
    bool isEditable() const { return m_editable; }
    void setEditable(bool e);
    NSRange selectedRange() const override;
    UITextViewDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(UITextViewDelegate* d) { m_delegate.set(d); }
    bool isFirstResponder() const override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    QPlainTextEdit* editor() const { return m_editor; }
    // The input method's text still being composed: drawn at the caret, not yet part of text(); empty when
    // nothing is being composed. The delegate's textViewDidChange is told of every change of it too.
    QString markedText() const { return m_markedText; }
    bool hasMarkedText() const { return !m_markedText.isEmpty(); }
    void layoutSubviews() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool replace(const NSRange& range, const QString& text) override;
    QPlainTextEdit* m_editor;
    bool m_editable = true;
    bool m_beginAsked = false; // becomeFirstResponder asked the delegate for the focus it is giving
    QString m_markedText;
    UIWeak<UITextViewDelegate> m_delegate;
};
