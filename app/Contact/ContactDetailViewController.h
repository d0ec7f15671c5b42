#pragma once
// A contact's details ("ContactDetail" of "Contact", the person page's "详细资料"): the account number, the name,
// the memo name (a row that opens the memo-name page, for contacts only), the gender, the mail address, the
// birthday and the area as its chain of names. The page shows the record it is handed, asks the service once for
// fresh details and redraws when the buddy manager reports this person changed.
#include "Common/BaseViewController.h"

class OLNotification;
class OLBuddy;

class ContactDetailViewController : public BaseTableViewController {
    Q_OBJECT
public:
    ContactDetailViewController();
    ~ContactDetailViewController() override;
    void viewDidLoad() override;

    bool isMyFriend() const { return m_isMyFriend; }
    void updateBuddInfoDisplay();
    void buddysInfoChanged(const OLNotification& n);
    // The texts the rows show for B: gender "男", "女" or "未知"; the birthday "y-m-d" only when all three parts are
    // there (else null: the row keeps what it showed); the area's names from the outermost down, blank-separated.
    static QString genderText(int gender);
    static QString birthdayText(const OLBuddy& b);
    static QString areaText(const QString& areaCode);

    UILabel* mobileLabel() const { return m_mobile; }
    UILabel* nameLabel() const { return m_name; }
    UILabel* aliasLabel() const { return m_alias; }
    UILabel* genderLabel() const { return m_gender; }
    UILabel* mailLabel() const { return m_mail; }
    UILabel* birthdayLabel() const { return m_birthday; }
    UILabel* cityLabel() const { return m_city; }
    UITableViewCell* memoNameCell() const { return m_memoNameCell; }
    // The title of the row at ROW (section 0).
    QString rowTitle(int row) const;

    void tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;

private:
    bool m_isMyFriend = true;
    UILabel* m_mobile = nullptr;
    UILabel* m_name = nullptr;
    UILabel* m_alias = nullptr;
    UILabel* m_gender = nullptr;
    UILabel* m_mail = nullptr;
    UILabel* m_birthday = nullptr;
    UILabel* m_city = nullptr;
    UITableViewCell* m_memoNameCell = nullptr;
};
