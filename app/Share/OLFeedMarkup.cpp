#include "Share/OLFeedMarkup.h"

#include "Common/NSString+UI.h"

#include <algorithm>

QString OLFeedMarkup::userHref(const QString& userId)
{
    if (userId.isEmpty() || !std::all_of(userId.begin(), userId.end(), [](QChar ch) { return ch >= u'0' && ch <= u'9'; }))
        return {};
    return QStringLiteral("%1:%2").arg(int(OLDTLinkUser)).arg(userId);
}

QString OLFeedMarkup::userLink(const QString& userId, const QString& name)
{
    const QString escapedName = NSStringUI::xmlSimpleEscape(name);
    const QString href = userHref(userId);
    if (href.isEmpty())
        return escapedName;
    return QStringLiteral("<a href=\"%1\">%2</a>").arg(href, escapedName);
}

QList<OLFeedNameLink> OLFeedMarkup::joinedNameLinks(const QList<std::pair<QString, QString>>& idsAndNames, QString* text)
{
    QList<OLFeedNameLink> links;
    QString joined;
    for (qsizetype i = 0; i < idsAndNames.size(); ++i) {
        const auto& [id, name] = idsAndNames.at(i);
        links.append({NSMakeRange(joined.size(), name.size()), userHref(id)});
        joined += name;
        if (i + 1 < idsAndNames.size())
            joined += QStringLiteral(", ");
    }
    if (text)
        *text = joined;
    return links;
}

NSAttributedString OLFeedMarkup::linkedText(const QString& text, const QList<OLFeedNameLink>& links, const UIFont& font,
                                            const UIColor& color)
{
    NSAttributedString s(text, {{NSFontAttributeName, QVariant::fromValue(QFont(font))},
                                {NSForegroundColorAttributeName, QVariant::fromValue(QColor(color))}});
    for (const OLFeedNameLink& link : links)
        if (!link.href.isEmpty() && link.range.location + link.range.length <= text.size())
            s.addAttribute(NSLinkAttributeName, link.href, link.range);
    return s;
}

std::optional<NSAttributedString> OLFeedMarkup::markupFreeText(const QString& text, const QList<OLFeedNameLink>& links,
                                                               const UIFont& font)
{
    if (text.isEmpty() || text.startsWith(QLatin1Char(' ')) || text.endsWith(QLatin1Char(' ')) ||
        text.contains(QLatin1String("  ")))
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.unicode() < 0x20 || (c.isSpace() && c != QLatin1Char(' ')) || c == QChar::ObjectReplacementCharacter)
            return std::nullopt;
        // An emoticon code starts ":/" and goes on with an ideograph, a letter or "_" (an address's "://" does not).
        if (c == QLatin1Char(':') && i + 2 < text.size() && text.at(i + 1) == QLatin1Char('/')) {
            const char16_t next = text.at(i + 2).unicode();
            if ((next >= 0x4e00 && next <= 0x9fa5) || next == u'_' || (next >= u'a' && next <= u'z') || (next >= u'A' && next <= u'Z'))
                return std::nullopt;
        }
    }
    // The attributes the markup route gives a text and a link in FONT, learnt from it once per font.
    struct Learnt {
        QFont font;
        QVariantMap plain, link;
    };
    static std::optional<Learnt> learnt;
    if (!learnt || learnt->font != QFont(font)) {
        const NSAttributedString sample = NSStringUI::DTEmtionsAttributeString(QStringLiteral("<a href=\"1:1\">n</a> t"), false,
                                                                               NSStringUI::kDefaultCheckTypes, font);
        if (sample.string() != QLatin1String("n t"))
            return std::nullopt;
        learnt = Learnt{font, sample.attributesAtIndex(2), sample.attributesAtIndex(0)};
    }
    // Runs side by side, as the markup route makes them: the text's between the links, each link's over its name.
    QList<OLFeedNameLink> anchors;
    for (const OLFeedNameLink& link : links)
        if (!link.href.isEmpty() && link.range.length > 0 && link.range.location + link.range.length <= text.size())
            anchors.append(link);
    std::sort(anchors.begin(), anchors.end(), [](const auto& a, const auto& b) { return a.range.location < b.range.location; });
    NSAttributedString s(text);
    qsizetype at = 0;
    for (const OLFeedNameLink& link : anchors) {
        if (link.range.location < at)
            return std::nullopt; // overlapping names: no markup writes them
        s.addAttributes(learnt->plain, NSMakeRange(at, link.range.location - at));
        QVariantMap a = learnt->link;
        a.insert(NSLinkAttributeName, link.href);
        s.addAttributes(a, link.range);
        at = link.range.location + link.range.length;
    }
    s.addAttributes(learnt->plain, NSMakeRange(at, text.size() - at));
    return s;
}
