#pragma once
// User links in the feed rows' texts. A link target is "1:ID" and is made only for an id of digits; names and texts
// are escaped, so that neither an id nor a name can add markup, an attribute or another link.
#include "uikit/UIColor.h"
#include "uikit/UIFont.h"
#include "uikit/UIGeometry.h"
#include "uikit/UILabel.h"

#include <QList>
#include <QString>
#include <optional>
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
    // What NSStringUI::DTEmtionsAttributeString makes, escaping off and in FONT, of the markup that writes TEXT
    // escaped with an anchor over each of LINKS that carries one (a user's name in a comment line), built without
    // the markup when the markup would change nothing of the text: no emoticon code and no white space that it
    // folds (anything but single blanks inside). None otherwise: then the markup route is taken.
    static std::optional<NSAttributedString> markupFreeText(const QString& text, const QList<OLFeedNameLink>& links,
                                                            const UIFont& font);
    // TEXT with links over the ranges that carry one, in COLOR and FONT.
    static NSAttributedString linkedText(const QString& text, const QList<OLFeedNameLink>& links, const UIFont& font,
                                         const UIColor& color);
};
