#pragma once
// The address book as the relatives screens read it: one routine in two readings over the cards' numbers, each
// number reduced to its digits (blanks, dashes, brackets and a "+" go) and kept only when exactly 11 digits are
// left (a "+86" form and a landline are not).
// - The named reading (the phone-book list and the merge screen): every kept number is an entry named by its card
//   (family name then given name) with the name's pinyin as its sort name; relatives' numbers and repeats stay.
//   Its list is cut into the contact list's lettered sections.
// - The check reading (the add-relatives screens): relatives' numbers are left out, and a number on several cards
//   is one entry, checked once and named by the last card that has it; the entries go to the service's check,
//   whose answer splits them into numbers with and without an account.
// The book is opened without waiting: access is asked, and the cards are read on the main thread only once it is
// granted; a refusal is told to the caller, which says so.
#include "Contact/ContactGroup.h"
#include "Manager/Model/OLBuddy.h"
#include "addressbook/ABVCard.h"

#include <QHash>
#include <QSet>

#include <functional>

class OLBuddyManager;
class QObject;
class UIViewController;
struct OLCheckMobilesResult;

namespace RelativesAddressBook {

enum class Reading { Named, Check };

struct Entries {
    QList<OLBuddyPtr> records;             // in the address book's order
    QHash<QString, OLBuddyPtr> byMobile;   // the check reading's entries by number
};

// The entries of PEOPLE in READING; the check reading leaves out the numbers of RELATIVES.
Entries read(const QList<ABPerson>& people, Reading reading, const QSet<QString>& relatives = {});
// The numbers of ENTRIES, in order: what the check sends.
QStringList mobilesOf(const Entries& entries);
// The mobile numbers of the relatives MANAGER holds (none without a manager).
QSet<QString> relativesMobiles(const OLBuddyManager* manager);
// LIST ordered by display name (the contact list's order of names; equal names keep their order).
void sortByDisplayName(QList<OLBuddyPtr>& list);
// The named reading's ENTRIES in the contact list's lettered sections (letters in order, "#" last).
ContactGroupList sections(const QList<OLBuddyPtr>& entries);

// Asks the installed address book for access and answers without waiting. Once access is granted, READ gets all
// people on the main thread (not when the book gives no list); a refusal calls DENIED there instead. Neither is
// called once CONTEXT is gone.
void open(QObject* context, std::function<void(const QList<ABPerson>&)> read, std::function<void()> denied);

// The words a screen shows when access was refused.
QString deniedText();
// The words a screen shows when READING found no number in the book.
QString emptyText(Reading reading);
// open() for PAGE: a refusal calls DENIED (the page keeps saying it) and is said with deniedText() in an alert
// only while PAGE is the screen on top; a person who has left it meanwhile is not interrupted.
void openOnPage(UIViewController* page, std::function<void(const QList<ABPerson>&)> read, std::function<void()> denied = {});

// The check's answer applied to ENTRIES: the numbers with an account (friend id "0") and without (friend id
// "-1"), each list sorted by display name and each number listed once; numbers already invited are marked so.
struct CheckSections {
    QList<OLBuddyPtr> registered, unregistered;
};
CheckSections applyCheck(const Entries& entries, const OLCheckMobilesResult& result);

} // namespace RelativesAddressBook
