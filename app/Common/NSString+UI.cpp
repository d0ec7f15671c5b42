/*
 * Turns chat texts into display strings with links and inline emoticons, by two routes. The markup
 * route detects links, writes the runs as HTML and has that read into an attributed string.
 * directAttributeString builds the string straight from the runs and returns nothing for texts it
 * does not cover, which leaves the markup route to the caller. It learns its attributes by sending
 * short probes through the markup route, but repeats the folding of blanks by hand, so a change to
 * how the markup is read has to be matched there. The other functions escape text, read link
 * targets and cut by visible characters.
 */
#include "NSString+UI.h"

#include "Chat/ChatFace.h"
#include "Common/OLStyle.h"
#include "CustomMethod.h"
#include "uikit/NSHTMLAttributedString.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

// The link target of one detected match, or a null text when the match stays plain.
QString hrefOf(const NSTextCheckingResult& r, const QString& s)
{
    // The target has the form "type:value", which tryParseDTLink splits again. The number is
    // filled in first, so a "%1" or "%2" inside S is left alone.
    if (r.resultType == NSTextCheckingTypePhoneNumber)
        return QStringLiteral("%1:%2").arg(int(OLDTLinkPhone)).arg(s);
    // A detected link that does not begin with http, such as a bare e-mail address, stays plain.
    if (r.resultType == NSTextCheckingTypeLink && s.size() >= 4 && s.left(4).toLower() == QLatin1String("http"))
        return QStringLiteral("%1:%2").arg(int(OLDTLinkWeb)).arg(s);
    return QString();
}

// The anchor of one detected match (target and text escaped), or a null text when the match stays plain.
QString anchorOf(const NSTextCheckingResult& r, const QString& s)
{
    const QString href = hrefOf(r, s);
    if (href.isNull())
        return QString();
    // Both texts go into one arg call, which fills the places in a single pass; chained calls
    // would also fill a "%2" that stands in the target.
    return QStringLiteral("<a href='%1'>%2</a>").arg(NSStringUI::xmlSimpleEscape(href), NSStringUI::xmlSimpleEscape(s));
}

// TEXT with each pair's first text replaced by its second, pair after pair.
QString replacedInOrder(QString text, std::initializer_list<std::pair<const char*, const char*>> pairs)
{
    for (const auto& [from, to] : pairs)
        text.replace(QLatin1String(from), QLatin1String(to));
    return text;
}

bool isHex(QChar c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

const QRegularExpression& emoticonPattern()
{
    static const QRegularExpression re(QStringLiteral("\\:\\/[\\x{4e00}-\\x{9fa5}_a-zA-Z]{1,4}"));
    return re;
}

constexpr qreal kEmoticonSide = 18;

} // namespace

QString NSStringUI::replaceEmotionToHtml(const QString& text)
{
    // With 5 as the limit, a match of 6 characters is tried at 6, 5 and 4. A code of 3 characters
    // is found only when the match itself is that short.
    return OLReplaceEmoticonCodes(text, ChatFace::sharedInstance().nameImageDictionary(), emoticonPattern(), 5,
                                  QStringLiteral("<img src='%1' width='18' height='18'>"));
}

// Splits TEXT into plain runs and link runs that together give TEXT again. Two links with words
// between them give five runs: plain, link, plain, link, plain; a plain run may be empty, and the
// last one is added even then, so the list has at least one entry.
QList<NSStringUIRun> NSStringUI::detectedLinkRuns(const QString& text, quint64 checkType)
{
    QList<NSStringUIRun> runs;
    qsizetype at = 0;
    const auto detector = NSDataDetector::dataDetectorWithTypes(checkType);
    const QList<NSTextCheckingResult> found = detector ? detector->matchesInString(text) : QList<NSTextCheckingResult>{};
    for (const NSTextCheckingResult& r : found) {
        const QString s = text.mid(r.range.location, r.range.length);
        const QString href = hrefOf(r, s);
        // The position does not move here, so a match without a target becomes part of the next
        // plain run.
        if (href.isNull())
            continue;
        runs.append({text.mid(at, r.range.location - at), QString(), true});
        // Emoticons are off inside a link, so no piece of an address turns into a picture.
        runs.append({s, href, false});
        at = r.range.location + r.range.length;
    }
    runs.append({text.mid(at), QString(), true});
    return runs;
}

QString NSStringUI::runsMarkup(const QList<NSStringUIRun>& runs)
{
    QString html;
    for (const NSStringUIRun& r : runs) {
        // Escaping has to come before the emoticons, or their img tags would be escaped as well.
        // The codes contain none of the escaped characters.
        const QString e = xmlSimpleEscape(r.text);
        const QString inner = r.emoticons ? replaceEmotionToHtml(e) : e;
        html += r.href.isEmpty() ? inner : QStringLiteral("<a href='%1'>%2</a>").arg(xmlSimpleEscape(r.href), inner);
    }
    return html;
}

std::optional<NSAttributedString> NSStringUI::directAttributeString(const QList<NSStringUIRun>& runs, const UIFont& font,
                                                                    const std::optional<UIColor>& color)
{
    // The attributes the markup gives a text and a link in FONT and COLOR, learnt from it once per look; whether an
    // emoticon is an inline picture carrying its text's attributes.
    struct Look {
        QFont font;
        std::optional<QColor> color;
        QVariantMap plain, link;
        bool inlinePictures = false;
    };
    // Shared by all calls without a lock, so calls must not run at the same time.
    static QList<Look> looks;
    const QFont qfont(font);
    const std::optional<QColor> qcolor = color ? std::optional<QColor>(QColor(*color)) : std::nullopt;
    auto look = std::find_if(looks.begin(), looks.end(), [&](const Look& l) { return l.font == qfont && l.color == qcolor; });
    if (look == looks.end()) {
        // Sent unescaped so that the probe's own tags are read. In "t n" index 0 carries the plain
        // attributes and index 2 the link's.
        const NSAttributedString texts = DTEmtionsAttributeString(QStringLiteral("t <a href='1:1'>n</a>"), false, kDefaultCheckTypes, font, color);
        if (texts.string() != QLatin1String("t n"))
            return std::nullopt;
        Look l{qfont, qcolor, texts.attributesAtIndex(0), texts.attributesAtIndex(2), false};
        const QString picture = QStringLiteral("<img src='x' width='18' height='18'>");
        // Gives letter, picture, letter, picture: the picture at 1 stands inside the link, the one
        // at 3 in plain text.
        const NSAttributedString pictures =
            DTEmtionsAttributeString(QStringLiteral("<a href='1:1'>n%1</a>t%1").arg(picture), false, kDefaultCheckTypes, font, color);
        const auto pictured = [](QVariantMap a) {
            a.insert(NSAttachmentAttributeName, QVariant::fromValue(NSTextAttachment{QStringLiteral("x"), CGSize(kEmoticonSide, kEmoticonSide), true}));
            return a;
        };
        // True only if each picture has exactly the attributes of its neighbouring text plus the
        // attachment. Otherwise texts with emoticons are refused further down.
        l.inlinePictures = pictures.string() == QStringLiteral("n\uFFFCt\uFFFC") && pictures.attributesAtIndex(1) == pictured(l.link) &&
                           pictures.attributesAtIndex(3) == pictured(l.plain);
        // Keeps at most eight looks; the one learnt first goes.
        if (looks.size() >= 8)
            looks.removeFirst();
        looks.append(l);
        // Taken anew, because the append may have moved the list's storage.
        look = looks.end() - 1;
    }
    // Neighbouring texts are one text in the markup, where an emoticon code may run across them.
    QList<NSStringUIRun> merged;
    for (const NSStringUIRun& r : runs) {
        // Control characters other than blanks and halves of surrogate pairs are left to the
        // markup route, and so is U+FFFC, which stands for a picture in the result.
        for (QChar c : r.text)
            if ((c.unicode() < 0x20 && !c.isSpace()) || c.isSurrogate() || c == QChar::ObjectReplacementCharacter)
                return std::nullopt;
        // Links are not joined, since each keeps its own target.
        if (!merged.isEmpty() && r.href.isEmpty() && merged.last().href.isEmpty() && r.emoticons == merged.last().emoticons)
            merged.last().text += r.text;
        else
            merged.append(r);
    }
    // As the markup's text is emitted: blanks fold into one, none at the start, and a blank between two pieces
    // takes the look of the piece after it without its link (a blank before a picture keeps the link).
    NSAttributedString out;
    // Lives across the runs, so a blank at the end of one and another at the start of the next
    // still fold into one.
    bool blankBefore = false;
    const auto strippedOfLink = [](QVariantMap a) {
        a.remove(NSLinkAttributeName);
        a.remove(NSLinkHighlightColorAttributeName);
        a.remove(NSUnderlineStyleAttributeName);
        return a;
    };
    for (const NSStringUIRun& r : merged) {
        QVariantMap attributes = r.href.isEmpty() ? look->plain : look->link;
        // Replaces the probe's target "1:1", which the learnt attributes still hold.
        if (!r.href.isEmpty())
            attributes.insert(NSLinkAttributeName, r.href);
        // Without ":/" there can be no code, so the search is skipped.
        const QList<OLEmoticonCode> codes = r.emoticons && r.text.contains(QLatin1String(":/"))
                                                ? OLFindEmoticonCodes(r.text, ChatFace::sharedInstance().nameImageDictionary(), emoticonPattern(), 5)
                                                : QList<OLEmoticonCode>{};
        if (!codes.isEmpty() && !look->inlinePictures)
            return std::nullopt;
        const auto emitText = [&](QStringView text) {
            QString collapsed;
            bool started = false;
            for (QChar c : text) {
                // isSpace also accepts the non-breaking space, which must stay as it is and is not
                // folded.
                if (c.isSpace() && c != QChar(0xa0)) {
                    blankBefore = true;
                    continue;
                }
                if (!started) {
                    started = true;
                    // A blank before the piece's first visible character is emitted on its own, so
                    // the gap before a link is not part of the link. At the start of the whole
                    // text it is dropped.
                    if (blankBefore && !out.isEmpty())
                        out.appendAttributedString(NSAttributedString(QStringLiteral(" "), strippedOfLink(attributes)));
                } else if (blankBefore) {
                    // Inside a piece the pending blank takes the piece's attributes: "a", two
                    // blanks and "b" give "a b".
                    collapsed += QLatin1Char(' ');
                }
                blankBefore = false;
                collapsed += c;
            }
            if (!collapsed.isEmpty())
                out.appendAttributedString(NSAttributedString(collapsed, attributes));
        };
        qsizetype at = 0;
        for (const OLEmoticonCode& code : codes) {
            // One refused picture name gives up the whole text, even when part of it is already
            // built.
            if (!NSTextAttachmentNameIsSafe(code.picture))
                return std::nullopt;
            emitText(QStringView(r.text).mid(at, code.position - at));
            if (blankBefore && !out.isEmpty())
                out.appendAttributedString(NSAttributedString(QStringLiteral(" "), attributes));
            // Cleared so that the text after the picture does not emit the same blank again.
            blankBefore = false;
            QVariantMap a = attributes;
            a.insert(NSAttachmentAttributeName, QVariant::fromValue(NSTextAttachment{code.picture, CGSize(kEmoticonSide, kEmoticonSide), true}));
            out.appendAttributedString(NSAttributedString(QString(QChar::ObjectReplacementCharacter), a));
            at = code.position + code.length;
        }
        emitText(QStringView(r.text).mid(at));
    }
    // Blanks after the last visible character only set the flag and are not in the result.
    return out;
}

// Only the matches become anchors; the text around them is not escaped here, unlike in runsMarkup.
QString NSStringUI::replaceLinkToHtml(const QString& text, quint64 checkTypes)
{
    const auto detector = NSDataDetector::dataDetectorWithTypes(checkTypes);
    if (!detector)
        return text;
    QString result = text;
    qsizetype window = 0;
    for (const NSTextCheckingResult& r : detector->matchesInString(text)) {
        const QString s = text.mid(r.range.location, r.range.length);
        // Searched in the result and not taken from the match's range, since each anchor makes the
        // result longer than TEXT. Starting at the end of the last anchor keeps the search out of
        // markup already written.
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

// Splits at the first colon, so the value may hold more of them: "2:a:b" has the head "2" and the
// value "a:b". Either pointer may be null. VALUE is written before the type is checked, so use it
// only after a true result.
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
    // The cap keeps a long row of digits from overflowing.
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
            // Takes one to four hex digits. Each escape gives one UTF-16 unit, so a character
            // beyond U+FFFF needs two in a row.
            while (k < text.size() && k < i + 5 && isHex(text[k]))
                code = code * 16 + uint(QString(text[k++]).toUInt(nullptr, 16));
            if (k == i + 1)
                return QString();
            out += QChar(char16_t(code));
            i = k - 1;
        } else if (e >= '0' && e <= '7') {
            qsizetype k = i;
            uint code = 0;
            // At most three octal digits: "\101" gives 64 + 1 = 65, the letter A.
            while (k < text.size() && k < i + 3 && text[k] >= '0' && text[k] <= '7')
                code = code * 8 + uint(text[k++].unicode() - '0');
            out += QChar(char16_t(code));
            i = k - 1;
        } else {
            static const QHash<QChar, QChar> simple = {{'a', '\a'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'},
                                                       {'r', '\r'}, {'t', '\t'}, {'v', '\v'}};
            // A character outside the table stands for itself, so an escaped quote gives the quote
            // and a doubled backslash gives one.
            out += simple.value(e, e);
        }
    }
    // Looks for the four characters backslash, r, backslash, n, as doubled backslashes in the
    // input leave them, not for a real line break.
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
            // With a font of 15 points the limit is 30, so a picture 18 high stays in the line and
            // one 100 high gets its own.
            if (child.displayBlock || child.attachmentSize.height() <= 2 * child.fontPointSize)
                continue;
            child.displayBlock = true;
            child.paragraphStyle.minimumLineHeight = child.paragraphStyle.maximumLineHeight = child.attachmentSize.height();
        }
    };
    // With ESCAPE the text is taken as a person's words: links are detected and the rest is
    // escaped. Without it the text is already markup, only emoticons are replaced and CHECKTYPE
    // has no effect.
    const QString html = escape ? runsMarkup(detectedLinkRuns(text, checkType)) : replaceEmotionToHtml(text);
    return NSAttributedStringFromHTML(html.toUtf8(), options);
}

// Counts characters as a reader sees them: a letter with a combining accent is one, though it
// takes two units. An empty text gives 0.
int NSStringUI::graphemeCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int n = 0;
    while (finder.toNextBoundary() >= 0)
        ++n;
    return n;
}

// Cuts only at boundaries between visible characters, so no surrogate pair or accent is split. A
// text with fewer than COUNT comes back whole, and a COUNT of 0 or less gives an empty text.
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
