#pragma once
// What the one-line and the several-line text inputs share: the return-key and keyboard kinds, the font, text
// colour and return key of the Qt editor inside them, typing and deleting through the input's own replace, and the
// keys and input-method text they handle themselves, so that every typed, pasted, cut or deleted piece passes the
// delegate's veto. An input begins editing when it is tapped or asked to (becomeFirstResponder), never because its
// window became the active one.
#include "UIColor.h"
#include "UIFont.h"
#include "UIGeometry.h"

#include <functional>

class QEvent;
class QMimeData;
class QObject;
class QString;
class QWidget;

enum UIReturnKeyType { UIReturnKeyDefault, UIReturnKeyGo, UIReturnKeyNext, UIReturnKeyDone, UIReturnKeySearch, UIReturnKeySend };
enum UIKeyboardType { UIKeyboardTypeDefault, UIKeyboardTypeNumberPad, UIKeyboardTypePhonePad, UIKeyboardTypeNumbersAndPunctuation, UIKeyboardTypeEmailAddress };

// RANGE moved inside a text of LENGTH characters: what a delegate is asked about and what is replaced.
NSRange UITextInputClampRange(const NSRange& range, qsizetype length);
// What the delete key removes given the SELECTION (a caret when its length is 0): the selection, else the
// character before the caret; an empty range (nothing to delete) at the start of the text.
NSRange UITextInputBackwardRange(const NSRange& selection);

// The edits an input performs itself, each through its own veto.
struct UITextInputEdits {
    std::function<void(const QString&)> insert;
    std::function<void()> deleteBackward;
    std::function<void()> deleteForward;
    std::function<void()> cut;       // the selection to the clipboard, then removed
    std::function<void()> pressReturn;
    // Shift+Return: a new line inside the text where the input has lines; the return key's action when unset.
    std::function<void()> breakLine;
    // Pasted content that holds a picture or files: true when the input's owner took it (nothing is typed then);
    // otherwise its text is typed. Unset: only text is pasted.
    std::function<bool(const QMimeData*)> pasteData;
    // The input method's composing text (empty when nothing is being composed), told before the text it commits
    // with the same event is inserted. Unset: composing is the editor's own affair.
    std::function<void(const QString&)> compose;
};

// Key presses and committed input-method text of an editor: answers true when EVENT was handled through EDITS
// (paste inserts the clipboard's text); other events are left to the caller. An input-method event that commits
// text and goes on composing is left to the editor without its committed text, so that the editor draws the new
// composing text.
bool UITextInputHandleEdit(QEvent* event, const UITextInputEdits& edits);

// What an event an input filters is for it: an edit handled through its edits (the event is swallowed), the
// editor's focus coming or going, or anything else (another object's events included).
enum class UITextInputEvent { Other, Handled, FocusIn, FocusOut };

// The part of UITextField and UITextView they share. The font and text colour are applied to the input's editor at
// once; every edit goes through replace(), where the input asks its delegate.
class UITextInput {
public:
    virtual ~UITextInput() = default;

    QString text() const;
    // Sets the text without telling anyone of a change (no editing-changed action, no delegate call).
    void setText(const QString& text);
    UIFont font() const { return m_font; }
    void setFont(const UIFont& font);
    UIColor textColor() const { return m_textColor; }
    void setTextColor(const UIColor& color);
    UIReturnKeyType returnKeyType() const { return m_returnKey; }
    void setReturnKeyType(UIReturnKeyType t) { m_returnKey = t; }

    // The selection, or the caret as an empty range.
    virtual NSRange selectedRange() const = 0;
    // What typing does: replaces the selection (or inserts at the cursor) with TEXT, if the delegate allows it.
    bool insertText(const QString& text);
    // What the delete key does.
    bool deleteBackward();

protected:
    // The editor (a QLineEdit or a QPlainTextEdit) the look applies to, given once by the input's constructor
    // (the look is applied at once).
    void setEditor(QWidget* editor);
    UITextInputEvent editorEvent(const QObject* watched, QEvent* event) const;
    // Whether the editor has the focus (the input is the first responder).
    bool editorHasFocus() const;
    // Gives the editor the focus when `allowed` (the delegate let the editing begin); answers `allowed`.
    bool focusEditor(bool allowed);
    // Replaces RANGE of the text with TEXT when the input and its delegate allow it.
    virtual bool replace(const NSRange& range, const QString& text) = 0;

    UITextInputEdits m_edits; // set by the input's constructor

private:
    void apply();
    QWidget* m_editor = nullptr;
    UIFont m_font = UIFont::systemFontOfSize(17);
    UIColor m_textColor = UIColor::blackColor();
    UIReturnKeyType m_returnKey = UIReturnKeyDefault;
};
