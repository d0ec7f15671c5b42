#pragma once
// A text that libxml2 hands over (an attribute's value, a node's content) as a QString; the libxml2 copy is
// freed. A null value gives a null text. Readers that include this link libxml2 themselves.
#include <QString>

#include <libxml/tree.h>

inline QString OLXmlOwnedText(xmlChar* value)
{
    if (!value)
        return QString();
    QString text = QString::fromUtf8(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return text;
}
