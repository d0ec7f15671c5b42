/*
 * Flattens JSON scalars to text through OLJsonParser::textOf, and collects the character data of
 * an XML document by tracking how many elements are open.
 */
#include "Utils/OLCollectionExt.h"

#include "Base/OLLog.h"
#include "Utils/OLJsonParser.h"

#include <QXmlStreamReader>

namespace OLCollectionExt {

QJsonArray convertAllNumberTypeToStringType(const QJsonArray& array)
{
    QJsonArray out;
    for (const QJsonValue& v : array)
        out.append((v.isDouble() || v.isBool()) ? QJsonValue(OLJsonParser::textOf(v)) : v);
    return out;
}

QString innerText(const QByteArray& xml)
{
    QXmlStreamReader reader(xml);
    QString text(QStringLiteral(""));
    bool sawRoot = false;
    int depth = 0;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            sawRoot = true;
            ++depth;
        } else if (reader.isEndElement()) {
            --depth;
        } else if (reader.isCharacters() && depth > 0) {
            text += reader.text();
        }
    }
    // After an error the partial text is dropped. The null result differs from the empty, non-null
    // text that a document such as <a/> gives.
    if (reader.hasError() || !sawRoot) {
        OLLog(OLLogLevelError, QStringLiteral("xml document not readable: %1").arg(reader.errorString()));
        return {};
    }
    return text;
}

} // namespace OLCollectionExt
