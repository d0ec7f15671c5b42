#pragma once
// What the one-line and the several-line text inputs share: the return-key and keyboard kinds, the font and text
// colour of the Qt editor inside them, and the keys and input-method text they handle themselves, so that every
// typed, pasted, cut or deleted piece passes the delegate's veto.
#include "UIColor.h"
#include "UIFont.h"
#include "UIGeometry.h"

#include <functional>

class QEvent;
class QString;
class QWidget;

enum UIReturnKeyType { UIReturnKeyDefault, UIReturnKeyGo, UIReturnKeyNext, UIReturnKeyDone, UIReturnKeySearch, UIReturnKeySend };
enum UIKeyboardType { UIKeyboardTypeDefault, UIKeyboardTypeNumberPad, UIKeyboardTypePhonePad, UIKeyboardTypeNumbersAndPunctuation, UIKeyboardTypeEmailAddress };

// The font and text colour of an input's editor: each change is applied to the editor at once.
class UITextInputLook {
public:
    explicit UITextInputLook(QWidget* editor);
    UIFont font() const { return m_font; }
    void setFont(const UIFont& font);
    UIColor textColor() const { return m_textColor; }
    void setTextColor(const UIColor& color);

private:
    void apply();
    QWidget* m_editor;
    UIFont m_font = UIFont::systemFontOfSize(17);
    UIColor m_textColor = UIColor::blackColor();
};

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
};

// Key presses and committed input-method text of an editor: answers true when EVENT was handled through EDITS
// (paste inserts the clipboard's text); other events are left to the caller.
bool UITextInputHandleEdit(QEvent* event, const UITextInputEdits& edits);
