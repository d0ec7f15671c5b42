#include "ContactScenes.h"

#include "BuddyAccountController.h"
#include "BuddyInfoController.h"
#include "ContactInfoViewController.h"
#include "ContactListViewController.h"
#include "ReportViewController.h"
#include "SayHelloViewController.h"

void OLRegisterContactScenes()
{
    UIStoryboard::registerScene("Contact", "ContactList", [] { return new ContactListViewController; });
    UIStoryboard::registerScene("Contact", "ContactTab", [] { return new ContactListViewController; });
    UIStoryboard::registerScene("Contact", "SayHelloView", [] { return new SayHelloViewController; });
    // A person's profile page, opened by Discover and the dial pad, and its report page.
    UIStoryboard::registerScene("Contact", "ContactInfoView", [] { return new ContactInfoViewController; });
    UIStoryboard::registerScene("Contact", "ReportViewController", [] { return new ReportViewController; });
    // A person's account and info pages live on the "SettingTVM" board, where the navigation interface opens them.
    UIStoryboard::registerScene("SettingTVM", "BuddyAcct", [] { return new BuddyAccountController; });
    UIStoryboard::registerScene("SettingTVM", "BuddyInfo", [] { return new BuddyInfoController; });
}
