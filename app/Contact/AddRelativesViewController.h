#pragma once
// Adding relatives ("addRelatives" of "AddRelatives", showAddRelatives): a search bar over three sections, the
// people the user may know ("可能认识的亲友") and the address book split by the service's check into numbers with
// an account ("手机通讯录（托维玛用户）") and without ("手机通讯录（非托维玛用户）"; the check reading,
// RelativesAddressBook.h); an empty section shows no heading. Each row is an AddRelativesViewCell: "添加" adds the
// person (an address-book entry then keeps its card's name as the relative's remark), "邀请" fetches an invitation
// code and opens the SMS sheet with it and the download address. "邀请亲友" invites by SMS or WeChat with a code;
// "绑定电视" opens the television accounts. Every refusal, at once or in the answer, is said.
#include "Common/BaseViewController.h"
#include "Common/ui/SearchBarView.h"
#include "Contact/RelativesAddressBook.h"
#include "Manager/Model/OLMayknow.h"
#include "sms/MFMessageComposeViewController.h"

class OLAsyncResult;
class OLError;

// Invites by SMS with CODE to MOBILE (no recipient when empty) from FROM, the sheet's end told to DELEGATE;
// without text messaging the alert "设备没有短信功能".
void OLInviteBySMS(UIViewController* from, const QString& code, const QString& mobile, MFMessageComposeViewControllerDelegate* delegate);
// The end of an invitation sheet: dismissed, "发送成功" or "发送失败" said, nothing for a cancel.
void OLInviteSheetFinished(MFMessageComposeViewController* controller, MessageComposeResult result);
// The invitation sheet of any screen: "短信邀请" / "微信邀请" / "取消"; a choice fetches the user's invitation code
// and sends it by SMS or WeChat; a failure shows "获取验证码失败".
void doMemberPointsInvite(UIViewController* screen, MFMessageComposeViewControllerDelegate* delegate);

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

private:
    void loadMayKnowList();
    void loadAddressBook(const QList<ABPerson>& people);
    void asyncCheckPassportsCallback(const OLAsyncResult& result);

    UITableView* m_table = nullptr;
    SearchBarView* m_searchBar = nullptr;
    UIButton* m_invite = nullptr;
    UIButton* m_bindTV = nullptr;
    RelativesAddressBook::Entries m_entries;
    QList<OLMayknowPtr> m_mayknown;
    QList<OLBuddyPtr> m_registered, m_unregistered;
};
