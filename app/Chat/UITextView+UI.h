#pragma once
// The emoticon keyboard's delete key on a text view: an emoticon code right before the cursor goes whole, any
// other text one character at a time.
#include <QHash>
#include <QString>

class UITextView;

// Deletes before the cursor of VIEW: a selection goes as one; a code of the emoticon table CODES (":/" and up to
// four characters, six in all) ending at the cursor goes whole; otherwise one character.
void deleteSystemEmotion(UITextView* view, const QHash<QString, QString>& codes);
// The same with the application's emoticon table.
void deleteSystemEmotion(UITextView* view);
