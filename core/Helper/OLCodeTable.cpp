/*
 * Turns the bytes of an XML table into plain name and code pairs with libxml2. The document is
 * parsed from memory, an XPath picks the top-level elements, and a walk over each one's direct
 * children collects the second level. The result holds copied texts, so it outlives the XML tree,
 * which is freed on return.
 */
#include "Helper/OLCodeTable.h"
#include "Utils/OLXmlText.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>

#include <climits>

namespace {

QString attribute(xmlNodePtr node, const char* name)
{
    // xmlGetNoNsProp returns a newly allocated copy, or null when the attribute is absent.
    return OLXmlOwnedText(xmlGetNoNsProp(node, reinterpret_cast<const xmlChar*>(name)));
}

OLCodeTableElement element(xmlNodePtr node) { return {attribute(node, "Name"), attribute(node, "id")}; }

struct DocFree {
    void operator()(xmlDocPtr d) const { xmlFreeDoc(d); }
};
struct XPathContextFree {
    void operator()(xmlXPathContextPtr c) const { xmlXPathFreeContext(c); }
};
struct XPathObjectFree {
    void operator()(xmlXPathObjectPtr o) const { xmlXPathFreeObject(o); }
};

} // namespace

OLCodeTableRead OLReadCodeTable(const QByteArray& xml, const char* topXPath, const char* childElement)
{
    OLCodeTableRead read;
    // xmlReadMemory takes the size as an int, so a larger array would not survive the cast below.
    if (xml.isEmpty() || xml.size() > INT_MAX) {
        read.error = QStringLiteral("empty table file");
        return read;
    }
    // No XML_PARSE_NOENT (entities stay unexpanded), no DTD loading, no network.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA;
    std::unique_ptr<xmlDoc, DocFree> doc(xmlReadMemory(xml.constData(), int(xml.size()), "table.xml", "UTF-8", options));
    if (!doc) {
        const xmlError* e = xmlGetLastError();
        read.error = e && e->message ? QString::fromUtf8(e->message).trimmed() : QStringLiteral("not an XML document");
        return read;
    }
    std::unique_ptr<xmlXPathContext, XPathContextFree> ctx(xmlXPathNewContext(doc.get()));
    if (!ctx)
        return read;
    // Declared after doc and ctx, hence destroyed before them: the node set points into the
    // document's tree.
    std::unique_ptr<xmlXPathObject, XPathObjectFree> found(
        xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(topXPath), ctx.get()));
    if (!found || found->type != XPATH_NODESET) {
        read.error = QStringLiteral("selection failed");
        return read;
    }
    read.ok = true;
    const xmlNodeSetPtr nodes = found->nodesetval;
    // libxml2 may give a null node set when nothing matched; that is a successful read with no
    // groups.
    const int count = nodes ? nodes->nodeNr : 0;
    for (int i = 0; i < count; ++i) {
        xmlNodePtr top = nodes->nodeTab[i];
        if (!top || top->type != XML_ELEMENT_NODE)
            continue;
        QList<OLCodeTableElement> children;
        for (xmlNodePtr c = top->children; c; c = c->next) {
            // Whitespace between elements appears as text nodes among the children, so the type is
            // checked before the name.
            if (c->type == XML_ELEMENT_NODE && xmlStrEqual(c->name, reinterpret_cast<const xmlChar*>(childElement)))
                children.append(element(c));
        }
        read.groups.append({element(top), children});
    }
    return read;
}
