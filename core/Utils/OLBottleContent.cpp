/*
 * Splits a bottle's content at the marker and pulls the text out of the XML in one streaming pass.
 * read() joins the two steps and falls back to the whole content whenever readDocument() gives a
 * verdict other than Read.
 */
#include "Utils/OLBottleContent.h"

#include <QXmlStreamReader>

namespace OLBottleContent {

QString beforeMarker(const QString& content)
{
    const qsizetype at = content.indexOf(kMarker);
    return at < 0 ? content : content.left(at);
}

Reading readDocument(const QString& xml)
{
    // The size is counted in UTF-8 bytes, not in QString's 16-bit units, so a text of non-Latin
    // letters reaches the limit with fewer characters.
    if (xml.toUtf8().size() > kMaxXmlBytes)
        return {Verdict::Refused, {}, QStringLiteral("longer than %1 bytes").arg(kMaxXmlBytes)};
    QXmlStreamReader reader(xml);
    // Declared entities cannot exist without a declaration; the limit guards whatever slips past.
    reader.setEntityExpansionLimit(0);
    QString text(QStringLiteral(""));
    bool sawRoot = false;
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            return {Verdict::Refused, {}, QStringLiteral("a document type declaration")};
        case QXmlStreamReader::EntityReference:
            return {Verdict::Refused, {}, QStringLiteral("the entity %1").arg(reader.name())};
        case QXmlStreamReader::StartElement:
            sawRoot = true;
            ++depth;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        case QXmlStreamReader::Characters:
            if (depth > 0)
                text += reader.text();
            break;
        default:
            break;
        }
    }
    // atEnd() also turns true on a parse error, so the loop ends there and the text collected so
    // far is dropped.
    if (reader.hasError())
        return {Verdict::NotXml, {}, reader.errorString()};
    if (!sawRoot)
        return {Verdict::NotXml, {}, QStringLiteral("no element")};
    return {Verdict::Read, text, {}};
}

Reading read(const QString& content)
{
    Reading r = readDocument(beforeMarker(content));
    if (r.verdict != Verdict::Read)
        r.text = content;
    return r;
}

} // namespace OLBottleContent
