#pragma once
// Lays attributed text out with Qt's text engine: the string goes into a QTextDocument one character for one
// (an attachment's placeholder becomes an inline object of the attachment's size, a line feed a new block), so
// a document position is the string index. Both rich-text labels draw and measure through it.
#include "UIColor.h"
#include "UIFont.h"
#include "NSTextAttachment.h"
#include "UILabel.h"

#include <QTextDocument>

// Fills DOC (emptied first) with TEXT. Runs without a font or colour take FONT and COLOR.
void NSTextDocumentFill(QTextDocument& doc, const NSAttributedString& text, const UIFont& font, const UIColor& color);

// The attachment at document position POS (a default one with an empty size when there is none).
NSTextAttachment NSTextDocumentAttachmentAt(const QTextDocument& doc, int pos);
