/*
 * Opens what a tapped feed link points to, once NSStringUI::tryParseDTLink has split it into a
 * type and a value. OLFeedOpenLink sends phone links to the application and user or web links to
 * the navigation delegate. OLFeedOpenCheckedLink deals with phone links itself, logs the values it
 * refuses and passes the rest on to OLFeedOpenLink. Both rely on the same two predicates, so a
 * change to one of those affects both.
 */
#include "Share/OLFeedLinks.h"

#include "Base/OLLog.h"
#include "Chat/ChatComposer.h"
#include "Common/NSString+UI.h"
#include "Common/UIView+Sizes.h"
#include "OrvaleFaceAppDelegate.h"
#include "Share/ui/ShareRowViews.h"

#include <QUrl>

namespace {
constexpr qsizetype kLongestPhoneNumber = 20;
} // namespace

bool OLFeedIsPhoneNumber(const QString& value)
{
    if (value.isEmpty() || value.size() > kLongestPhoneNumber)
        return false;
    bool digit = false;
    for (const QChar c : value) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digit = true;
        else if (c != QLatin1Char('+') && c != QLatin1Char('-'))
            return false;
    }
    // At least one digit is required: "+-" is refused, "+12-34" passes.
    return digit;
}

bool OLFeedIsWebAddress(const QString& value)
{
    // Strict parsing rejects a malformed address, where the tolerant mode would try to repair it.
    const QUrl url(value, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

void OLFeedOpenLink(UIViewController* screen, const QString& href)
{
    int type = 0;
    QString value;
    if (!NSStringUI::tryParseDTLink(href, &type, &value))
        return;
    if (type == OLDTLinkPhone) {
        if (UIApplication* app = UIApplication::sharedApplication(); app && OLFeedIsPhoneNumber(value))
            app->openURL(QUrl(QStringLiteral("tel:") + value));
        return;
    }
    OrvaleUIDelegate* nav = OrvaleFaceAppDelegate::shared();
    if (!nav)
        return;
    if (type == OLDTLinkUser)
        nav->showShare(screen, value, nullptr);
    else if (type == OLDTLinkWeb && OLFeedIsWebAddress(value))
        nav->showWebView(screen, value, QString());
}

void OLFeedOpenCheckedLink(UIViewController* screen, const QString& href)
{
    int type = 0;
    QString value;
    if (!NSStringUI::tryParseDTLink(href, &type, &value))
        return;
    if (type == OLDTLinkPhone) {
        if (OLFeedIsPhoneNumber(value))
            ChatComposer::instance().call(value);
        else
            OLLog(OLLogLevelInfo, QStringLiteral("phone link refused: not a number (%1 chars)").arg(value.size()));
        return;
    }
    if (type == OLDTLinkWeb && !OLFeedIsWebAddress(value)) {
        OLLog(OLLogLevelInfo, QStringLiteral("web link refused: not an http(s) address (%1 chars)").arg(value.size()));
        return;
    }
    // Refused web values and phone links have already returned, so OLFeedOpenLink parses the href
    // again only for the other links.
    OLFeedOpenLink(screen, href);
}

DTAttributedLabel* OLFeedKeptRichLabel()
{
    DTAttributedLabel* label = ShareRowViews::richText(nullptr, {});
    label->setEdgeInsets(UIEdgeInsetsZero);
    // The screen is looked up at the tap, because the label may sit in another cell by then.
    label->setLinkHandler([label](const QString& href) { OLFeedOpenLink(viewController(label), href); });
    return label;
}
