#pragma once
// Helpers over collections and documents (the array and XML-document categories).
#include <QByteArray>
#include <QJsonArray>
#include <QString>

namespace OLCollectionExt {

// convertAllNumberTypeToStringType: a copy of array in which every number (and boolean) is replaced by its
// decimal text; other items are kept.
QJsonArray convertAllNumberTypeToStringType(const QJsonArray& array);

// innerText: the text of an XML document's root element and of every element below it, in document order
// (character data and CDATA; entities resolved, no external entity is loaded). Null when the text is not
// well-formed XML.
QString innerText(const QByteArray& xml);

} // namespace OLCollectionExt
