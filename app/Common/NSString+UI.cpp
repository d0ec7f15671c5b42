#include "NSString+UI.h"

#include "Chat/ChatFace.h"
#include "Common/OLStyle.h"
#include "CustomMethod.h"
#include "uikit/NSHTMLAttributedString.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

namespace {

QString anchor(int type, const QString& s)
{
    const QString e = NSStringUI::xmlSimpleEscape(s);
    return QStringLiteral("<a href='%1:%2'>%3</a>").arg(type).arg(e, e);
}

// The anchor of one detected match, or a null text when the match stays plain.
QString anchorOf(const NSTextCheckingResult& r, const QString& s)
{
    if (r.resultType == NSTextCheckingTypePhoneNumber)
        return anchor(OLDTLinkPhone, s);
    if (r.resultType == NSTextCheckingTypeLink && s.size() >= 4 && s.left(4).toLower() == QLatin1String("http"))
        return anchor(OLDTLinkWeb, s);
    return QString();
}

// TEXT with each pair's first text replaced by its second, pair after pair.
QString replacedInOrder(QString text, std::initializer_list<std::pair<const char*, const char*>> pairs)
{
    for (const auto& [from, to] : pairs)
        text.replace(QLatin1String(from), QLatin1String(to));
    return text;
}

bool isHex(QChar c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

} // namespace

QString NSStringUI::replaceEmotionToHtml(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("\\:\\/[\\x{4e00}-\\x{9fa5}_a-zA-Z]{1,4}"));
    return OLReplaceEmoticonCodes(text, ChatFace::sharedInstance().nameImageDictionary(), re, 5,
                                  QStringLiteral("<img src='%1' width='18' height='18'>"));
}

QString NSStringUI::replaceLinkToHtml(const QString& text, quint64 checkTypes)
{
    const auto detector = NSDataDetector::dataDetectorWithTypes(checkTypes);
    if (!detector)
        return text;
    QString result = text;
    qsizetype window = 0;
    for (const NSTextCheckingResult& r : detector->matchesInString(text)) {
        const QString s = text.mid(r.range.location, r.range.length);
        const qsizetype p = result.indexOf(s, window);
        if (p < 0)
            continue;
        const QString a = anchorOf(r, s);
        if (a.isNull())
            continue;
        result.replace(p, s.size(), a);
        window = p + a.size();
    }
    return result;
}

bool NSStringUI::tryParseDTLink(const QString& link, int* type, QString* value)
{
    const qsizetype colon = link.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return false;
    if (value)
        *value = link.mid(colon + 1);
    // A decimal number as C reads one: leading spaces and a sign, digits up to the first other character.
    const QString head = link.left(colon);
    qsizetype i = 0;
    while (i < head.size() && head[i].isSpace())
        ++i;
    bool negative = false;
    if (i < head.size() && (head[i] == '-' || head[i] == '+'))
        negative = head[i++] == '-';
    qint64 n = 0;
    for (; i < head.size() && head[i] >= '0' && head[i] <= '9'; ++i)
        n = qMin<qint64>(n * 10 + (head[i].unicode() - '0'), 1000000);
    if (negative)
        n = -n;
    if (n < OLDTLinkUser || n > OLDTLinkWeb)
        return false;
    if (type)
        *type = int(n);
    return true;
}

QString NSStringUI::xmlSimpleEscape(const QString& text)
{
    // In this order: the ampersands of the entities written later are not escaped again.
    return replacedInOrder(text, {{"&", "&amp;"}, {"\"", "&quot;"}, {"'", "&#x27;"}, {">", "&gt;"}, {"<", "&lt;"}});
}

QString NSStringUI::xmlSimpleUnescape(const QString& text)
{
    return replacedInOrder(text, {{"&amp;", "&"},
                                  {"&quot;", "\""},
                                  {"&#x27;", "'"},
                                  {"&#x39;", "'"},
                                  {"&#x92;", "'"},
                                  {"&#x96;", "'"},
                                  {"&gt;", ">"},
                                  {"&lt;", "<"}});
}

QString NSStringUI::replaceUnicode(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != QLatin1Char('\\')) {
            out += c;
            continue;
        }
        if (++i >= text.size())
            return QString(); // a lone backslash at the end
        const QChar e = text[i];
        if (e == 'u' || e == 'U') {
            qsizetype k = i + 1;
            uint code = 0;
            while (k < text.size() && k < i + 5 && isHex(text[k]))
                code = code * 16 + uint(QString(text[k++]).toUInt(nullptr, 16));
            if (k == i + 1)
                return QString();
            out += QChar(char16_t(code));
            i = k - 1;
        } else if (e >= '0' && e <= '7') {
            qsizetype k = i;
            uint code = 0;
            while (k < text.size() && k < i + 3 && text[k] >= '0' && text[k] <= '7')
                code = code * 8 + uint(text[k++].unicode() - '0');
            out += QChar(char16_t(code));
            i = k - 1;
        } else {
            static const QHash<QChar, QChar> simple = {{'a', '\a'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'},
                                                       {'r', '\r'}, {'t', '\t'}, {'v', '\v'}};
            out += simple.value(e, e);
        }
    }
    out.replace(QLatin1String("\\r\\n"), QLatin1String("\n"));
    return out;
}

NSAttributedString NSStringUI::DTEmtionsAttributeString(const QString& text, bool escape, quint64 checkType,
                                                        const UIFont& textFont, const std::optional<UIColor>& textColor)
{
    NSHTMLOptions options;
    options.textSizeMultiplier = 1.0;
    options.defaultFontFamily = textFont.family();
    options.defaultFontSize = textFont.pointSize();
    options.defaultTextColor = textColor;
    options.linkColor = QColor(OLPalette::link());
    options.linkDecoration = false;
    options.linkHighlightColor = QStringLiteral("red");
    // A picture taller than twice its font gets a line of its own, exactly its height; emoticons stay inline.
    options.willFlushBlock = [](NSHTMLNode& block) {
        for (NSHTMLNode& child : block.children) {
            if (child.displayBlock || child.attachmentSize.height() <= 2 * child.fontPointSize)
                continue;
            child.displayBlock = true;
            child.paragraphStyle.minimumLineHeight = child.paragraphStyle.maximumLineHeight = child.attachmentSize.height();
        }
    };
    QString html;
    if (!escape) {
        html = replaceEmotionToHtml(text);
    } else {
        // Escaped pieces between the detected links; a link becomes an anchor and its text holds no emoticon.
        qsizetype at = 0;
        const auto detector = NSDataDetector::dataDetectorWithTypes(checkType);
        const QList<NSTextCheckingResult> found = detector ? detector->matchesInString(text) : QList<NSTextCheckingResult>{};
        for (const NSTextCheckingResult& r : found) {
            const QString s = text.mid(r.range.location, r.range.length);
            const QString a = anchorOf(r, s);
            if (a.isNull())
                continue;
            html += replaceEmotionToHtml(xmlSimpleEscape(text.mid(at, r.range.location - at))) + a;
            at = r.range.location + r.range.length;
        }
        html += replaceEmotionToHtml(xmlSimpleEscape(text.mid(at)));
    }
    return NSAttributedStringFromHTML(html.toUtf8(), options);
}

int NSStringUI::graphemeCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int n = 0;
    while (finder.toNextBoundary() >= 0)
        ++n;
    return n;
}

QString NSStringUI::leftGraphemes(const QString& text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int graphemes = 0;
    qsizetype end = 0;
    while (graphemes < count) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            return text;
        end = next;
        ++graphemes;
    }
    return text.left(end);
}
