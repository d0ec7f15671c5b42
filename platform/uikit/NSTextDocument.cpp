#include "NSTextDocument.h"

#include "UIImage.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPen>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QTextObjectInterface>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kAttachmentObject = QTextFormat::UserObject + 1;
enum AttachmentProperty { NameProperty = QTextFormat::UserProperty + 1, WidthProperty, HeightProperty, DrawnProperty };

// Inline objects of the attachment's size; a drawn one paints its application picture, a reserved box nothing.
class AttachmentHandler : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    using QObject::QObject;
    QSizeF intrinsicSize(QTextDocument*, int, const QTextFormat& f) override
    {
        return QSizeF(f.doubleProperty(WidthProperty), f.doubleProperty(HeightProperty));
    }
    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument*, int, const QTextFormat& f) override
    {
        const QString name = f.stringProperty(NameProperty);
        if (!f.boolProperty(DrawnProperty) || !NSTextAttachmentNameIsSafe(name) || rect.isEmpty())
            return;
        const UIImage image = UIImage::imageNamed(name, rect.size());
        if (!image.isNull())
            painter->drawPixmap(rect, image.pixmap(), QRectF(QPointF(0, 0), image.pixmap().size()));
    }
};

// The format of a run with the attributes A over WITH_FONT, a format that holds the run's font RUN_FONT already.
QTextCharFormat charFormat(const QVariantMap& a, const QTextCharFormat& withFont, const QFont& runFont, const UIColor& color)
{
    QTextCharFormat f = withFont;
    f.setForeground(a.contains(NSForegroundColorAttributeName) ? a.value(NSForegroundColorAttributeName).value<QColor>()
                                                                : QColor(color));
    if (a.contains(NSBackgroundColorAttributeName))
        f.setBackground(a.value(NSBackgroundColorAttributeName).value<QColor>());
    if (a.value(NSUnderlineStyleAttributeName).toInt() > 0)
        f.setFontUnderline(true);
    const QString link = a.value(NSLinkAttributeName).toString();
    if (!link.isEmpty()) {
        f.setAnchor(true);
        f.setAnchorHref(link);
    }
    const qreal stroke = a.value(NSStrokeWidthAttributeName).toDouble();
    if (stroke != 0 && a.contains(NSStrokeColorAttributeName)) {
        // The width is a percentage of the font size; a positive width leaves the glyphs unfilled.
        QPen pen(a.value(NSStrokeColorAttributeName).value<QColor>());
        pen.setWidthF(std::abs(stroke) * runFont.pointSize() / 100.0);
        f.setTextOutline(pen);
        if (stroke > 0)
            f.setForeground(Qt::transparent);
    }
    return f;
}

// The formats of one text's runs, made as few times as the text allows: a run with the attributes of the one
// before takes its format, and a font met before its font properties (setting them is the costly part).
class RunFormats {
public:
    RunFormats(const UIFont& font, const UIColor& color) : m_font(font), m_color(color) {}

    // The format of a run with the attributes A.
    const QTextCharFormat& format(const QVariantMap& a)
    {
        if (!m_last || a != m_lastAttributes) {
            const QFont font = a.contains(NSFontAttributeName) ? a.value(NSFontAttributeName).value<QFont>() : m_font;
            m_lastAttributes = a;
            m_last = charFormat(a, withFont(font), font, m_color);
        }
        return *m_last;
    }

private:
    const QTextCharFormat& withFont(const QFont& font)
    {
        for (const auto& [known, format] : m_fonts)
            if (known == font)
                return format;
        QTextCharFormat f;
        f.setFont(font);
        m_fonts.append({font, f});
        return m_fonts.last().second;
    }

    QFont m_font;
    UIColor m_color;
    QList<std::pair<QFont, QTextCharFormat>> m_fonts;
    QVariantMap m_lastAttributes;
    std::optional<QTextCharFormat> m_last;
};

// Where the runs of TEXT begin and end, with the string's ends: between two cuts the attributes stay the same.
QList<qsizetype> segmentCuts(const NSAttributedString& text)
{
    const qsizetype n = text.length();
    QList<qsizetype> cuts = {0, n};
    cuts.reserve(2 + 2 * text.runs().size());
    for (const auto& run : text.runs()) {
        cuts.append(qBound<qsizetype>(0, run.range.location, n));
        cuts.append(qBound<qsizetype>(0, run.range.location + run.range.length, n));
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    return cuts;
}

// The fixed line height a paragraph style asks for, 0 for none.
qreal fixedLineHeight(const QVariantMap& a)
{
    if (!a.contains(NSParagraphStyleAttributeName))
        return 0;
    const auto p = a.value(NSParagraphStyleAttributeName).value<NSParagraphStyle>();
    return p.minimumLineHeight > 0 && p.minimumLineHeight == p.maximumLineHeight ? p.minimumLineHeight : 0;
}

bool endsParagraph(QChar c) { return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator; }

// Positions and widths in the layout engine's unit (1/64 point), so that comparisons round as its own do.
qint64 fixed(qreal v) { return qRound64(v * 64); }

// The height of one paragraph laid out as the document's layout lays out a block: word wrapping, a line that
// overflows laid out again breaking anywhere, each line as high as its ascent, descent and leading rounded up.
// None when a single character is wider than the line (the document's layout has rules of its own for that).
std::optional<qreal> paragraphHeight(const QString& text, const QFont& font, const QList<QTextLayout::FormatRange>& formats,
                                     qreal width)
{
    QTextLayout layout(text, font);
    layout.setFormats(formats);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal height = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLeadingIncluded(true);
        line.setLineWidth(width);
        if (fixed(line.naturalTextWidth()) > fixed(width)) {
            option.setWrapMode(QTextOption::WrapAnywhere);
            layout.setTextOption(option);
            line.setLineWidth(width);
            if (fixed(line.naturalTextWidth()) > fixed(width))
                return std::nullopt;
            option.setWrapMode(QTextOption::WordWrap);
            layout.setTextOption(option);
        }
        height += std::ceil(line.ascent() + line.descent() + line.leading());
    }
    layout.endLayout();
    return height;
}

} // namespace

std::optional<qreal> NSTextDocumentPlainHeight(const NSAttributedString& text, const UIFont& font, const UIColor& /*color*/,
                                               qreal width)
{
    const QString& s = text.string();
    const QList<qsizetype> cuts = segmentCuts(text);
    const QFont documentFont = font;
    // One range per run of equal attributes, each with a format of its own: the layout splits its items there, as
    // the document splits them where a fragment's format changes. The font is the layout's throughout.
    QList<QTextLayout::FormatRange> formats;
    std::optional<QFont> textFont;
    QVariantMap before;
    for (qsizetype i = 0; i + 1 < cuts.size(); ++i) {
        QVariantMap a = text.attributesAtIndex(cuts[i]);
        const int start = int(cuts[i]), length = int(cuts[i + 1] - cuts[i]);
        if (i > 0 && a == before) {
            formats.last().length += length;
            continue;
        }
        if (a.contains(NSAttachmentAttributeName) || fixedLineHeight(a) > 0)
            return std::nullopt;
        // The font the run's format lays out in (see charFormat): the run's own or the document's, underlined.
        QFont runFont = a.contains(NSFontAttributeName) ? a.value(NSFontAttributeName).value<QFont>() : documentFont;
        if (a.value(NSUnderlineStyleAttributeName).toInt() > 0)
            runFont.setUnderline(true);
        if (!textFont)
            textFont = runFont;
        else if (runFont != *textFont)
            return std::nullopt;
        QTextCharFormat own;
        own.setProperty(QTextFormat::UserProperty, int(formats.size()));
        formats.append({start, length, own});
        before = std::move(a);
    }
    const qreal w = qMax<qreal>(1, width);
    qreal height = 0;
    qsizetype at = 0;
    qsizetype format = 0;
    while (true) {
        qsizetype end = at;
        while (end < s.size() && !endsParagraph(s.at(end)))
            ++end;
        QString paragraph = s.mid(at, end - at);
        paragraph.replace(QChar::ObjectReplacementCharacter, QChar::ReplacementCharacter);
        // The formats over this paragraph, from its start.
        QList<QTextLayout::FormatRange> own;
        while (format < formats.size() && formats[format].start + formats[format].length <= at)
            ++format;
        for (qsizetype k = format; k < formats.size() && formats[k].start < end; ++k) {
            const int from = int(qMax<qsizetype>(formats[k].start, at));
            const int to = int(qMin<qsizetype>(formats[k].start + formats[k].length, end));
            if (to > from)
                own.append({int(from - at), to - from, formats[k].format});
        }
        // An empty first paragraph takes the document's font, every other one the text's.
        const QFont& paragraphFont = at == 0 && paragraph.isEmpty() ? documentFont : textFont.value_or(documentFont);
        const std::optional<qreal> h = paragraphHeight(paragraph, paragraphFont, own, w);
        if (!h)
            return std::nullopt;
        height += *h;
        if (end >= s.size())
            break;
        at = end + 1;
    }
    return height;
}

void NSTextDocumentFill(QTextDocument& doc, const NSAttributedString& text, const UIFont& font, const UIColor& color)
{
    // One edit: the layout hears of the new content once, at the end, instead of laying the block out again after
    // every inserted run (a document that was laid out before keeps its text width).
    QTextCursor cursor(&doc);
    cursor.beginEditBlock();
    doc.clear();
    doc.setDocumentMargin(0);
    doc.setDefaultFont(font);
    doc.setUndoRedoEnabled(false);
    auto* layout = doc.documentLayout();
    if (!layout->handlerForObject(kAttachmentObject))
        layout->registerHandler(kAttachmentObject, new AttachmentHandler(&doc));

    const QString& s = text.string();
    const QList<qsizetype> cuts = segmentCuts(text);
    RunFormats formats(font, color);

    for (qsizetype i = 0; i + 1 < cuts.size(); ++i) {
        const qsizetype start = cuts[i], end = cuts[i + 1];
        const QVariantMap a = text.attributesAtIndex(start);
        const QTextCharFormat f = formats.format(a);
        if (const qreal fixed = fixedLineHeight(a); fixed > 0) {
            QTextBlockFormat b;
            b.setLineHeight(fixed, QTextBlockFormat::FixedHeight);
            cursor.mergeBlockFormat(b);
        }
        const bool isAttachment = a.contains(NSAttachmentAttributeName);
        const auto attachment = a.value(NSAttachmentAttributeName).value<NSTextAttachment>();
        QString plain;
        auto flush = [&] {
            if (!plain.isEmpty())
                cursor.insertText(plain, f);
            plain.clear();
        };
        for (qsizetype k = start; k < end; ++k) {
            const QChar c = s.at(k);
            if (endsParagraph(c)) {
                flush();
                cursor.insertBlock(QTextBlockFormat(), f);
            } else if (isAttachment) {
                flush();
                QTextCharFormat o = f;
                o.setObjectType(kAttachmentObject);
                o.setProperty(NameProperty, attachment.name);
                o.setProperty(WidthProperty, qMax<qreal>(0, attachment.size.width()));
                o.setProperty(HeightProperty, qMax<qreal>(0, attachment.size.height()));
                o.setProperty(DrawnProperty, attachment.drawn);
                cursor.insertText(QString(QChar::ObjectReplacementCharacter), o);
            } else if (c == QChar::ObjectReplacementCharacter) {
                plain += QChar::ReplacementCharacter; // an object only where an attachment says so
            } else {
                plain += c;
            }
        }
        flush();
    }
    cursor.endEditBlock();
}

NSTextAttachment NSTextDocumentAttachmentAt(const QTextDocument& doc, int pos)
{
    const QTextBlock block = doc.findBlock(pos);
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment frag = it.fragment();
        if (pos < frag.position() || pos >= frag.position() + frag.length())
            continue;
        const QTextCharFormat f = frag.charFormat();
        if (f.objectType() != kAttachmentObject)
            return {};
        return {f.stringProperty(NameProperty), QSizeF(f.doubleProperty(WidthProperty), f.doubleProperty(HeightProperty)),
                f.boolProperty(DrawnProperty)};
    }
    return {};
}

#include "NSTextDocument.moc"
