/*
 * Turns chat markup into an attributed string in one pass. attrStringFromMarkup cuts the markup
 * into chunks of words followed by one tag, emits the words in the current font and colours, and
 * then lets the tag change that state or add a picture, so a tag acts only on what follows it.
 * Font, colours and the picture list are members that carry over from call to call, which is why
 * plainText works on a parser of its own.
 */
#include "MarkupParser.h"

#include "Common/OLStyle.h"
#include <QRegularExpression>

#include <optional>

namespace {

// The last value a look-behind pattern finds in TAG, or a null text.
QString lastValue(const QRegularExpression& re, const QString& tag)
{
    QString found;
    auto it = re.globalMatch(tag);
    while (it.hasNext())
        found = it.next().captured(0);
    // Null tells the caller that the attribute is missing. The patterns need at least one
    // character, so a value that was found is not empty.
    return found;
}

// A decimal integer at the start of TEXT (spaces and a sign allowed, reading stops at the first non-digit),
// clipped to 0..MAX.
int leadingInt(const QString& text, int max)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        negative = text[i++] == QLatin1Char('-');
    qint64 v = 0;
    // Clipping at every digit keeps a long number from overflowing: with a limit of 128, "9999"
    // runs 9, 99, 128, 128.
    for (; i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i)
        v = qMin<qint64>(v * 10 + (text[i].unicode() - '0'), max);
    return negative ? 0 : int(v);
}

} // namespace

std::optional<UIColor> MarkupParser::namedColor(const QString& name)
{
    static const QHash<QString, UIColor> colors = {
        {"black", UIColor::blackColor()},
        {"darkGray", UIColor::darkGrayColor()},
        {"lightGray", UIColor::lightGrayColor()},
        {"white", UIColor::whiteColor()},
        {"gray", UIColor::grayColor()},
        {"red", UIColor::redColor()},
        {"green", UIColor::greenColor()},
        {"blue", UIColor::blueColor()},
        {"cyan", OLCommonStyle::markupCyan()},
        {"yellow", UIColor::yellowColor()},
        {"magenta", OLCommonStyle::markupMagenta()},
        {"orange", UIColor::orangeColor()},
        {"purple", OLCommonStyle::markupPurple()},
        {"brown", OLCommonStyle::markupBrown()},
        {"clear", UIColor::clearColor()},
    };
    const auto it = colors.find(name);
    if (it == colors.end())
        return std::nullopt;
    return it.value();
}

QString MarkupParser::escapedString(const QString& text)
{
    QString s = text;
    s.replace(QLatin1String("&lt"), QLatin1String("<"));
    s.replace(QLatin1String("&gt"), QLatin1String(">"));
    return s;
}

void MarkupParser::readFontTag(const QString& tag)
{
    static const QRegularExpression strokeRe(QStringLiteral("(?<=strokeColor=['\"])\\w+"));
    // The match is case-sensitive, so this does not hit the "Color=" inside strokeColor.
    static const QRegularExpression colorRe(QStringLiteral("(?<=color=['\"])\\w+"));
    // Reads up to the next quote, because \w+ would cut a name such as Palatino-Roman at its
    // hyphen.
    static const QRegularExpression faceRe(QStringLiteral("(?<=face=['\"])[^'\"]+"));
    const QString stroke = lastValue(strokeRe, tag);
    if (!stroke.isNull()) {
        if (stroke == QLatin1String("none")) {
            m_strokeWidth = 0;
        } else {
            // A negative width strokes and fills the letters; a positive one would leave only
            // their outline. It is set even when the colour name is unknown.
            m_strokeWidth = -2.0f;
            // A name outside the table keeps the current colour.
            if (const auto c = namedColor(stroke))
                m_strokeColor = *c;
        }
    }
    const QString color = lastValue(colorRe, tag);
    if (!color.isNull())
        if (const auto c = namedColor(color))
            m_color = *c;
    const QString face = lastValue(faceRe, tag);
    if (!face.isNull())
        m_font = face;
}

void MarkupParser::appendImage(const QString& tag, NSAttributedString& out)
{
    static const QRegularExpression widthRe(QStringLiteral("(?<=width=['\"])[^'\"]+"));
    static const QRegularExpression heightRe(QStringLiteral("(?<=height=['\"])[^'\"]+"));
    static const QRegularExpression srcRe(QStringLiteral("(?<=src=['\"])[^'\"]+"));
    MarkupImage image;
    // A missing size reads as 0, and a unit after the digits is ignored: "24px" gives 24.
    image.width = leadingInt(lastValue(widthRe, tag), kMaxImageSide);
    image.height = leadingInt(lastValue(heightRe, tag), kMaxImageSide);
    image.fileName = lastValue(srcRe, tag);
    // A picture without src still gets its entry and its placeholder, so the list and the reserved
    // boxes stay in step.
    if (image.fileName.isNull())
        image.fileName = QStringLiteral("");
    // Has to be read before the placeholder is appended: after the words "ab" the length is 2,
    // which is then the placeholder's index.
    image.location = out.length();
    m_images.append(image);
    const NSTextAttachment box{image.fileName, CGSize(image.width, image.height), false};
    out.appendAttributedString(NSAttributedString(QString(kPlaceholder), {{NSAttachmentAttributeName, QVariant::fromValue(box)}}));
}

QString MarkupParser::plainText(const QString& markup)
{
    // The blank that ends each parsed string is kept in the result.
    return QString(MarkupParser().attrStringFromMarkup(markup).string()).remove(kPlaceholder);
}

NSAttributedString MarkupParser::attrStringFromMarkup(const QString& markup)
{
    // Each match is the shortest text up to a tag or the end: "ab<font color='red'>cd" gives
    // "ab<font color='red'>" and "cd". The possessive *+ stops a "<" without ">" from being
    // retried at shorter lengths.
    static const QRegularExpression chunkRe(QStringLiteral("(.*?)(<[^>]*+>|\\Z)"),
                                            QRegularExpression::CaseInsensitiveOption |
                                                QRegularExpression::DotMatchesEverythingOption);
    NSAttributedString out;
    auto it = chunkRe.globalMatch(markup);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QString chunk = m.captured(0);
        // The end of the text also matches with nothing before it.
        if (chunk.isEmpty())
            continue;
        // The words end at the first "<" even when no ">" closes it: "1<2" shows only the 1. A
        // person's own "<" therefore has to arrive escaped.
        const qsizetype lt = chunk.indexOf(QLatin1Char('<'));
        const QString text = lt < 0 ? chunk : chunk.left(lt);
        // Only the piece between the first and second "<" is the tag.
        const QString tag = lt < 0 ? QString() : chunk.mid(lt + 1).section(QLatin1Char('<'), 0, 0);
        if (!text.isEmpty()) {
            UIFont font = UIFont::fontWithName(m_font, OLCommonStyle::kMarkupFontSize);
            QVariantMap a;
            a.insert(NSForegroundColorAttributeName, QVariant::fromValue<QColor>(m_color));
            a.insert(NSFontAttributeName, QVariant::fromValue<QFont>(font));
            a.insert(NSStrokeColorAttributeName, QVariant::fromValue<QColor>(m_strokeColor));
            a.insert(NSStrokeWidthAttributeName, double(m_strokeWidth));
            // Unescaped only now that the tags are cut off, so a "<" a person typed shows as text
            // and starts no tag.
            out.appendAttributedString(NSAttributedString(escapedString(text), a));
        }
        if (tag.startsWith(QLatin1String("font")))
            readFontTag(tag);
        else if (tag.startsWith(QLatin1String("img")))
            appendImage(tag, out);
    }
    // The result thus has at least one character, even for empty markup.
    out.appendAttributedString(NSAttributedString(QStringLiteral(" ")));
    return out;
}
