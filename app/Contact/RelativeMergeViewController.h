#pragma once
// The address book split against the relatives ("RelativeMerge" of "MayKnownRelatives"): three sections, the
// people one may know (the may-know list held when the page loads), the book's entries that are relatives and
// those that are not, each headed by its count and listing names only; no row acts. The book is read once when
// the page loads (the named reading, RelativesAddressBook.h; a refused access is said and leaves the book's two
// sections empty). An entry counts as a relative when the relatives list holds its number (RelationRequest's
// isMyFriend); it shows its card's name. No road of the app opens this page; it is a scene of its own.
#include "Common/BaseViewController.h"
#include "Manager/Model/OLBuddy.h"
#include "Manager/Model/OLMayknow.h"
#include "addressbook/ABVCard.h"

class OLMayknowManager;

class RelativeMergeViewController : public BaseTableViewController {
    Q_OBJECT
public:
    enum Section : NSInteger { SectionMayknown = 0, SectionRelatives = 1, SectionOthers = 2, SectionCount = 3 };

    RelativeMergeViewController() = default;
    // The manager whose list the page reads (the registry's unless set before the view loads).
    void setMayknowManager(OLMayknowManager* m) { m_manager = m; }

    void viewDidLoad() override;

    const QList<OLMayknowPtr>& mayknownList() const { return m_mayknown; }
    const QList<OLBuddyPtr>& phoneUser() const { return m_phoneUser; }
    const QList<OLBuddyPtr>& phoneUnUser() const { return m_phoneUnUser; }
    // Splits PEOPLE as if the book had given them, beside the may-know MAYKNOWN (screenshots).
    void showPeople(const QList<ABPerson>& people);
    void showMayknown(const QList<OLMayknowPtr>& mayknown);

    NSInteger numberOfSectionsInTableView(UITableView*) override { return SectionCount; }
    NSInteger tableViewNumberOfRowsInSection(UITableView*, NSInteger section) override;
    UITableViewCell* tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    QString tableViewTitleForHeaderInSection(UITableView*, NSInteger section) override;

private:
    OLMayknowManager* m_manager = nullptr;
    QList<OLMayknowPtr> m_mayknown;
    QList<OLBuddyPtr> m_phoneUser, m_phoneUnUser;
};
