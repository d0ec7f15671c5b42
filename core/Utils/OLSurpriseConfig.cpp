/*
 * Turns the XML description of a sticker's animation into an OLSurpriseStage, or into nothing with
 * a reason. read loads the bytes for parse, which walks the stage and gives each bone to readBone;
 * that one hands its segments to readSegment once the bone's rectangle is known. parse and
 * readBone share one stream reader, so each element must be read to its end tag before the next.
 * need and whole throw Failure from any depth, and parse catches it and returns nothing.
 */
#include "Utils/OLSurpriseConfig.h"

#include <QFile>
#include <QMap>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>
#include <limits>

namespace {

// The numbers of a comma-separated text; nothing when one is not a finite number.
std::optional<QList<double>> numbers(const QString& text)
{
    // An empty text splits into one empty part, which is not a number, so an empty element gives
    // nothing rather than an empty list. Spaces are allowed: "1, 2" gives 1 and 2.
    QList<double> out;
    for (const QString& part : text.split(QLatin1Char(','))) {
        bool ok = false;
        const double v = part.trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(v))
            return std::nullopt;
        out.append(v);
    }
    return out;
}

// Gives the part after the last slash or backslash: "a/b.png" gives "b.png", and "a/" gives an
// empty text, which parse treats as absent.
QString lastComponent(const QString& name)
{
    QString n = name.trimmed();
    n.replace(QLatin1Char('\\'), QLatin1Char('/'));
    n = n.section(QLatin1Char('/'), -1);
    // "." and ".." would name a folder, not a file of the sticker's folder.
    return n == QLatin1String(".") || n == QLatin1String("..") ? QString() : n;
}

// Reads the text of the current element (no child elements allowed in it).
QString textOf(QXmlStreamReader& xml) { return xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement); }

struct Failure {
    QString why;
};

// Accepts a count listed in counts, or one of at least atLeast; -1 switches the second test off.
// Callers index the result unchecked, so the counts passed must cover each index they use. With
// {4, 6}, five numbers throw.
QList<double> need(const QString& element, const QString& text, std::initializer_list<int> counts, int atLeast = -1)
{
    const auto n = numbers(text);
    if (!n)
        throw Failure{QStringLiteral("%1: not a number").arg(element)};
    const int size = int(n->size());
    bool ok = atLeast >= 0 && size >= atLeast;
    for (int c : counts)
        ok = ok || size == c;
    if (!ok)
        throw Failure{QStringLiteral("%1: %2 numbers").arg(element).arg(size)};
    return *n;
}

// A number read into a whole-number field: it must fit one (a cast of a larger value is undefined).
int whole(const QString& element, double v)
{
    // The negated form also refuses a NaN, for which both comparisons are false. Within the range
    // the fraction is cut towards zero: 2.9 gives 2.
    if (!(v >= double(std::numeric_limits<int>::min()) && v <= double(std::numeric_limits<int>::max())))
        throw Failure{QStringLiteral("%1: out of range").arg(element)};
    return int(v);
}

QRectF ltrb(const QList<double>& v) { return QRectF(QPointF(v[0], v[1]), QPointF(v[2], v[3])); }

// The reader must stand on the segment's start tag, and boneRect must be final, because rect_from
// and rect_to become scales relative to it.
OLSurpriseSegment readSegment(QXmlStreamReader& xml, const QRectF& boneRect)
{
    // Collected first, applied in the order of the rules so that the later rule wins.
    QMap<QString, QString> values;
    while (xml.readNextStartElement())
        values.insert(xml.name().toString(), textOf(xml));
    OLSurpriseSegment s;
    if (values.contains(QStringLiteral("start_end"))) {
        const auto v = need(QStringLiteral("start_end"), values.value(QStringLiteral("start_end")), {2});
        s.start = v[0];
        s.end = v[1];
    }
    // An alpha element further down still overwrites the two zeros set here, while invisible stays
    // true.
    if (values.contains(QStringLiteral("start_end_invisible"))) {
        const auto v = need(QStringLiteral("start_end_invisible"), values.value(QStringLiteral("start_end_invisible")), {2});
        s.start = v[0];
        s.end = v[1];
        s.invisible = true;
        s.alphaFrom = 0;
        s.alphaTo = 0;
    }
    // Turns a target rectangle into a centre and a scale against the bone. For a bone of 100 by
    // 50, "0,0,50,50" gives position (25, 25) and scale (0.5, 1). A bone side of zero gives scale
    // 0 instead of a division by zero.
    auto placeFromRect = [&](const QString& key, std::optional<QPointF>& position, std::optional<QPointF>& scale) {
        if (!values.contains(key))
            return;
        const QRectF r = ltrb(need(key, values.value(key), {4}));
        position = r.center();
        scale = QPointF(boneRect.width() != 0 ? r.width() / boneRect.width() : 0,
                        boneRect.height() != 0 ? r.height() / boneRect.height() : 0);
    };
    placeFromRect(QStringLiteral("rect_from"), s.positionFrom, s.scaleFrom);
    placeFromRect(QStringLiteral("rect_to"), s.positionTo, s.scaleTo);
    // Scales come first, then positions; with six numbers the single position serves both ends.
    // rect_smftft stands second in the list, so it wins when both are present.
    for (const QString& key : {QStringLiteral("rect_smft"), QStringLiteral("rect_smftft")}) {
        if (!values.contains(key))
            continue;
        const auto v = need(key, values.value(key), {6, 8});
        s.scaleFrom = QPointF(v[0], v[1]);
        s.scaleTo = QPointF(v[2], v[3]);
        s.positionFrom = QPointF(v[4], v[5]);
        s.positionTo = v.size() == 8 ? QPointF(v[6], v[7]) : QPointF(v[4], v[5]);
    }
    // Replaces only the positions; scales set by the elements above stay.
    if (values.contains(QStringLiteral("rect_ft"))) {
        const auto v = need(QStringLiteral("rect_ft"), values.value(QStringLiteral("rect_ft")), {2, 4});
        s.positionFrom = QPointF(v[0], v[1]);
        s.positionTo = v.size() == 4 ? QPointF(v[2], v[3]) : QPointF(v[0], v[1]);
    }
    for (const QString& key : {QStringLiteral("rotate"), QStringLiteral("rect_rotate")}) {
        if (!values.contains(key))
            continue;
        // Two or more numbers pass, but only exactly four give a pivot. rect_rotate runs second
        // and clears a pivot left by rotate when it has none itself.
        const auto v = need(key, values.value(key), {}, 2);
        s.rotateFrom = v[0];
        s.rotateTo = v[1];
        s.rotatePivot = v.size() == 4 ? std::optional<QPointF>(QPointF(v[2], v[3])) : std::nullopt;
        s.rotatesRect = key == QLatin1String("rect_rotate");
    }
    if (values.contains(QStringLiteral("alpha"))) {
        const auto v = need(QStringLiteral("alpha"), values.value(QStringLiteral("alpha")), {2});
        s.alphaFrom = v[0];
        s.alphaTo = v[1];
    }
    return s;
}

OLSurpriseBone readBone(QXmlStreamReader& xml)
{
    OLSurpriseBone bone;
    std::optional<QList<double>> ltwh, src;
    // Segments scale against the bone's rectangle, which may come after them: keep their positions in the
    // stream by reading the bone into a small document of its own.
    struct RawSegment {
        QString xml;
    };
    QList<RawSegment> raw;
    while (xml.readNextStartElement()) {
        const QString name = xml.name().toString();
        if (name == QLatin1String("rect_ltwhxy")) {
            ltwh = need(name, textOf(xml), {4, 6});
        } else if (name == QLatin1String("rect_src")) {
            src = need(name, textOf(xml), {4});
        } else if (name == QLatin1String("ba")) {
            // The writer escapes the decoded text again, so the copy parses back to the same
            // values. Attributes are not carried over.
            QString text;
            QXmlStreamWriter w(&text);
            w.writeStartElement(QStringLiteral("ba"));
            while (xml.readNextStartElement()) {
                const QString child = xml.name().toString();
                w.writeTextElement(child, textOf(xml));
            }
            w.writeEndElement();
            raw.append({text});
        } else {
            xml.skipCurrentElement();
        }
    }
    if (ltwh) {
        bone.rect = QRectF((*ltwh)[0], (*ltwh)[1], (*ltwh)[2], (*ltwh)[3]);
        // The default anchor is half the size, without the rectangle's offset: "10,20,100,50"
        // gives (50, 25).
        bone.anchor = ltwh->size() == 6 ? QPointF((*ltwh)[4], (*ltwh)[5]) : QPointF(bone.rect.width() / 2, bone.rect.height() / 2);
    }
    if (src) {
        bone.rect = ltrb(*src);
        bone.anchor = QPointF(bone.rect.width() / 2, bone.rect.height() / 2);
    }
    for (const RawSegment& r : raw) {
        QXmlStreamReader segment(r.xml);
        // Moves onto the ba element itself, so that the loop in readSegment sees its children.
        segment.readNextStartElement();
        bone.segments.append(readSegment(segment, bone.rect));
    }
    return bone;
}

} // namespace

namespace OLSurpriseConfig {

std::optional<OLSurpriseStage> parse(const QByteArray& bytes, QString* error)
{
    auto fail = [error](const QString& why) -> std::optional<OLSurpriseStage> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (bytes.size() > kMaxBytes)
        return fail(QStringLiteral("too large"));
    QXmlStreamReader xml(bytes);
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("stage"))
        return fail(QStringLiteral("the root is not a stage"));
    OLSurpriseStage stage;
    // Held apart until the document ends, because the preferred name may come before or after the
    // other one.
    QString pic, picName, media, mediaName;
    try {
        while (xml.readNextStartElement()) {
            const QString name = xml.name().toString();
            if (name == QLatin1String("actor")) {
                OLSurpriseActor actor;
                while (xml.readNextStartElement()) {
                    if (xml.name() == QLatin1String("bone"))
                        actor.bones.append(readBone(xml));
                    else
                        xml.skipCurrentElement();
                }
                stage.actors.append(actor);
                continue;
            }
            // Runs for unknown elements too: one with only text is ignored, one with child
            // elements puts the reader into its error state and rejects the document.
            const QString text = textOf(xml);
            if (name == QLatin1String("id")) {
                stage.id = text;
            } else if (name == QLatin1String("name")) {
                stage.name = text;
            } else if (name == QLatin1String("scale_type")) {
                stage.scaleType = need(name, text, {1})[0];
            } else if (name == QLatin1String("pic")) {
                pic = lastComponent(text);
            } else if (name == QLatin1String("pic_name")) {
                picName = lastComponent(text);
            } else if (name == QLatin1String("media")) {
                media = lastComponent(text);
            } else if (name == QLatin1String("media_name")) {
                mediaName = lastComponent(text);
            } else if (name == QLatin1String("position")) {
                stage.position = whole(name, need(name, text, {1})[0]);
            } else if (name == QLatin1String("duration")) {
                stage.duration = need(name, text, {1})[0];
            } else if (name == QLatin1String("width_height")) {
                const auto v = need(name, text, {2});
                stage.width = whole(name, v[0]);
                stage.height = whole(name, v[1]);
            } else if (name == QLatin1String("src_scale")) {
                const auto v = need(name, text, {2});
                stage.scaleX = v[0];
                stage.scaleY = v[1];
            }
        }
    } catch (const Failure& f) {
        return fail(f.why);
    }
    // readNextStartElement returns false at the parent's end and on an error alike, so the loops
    // cannot tell them apart. Without this test a document broken halfway would give a partial
    // stage.
    if (xml.hasError())
        return fail(xml.errorString());
    stage.picture = picName.isEmpty() ? pic : picName;
    stage.media = mediaName.isEmpty() ? media : mediaName;
    return stage;
}

std::optional<OLSurpriseStage> read(const QString& path, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return std::nullopt;
    }
    // Asks for one byte over the limit so that parse can notice a larger file: 262145 bytes exceed
    // 262144 and are rejected, where a read of just the limit would cut the file silently.
    return parse(f.read(kMaxBytes + 1), error);
}

} // namespace OLSurpriseConfig
