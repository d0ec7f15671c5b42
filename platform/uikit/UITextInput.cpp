/*
 * Turns the raw Qt events of a text editor into edits that the owning input can refuse, and keeps
 * the editor's look. UITextInputHandleEdit classifies a key press through intentOf, or takes an
 * input method's committed text, and calls the matching function in the edits table. Typing and
 * deleting then work out a range and hand it to the input's own replace(). An event that is not
 * handled is reported as such, so that the caller can let the editor have it.
 */
#include "UITextInput.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QWidget>

void UITextInput::setEditor(QWidget* editor)
{
    m_editor = editor;
    // Editing starts from a tap or from becomeFirstResponder only, as on a touch screen: the window system gives an
    // activated window's focus to its first widget that takes focus from the keyboard, and an input that took it
    // would begin editing unasked.
    m_editor->setFocusPolicy(Qt::ClickFocus);
    apply();
}

QString UITextInput::text() const
{
    if (auto* line = qobject_cast<QLineEdit*>(m_editor))
        return line->text();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(m_editor))
        return plain->toPlainText();
    return {};
}

void UITextInput::setText(const QString& text)
{
    // Blocks until the method returns, so the moveCursor below is silent as well.
    const QSignalBlocker block(m_editor);
    if (auto* line = qobject_cast<QLineEdit*>(m_editor))
        line->setText(text);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(m_editor)) {
        plain->setPlainText(text);
        // As a line edit does (and UIKit's text views): what is typed next goes after the new text.
        plain->moveCursor(QTextCursor::End);
    }
}

UITextInputEvent UITextInput::editorEvent(const QObject* watched, QEvent* event) const
{
    if (watched != m_editor)
        return UITextInputEvent::Other;
    // Edits are tried first; a handled event must not reach the editor too, or typed text would go
    // in twice.
    if (UITextInputHandleEdit(event, m_edits))
        return UITextInputEvent::Handled;
    switch (event->type()) {
    case QEvent::FocusIn: return UITextInputEvent::FocusIn;
    case QEvent::FocusOut: return UITextInputEvent::FocusOut;
    default: return UITextInputEvent::Other;
    }
}

bool UITextInput::editorHasFocus() const { return m_editor && m_editor->hasFocus(); }

bool UITextInput::focusEditor(bool allowed)
{
    if (allowed)
        m_editor->setFocus(Qt::OtherFocusReason);
    return allowed;
}

void UITextInput::setFont(const UIFont& font)
{
    m_font = font;
    apply();
}

void UITextInput::setTextColor(const UIColor& color)
{
    m_textColor = color;
    apply();
}

bool UITextInput::insertText(const QString& text) { return replace(selectedRange(), text); }

bool UITextInput::deleteBackward()
{
    const NSRange r = UITextInputBackwardRange(selectedRange());
    // At the start of the text the range is empty, and the delegate is not asked about a deletion
    // of nothing.
    return r.length > 0 && replace(r, QString());
}

void UITextInput::apply()
{
    // A font or colour set before the editor is given is only stored; setEditor applies it later.
    if (!m_editor)
        return;
    m_editor->setFont(m_font);
    QPalette p = m_editor->palette();
    p.setColor(QPalette::Text, m_textColor);
    // Transparent, so that the background of the view around the editor shows through.
    p.setColor(QPalette::Base, Qt::transparent);
    p.setColor(QPalette::Window, Qt::transparent);
    p.setColor(QPalette::PlaceholderText, UIColor::colorWithWhite(0.7, 1));
    m_editor->setPalette(p);
    m_editor->setAutoFillBackground(false);
}

NSRange UITextInputClampRange(const NSRange& range, qsizetype length)
{
    NSRange r = range;
    // The location is bounded first because the room left for the length depends on it: in 5
    // characters, (3, 9) becomes (3, 2) and (8, 2) becomes (5, 0).
    r.location = qBound<qsizetype>(0, r.location, length);
    r.length = qBound<qsizetype>(0, r.length, length - r.location);
    return r;
}

NSRange UITextInputBackwardRange(const NSRange& selection)
{
    if (selection.length > 0)
        return selection;
    if (selection.location <= 0)
        return NSMakeRange(0, 0);
    return NSMakeRange(selection.location - 1, 1);
}

namespace {
// What a key press asks of a text input: text to insert, a deletion, or nothing we handle.
enum class KeyIntent { None, Insert, Backspace, Delete, Paste, Cut, Return, BreakLine };
KeyIntent intentOf(QKeyEvent* ke)
{
    // Paste and cut are matched before the plain keys, because the modifier test below would
    // otherwise turn Ctrl+V and Ctrl+X into None.
    if (ke->matches(QKeySequence::Paste))
        return KeyIntent::Paste;
    if (ke->matches(QKeySequence::Cut))
        return KeyIntent::Cut;
    switch (ke->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return (ke->modifiers() & Qt::ShiftModifier) ? KeyIntent::BreakLine : KeyIntent::Return;
    case Qt::Key_Backspace: return KeyIntent::Backspace;
    case Qt::Key_Delete: return KeyIntent::Delete;
    default: break;
    }
    if (ke->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
        return KeyIntent::None;
    const QString t = ke->text();
    // Tab and Escape carry text too, but control characters are not printable and stay with the
    // editor.
    if (!t.isEmpty() && t.at(0).isPrint())
        return KeyIntent::Insert;
    return KeyIntent::None;
}
} // namespace

// The members of EDITS up to pressReturn must be set, as they are called unchecked; breakLine,
// pasteData and compose may be empty.
bool UITextInputHandleEdit(QEvent* event, const UITextInputEdits& edits)
{
    if (event->type() == QEvent::InputMethod) {
        auto* im = static_cast<QInputMethodEvent*>(event);
        if (edits.compose)
            edits.compose(im->preeditString());
        if (im->commitString().isEmpty())
            return false;
        edits.insert(im->commitString());
        if (im->preeditString().isEmpty())
            return true;
        // With "a" committed while "b" is still being composed, "a" has gone through insert and
        // the editor receives only "b" to draw.
        im->setCommitString(QString());
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* ke = static_cast<QKeyEvent*>(event);
    switch (intentOf(ke)) {
    case KeyIntent::Insert: edits.insert(ke->text()); return true;
    case KeyIntent::Backspace: edits.deleteBackward(); return true;
    case KeyIntent::Delete: edits.deleteForward(); return true;
    case KeyIntent::Paste: {
        const QMimeData* pasted = QApplication::clipboard()->mimeData();
        // Text alone never reaches pasteData; a refused picture or file falls through to the
        // clipboard's text.
        if (pasted && (pasted->hasImage() || pasted->hasUrls()) && edits.pasteData && edits.pasteData(pasted))
            return true;
        edits.insert(QApplication::clipboard()->text());
        return true;
    }
    case KeyIntent::Cut: edits.cut(); return true;
    case KeyIntent::Return: edits.pressReturn(); return true;
    case KeyIntent::BreakLine: (edits.breakLine ? edits.breakLine : edits.pressReturn)(); return true;
    case KeyIntent::None: return false;
    }
    return false;
}
