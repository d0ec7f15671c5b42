#include "Share/OLFeedLinks.h"

#include "Common/NSString+UI.h"
#include "OrvaleFaceAppDelegate.h"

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
