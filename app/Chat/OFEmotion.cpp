/*
 * Reads three kinds of emoticon XML into records: the system table, the list of tabs and a single
 * group. Each reader gives readNodes an XPath and a callback that turns one selected element into
 * one record. Failures are returned as text in the read's error, and since they are all found
 * before the first callback, a read with an error has no records.
 */
#include "OFEmotion.h"
#include "Utils/OLXmlText.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>

namespace {

// Frees a libxml2 object with its own release function.
template <auto Release>
struct XmlFree {
    template <class T>
    void operator()(T* p) const { Release(p); }
};

QString attribute(xmlNodePtr node, const char* name)
{
    return OLXmlOwnedText(xmlGetNoNsProp(node, reinterpret_cast<const xmlChar*>(name)));
}

// Null means there is no such child, while an empty child gives an empty, non-null string. The
// first child of that name wins.
QString childText(xmlNodePtr node, const char* name)
{
    for (xmlNodePtr c = node->children; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE || !xmlStrEqual(c->name, reinterpret_cast<const xmlChar*>(name)))
            continue;
        const QString text = OLXmlOwnedText(xmlNodeGetContent(c));
        return text.isNull() ? QStringLiteral("") : text.trimmed();
    }
    return QString();
}

// Parses XML (no entity expansion, no DTD, no network) and calls EACH with every element XPATH selects.
QString readNodes(const QByteArray& xml, const char* xpath, const std::function<void(xmlDocPtr, xmlNodePtr)>& each)
{
    // xmlReadMemory takes its length as an int, so a larger size must be refused before the cast.
    if (xml.isEmpty() || xml.size() > INT_MAX)
        return QStringLiteral("empty document");
    // NOERROR and NOWARNING stop libxml2 from printing; the message is still available from
    // xmlGetLastError. NOCDATA turns CDATA sections into plain text nodes.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA;
    std::unique_ptr<xmlDoc, XmlFree<xmlFreeDoc>> doc(xmlReadMemory(xml.constData(), int(xml.size()), "emotion.xml", "UTF-8", options));
    if (!doc) {
        const xmlError* e = xmlGetLastError();
        return e && e->message ? QString::fromUtf8(e->message).trimmed() : QStringLiteral("not an XML document");
    }
    std::unique_ptr<xmlXPathContext, XmlFree<xmlXPathFreeContext>> ctx(xmlXPathNewContext(doc.get()));
    if (!ctx)
        return QStringLiteral("no XPath context");
    // Declared after the document and the context so that it is freed before them; its nodes point
    // into the document.
    std::unique_ptr<xmlXPathObject, XmlFree<xmlXPathFreeObject>> found(
        xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(xpath), ctx.get()));
    if (!found || found->type != XPATH_NODESET)
        return QStringLiteral("selection failed");
    const xmlNodeSetPtr nodes = found->nodesetval;
    // A selection that matches nothing may have a null node set. That is no error: the caller gets
    // zero records.
    const int count = nodes ? nodes->nodeNr : 0;
    for (int i = 0; i < count; ++i)
        if (nodes->nodeTab[i] && nodes->nodeTab[i]->type == XML_ELEMENT_NODE)
            each(doc.get(), nodes->nodeTab[i]);
    return QString();
}

// Clamps to 0..1000: "1500" gives 1000 and "-3" gives 0. A missing or non-numeric value such as
// "12px" also gives 0.
int intAttribute(xmlNodePtr node, const char* name)
{
    bool ok = false;
    const qint64 v = attribute(node, name).trimmed().toLongLong(&ok);
    return ok ? int(std::clamp<qint64>(v, 0, 1000)) : 0;
}

} // namespace

// Only the first character after trimming counts: "Yes", "true" and "1" are true, while "no", "0"
// and "01" are false.
bool OFEmotionBoolValue(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    const QChar c = t.front();
    return c == QLatin1Char('Y') || c == QLatin1Char('y') || c == QLatin1Char('T') || c == QLatin1Char('t') ||
           (c >= QLatin1Char('1') && c <= QLatin1Char('9'));
}

OFEmotionRead<OFEmotion> OFEmotionReadSystemTable(const QByteArray& xml)
{
    OFEmotionRead<OFEmotion> read;
    read.error = readNodes(xml, "//pic", [&](xmlDocPtr doc, xmlNodePtr pic) {
        // The size stands on the root element and applies to each picture in the table.
        xmlNodePtr root = xmlDocGetRootElement(doc);
        OFEmotion e;
        // The table has no separate description, so the id serves as both.
        e.emotionId = e.emoitonDescription = childText(pic, "id");
        e.path = childText(pic, "name");
        e.width = root ? intAttribute(root, "width") : 0;
        e.height = root ? intAttribute(root, "height") : 0;
        read.records.append(e);
    });
    return read;
}

OFEmotionRead<OFEmotionTab> OFEmotionReadTabs(const QByteArray& xml)
{
    OFEmotionRead<OFEmotionTab> read;
    read.error = readNodes(xml, "//EmotionTab", [&](xmlDocPtr, xmlNodePtr tab) {
        read.records.append({attribute(tab, "icon"), attribute(tab, "filePath"), OFEmotionBoolValue(attribute(tab, "isSysEmo"))});
    });
    return read;
}

OFEmotionRead<OFEmotion> OFEmotionReadGroup(const QByteArray& xml)
{
    OFEmotionRead<OFEmotion> read;
    read.error = readNodes(xml, "//Emotion", [&](xmlDocPtr, xmlNodePtr node) {
        // No size is read for these, so width and height stay 0.
        read.records.append({attribute(node, "id"), attribute(node, "description"), attribute(node, "path"), 0, 0});
    });
    return read;
}
