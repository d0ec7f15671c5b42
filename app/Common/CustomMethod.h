#pragma once
// CustomMethod: the chat texts' helpers on the markup route: finders of web addresses, phone numbers and
// e-mail addresses (their texts, in order, duplicates kept), emoticon codes to markup pictures, the escape of
// "<" and ">", and placing a label's emoticon pictures.
#include <QHash>
#include <QString>
#include <QStringList>

class QHAttributedLabel;

class CustomMethod {
public:
    static QStringList addHttpArr(const QString& text);
    static QStringList addPhoneNumArr(const QString& text);
    static QStringList addEmailArr(const QString& text);
    // Emoticon codes (":/" and one to three ideographs; the longest known code of a match wins, the rest of the
    // match stays text) to "<img src='NAME' width='22' height='22'>".
    static QString transformString(const QString& text, const QHash<QString, QString>& emojiDic);
    // Emoticon codes as their names in brackets (":/太阳" to "[太阳]"), as a one-line summary of a text shows them;
    // codes the table does not know stay as written.
    static QString bracketedEmoticonNames(const QString& text);
    // "<" to "&lt" and ">" to "&gt" (no semicolons), so that a text holds no markup of its own.
    static QString escapedString(const QString& text);
    // The markup of a person's text as bubbles and rows show it: the text's own "<" and ">" escaped (so only our
    // emoticon pictures become tags), its emoticon codes as pictures, inside the bubbles' font element (left
    // open, as the parser lets a tag run to the end).
    static QString bubbleMarkup(const QString& text);
    // Replaces the label's picture views by one per recorded picture; only pictures of the emoticon table are
    // loaded.
    static void drawImage(QHAttributedLabel* view);
};

// Shared by both rich-text routes: replaces the emoticon codes that PATTERN finds in TEXT by the text FORMAT
// makes of the picture name; a match is tried whole and then shortened by one character at a time while it
// is at least MIN_KEEP characters long.
QString OLReplaceEmoticonCodes(const QString& text, const QHash<QString, QString>& table, const class QRegularExpression& pattern,
                               qsizetype minKeep, const QString& format);

// One emoticon code of a text: where it stands and the picture name the table gives it.
struct OLEmoticonCode {
    qsizetype position = 0;
    qsizetype length = 0;
    QString picture;
};
// The codes OLReplaceEmoticonCodes replaces in TEXT, in order.
QList<OLEmoticonCode> OLFindEmoticonCodes(const QString& text, const QHash<QString, QString>& table,
                                          const class QRegularExpression& pattern, qsizetype minKeep);
