#pragma once
// What the contact screens share when they reach the buddy manager and invite people: the invitation text of the
// service's configuration and the SMS sheet that carries it to one number.
#include "sms/MFMessageComposeViewController.h"

#include <QString>

class OLBuddyManager;
class UIViewController;

namespace ContactInvite {
// The registry's buddy manager, or null.
OLBuddyManager* buddies();
// The invitation sentence of the service's configuration (empty without one).
QString invitationContent();
// Presents, over FROM, the SMS sheet to MOBILE (no recipient when empty) with BODY; DELEGATE hears its end and
// dismisses it. False when FROM is null.
bool presentSMS(UIViewController* from, const QString& mobile, const QString& body, MFMessageComposeViewControllerDelegate* delegate);
} // namespace ContactInvite
