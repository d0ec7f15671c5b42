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

QString OLReplaceEmoticonCodes(const QString& text, const QHash<QString, QString>& table, const QRegularExpression& pattern,
                               qsizetype minKeep, const QString& format)
{
    const QStringList matches = allMatches(pattern, text);
    if (matches.isEmpty())
        return text;
    QString result = text;
    qsizetype from = 0;
    for (const QString& m : matches) {
        // Later matches lie behind earlier ones: search on from the last replacement so a code written twice is
        // replaced at both places, in order.
        const qsizetype p = result.indexOf(m, from);
        if (p < 0)
            continue;
        QString key = m;
        for (;;) {
            const auto it = table.constFind(key);
            if (it != table.constEnd()) {
                const QString html = format.arg(it.value());
                result.replace(p, key.size(), html);
                from = p + html.size();
                break;
            }
            if (key.size() < minKeep) {
                from = p + m.size();
                break;
            }
            key.chop(1);
        }
    }
    return result;
}

QStringList CustomMethod::addHttpArr(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("(https?|ftp|file)+://[^\\s]*"));
    return allMatches(re, text);
}

QStringList CustomMethod::addPhoneNumArr(const QString& text)
{
    static const QRegularExpression re(
        QStringLiteral("\\d{3}-\\d{8}|\\d{3}-\\d{7}|\\d{4}-\\d{8}|\\d{4}-\\d{7}|1+[358]+\\d{9}|\\d{8}|\\d{7}"));
    return allMatches(re, text);
}

QStringList CustomMethod::addEmailArr(const QString& text)
{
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
        if (known.contains(info.fileName))
            image->setImage(UIImage::imageNamed(info.fileName, frame.size()));
        view->addSubview(image);
        view->bringSubviewToFront(image);
    }
}
