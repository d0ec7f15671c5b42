#pragma once
// Attributes of rich text beyond fonts and colours: inline pictures (attachments and reserved boxes), paragraph
// line heights and block display, and outlined text. They travel in NSAttributedString runs like the others.
#include "UIGeometry.h"

#include <QMetaType>
#include <QString>
#include <QStringList>

inline const QString NSAttachmentAttributeName = QStringLiteral("NSAttachment");
inline const QString NSParagraphStyleAttributeName = QStringLiteral("NSParagraphStyle");
inline const QString NSStrokeColorAttributeName = QStringLiteral("NSStrokeColor");
// A number: 0 fills only; negative fills and outlines, positive outlines only; the magnitude is a percentage
// of the font size.
inline const QString NSStrokeWidthAttributeName = QStringLiteral("NSStrokeWidth");

// An inline picture taking WIDTH x HEIGHT points on the baseline (its ascent is the height, no descent). The
// picture is the application picture NAME. A reserved box (drawn = false) only takes the room: its owner puts
// the picture on top of the text itself.
struct NSTextAttachment {
    QString name;
    CGSize size;
    bool drawn = true;
    bool operator==(const NSTextAttachment&) const = default;
};
Q_DECLARE_METATYPE(NSTextAttachment)

struct NSParagraphStyle {
    CGFloat minimumLineHeight = 0;
    CGFloat maximumLineHeight = 0;
    bool operator==(const NSParagraphStyle&) const = default;
};
Q_DECLARE_METATYPE(NSParagraphStyle)

// Picture names that may be looked up among the application's pictures: letters, digits, '_' and '-' only (no
// path can be formed from outside text).
inline bool NSTextAttachmentNameIsSafe(const QString& name)
{
    if (name.isEmpty() || name.size() > 64)
        return false;
    for (QChar c : name)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('_') && c != QLatin1Char('-'))
            return false;
    return true;
}

// A rectangle as text, "{{x, y}, {w, h}}", and back; text of another shape reads as the zero rectangle.
inline QString NSStringFromCGRect(const CGRect& r)
{
    return QStringLiteral("{{%1, %2}, {%3, %4}}")
        .arg(QString::number(r.x()), QString::number(r.y()), QString::number(r.width()), QString::number(r.height()));
}
inline CGRect CGRectFromString(const QString& text)
{
    QString t = text;
    t.remove(QLatin1Char('{')).remove(QLatin1Char('}'));
    const QStringList parts = t.split(QLatin1Char(','));
    if (parts.size() != 4)
        return CGRect(0, 0, 0, 0);
    qreal v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = parts[i].trimmed().toDouble(&ok);
        if (!ok)
            return CGRect(0, 0, 0, 0);
    }
    return CGRect(v[0], v[1], v[2], v[3]);
}
