#pragma once
// Lays attributed text out with Qt's text engine: the string goes into a QTextDocument one character for one
// (an attachment's placeholder becomes an inline object of the attachment's size, a line feed a new block), so
// a document position is the string index. Both rich-text labels draw and measure through it.
#include "UIColor.h"
#include "UIFont.h"
#include "NSTextAttachment.h"
#include "UILabel.h"

#include <QTextDocument>

#include <optional>

// Fills DOC (emptied first) with TEXT. Runs without a font or colour take FONT and COLOR.
void NSTextDocumentFill(QTextDocument& doc, const NSAttributedString& text, const UIFont& font, const UIColor& color);

// The attachment at document position POS (a default one with an empty size when there is none).
NSTextAttachment NSTextDocumentAttachmentAt(const QTextDocument& doc, int pos);

// The height of TEXT as NSTextDocumentFill and the document's layout at WIDTH would lay it out, reached without
// a document when the text needs none: one font throughout, no attachment and no line height of its own. Each
// paragraph is then laid out by itself with the document's wrapping, format boundaries and line heights, which
// skips the document's fragments, formats and frames (colours and links change no line). None when the text
// needs the document.
std::optional<qreal> NSTextDocumentPlainHeight(const NSAttributedString& text, const UIFont& font, const UIColor& color,
                                               qreal width);
