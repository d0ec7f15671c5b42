#include "NSTextDocument.h"

#include "UIImage.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPen>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextObjectInterface>

#include <algorithm>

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

QTextCharFormat charFormat(const QVariantMap& a, const UIFont& font, const UIColor& color)
{
    QTextCharFormat f;
    const UIFont runFont = a.contains(NSFontAttributeName) ? UIFont(a.value(NSFontAttributeName).value<QFont>()) : font;
    f.setFont(runFont);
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

} // namespace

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
    QList<qsizetype> cuts = {0, s.size()};
    for (const auto& run : text.runs()) {
        cuts.append(qBound<qsizetype>(0, run.range.location, s.size()));
        cuts.append(qBound<qsizetype>(0, run.range.location + run.range.length, s.size()));
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());

    for (qsizetype i = 0; i + 1 < cuts.size(); ++i) {
        const qsizetype start = cuts[i], end = cuts[i + 1];
        const QVariantMap a = text.attributesAtIndex(start);
        const QTextCharFormat f = charFormat(a, font, color);
        if (a.contains(NSParagraphStyleAttributeName)) {
            const auto p = a.value(NSParagraphStyleAttributeName).value<NSParagraphStyle>();
            if (p.minimumLineHeight > 0 && p.minimumLineHeight == p.maximumLineHeight) {
                QTextBlockFormat b;
                b.setLineHeight(p.minimumLineHeight, QTextBlockFormat::FixedHeight);
                cursor.mergeBlockFormat(b);
            }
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
            if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator) {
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
