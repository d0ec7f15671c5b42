#pragma once
// UITableViewController: a controller whose view is a table it serves as data source and delegate. For static
// tables (rows kept with the scene, as a storyboard keeps them) the scene hands over its sections of cells; rows
// are then told apart by tag or by section and row, and a cell marked hidden gets height 0.
#include "UITableView.h"
#include "UIViewController.h"

class UITableViewController : public UIViewController, public UITableViewDataSource, public UITableViewDelegate {
    Q_OBJECT
public:
    explicit UITableViewController(UITableViewStyle style = UITableViewStylePlain, QObject* parent = nullptr);
    UITableView* tableView();
    bool clearsSelectionOnViewWillAppear() const { return m_clearsSelection; }
    void setClearsSelectionOnViewWillAppear(bool c) { m_clearsSelection = c; }

    struct StaticSection {
        QString headerTitle;
        QString footerTitle;
        QList<UITableViewCell*> cells;
    };
    // Makes the table static with these cells (the controller keeps them; the table never reuses them).
    void setStaticSections(const QList<StaticSection>& sections);
    bool isStatic() const { return m_static; }
    UITableViewCell* staticCellAt(const NSIndexPath& indexPath) const;
    // The first static cell whose tag is TAG, or null.
    UITableViewCell* cellWithTag(NSInteger tag) const;

    void loadView() override;
    void viewWillAppear(bool animated) override;

    NSInteger numberOfSectionsInTableView(UITableView* tableView) override;
    NSInteger tableViewNumberOfRowsInSection(UITableView* tableView, NSInteger section) override;
    UITableViewCell* tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    QString tableViewTitleForHeaderInSection(UITableView* tableView, NSInteger section) override;
    QString tableViewTitleForFooterInSection(UITableView* tableView, NSInteger section) override;
    // Static rows: a hidden cell has height 0; otherwise the cell's own height, else the table's row height.
    CGFloat tableViewHeightForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;

private:
    UITableViewStyle m_style;
    bool m_clearsSelection = true;
    bool m_static = false;
    QList<StaticSection> m_sections;
    QList<QList<QPointer<UITableViewCell>>> m_cells;
};
