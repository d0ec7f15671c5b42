// The emoticon keyboard's delete key: a whole code before the cursor, else one character.
#include "Chat/UITextView+UI.h"
#include "uikit/UITextView.h"

#include <QPlainTextEdit>
#include <QTextCursor>

#include <gtest/gtest.h>

#include "qstring_print.h"

TEST(DeleteSystemEmotion, RemovesAWholeCodeOrOneCharacter)
{
    const QHash<QString, QString> codes = {{":/哭", "a"}, {":/微笑", "b"}, {":/快哭了", "c"}, {":/四个字码", "d"}};
    const struct {
        const char* text;
        int cursor; // -1: at the end
        int selection;
        const char* after;
    } cases[] = {
        {"你好:/微笑", -1, 0, "你好"},
        {"你好:/快哭了", -1, 0, "你好"},
        {"x:/哭", -1, 0, "x"},
        {"x:/哭:/哭", -1, 0, "x:/哭"},
        {"你好:/未知", -1, 0, "你好:/未"},             // the shape of a code, not in the table
        {":/四个字码", -1, 0, ""},                     // codes of six characters are found too
        {":/微笑tail", 4, 0, "tail"},                  // a code right before the cursor, text after it
        {":/微笑tail", 3, 0, ":/笑tail"},              // the cursor inside a code: one character
        {"/a", 2, 0, "/"},
        {":/微笑", 0, 0, ":/微笑"},                    // at the start: nothing
        {"abc:/微笑", 1, 3, "a/微笑"},                 // a selection goes as one
        {"a", 1, 0, ""},
    };
    for (const auto& c : cases) {
        UITextView view(CGRect(0, 0, 200, 40));
        const QString text = QString::fromUtf8(c.text);
        view.setText(text);
        QTextCursor cursor = view.editor()->textCursor();
        cursor.setPosition(c.cursor < 0 ? int(text.size()) : c.cursor);
        if (c.selection)
            cursor.setPosition(c.cursor + c.selection, QTextCursor::KeepAnchor);
        view.editor()->setTextCursor(cursor);
        deleteSystemEmotion(&view, codes);
        EXPECT_EQ(view.text(), QString::fromUtf8(c.after)) << c.text << " at " << c.cursor;
    }
}

TEST(DeleteSystemEmotion, UsesTheApplicationsTable)
{
    UITextView view(CGRect(0, 0, 200, 40));
    view.setText(QString::fromUtf8("早:/太阳"));
    QTextCursor cursor = view.editor()->textCursor();
    cursor.movePosition(QTextCursor::End);
    view.editor()->setTextCursor(cursor);
    deleteSystemEmotion(&view);
    EXPECT_EQ(view.text(), QString::fromUtf8("早"));
}
