#pragma once
// The people of the address book who are not contacts yet, in two sections: "托维玛用户" (numbers with an account,
// added from their row) and "非托维玛用户" (invited by SMS from theirs); a search bar filters both by name or
// number. The address book is asked for access without waiting: it is read only once access is granted, and
// only then. Every 11-digit number (digits only, so dashes and blanks go and a "+86" prefix makes it too long)
// that is not a contact's is collected once, under the first person who has it, and all go to the service in
// one check; the answer sorts them into the sections by display name.
#include "Common/BaseViewController.h"
#include "Contact/ui/ContactSearchBar.h"
#include "Manager/Model/OLBuddy.h"
#include "addressbook/ABVCard.h"

#include <QHash>
#include <QSet>

class OLAsyncResult;
struct OLCheckMobilesResult;

class AddPhoneBookContactViewController : public BaseTableViewController, public ContactSearchBarDelegate {
    Q_OBJECT
public:
    AddPhoneBookContactViewController() = default;

    void viewDidLoad() override;

    // The records of the numbers to check, in the address book's order: each 11-digit number once, not KNOWN,
    // named by its first person (last name then first name; no name when the card has neither).
    static QList<OLBuddyPtr> collectNumbers(const QList<ABPerson>& people, const QSet<QString>& known);
    // The records of LIST whose name, else mobile, contains TEXT (case counts), in LIST's order.
    static QList<OLBuddyPtr> filterBuddies(const QList<OLBuddyPtr>& list, const QString& text);

    void searchBarTextDidChange(ContactSearchBar* bar, const QString& text) override;
    void searchBarSearchButtonClicked(ContactSearchBar* bar) override;
    void searchBarCancelButtonClicked(ContactSearchBar* bar) override;

    NSInteger numberOfSectionsInTableView(UITableView*) override;
    NSInteger tableViewNumberOfRowsInSection(UITableView*, NSInteger section) override;
    UITableViewCell* tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    CGFloat tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath&) override;
    CGFloat tableViewHeightForHeaderInSection(UITableView*, NSInteger) override;
    QString tableViewTitleForHeaderInSection(UITableView*, NSInteger section) override;

    // Shows COLLECTED as the service's check RESULT sorts them, without reading the address book (screenshots).
    void showCheckResult(const QList<OLBuddyPtr>& collected, const OLCheckMobilesResult& result);

    ContactSearchBar* searchBar() const { return m_searchBar; }
    UILabel* emptyNote() const { return m_emptyNote; }
    // The numbers sent to the service, in order (empty until the address book was read).
    const QStringList& checkedNumbers() const { return m_checked; }
    const QList<OLBuddyPtr>& sectionRegisteredList() const { return m_sectionRegistered; }
    const QList<OLBuddyPtr>& sectionUnregisteredList() const { return m_sectionUnregistered; }

private:
    void checkAddressBook();
    void readAddressBook(const QList<ABPerson>& people, const QSet<QString>& known);
    void asyncCheckPassportsCallback(const OLAsyncResult& result);
    void displayCheckResult(const OLCheckMobilesResult& result);
    // The list a section shows: the registered people first when there are any.
    const QList<OLBuddyPtr>& sectionList(NSInteger section) const;

    ContactSearchBar* m_searchBar = nullptr;
    UILabel* m_emptyNote = nullptr;
    QHash<QString, OLBuddyPtr> m_addressBook;
    QStringList m_checked;
    QList<OLBuddyPtr> m_registered, m_unregistered;
    QList<OLBuddyPtr> m_sectionRegistered, m_sectionUnregistered;
};
