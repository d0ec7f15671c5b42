#include "ContactScenes.h"

#include "BuddyAccountController.h"
#include "BuddyInfoController.h"
#include "ContactInfoViewController.h"
#include "ContactListViewController.h"
#include "ReportViewController.h"
#include "FYSearchViewController.h"
#include "ContactAddViewController.h"
#include "ContactDetailViewController.h"
#include "ContactSelectListViewController.h"
#include "ContactSayHelloTextViewController.h"
#include "RelativesFromPhoneBookViewController.h"
#include "MayKnownRelativesViewController.h"
#include "RelativeMergeViewController.h"
#include "AddRelativesViewController.h"
#include "FamilyReminderViewController.h"
#include "LocalPeopleViewController.h"
#include "MayknowViewController.h"
#include "RecommendFriendViewController.h"
#include "RecommendedRelativesCollectionViewController.h"
#include "SayHelloViewController.h"
#include "AddMobileContactController.h"
#include "AddPhoneBookContactViewController.h"
#include "ContactMemoNameViewController.h"
#include "ModComfirmController.h"
#include "RelInputVController.h"
#include "RelSelectVController.h"
#include "RelTypesTController.h"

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
    // Adding people by number and from the address book, and a contact's remark.
    UIStoryboard::registerScene("Contact", "AddMobileContact", [] { return new AddMobileContactController; });
    UIStoryboard::registerScene("Contact", "AddPhoneBookContact", [] { return new AddPhoneBookContactViewController; });
    UIStoryboard::registerScene("Contact", "ContactMemoName", [] { return new ContactMemoNameViewController; });
    // The relation screens and the relation-confirm pop-up, opened from a person's account page.
    UIStoryboard::registerScene("SettingTVM", "MakeSureRel", [] { return new RelTypesTController; });
    UIStoryboard::registerScene("SettingTVM", "RelSelect", [] { return new RelSelectVController; });
    UIStoryboard::registerScene("SettingTVM", "RelInput", [] { return new RelInputVController; });
    UIStoryboard::registerScene("SettingTVM", "ModComfirm", [] { return new ModComfirmController; });
    // The search page (opened from the add-relatives screen and the relationship graph) and its strip.
    UIStoryboard::registerScene("FYMain", "SearchViewController", [] { return new FYSearchViewController; });
    UIStoryboard::registerScene("MayKnownRelatives", "RecommendedRelativesCollection",
                                [] { return new RecommendedRelativesCollectionViewController; });
    // The people the user may know, from the contact list's entry bar.
    UIStoryboard::registerScene("Contact", "MayknowView", [] { return new MayknowViewController; });
    UIStoryboard::registerScene("RecommendedFriend", "RecommendFriendViewController", [] { return new RecommendFriendViewController; });
    // The board's first screen: the recommended friends in the navigation controller the tab screen presents.
    UIStoryboard::registerScene("RecommendedFriend", "RecommendedFriendNavigation",
                                [] { return new UINavigationController(new RecommendFriendViewController); });
    // People nearby, a page of the group screens.
    UIStoryboard::registerScene("GroupView", "LocalPeople", [] { return new LocalPeopleViewController; });
    // The reminder entry page and the date picker of the reminder screens.
    UIStoryboard::registerScene("Remind", "FamilyReminder", [] { return new FamilyReminderViewController; });
    UIStoryboard::registerScene("DatePicker", "datepicker", [] { return new DatePickerViewController; });
    // The add-contact screen of the contact list's "添加".
    UIStoryboard::registerScene("Contact", "ContactAdd", [] { return new ContactAddViewController; });
    // A contact's details, the person page's "详细资料".
    UIStoryboard::registerScene("Contact", "ContactDetail", [] { return new ContactDetailViewController; });
    // Picking one contact (showContactSelectList).
    UIStoryboard::registerScene("Contact", "ContactSelectList", [] { return new ContactSelectListViewController; });
    // The greeting writer, for the person its opener gives it.
    UIStoryboard::registerScene("Contact", "ContactSayHelloTextView", [] { return new ContactSayHelloTextViewController; });
    // The address book's relatives, the may-know page's first row.
    UIStoryboard::registerScene("MayKnownRelatives", "RelativesFromPhoneBookView", [] { return new RelativesFromPhoneBookViewController; });
    // The people the user may know (showMayKnownRelatives).
    UIStoryboard::registerScene("MayKnownRelatives", "MayKnownRelatives", [] { return new MayKnownRelativesViewController; });
    // The address book split against the relatives, with counts (no road opens it).
    UIStoryboard::registerScene("MayKnownRelatives", "RelativeMerge", [] { return new RelativeMergeViewController; });
    // Adding relatives (showAddRelatives).
    UIStoryboard::registerScene("AddRelatives", "addRelatives", [] { return new AddRelativesViewController; });
    UIStoryboard::registerScene("AddRelatives", "addRelativesBindTV", [] { return new AddRelativesBindTVViewController; });
}
