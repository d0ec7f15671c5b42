#include "UITextView.h"

#include "UIApplication.h"

#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QTextBlock>

UITextView::UITextView(const CGRect& frame) : UIView(frame), m_editor(new QPlainTextEdit(this))
{
    setEditor(m_editor);
    m_editor->setFrameShape(QFrame::NoFrame);
    m_editor->setProperty(kUIKitTextInputProperty, true);
    m_editor->installEventFilter(this);
    m_edits = {[this](const QString& t) { insertText(t); }, [this] { deleteBackward(); },
               [this] {
                   const NSRange sel = selectedRange();
                   replace(sel.length > 0 ? sel : NSMakeRange(sel.location, 1), QString());
               },
               [this] {
                   const NSRange sel = selectedRange();
                   if (sel.length == 0)
                       return;
                   QApplication::clipboard()->setText(m_editor->textCursor().selectedText());
                   replace(sel, QString());
               },
               [this] { insertText(QStringLiteral("\n")); },
               // A line separator, which the text reads as a new line: a delegate that takes "\n" for the return
               // key (a chat input sends) lets it through as text.
               [this] { insertText(QString(QChar::LineSeparator)); },
               [this](const QMimeData* pasted) {
                   UITextViewDelegate* d = delegate();
                   return m_editable && d && d->textViewPasteMimeData(this, pasted);
               },
               // Known before the editor draws it, so a delegate told of the change sees it.
               [this](const QString& composing) { m_markedText = composing; }};
    setBackgroundColor(UIColor::whiteColor());
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
        if (UITextViewDelegate* d = delegate())
            d->textViewDidChange(this);
    });
    layoutSubviews();
    m_editor->show();
}

void UITextView::setEditable(bool e)
{
    m_editable = e;
    m_editor->setReadOnly(!e);
    m_editor->setProperty(kUIKitTextInputProperty, e);
}

NSRange UITextView::selectedRange() const
{
    const QTextCursor c = m_editor->textCursor();
    return NSMakeRange(c.selectionStart(), c.selectionEnd() - c.selectionStart());
}

bool UITextView::isFirstResponder() const { return editorHasFocus(); }

bool UITextView::becomeFirstResponder()
{
    if (UITextViewDelegate* d = delegate(); d && !d->textViewShouldBeginEditing(this))
        return false;
    m_beginAsked = true; // the focus this gives needs no second question
    focusEditor(true);
    m_beginAsked = false;
    return true;
}

bool UITextView::resignFirstResponder()
{
    m_editor->clearFocus();
    return true;
}

void UITextView::layoutSubviews() { m_editor->setGeometry(QRect(0, 0, qRound(frame().width()), qRound(frame().height()))); }

bool UITextView::replace(const NSRange& range, const QString& text)
{
    if (!m_editable)
        return false;
    const NSRange r = UITextInputClampRange(range, m_editor->toPlainText().size());
    if (UITextViewDelegate* d = delegate(); d && !d->textViewShouldChangeTextInRange(this, r, text))
        return false;
    QTextCursor c = m_editor->textCursor();
    c.setPosition(int(r.location));
    c.setPosition(int(r.location + r.length), QTextCursor::KeepAnchor);
    c.insertText(text);
    m_editor->setTextCursor(c);
    return true;
}

bool UITextView::eventFilter(QObject* watched, QEvent* event)
{
    switch (editorEvent(watched, event)) {
    case UITextInputEvent::Handled: return true;
    case UITextInputEvent::FocusIn:
        // A tap (or the focus moving in) begins editing as asking does: the delegate may refuse, and one that
        // clears a hint on beginning gets to clear it.
        if (UITextViewDelegate* d = delegate(); d && !m_beginAsked && !d->textViewShouldBeginEditing(this)) {
            // Not inside the focus change itself: the focus goes once it has settled.
            QMetaObject::invokeMethod(m_editor, [e = m_editor] { e->clearFocus(); }, Qt::QueuedConnection);
            return false;
        }
        if (UITextViewDelegate* d = delegate())
            d->textViewDidBeginEditing(this);
        return false;
    case UITextInputEvent::FocusOut:
        if (UITextViewDelegate* d = delegate())
            d->textViewDidEndEditing(this);
        return false;
    default: return false;
    }
}
