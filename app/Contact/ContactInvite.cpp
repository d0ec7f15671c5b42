/*
 * Gives callers the factory's buddy manager, the configured invitation text and an SMS sheet,
 * answering a missing factory or presenter with null, an empty text or false.
 */
#include "ContactInvite.h"

#include "Base/OLFactory.h"
#include "Manager/OLBuddyManager.h"
#include "Manager/OLConfigManager.h"

OLBuddyManager* ContactInvite::buddies()
{
    return OLFactory::GetInstance() ? OLFactory::GetInstance()->buddyManager() : nullptr;
}

QString ContactInvite::invitationContent()
{
    const OLConfigManager* config = OLFactory::GetInstance() ? OLFactory::GetInstance()->configManager() : nullptr;
    return config ? config->serverConfig().getInvitationContent() : QString();
}

bool ContactInvite::presentSMS(UIViewController* from, const QString& mobile, const QString& body,
                               MFMessageComposeViewControllerDelegate* delegate)
{
    // Checked before the sheet is created, so a null presenter leaves no unowned sheet behind.
    if (!from)
        return false;
    auto* sheet = new MFMessageComposeViewController;
    // An empty number becomes an empty list, not a list holding one empty recipient.
    sheet->setRecipients(mobile.isEmpty() ? QStringList() : QStringList{mobile});
    sheet->setBody(body);
    sheet->setMessageComposeDelegate(delegate);
    from->presentViewController(sheet, true);
    return true;
}
