#pragma once
// Another user's account page ("BuddyAcct" of "SettingTVM"): the header (portrait, name, gender, id, signature),
// the rows "更多资料" (the info page), the relation (the relation screens while it is not confirmed) and "亲友动态"
// (the person's shares), and the actions that fit the relation type: a relative (1) is chatted with and has the
// menu (remark name, end the relation, video and voice call); a person asked (2) waits for the confirmation;
// anyone else can be asked to be a relative. Everything it changes goes through the buddy manager, and it redraws
// when the manager announces a change of the person or of the list.
#include "Common/AccSettingDelegate.h"
#include "Common/BaseViewController.h"
#include "Manager/Model/OLBuddy.h"

class BuddyHeaderView;
class OLAsyncResult;
class OLError;
class OLNotification;
class NSNotification;

class BuddyAccountController : public BaseTableViewController, public AccSettingDelegate {
    Q_OBJECT
    Q_PROPERTY(QString userId READ userId WRITE setUserId)
    Q_PROPERTY(bool backToChat READ backToChat WRITE setBackToChat)
public:
    // The rows in order; the detail, relation and activity rows carry the tags 100, 101 and 104.
    enum Row { RowHeader, RowDetail, RowRelation, RowBirthday, RowCity, RowActivity, RowThin, RowCount };
    enum : int { TagDetail = 100, TagRelation = 101, TagActivity = 104 };

    BuddyAccountController();
    ~BuddyAccountController() override;

    QString userId() const;
    void setUserId(const QString& id);
    bool backToChat() const { return m_backToChat; }
    void setBackToChat(bool v) { m_backToChat = v; }
    bool useMask() const { return m_useMask; }
    void setUseMask(bool v) { m_useMask = v; }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void RefreshData();

    // The name shown: the remark, else the name, else "未知" for a person without an account, else the id.
    static QString getRealName(const OLBuddy& b);
    // "他", or "她" for gender 0.
    static QString getTa(const OLBuddy& b);
    // The role name of the relation code, else the person's own word for the relation, else "未知".
    static QString getRelString(const OLBuddy& b);
    // The relation row's text for the record's relation type.
    static QString relationText(const OLBuddy& b);

    NSInteger tableViewNumberOfRowsInSection(UITableView*, NSInteger) override { return RowCount; }
    UITableViewCell* tableViewCellForRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) override;
    CGFloat tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;

    void btnAudioChatClick();
    void btnVideoChatClick();
    void btnMessageChatClick();
    void btnUnKnowHim();
    void btnAddFriendClick();
    void rightBarButtonAction();
    void tapChangeHeadImage();
    void settingFinished(const QString& key, const QString& value) override;
    void buddysInfoChanged(const OLNotification& n);
    void buddysListChanged(const OLNotification& n);
    // The confirmation pop-up's answer ("kComfirmRelectMode"): observed while the page lives, it changes nothing
    // here (the relation's own events redraw the page).
    void selectComfirmMode(const NSNotification&) {}

    // The parts of the page, for tests and screenshots.
    UITableViewCell* cell(Row row) const { return m_cells[row]; }
    BuddyHeaderView* header() const { return m_header; }
    UILabel* lbRelection() const;
    UILabel* lbMsgCount() const { return m_lbMsgCount; }
    UIButton* btnAudioChat() const { return m_btnAudioChat; }
    UIButton* btnVideoChat() const { return m_btnVideoChat; }
    UIButton* btnMessage() const { return m_btnMessage; }
    UIButton* btnMessageLong() const { return m_btnMessageLong; }
    UIButton* btnUnknowHim() const { return m_btnUnknowHim; }
    UIButton* btnWaitConfirm() const { return m_btnWaitConfirm; }
    UIButton* btnAddFriend() const { return m_btnAddFriend; }
    UIBarButtonItem* barItem() const { return m_barItem; }
    int refreshCount() const { return m_refreshCount; }

private:
    void buildCells();
    void buildButtons();
    void placeButtons(int type);
    // The question before the relation ends (alert tag 201); "确定" deletes the person.
    void askDelete(const QString& question);
    void deleteBuddy();

    QString m_userId;
    bool m_backToChat = false;
    bool m_useMask = false;
    int m_refreshCount = 0;
    UITableViewCell* m_cells[RowCount] = {};
    BuddyHeaderView* m_header = nullptr;
    UILabel* m_lbMsgCount = nullptr;
    UIButton* m_btnAudioChat = nullptr;
    UIButton* m_btnVideoChat = nullptr;
    UIButton* m_btnMessage = nullptr;
    UIButton* m_btnMessageLong = nullptr;
    UIButton* m_btnUnknowHim = nullptr;
    UIButton* m_btnWaitConfirm = nullptr;
    UIButton* m_btnAddFriend = nullptr;
    UIBarButtonItem* m_barItem = nullptr;
};
