#pragma once
// The HTML route of rich text: a plain text (a feed post, a comment, a notice) becomes an attributed string
// with its emoticon codes as pictures and its web links and phone numbers as tappable anchors. Every text from
// a person goes in escaped; only HTML this program writes itself goes in as HTML.
#include "Common/OLStyle.h"
#include "uikit/NSDataDetector.h"
#include "uikit/UIColor.h"
#include "uikit/UIFont.h"
#include "uikit/UILabel.h"

#include <optional>

// Link targets (an anchor's href, "TYPE:VALUE").
enum OLDTLinkType { OLDTLinkUser = 1, OLDTLinkPhone = 2, OLDTLinkWeb = 3 };

// A piece of a text on the rich-text route: a person's text, or a link (HREF) over it; with EMOTICONS its
// emoticon codes become pictures.
struct NSStringUIRun {
    QString text;
    QString href;
    bool emoticons = true;
};

class NSStringUI {
public:
    static constexpr quint64 kDefaultCheckTypes = NSTextCheckingTypeLink | NSTextCheckingTypePhoneNumber; // 2080

    // ESCAPE off takes TEXT as HTML of our own (such as the quiz summary); never pass a person's text so.
    static NSAttributedString DTEmtionsAttributeString(const QString& text, bool escape = true,
                                                       quint64 checkType = kDefaultCheckTypes,
                                                       const UIFont& textFont = OLCommonStyle::chatTextFont(),
                                                       const std::optional<UIColor>& textColor = std::nullopt);
    // TEXT cut as the escaped route of DTEmtionsAttributeString cuts it: the pieces between the web addresses and
    // phone numbers CHECK_TYPE finds, and a link run without emoticons over each of them.
    static QList<NSStringUIRun> detectedLinkRuns(const QString& text, quint64 checkType = kDefaultCheckTypes);
    // What DTEmtionsAttributeString (escaping off, FONT, COLOR) makes of the markup that writes RUNS (each text
    // escaped, a link as an anchor, emoticon codes as pictures where allowed), built without the markup, which
    // costs a parse of it per text. None where the result could differ: a control character or a half of a
    // surrogate pair (the markup's round trip changes them), or pictures the font would put on lines of their
    // own. Blanks fold and take their attributes as the markup's do.
    static std::optional<NSAttributedString> directAttributeString(const QList<NSStringUIRun>& runs, const UIFont& font,
                                                                   const std::optional<UIColor>& color = std::nullopt);
    // The markup directAttributeString builds without.
    static QString runsMarkup(const QList<NSStringUIRun>& runs);
    // Emoticon codes (":/" and one to four ideographs, letters or '_'; the longest known code of a match wins)
    // to "<img src='NAME' width='18' height='18'>".
    static QString replaceEmotionToHtml(const QString& text);
    // Phone numbers and web addresses (http and https only) wrapped in anchors "<a href='2:…'>" and
    // "<a href='3:…'>"; the anchor's target and text are escaped.
    static QString replaceLinkToHtml(const QString& text, quint64 checkTypes);
    // Reads a link target "TYPE:VALUE": VALUE is handed back whenever there is a colon; true for types 1 to 3.
    static bool tryParseDTLink(const QString& link, int* type, QString* value);
    static QString xmlSimpleEscape(const QString& text);
    static QString xmlSimpleUnescape(const QString& text);
    // Backslash escapes ("\u4e2d", "\n", "\"", octal) decoded; a null text when TEXT holds a broken escape.
    static QString replaceUnicode(const QString& text);
    // Characters as a reader counts them (a character made of several code points counts once), and the first
    // COUNT of them (never splitting one).
    static int graphemeCount(const QString& text);
    static QString leftGraphemes(const QString& text, int count);
};
