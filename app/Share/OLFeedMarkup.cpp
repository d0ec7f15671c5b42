/*
 * Builds the user links and attributed texts of feed rows. userHref decides whether an id gets a
 * link at all, and userLink and joinedNameLinks both take their targets from it. linkedText then
 * applies the ranges joinedNameLinks produced, while lineText and personText try a direct build
 * first and fall back to markup.
 */
#include "Share/OLFeedMarkup.h"

#include "Common/NSString+UI.h"

#include <algorithm>

QString OLFeedMarkup::userHref(const QString& userId)
{
    // Compares with '0' to '9' rather than using isDigit, which also accepts digits of other
    // scripts.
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
    // The two-argument arg() fills both places in one pass, so a "%1" inside a name stays as it
    // is.
    return QStringLiteral("<a href=\"%1\">%2</a>").arg(href, escapedName);
}

QList<OLFeedNameLink> OLFeedMarkup::joinedNameLinks(const QList<std::pair<QString, QString>>& idsAndNames, QString* text)
{
    QList<OLFeedNameLink> links;
    QString joined;
    for (qsizetype i = 0; i < idsAndNames.size(); ++i) {
        const auto& [id, name] = idsAndNames.at(i);
        // The range is taken before the name is appended: "Ann" and "Bo" give "Ann, Bo" with
        // ranges (0, 3) and (5, 2).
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

NSAttributedString OLFeedMarkup::lineText(const QList<NSStringUIRun>& runs, const UIFont& font)
{
    if (auto direct = NSStringUI::directAttributeString(runs, font))
        return *direct;
    return NSStringUI::DTEmtionsAttributeString(NSStringUI::runsMarkup(runs), false, NSStringUI::kDefaultCheckTypes, font);
}

NSAttributedString OLFeedMarkup::personText(const QString& text, const UIFont& font, const UIColor& color)
{
    if (auto direct = NSStringUI::directAttributeString(NSStringUI::detectedLinkRuns(text), font, color))
        return *direct;
    return NSStringUI::DTEmtionsAttributeString(text, true, NSStringUI::kDefaultCheckTypes, font, color);
}
