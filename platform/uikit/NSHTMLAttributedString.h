#pragma once
// Rich text from a small subset of HTML: text with entities; a (href), b/strong, i/em, u, font (color, face,
// size), span, p/div (blocks), br, img (src, width, height, an application picture drawn inline). Unknown tags
// are dropped with their text kept; a "<" that opens no tag is text. Whitespace collapses as in HTML.
// Anchors keep their href as the link of the text they cover (NSLinkAttributeName).
#include "NSTextAttachment.h"
#include "UIColor.h"
#include "UILabel.h"

#include <QByteArray>
#include <QHash>
#include <QList>

#include <functional>
#include <optional>

// The colour name that fills behind a link while it is touched (a run attribute of links).
inline const QString NSLinkHighlightColorAttributeName = QStringLiteral("NSLinkHighlightColor");

// One node of the parsed text: an element (tag set) or a piece of text (tag empty).
struct NSHTMLNode {
    QString tag;
    QString text;
    QHash<QString, QString> attributes;
    QList<NSHTMLNode> children;
    // What the block-flush callback sees and may change on a block's children.
    bool displayBlock = false;
    CGSize attachmentSize;      // an img's size; empty for anything else
    qreal fontPointSize = 0;    // the font size in force at the node
    NSParagraphStyle paragraphStyle;
    // Resolved style (set by the parser).
    UIFont font;
    std::optional<UIColor> color;
    QString href;
};

struct NSHTMLOptions {
    qreal textSizeMultiplier = 1;
    QString defaultFontFamily;
    qreal defaultFontSize = 12;
    std::optional<UIColor> defaultTextColor; // absent: black
    UIColor linkColor = UIColor::blueColor();
    bool linkDecoration = true;
    QString linkHighlightColor;
    // Called with every block element (the text as a whole is one) before its text is emitted; it may change
    // the display style and paragraph style of the block's direct children.
    std::function<void(NSHTMLNode& block)> willFlushBlock;
};

// Builds the attributed string of UTF8 (HTML) with OPTIONS. Never fails: malformed HTML gives its best reading.
NSAttributedString NSAttributedStringFromHTML(const QByteArray& utf8, const NSHTMLOptions& options);
