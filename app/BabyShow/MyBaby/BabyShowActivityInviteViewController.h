#pragma once
// Canvassing votes for the baby show: the introduction row (the tactics), the WeChat invitation row, and every
// address-book number of 11 digits, listed by name ("未知" for a card without one) with the button "拉票" that
// writes that number a text message asking for votes. The address book is asked without waiting: the list fills
// once access is granted, and stays empty (its header still shown) when it is refused.
#include "BabyShow/MyBaby/BabyShowActivityViewController.h"
#include "Manager/Model/OLBuddy.h"
#include "sms/MFMessageComposeViewController.h"
#include "uikit/UIKit.h"

#include <QHash>

class BabyShowActivityInviteCell : public UITableViewCell, public MFMessageComposeViewControllerDelegate {
    Q_OBJECT
public:
    static inline const QString kIdentifier = QStringLiteral("addCell");
    BabyShowActivityInviteCell();
    // The message that asks for votes, with the service's invitation address.
    static QString messageBody();

    const OLBuddyPtr& buddy() const { return m_buddy; }
    void setBuddy(const OLBuddyPtr& buddy);
    UIImageView* imageviewPortrait() const { return m_portrait; }
    UILabel* labelName() const { return m_name; }
    UILabel* labelInvite() const { return m_invite; }
    UIButton* btnInvite() const { return m_button; }
    void btnInviteClicked();
    void messageComposeViewControllerDidFinishWithResult(MFMessageComposeViewController* controller, MessageComposeResult result) override;
    void layoutSubviews() override;

private:
    void alertWithTitle(const QString& title, const QString& message);
    OLBuddyPtr m_buddy;
    UIImageView* m_portrait;
    UILabel* m_name;
    UILabel* m_invite;
    UIButton* m_button;
};

class BabyShowActivityInviteViewController : public UITableViewController {
    Q_OBJECT
public:
    BabyShowActivityInviteViewController();
    static constexpr int kIntroSection = 0, kWeixinSection = 1, kContactsSection = 2;

    const QList<OLBuddyPtr>& addressBookRecords() const { return m_records; }
    const QHash<QString, OLBuddyPtr>& addressBookDictionary() const { return m_byMobile; }
    const QList<OLBuddyPtr>& sectionListAddressBook() const { return m_sorted; }

    void viewDidLoad() override;
    void loadAddressBook();
    void btnViewBonusClicked();

    NSInteger numberOfSectionsInTableView(UITableView*) override { return 3; }
    NSInteger tableViewNumberOfRowsInSection(UITableView* tableView, NSInteger section) override;
    UITableViewCell* tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    QString tableViewTitleForHeaderInSection(UITableView*, NSInteger section) override;
    CGFloat tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) override;
    CGFloat tableViewHeightForHeaderInSection(UITableView*, NSInteger section) override;
    CGFloat tableViewHeightForFooterInSection(UITableView*, NSInteger section) override;
    UIView* tableViewViewForHeaderInSection(UITableView* tableView, NSInteger section) override;
    void tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;

private:
    QList<OLBuddyPtr> m_records;
    QHash<QString, OLBuddyPtr> m_byMobile;
    QList<OLBuddyPtr> m_sorted;
};
