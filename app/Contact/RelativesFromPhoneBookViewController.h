#pragma once
// The address book's relatives ("RelativesFromPhoneBookView" of "MayKnownRelatives", the first row of the may-know
// page): every usable number of the book in the contact list's lettered sections with their index, read once when
// the page loads (the named reading, RelativesAddressBook.h; a refused access is said, and an empty list says why
// under it). A card without a name
// shows its number. A number that is a relative's shows a grey name and "已是亲人"; any other is added as a
// relative, named as on its card, with "添加". The rows follow the relatives list (every update reloads them);
// the sections stay as read.
#include "Common/BaseViewController.h"
#include "Contact/ContactGroup.h"
#include "Contact/ui/AddressBookNoteView.h"
#include "addressbook/ABVCard.h"

class OLAsyncResult;
class OLError;
class OLNotification;

// One entry of the book; the relatives list says whether its number is a relative's.
class RelativesFromPhoneBookCell : public UITableViewCell {
    Q_OBJECT
public:
    static inline const QString kReuseIdentifier = QStringLiteral("relativesFromPhoneBookCell");
    RelativesFromPhoneBookCell();

    void setBuddy(const OLBuddyPtr& buddy);
    OLBuddyPtr buddy() const { return m_buddy; }
    UILabel* labelName() const { return m_labelName; }
    UIImageView* imageviewPortrait() const { return m_portrait; }
    UILabel* labelAdd() const { return m_labelAdd; }
    UIButton* btnAdd() const { return m_btnAdd; }

    void btnAddClicked();
    void layoutSubviews() override;

private:
    void handleAsyncError(const OLError& error);

    OLBuddyPtr m_buddy;
    UILabel* m_labelName = nullptr;
    UIImageView* m_portrait = nullptr;
    UILabel* m_labelAdd = nullptr;
    UIButton* m_btnAdd = nullptr;
};

class RelativesFromPhoneBookViewController : public BaseTableViewController {
    Q_OBJECT
public:
    RelativesFromPhoneBookViewController() = default;
    ~RelativesFromPhoneBookViewController() override;

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    const ContactGroupList& relativesGroupList() const { return m_groups; }
    // The note under the list: why it is empty (access refused, or no number in the book); empty otherwise.
    AddressBookNoteView* bookNote() const { return m_note; }
    void onBuddyListUpdate(const OLNotification& n);
    // Shows PEOPLE as if the book had given them (screenshots).
    void showPeople(const QList<ABPerson>& people);

    NSInteger numberOfSectionsInTableView(UITableView*) override { return m_groups.size(); }
    NSInteger tableViewNumberOfRowsInSection(UITableView*, NSInteger section) override;
    UITableViewCell* tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    CGFloat tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath&) override;
    CGFloat tableViewHeightForHeaderInSection(UITableView*, NSInteger section) override;
    QString tableViewTitleForHeaderInSection(UITableView*, NSInteger section) override;
    QStringList sectionIndexTitlesForTableView(UITableView*) override { return ContactGroupIndexTitles(m_groups); }
    NSInteger tableViewSectionForSectionIndexTitle(UITableView*, const QString& title, NSInteger) override;

private:
    void showNote(const QString& text);
    ContactGroupList m_groups;
    AddressBookNoteView* m_note = nullptr;
};
