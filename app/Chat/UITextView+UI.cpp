/*
 * Implements delete by widening the selection over a whole emoticon code where one ends at the
 * cursor, then leaving the removal to the view's own deleteBackward.
 */
#include "UITextView+UI.h"

#include "Chat/ChatFace.h"
#include "uikit/UITextView.h"

#include <QPlainTextEdit>
#include <QTextCursor>

void deleteSystemEmotion(UITextView* view, const QHash<QString, QString>& codes)
{
    if (!view)
        return;
    const NSRange selected = view->selectedRange();
    const qsizetype at = selected.location;
    if (at <= 0)
        return;
    if (selected.length > 0 || at == 1) {
        view->deleteBackward();
        return;
    }
    const QString text = view->text();
    // Codes run from three characters (":/" and one) to six; the shortest code that ends at the cursor is the
    // candidate.
    for (qsizetype n = 3; n <= 6 && n <= at; ++n) {
        const qsizetype from = at - n;
        if (text.at(from) != QLatin1Char(':') || text.at(from + 1) != QLatin1Char('/'))
            continue;
        // With "ab:/x" and the cursor at 5, n = 3 finds ":/" at 2 and selects 2 to 5 if the table
        // has ":/x". An unknown code stops the search too, and one character goes.
        if (codes.contains(text.mid(from, n))) {
            QTextCursor cursor = view->editor()->textCursor();
            cursor.setPosition(int(from));
            cursor.setPosition(int(at), QTextCursor::KeepAnchor);
            view->editor()->setTextCursor(cursor);
        }
        break;
    }
    view->deleteBackward();
}

void deleteSystemEmotion(UITextView* view) { deleteSystemEmotion(view, ChatFace::sharedInstance().nameImageDictionary()); }
