#pragma once
// More about another user ("BuddyInfo" of "SettingTVM", opened from the account page's detail row with the
// record): portrait, name, mobile number, birthday, age, star sign, job and area. Job and birthday are shown to
// relatives only. The page reads the record once, on load, and changes nothing.
#include "Common/BaseViewController.h"

#include <QDate>

class BuddyInfoController : public BaseTableViewController {
    Q_OBJECT
public:
    // One section per group of rows; RowThin rows (tag 1) are the thin separators between groups.
    enum Row { RowPortrait, RowName, RowPhone, RowThin, RowBirthday, RowAge, RowStar, RowJob, RowCity, RowCount };

    BuddyInfoController();

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void btnFinishClick();
    // Fills the rows from the record; TODAY is the day the age is counted on.
    void refresh(const QDate& today = QDate::currentDate());

    NSInteger numberOfSectionsInTableView(UITableView*) override { return 1; }
    NSInteger tableViewNumberOfRowsInSection(UITableView*, NSInteger) override { return RowCount; }
    UITableViewCell* tableViewCellForRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) override;
    CGFloat tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) override;
    CGFloat tableViewHeightForHeaderInSection(UITableView*, NSInteger section) override;

    UITableViewCell* cell(Row row) const { return m_cells[row]; }
    UILabel* value(Row row) const;
    UIImageView* portraitView() const { return m_portrait; }

private:
    UITableViewCell* m_cells[RowCount] = {};
    UIImageView* m_portrait = nullptr;
};
