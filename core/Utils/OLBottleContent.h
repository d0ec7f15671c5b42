#pragma once
// What a drift bottle's row shows of its content, a stranger's text. The text before the first "<emoj></emoj>"
// marker is read as an XML document: a document gives the text of its root element and every element below it,
// anything else (a plain text, a refused or broken document) shows the whole content, marker and all.
//
// The reader trusts nothing: a document type declaration is refused (so no entity is ever declared, expanded or
// fetched), an entity reference other than XML's own escapes (&amp; &lt; &gt; &quot; &apos; and character
// references) is refused, and a text over kMaxXmlBytes is not read at all. Nothing is loaded from anywhere.
#include <QString>

namespace OLBottleContent {

// The end of a bottle's text proper; what follows is the emoticon part.
inline constexpr QStringView kMarker = u"<emoj></emoj>";
// Longer texts (UTF-8 bytes) are shown whole, unread.
inline constexpr qsizetype kMaxXmlBytes = 64 * 1024;

enum class Verdict {
    Read,      // a document: its text is shown
    NotXml,    // not a well-formed document
    Refused,   // a declaration, an outside entity or a text too long
};

struct Reading {
    Verdict verdict = Verdict::NotXml;
    QString text;   // the document's text for Read, else the whole content
    QString reason; // why it was refused or could not be read (for the log)
};

// The content up to its first marker; the whole content without one.
QString beforeMarker(const QString& content);
// Reads `xml` as a bottle's document: Read with the inner text, or the verdict and reason (text left empty).
Reading readDocument(const QString& xml);
// What a bottle's row shows for `content` (see above).
Reading read(const QString& content);

} // namespace OLBottleContent
