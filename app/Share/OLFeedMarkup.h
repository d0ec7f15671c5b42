#pragma once
// User links in the feed rows' texts. A link target is "1:ID" and is made only for an id of digits; names and texts
// are escaped, so that neither an id nor a name can add markup, an attribute or another link.
#include "Common/NSString+UI.h"
#include "uikit/UIColor.h"
#include "uikit/UIFont.h"
#include "uikit/UIGeometry.h"
#include "uikit/UILabel.h"

#include <QList>
#include <QString>
#include <utility>

// A user's name inside a line of text with the link a tap on it opens (empty: the name shows without a link).
struct OLFeedNameLink {
    NSRange range;
    QString href;
    bool operator==(const OLFeedNameLink&) const = default;
};

class OLFeedMarkup {
public:
    // The link target of a user: "1:ID" for an id of digits only, else empty (no link).
    static QString userHref(const QString& userId);
    // The escaped NAME inside an anchor to USERID, or the escaped name alone when the id gives no link.
    static QString userLink(const QString& userId, const QString& name);
    // NAMES joined by ", " (a praise line), with one link per name.
    static QList<OLFeedNameLink> joinedNameLinks(const QList<std::pair<QString, QString>>& idsAndNames, QString* text);
    // A line of a person's texts and names (RUNS, a name's run linked to its user) as the markup that writes them
    // escaped, with an anchor over each linked run, makes it in FONT; built without the markup where that gives
    // the same.
    static NSAttributedString lineText(const QList<NSStringUIRun>& runs, const UIFont& font);
    // A person's TEXT, escaped, with its web addresses and phone numbers as links, in FONT and COLOR (what
    // NSStringUI::DTEmtionsAttributeString makes of it); built without the markup where that gives the same.
    static NSAttributedString personText(const QString& text, const UIFont& font, const UIColor& color);
    // TEXT with links over the ranges that carry one, in COLOR and FONT.
    static NSAttributedString linkedText(const QString& text, const QList<OLFeedNameLink>& links, const UIFont& font,
                                         const UIColor& color);
};
