#include "Share/OLFeedLinks.h"

#include "Base/OLLog.h"
#include "Chat/ChatComposer.h"
#include "Common/NSString+UI.h"
#include "OrvaleFaceAppDelegate.h"

#include <QUrl>

#include <algorithm>

void OLFeedOpenLink(UIViewController* screen, const QString& href)
{
    int type = 0;
    QString value;
    if (!NSStringUI::tryParseDTLink(href, &type, &value))
        return;
    OrvaleUIDelegate* nav = OrvaleFaceAppDelegate::shared();
    if (!nav)
        return;
    if (type == OLDTLinkUser)
        nav->showShare(screen, value, nullptr);
    else if (type == OLDTLinkWeb)
        nav->showWebView(screen, value, QString());
}

bool OLFeedIsPhoneNumber(const QString& value)
{
    if (value.isEmpty() || value.size() > 20)
        return false;
    return std::all_of(value.begin(), value.end(), [](QChar c) { return (c >= '0' && c <= '9') || c == '+' || c == '-'; });
}

bool OLFeedIsWebAddress(const QString& value)
{
    const QUrl url(value, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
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
    OLFeedOpenLink(screen, href);
}
