#pragma once
// Adding relatives ("addRelatives" of "AddRelatives", showAddRelatives): a search bar over three sections, the
// people the user may know ("可能认识的亲友") and the address book split by the service's check into numbers with
// an account ("手机通讯录（托维玛用户）") and without ("手机通讯录（非托维玛用户）"; the check reading,
// RelativesAddressBook.h); an empty section shows no heading. Each row is an AddRelativesViewCell: "添加" adds the
// person (an address-book entry then keeps its card's name as the relative's remark), "邀请" fetches an invitation
// code and opens the SMS sheet with it and the download address. "邀请亲友" invites by SMS or WeChat with a code;
// "绑定电视" opens the television accounts. Every refusal, at once or in the answer, is said. A book that lists
// nobody says why under the sections: access refused, or no number left to add.
#include "Common/BaseViewController.h"
#include "Common/UIViewController+MemberPoints.h"
#include "Common/ui/SearchBarView.h"
#include "Contact/ui/AddressBookNoteView.h"
#include "Contact/RelativesAddressBook.h"
#include "Manager/Model/OLMayknow.h"
#include "sms/MFMessageComposeViewController.h"

class OLAsyncResult;
class OLError;
class OLNotification;

class AddRelativesViewCell : public UITableViewCell, public MFMessageComposeViewControllerDelegate {
    Q_OBJECT
public:
    enum Type { TypeMayknow = 0, TypeAddressBook = 1, TypeTV = 2 };
    static inline const QString kReuseIdentifier = QStringLiteral("addCell");
    AddRelativesViewCell();

    int type() const { return m_type; }
    void setType(int t) { m_type = t; }
    OLMayknowPtr mayknow() const { return m_mayknow; }
    OLBuddyPtr buddy() const { return m_buddy; }
    void setMayknow(const OLMayknowPtr& mayknow);
    void setBuddy(const OLBuddyPtr& buddy);
    void clear() { m_mayknow = nullptr; m_buddy = nullptr; }

    UIImageView* imageviewPortrait() const { return m_portrait; }
    UILabel* labelName() const { return m_name; }
    UILabel* labelAdded() const { return m_added; }
    UIButton* btnAdd() const { return m_add; }

    void btnAddClicked();
    void headImageTapped();
    void messageComposeViewControllerDidFinishWithResult(MFMessageComposeViewController* controller, MessageComposeResult result) override;
    void layoutSubviews() override;

private:
    void asyncAddBuddyCallback(const OLAsyncResult& result);
    void showState(bool added, const QString& labelText, const QString& buttonTitle);
    void sayError(const OLError& error);

    int m_type = TypeMayknow;
    OLMayknowPtr m_mayknow;
    OLBuddyPtr m_buddy;
    UIImageView* m_portrait = nullptr;
    UILabel* m_name = nullptr;
    UILabel* m_added = nullptr;
    UIButton* m_add = nullptr;
};

class AddRelativesViewController : public BaseUIViewController,
                                   public UITableViewDataSource,
                                   public UITableViewDelegate,
                                   public SearchBaViewrDelegate,
                                   public MFMessageComposeViewControllerDelegate {
    Q_OBJECT
public:
    AddRelativesViewController() = default;
    void viewDidLoad() override;

    UITableView* tableView() const { return m_table; }
    SearchBarView* searchBar() const { return m_searchBar; }
    UIButton* inviteButton() const { return m_invite; }
    UIButton* bindTVButton() const { return m_bindTV; }
    // The note under the sections: why the book lists nobody (refused, or no number to add); empty otherwise.
    AddressBookNoteView* bookNote() const { return m_bookNote; }
    const QList<OLMayknowPtr>& sectionListMayknown() const { return m_mayknown; }
    const QList<OLBuddyPtr>& sectionListRegistered() const { return m_registered; }
    const QList<OLBuddyPtr>& sectionListUnregistered() const { return m_unregistered; }
    // Shows the address book's ENTRIES as the check RESULT sorts them, without reading the book (screenshots).
    void showCheckResult(const RelativesAddressBook::Entries& entries, const OLCheckMobilesResult& result);

    void SearchBarViewSearch(SearchBarView* bar, const QString& text) override;
    void btnInviteToMemberPoints();
    void btnBindTVClicked();
    void messageComposeViewControllerDidFinishWithResult(MFMessageComposeViewController* controller, MessageComposeResult result) override;

    NSInteger numberOfSectionsInTableView(UITableView*) override { return 3; }
    NSInteger tableViewNumberOfRowsInSection(UITableView*, NSInteger section) override;
    UITableViewCell* tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    CGFloat tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath&) override;
    CGFloat tableViewHeightForHeaderInSection(UITableView* tableView, NSInteger section) override;
    UIView* tableViewViewForHeaderInSection(UITableView*, NSInteger section) override;
    void tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;

protected:
    // What the screen loads: the may-know people and the address book (the check follows the reading).
    virtual void loadData();
    void loadMayKnowList();
    void readAddressBook();
    // One lettered heading band of the sections.
    static UIView* headingBand(UITableView* tableView, const QString& title);
    // The cell of a may-know row or an address-book row.
    UITableViewCell* personCell(UITableView* tableView, int type, const OLMayknowPtr& mayknow, const OLBuddyPtr& buddy);
    void showBookNote(const QString& text);

    UITableView* m_table = nullptr;
    SearchBarView* m_searchBar = nullptr;
    UIButton* m_invite = nullptr;
    UIButton* m_bindTV = nullptr;
    AddressBookNoteView* m_bookNote = nullptr;
    RelativesAddressBook::Entries m_entries;
    QList<OLMayknowPtr> m_mayknown;
    QList<OLBuddyPtr> m_registered, m_unregistered;

private:
    void loadAddressBook();
    void asyncCheckPassportsCallback(const OLAsyncResult& result);
};

// The television accounts ("addRelativesBindTV" of "AddRelatives", showAddRelativesBindTV). With none bound the
// screen shows its help header and the one row "如何绑定电视账号" (the binding help), and reads nothing else; with
// one or more: four sections, the televisions ("电视账号:id(name)", deleted by a swipe, "删除失败:…" said on a
// refusal) above the may-know people and the address book as on the add-relatives screen. Every successful change
// of the relatives list loads the screen again.
class AddRelativesBindTVViewController : public AddRelativesViewController {
    Q_OBJECT
public:
    AddRelativesBindTVViewController() = default;
    ~AddRelativesBindTVViewController() override;
    void viewDidLoad() override;

    bool noData() const { return m_noData; }
    const QList<OLBuddyPtr>& sectionListTV() const { return m_tv; }
    UIView* helpHeader() const { return m_help; }
    void loadTV();
    // Shows TELEVISIONS as the bound ones (loadTV's list; screenshots hand theirs).
    void showTelevisions(const QList<OLBuddyPtr>& televisions);
    void onEventBuddyLsChanged(const OLNotification& n);

    NSInteger numberOfSectionsInTableView(UITableView*) override { return m_noData ? 1 : 4; }
    NSInteger tableViewNumberOfRowsInSection(UITableView*, NSInteger section) override;
    UITableViewCell* tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    CGFloat tableViewHeightForHeaderInSection(UITableView* tableView, NSInteger section) override;
    UIView* tableViewViewForHeaderInSection(UITableView*, NSInteger section) override;
    CGFloat tableViewHeightForFooterInSection(UITableView*, NSInteger section) override;
    UIView* tableViewViewForFooterInSection(UITableView*, NSInteger section) override;
    void tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    bool tableViewCanEditRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) override;
    void tableViewCommitEditingStyle(UITableView*, UITableViewCellEditingStyle style, const NSIndexPath& indexPath) override;
    void btnBindTVClicked();

protected:
    void loadData() override;

private:
    bool m_noData = true;
    QList<OLBuddyPtr> m_tv;
    UIView* m_help = nullptr;
};
