#pragma once
// "您确认…是您的:": the kinds of answer to how a person is related to the user. "直系亲属" opens the role list,
// "其他亲属" the typed relation, and "不认识此人" ends it: a listed person is deleted after a question (the service
// account never), anyone else just closes the screen. The page that opened the relation screens (its opener,
// RelationRequest.h) is handed on to the next screen.
#include "Common/BaseViewController.h"

class OLAsyncResult;

class RelTypesTController : public BaseTableViewController {
    Q_OBJECT
public:
    enum Row { RowSelect, RowInput, RowDontKnow, RowCount };
    static constexpr NSInteger kDontKnowTag = 102;
    static constexpr NSInteger kDeleteAlertTag = 999;

    RelTypesTController() : BaseTableViewController(UITableViewStyleGrouped) {}

    void viewDidLoad() override;

    // The segues "Select" (the role list) and "Input" (the typed relation).
    void performSegueWithIdentifier(const QString& identifier);
    void btnDonotKnowClick();

    NSInteger tableViewNumberOfRowsInSection(UITableView*, NSInteger) override { return RowCount; }
    UITableViewCell* tableViewCellForRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) override;
    CGFloat tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath&) override;
    void tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;

    UILabel* lbDesc() const { return m_lbDesc; }
    UIButton* btnDontKnow() const { return m_btnDontKnow; }
    UITableViewCell* cell(Row row) const { return m_cells[row]; }

private:
    void deleteBuddy();

    UILabel* m_lbDesc = nullptr;
    UIButton* m_btnDontKnow = nullptr;
    UITableViewCell* m_cells[RowCount] = {};
};
