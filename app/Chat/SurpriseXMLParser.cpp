/*
 * Turns an XML description into a tree of stage, actors, bones and segments, or into null when a
 * check fails. Loading reads the file and passes its bytes on with the folder; parsing checks the
 * document, fills the stage, then walks the nested elements and fills each bone before its
 * segments, since a segment's scales and default rotation anchor come from the bone. The element
 * parsers write straight into their target and return false on a bad item count, so a target may
 * be half filled at that point; the caller then drops the whole stage.
 */
#include "SurpriseXMLParser.h"

#include "Utils/OLXmlText.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <QFile>

#include <charconv>
#include <climits>
#include <cmath>

namespace {

// Lets a unique_ptr free the document on every return path. The nodes belong to the document, so
// what the stage keeps has to be copied out of them.
struct DocFree {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};

bool named(xmlNodePtr n, const char* name)
{
    // The type test skips the text and comment nodes that lie between elements.
    return n->type == XML_ELEMENT_NODE && xmlStrEqual(n->name, reinterpret_cast<const xmlChar*>(name));
}

// The text of the first child element NAME, or a null string when there is none.
QString value(xmlNodePtr owner, const char* name)
{
    for (xmlNodePtr c = owner->children; c; c = c->next)
        if (named(c, name)) {
            const QString text = OLXmlOwnedText(xmlNodeGetContent(c));
            // Keeps an empty element apart from a missing one: callers take null as "not given"
            // and leave the default, while an empty string is parsed as a value.
            return text.isNull() ? QStringLiteral("") : text;
        }
    return QString();
}

float f(double v) { return float(v); }

// The integer part of a number, within 32 bits.
qint32 integer(double v) { return qint32(std::clamp(std::trunc(v), double(INT_MIN), double(INT_MAX))); }

float radians(double degrees)
{
    return float(double(float(degrees) / 180.0f) * 3.141592653589793);
}

// The last component of a file name ("a/b/c.png" -> "c.png"); null for a name that is no file name.
QString lastComponent(const QString& name)
{
    const QString last = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    if (last.isEmpty() || last == QLatin1String(".") || last == QLatin1String(".."))
        return QString();
    return last;
}

QPointF centre(double l, double t, double r, double b) { return QPointF(l + (r - l) * 0.5, t + (b - t) * 0.5); }

// The size factor of a span over a bone's side; 1 for a bone without that side (it is never shown).
float factor(double span, double side) { return side > 0 ? f(span / side) : 1.0f; }

} // namespace

// Blanks and the sign are handled by hand because from_chars accepts neither leading blanks nor a
// plus sign. " -12.5px" reads -12.5, and "1e9" is limited to 1e7.
double SurpriseXMLParser::number(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    const char* p = bytes.constData();
    const char* end = p + bytes.size();
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v'))
        ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
        // from_chars takes a minus sign itself, so "+-5" would otherwise read as -5.
        if (p < end && (*p == '+' || *p == '-'))
            return 0; // one sign only
    }
    double v = 0;
    const auto r = std::from_chars(p, end, v, std::chars_format::general);
    // from_chars also accepts "inf" and "nan"; the finite test below turns those into 0.
    if (r.ec == std::errc::result_out_of_range)
        v = HUGE_VAL; // clamped below
    else if (r.ec != std::errc() || !std::isfinite(v))
        return 0;
    if (negative)
        v = -v;
    return std::clamp(v, -kMaxValue, kMaxValue);
}

// Empty items are kept and read 0, so "1,,3" gives 1, 0, 3. Empty text gives a list of one 0,
// which fails the count checks for two or more items.
QList<double> SurpriseXMLParser::list(const QString& text)
{
    QList<double> out;
    for (const QString& item : text.split(QLatin1Char(',')))
        out.append(number(item));
    return out;
}

// Missing elements leave the stage's defaults in place, except that id and name become empty
// strings instead of null.
bool SurpriseXMLParser::parseStage(xmlNodePtr element, SurpriseStage& stage)
{
    StageParam& s = *stage.stageParam;
    s.ID = value(element, "id");
    if (s.ID.isNull())
        s.ID = QStringLiteral("");
    s.name = value(element, "name");
    if (s.name.isNull())
        s.name = QStringLiteral("");
    if (const QString v = value(element, "scale_type"); !v.isNull())
        s.scaleType = f(number(v));
    // Both spellings are accepted; when both are present the later one in this list wins.
    for (const char* name : {"pic", "pic_name"})
        if (const QString v = value(element, name); !v.isNull())
            s.picFile = v;
    for (const char* name : {"media", "media_name"})
        if (const QString v = value(element, name); !v.isNull())
            s.audioFile = v;
    if (const QString v = value(element, "position"); !v.isNull())
        s.position = integer(number(v));
    // The fraction is dropped, so "0.9" becomes 0 and the stage is later refused for having no
    // play time.
    if (const QString v = value(element, "duration"); !v.isNull())
        s.duration = f(std::trunc(number(v)));
    if (const QString v = value(element, "width_height"); !v.isNull()) {
        const QList<double> l = list(v);
        if (l.size() != 2)
            return false;
        s.canvasWidth = f(std::trunc(l[0]));
        s.canvasHeight = f(std::trunc(l[1]));
    }
    if (const QString v = value(element, "src_scale"); !v.isNull()) {
        const QList<double> l = list(v);
        if (l.size() != 2)
            return false;
        s.srcScaleX = f(l[0]);
        s.srcScaleY = f(l[1]);
    }
    return true;
}

// Reads the bone's rectangle in either of two forms; rect_src comes second and replaces both
// rectangle and anchor when both are given.
bool SurpriseXMLParser::parseBone(xmlNodePtr element, SurpriseBone& bone)
{
    BoneParam& b = *bone.boneParam;
    if (const QString v = value(element, "rect_ltwhxy"); !v.isNull()) {
        const QList<double> l = list(v);
        if (l.size() != 4 && l.size() != 6)
            return false;
        b.rcBound = QRectF(f(l[0]), f(l[1]), f(l[2]), f(l[3]));
        // Without its own anchor the bone takes half its size, measured from its own corner:
        // "10,20,40,60" gives (20, 30).
        b.ptAnchor = l.size() == 6 ? QPointF(f(l[4]), f(l[5])) : QPointF(f(l[2] * 0.5), f(l[3] * 0.5));
    }
    if (const QString v = value(element, "rect_src"); !v.isNull()) {
        const QList<double> l = list(v);
        if (l.size() != 4)
            return false;
        // This form holds left, top, right and bottom, so the size is a difference: "10,20,50,80"
        // is 40 by 60 with its anchor at (20, 30).
        const double w = l[2] - l[0], h = l[3] - l[1];
        b.rcBound = QRectF(f(l[0]), f(l[1]), f(w), f(h));
        b.ptAnchor = QPointF(f(w * 0.5), f(h * 0.5));
    }
    return true;
}

// Needs boneBound and boneAnchor set beforehand. The order of the blocks matters: several elements
// write the same fields, and a later block overrides an earlier one.
bool SurpriseXMLParser::parseBA(xmlNodePtr element, SurpriseBA& ba)
{
    ba.isRectRotate = false;
    const double boneW = ba.boneBound.width(), boneH = ba.boneBound.height();
    // Returns false for a missing element and leaves the list untouched, so the list may be read
    // only after a true result.
    const auto items = [element](const char* name, QList<double>* out) {
        const QString v = value(element, name);
        if (v.isNull())
            return false;
        *out = list(v);
        return true;
    };
    QList<double> l;
    if (items("start_end", &l)) {
        if (l.size() != 2)
            return false;
        ba.runFrom = f(l[0]);
        ba.runTo = f(l[1]);
    }
    if (items("start_end_invisible", &l)) {
        if (l.size() != 2)
            return false;
        ba.runFrom = f(l[0]);
        ba.runTo = f(l[1]);
        // Hides the segment for its whole run, unless an alpha element further down sets other
        // values.
        ba.alphaFrom = ba.alphaTo = 0;
    }
    if (items("rect_from", &l)) {
        if (l.size() != 4)
            return false;
        // Both ends get this centre, so a segment without rect_to stays in place. For a bone 40
        // wide, "0,0,80,60" gives an x scale of 2 and the centre (40, 30).
        ba.anchorFrom = ba.anchorTo = centre(l[0], l[1], l[2], l[3]);
        ba.xScaleFrom = factor(l[2] - l[0], boneW);
        ba.yScaleFrom = factor(l[3] - l[1], boneH);
    }
    if (items("rect_to", &l)) {
        if (l.size() != 4)
            return false;
        ba.anchorTo = centre(l[0], l[1], l[2], l[3]);
        ba.xScaleTo = factor(l[2] - l[0], boneW);
        ba.yScaleTo = factor(l[3] - l[1], boneH);
    }
    // Four scales come first, from x and y and then to x and y, followed by the start point. An
    // end point is read only from exactly eight items; otherwise the segment does not move.
    for (const char* name : {"rect_smft", "rect_smftft"})
        if (items(name, &l)) {
            if (l.size() < 6)
                return false;
            ba.xScaleFrom = f(l[0]);
            ba.yScaleFrom = f(l[1]);
            ba.xScaleTo = f(l[2]);
            ba.yScaleTo = f(l[3]);
            ba.anchorFrom = QPointF(f(l[4]), f(l[5]));
            ba.anchorTo = l.size() == 8 ? QPointF(f(l[6]), f(l[7])) : ba.anchorFrom;
        }
    if (items("rect_ft", &l)) {
        if (l.size() < 2)
            return false;
        ba.anchorFrom = QPointF(f(l[0]), f(l[1]));
        ba.anchorTo = l.size() == 4 ? QPointF(f(l[2]), f(l[3])) : ba.anchorFrom;
    }
    for (const char* name : {"rotate", "rect_rotate"})
        if (items(name, &l)) {
            if (l.size() < 2)
                return false;
            ba.rotateFrom = radians(l[0]);
            ba.rotateTo = radians(l[1]);
            // Exactly four items bring their own rotation centre; otherwise the bone's anchor
            // serves.
            ba.rotateAnchor = l.size() == 4 ? QPointF(f(l[2]), f(l[3])) : ba.boneAnchor;
            ba.isRectRotate = QLatin1String(name) == QLatin1String("rect_rotate");
        }
    if (items("alpha", &l)) {
        if (l.size() != 2)
            return false;
        // Maps 0 to 255 onto 0 to 1, so 51 becomes 0.2.
        ba.alphaFrom = f(l[0] / 255.0);
        ba.alphaTo = f(l[1] / 255.0);
    }
    return true;
}

std::unique_ptr<SurpriseStage> SurpriseXMLParser::parseDocument(const QByteArray& xml, const QString& folder)
{
    // The size limit also keeps the narrowing to int in the xmlReadMemory call within range.
    if (xml.isEmpty() || xml.size() > kMaxBytes)
        return nullptr;
    // A document type declaration is where entities and outside documents come from: refused before parsing.
    if (xml.contains("<!DOCTYPE") || xml.contains("<!doctype"))
        return nullptr;
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    std::unique_ptr<xmlDoc, DocFree> doc(xmlReadMemory(xml.constData(), int(xml.size()), "config.xml", nullptr, options));
    // The byte search above misses a declaration in an encoding such as UTF-16; the parsed
    // document still shows it as a subset.
    if (!doc || doc->intSubset || doc->extSubset)
        return nullptr;
    xmlNodePtr root = xmlDocGetRootElement(doc.get());
    if (!root || !named(root, "stage"))
        return nullptr;
    auto stage = std::make_unique<SurpriseStage>();
    if (!parseStage(root, *stage))
        return nullptr;
    StageParam& s = *stage->stageParam;
    // A stage without a canvas area or play time has nothing to fit or to time.
    if (!(s.canvasWidth > 0 && s.canvasHeight > 0 && s.duration > 0))
        return nullptr;
    // The picture and the sound are always looked for beside the description.
    if (!s.picFile.isNull())
        s.picFile = lastComponent(s.picFile).isNull() ? QString() : folder + lastComponent(s.picFile);
    if (!s.audioFile.isNull())
        s.audioFile = lastComponent(s.audioFile).isNull() ? QString() : folder + lastComponent(s.audioFile);
    for (xmlNodePtr a = root->children; a; a = a->next) {
        if (!named(a, "actor"))
            continue;
        auto& actor = stage->actorAry.emplace_back(std::make_unique<SurpriseActor>());
        for (xmlNodePtr b = a->children; b; b = b->next) {
            if (!named(b, "bone"))
                continue;
            auto& bone = actor->boneAry.emplace_back(std::make_unique<SurpriseBone>());
            if (!parseBone(b, *bone))
                return nullptr;
            for (xmlNodePtr g = b->children; g; g = g->next) {
                if (!named(g, "ba"))
                    continue;
                auto& ba = bone->baAry.emplace_back(std::make_unique<SurpriseBA>());
                // Copied before parseBA runs, which divides by this size and falls back on this
                // anchor.
                ba->boneBound = bone->boneParam->rcBound;
                ba->boneAnchor = bone->boneParam->ptAnchor;
                if (!parseBA(g, *ba))
                    return nullptr;
            }
        }
    }
    return stage;
}

std::unique_ptr<SurpriseStage> SurpriseXMLParser::loadSurprise(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxBytes)
        return nullptr;
    // Asks for one byte over the limit, so a file that grew after the size check comes out too
    // long and parseDocument refuses it.
    const QByteArray xml = file.read(kMaxBytes + 1);
    // The folder keeps its slash because file names are appended directly: "a/b/config.xml" gives
    // "a/b/".
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return parseDocument(xml, slash >= 0 ? path.left(slash + 1) : QString());
}
