/*
 * Finds addresses, phone numbers and emoticon codes in chat texts and rewrites the codes.
 * OLFindEmoticonCodes looks the codes up in a table, OLReplaceEmoticonCodes builds the new text
 * from the positions found, and transformString and bracketedEmoticonNames call it with their own
 * table and format. drawImage belongs to a later step: it puts image views at the rectangles a
 * label has recorded.
 */
#include "CustomMethod.h"

#include "Chat/ChatFace.h"
#include "QHAttributedLabel.h"
#include "uikit/UIImageView.h"

#include <QRegularExpression>

namespace {

QStringList allMatches(const QRegularExpression& re, const QString& text)
{
    QStringList out;
    auto it = re.globalMatch(text);
    while (it.hasNext())
        out.append(it.next().captured(0));
    return out;
}

} // namespace

QList<OLEmoticonCode> OLFindEmoticonCodes(const QString& text, const QHash<QString, QString>& table, const QRegularExpression& pattern,
                                          qsizetype minKeep)
{
    QList<OLEmoticonCode> codes;
    auto it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // The whole match first, then shorter while it stays at least MIN_KEEP long; the rest stays text.
        for (qsizetype length = m.capturedLength(0);; --length) {
            const auto found = table.constFind(text.mid(m.capturedStart(0), length));
            if (found != table.constEnd()) {
                codes.append({m.capturedStart(0), length, found.value()});
                break;
            }
            // Checked before the length shrinks, so the shortest try is one below MIN_KEEP: with
            // 4, a match of 5 characters is tried at 5, 4 and 3. The second test ends the loop at
            // one character when MIN_KEEP is smaller still.
            if (length < minKeep || length <= 1)
                break;
        }
    }
    return codes;
}

QString OLReplaceEmoticonCodes(const QString& text, const QHash<QString, QString>& table, const QRegularExpression& pattern,
                               qsizetype minKeep, const QString& format)
{
    const QList<OLEmoticonCode> codes = OLFindEmoticonCodes(text, table, pattern, minKeep);
    if (codes.isEmpty())
        return text;
    QString result;
    qsizetype at = 0;
    for (const OLEmoticonCode& c : codes) {
        // For a code at 1 of length 4 this copies character 0, adds the picture text and moves on
        // to 5; the line after the loop copies the rest.
        result += QStringView(text).mid(at, c.position - at);
        result += format.arg(c.picture);
        at = c.position + c.length;
    }
    result += QStringView(text).mid(at);
    return result;
}

QStringList CustomMethod::addHttpArr(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("(https?|ftp|file)+://[^\\s]*"));
    return allMatches(re, text);
}

QStringList CustomMethod::addPhoneNumArr(const QString& text)
{
    // Alternatives are tried from left to right, so the longer form stands before the shorter:
    // with seven digits first, a number of three digits, a dash and eight digits would lose its
    // last one.
    static const QRegularExpression re(
        QStringLiteral("\\d{3}-\\d{8}|\\d{3}-\\d{7}|\\d{4}-\\d{8}|\\d{4}-\\d{7}|1+[358]+\\d{9}|\\d{8}|\\d{7}"));
    return allMatches(re, text);
}

QStringList CustomMethod::addEmailArr(const QString& text)
{
    // Without the Unicode option \w takes only ASCII letters, digits and the underscore, so
    // Chinese words right beside an address are not drawn into it.
    static const QRegularExpression re(QStringLiteral("\\w+([-+.]\\w+)*@\\w+([-.]\\w+)*\\.\\w+([-.]\\w+)*"));
    return allMatches(re, text);
}

namespace {
// ":/" and one to three ideographs.
const QRegularExpression& emoticonCodePattern()
{
    static const QRegularExpression re(QStringLiteral("\\:\\/[\\x{4e00}-\\x{9fa5}]{1,3}"));
    return re;
}
} // namespace

QString CustomMethod::transformString(const QString& text, const QHash<QString, QString>& emojiDic)
{
    return OLReplaceEmoticonCodes(text, emojiDic, emoticonCodePattern(), 4, QStringLiteral("<img src='%1' width='22' height='22'>"));
}

QString CustomMethod::bracketedEmoticonNames(const QString& text)
{
    static const QHash<QString, QString> names = [] {
        QHash<QString, QString> table;
        for (const QString& code : ChatFace::sharedInstance().faceNameArray())
            table.insert(code, code.mid(2));
        return table;
    }();
    return OLReplaceEmoticonCodes(text, names, emoticonCodePattern(), 4, QStringLiteral("[%1]"));
}

QString CustomMethod::escapedString(const QString& text)
{
    QString s = text;
    s.replace(QLatin1Char('<'), QLatin1String("&lt"));
    s.replace(QLatin1Char('>'), QLatin1String("&gt"));
    return s;
}

QString CustomMethod::bubbleMarkup(const QString& text)
{
    // Escaping has to come first, or the brackets of the inserted img tags would be escaped too;
    // the codes hold neither bracket and survive it.
    return QStringLiteral("<font color='black' strokeColor='gray' face='Palatino-Roman'>") +
           transformString(escapedString(text), ChatFace::sharedInstance().nameImageDictionary());
}

void CustomMethod::drawImage(QHAttributedLabel* view)
{
    if (!view)
        return;
    for (UIView* sub : view->subviews()) {
        if (qobject_cast<UIImageView*>(sub)) {
            sub->removeFromSuperview();
            sub->deleteLater();
        }
    }
    const QStringList& known = ChatFace::sharedInstance().faceImageArray();
    for (const QHAttributedLabelImageInfo& info : view->imageInfoArr()) {
        const CGRect frame = CGRectFromString(info.labelRect);
        auto* image = new UIImageView(frame);
        // A name outside the table still gets its view at the rectangle, without a picture.
        if (known.contains(info.fileName))
            image->setImage(UIImage::imageNamed(info.fileName, frame.size()));
        view->addSubview(image);
        view->bringSubviewToFront(image);
    }
}
