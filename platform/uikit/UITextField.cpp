/*
 * Runs a one-line input on a QLineEdit whose own editing is intercepted. The event filter passes
 * the editor's events to editorEvent, which turns keys and committed input-method text into calls
 * of m_edits; those that alter text end in replace(), where the delegate may refuse. The editor's
 * textChanged signal becomes the editing-changed action, and its focus events become the begin and
 * end callbacks.
 */
#include "UITextField.h"

#include "UIApplication.h"
#include "UIClock.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>

UITextField::UITextField(const CGRect& frame) : UIControl(frame), m_editor(new QLineEdit(this))
{
    setEditor(m_editor);
    m_editor->setFrame(false);
    m_editor->setProperty(kUIKitTextInputProperty, true);
    m_editor->installEventFilter(this);
    m_editor->setAttribute(Qt::WA_InputMethodEnabled);
    m_edits = {[this](const QString& t) { insertText(t); }, [this] { deleteBackward(); }, [this] { deleteForward(); },
               [this] { cut(); }, [this] { pressReturn(); }, /* one line: Shift+Return returns */ nullptr,
               /* only text is pasted */ nullptr, /* the editor draws its composing text */ nullptr};
    // replace() writes to the editor directly and so fires this; UITextInput::setText blocks the
    // editor's signals and does not.
    connect(m_editor, &QLineEdit::textChanged, this, [this] { sendActionsForControlEvents(UIControlEventEditingChanged); });
    layoutSubviews();
    m_editor->show();
}

void UITextField::setPlaceholder(const QString& p)
{
    m_placeholder = p;
    m_editor->setPlaceholderText(p);
}

void UITextField::setTextAlignment(NSTextAlignment a)
{
    m_alignment = a;
    m_editor->setAlignment(a == NSTextAlignmentCenter ? Qt::AlignCenter : (a == NSTextAlignmentRight ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter));
}

void UITextField::setSecureTextEntry(bool s)
{
    m_secure = s;
    m_editor->setEchoMode(s ? QLineEdit::Password : QLineEdit::Normal);
}

void UITextField::setClearButtonMode(UITextFieldViewMode m)
{
    m_clearMode = m;
    m_editor->setClearButtonEnabled(m != UITextFieldViewModeNever);
}

void UITextField::setLeftView(UIView* v)
{
    // The field owns its left view: the one replaced is deleted once control returns to the event
    // loop.
    if (m_leftView) {
        m_leftView->removeFromSuperview();
        m_leftView->deleteLater();
    }
    m_leftView = v;
    if (v)
        addSubview(v);
    layoutSubviews();
}

bool UITextField::isEditing() const { return editorHasFocus(); }
bool UITextField::isFirstResponder() const { return editorHasFocus(); }

bool UITextField::becomeFirstResponder()
{
    UITextFieldDelegate* d = delegate();
    return focusEditor(!d || d->textFieldShouldBeginEditing(this));
}

bool UITextField::resignFirstResponder()
{
    // A refusal leaves the focus where it is; when allowed, the end callbacks come from the
    // FocusOut event that clearFocus causes.
    if (UITextFieldDelegate* d = delegate(); d && !d->textFieldShouldEndEditing(this))
        return false;
    m_editor->clearFocus();
    return true;
}

void UITextField::layoutSubviews()
{
    CGFloat x = 0;
    if (m_leftView && (m_leftMode == UITextFieldViewModeAlways || (m_leftMode == UITextFieldViewModeWhileEditing && isEditing()))) {
        const CGSize s = m_leftView->frame().size();
        m_leftView->setFrame(CGRect(0, (frame().height() - s.height()) / 2, s.width(), s.height()));
        m_leftView->setHidden(false);
        x = s.width();
    } else if (m_leftView) {
        m_leftView->setHidden(true);
    }
    // In a 200 by 40 field, a shown 24 by 24 left view sits at y 8 and the editor takes x 24 with
    // width 176; a left view wider than the field leaves width 0.
    m_editor->setGeometry(QRect(qRound(x), 0, qMax(0, qRound(frame().width() - x)), qRound(frame().height())));
}

bool UITextField::replace(const NSRange& range, const QString& text)
{
    const QString cur = m_editor->text();
    // Clamped before the question, so the delegate judges the very range that is replaced.
    const NSRange r = UITextInputClampRange(range, cur.size());
    if (UITextFieldDelegate* d = delegate(); d && !d->textFieldShouldChangeCharactersInRange(this, r, text))
        return false;
    QString next = cur;
    next.replace(r.location, r.length, text);
    m_editor->setText(next);
    // setText leaves the cursor at the end, so it is put back behind the inserted piece: in
    // "hello", replacing 2 characters at 1 with "a" gives "halo" and cursor 2.
    m_editor->setCursorPosition(int(r.location + text.size()));
    return true;
}

NSRange UITextField::selectedRange() const
{
    if (m_editor->hasSelectedText())
        return NSMakeRange(m_editor->selectionStart(), m_editor->selectedText().size());
    return NSMakeRange(m_editor->cursorPosition(), 0);
}

void UITextField::pressReturn()
{
    // The delegate may delete the field while handling return, so the action is sent only if it
    // still exists.
    QPointer<UITextField> self(this);
    if (UITextFieldDelegate* d = delegate())
        d->textFieldShouldReturn(this);
    if (self)
        sendActionsForControlEvents(UIControlEventEditingDidEndOnExit);
}

void UITextField::deleteForward()
{
    if (m_editor->hasSelectedText())
        deleteBackward();
    else if (m_editor->cursorPosition() < m_editor->text().size())
        replace(NSMakeRange(m_editor->cursorPosition(), 1), QString());
}

void UITextField::cut()
{
    if (!m_editor->hasSelectedText())
        return;
    // Copied first, as the deletion takes the selection away; if the delegate refuses it, the text
    // stays and the clipboard holds the copy.
    QApplication::clipboard()->setText(m_editor->selectedText());
    deleteBackward();
}

bool UITextField::eventFilter(QObject* watched, QEvent* event)
{
    switch (editorEvent(watched, event)) {
    case UITextInputEvent::Handled: return true;
    case UITextInputEvent::FocusIn:
        if (UITextFieldDelegate* d = delegate(); d && !d->textFieldShouldBeginEditing(this)) {
            // The editor is still taking the focus here, so giving it up is left to a clock
            // callback.
            UIClock::schedule(m_editor, 0, [e = m_editor] { e->clearFocus(); });
            return false;
        }
        if (UITextFieldDelegate* d = delegate())
            d->textFieldDidBeginEditing(this);
        sendActionsForControlEvents(UIControlEventEditingDidBegin);
        // A left view in while-editing mode appears or goes with the focus.
        layoutSubviews();
        return false;
    case UITextInputEvent::FocusOut:
        if (UITextFieldDelegate* d = delegate())
            d->textFieldDidEndEditing(this);
        sendActionsForControlEvents(UIControlEventEditingDidEnd);
        layoutSubviews();
        return false;
    default: return false;
    }
}
