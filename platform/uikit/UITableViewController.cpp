/*
 * Serves a table from the controller that owns the screen, acting as its data source and delegate.
 * setStaticSections fills m_sections (titles) and m_cells (rows), which the table's callbacks then
 * read by the same section numbers. Without static sections the callbacks describe one empty
 * section, and a subclass overrides them to supply rows.
 */
#include "UITableViewController.h"

#include "UIWindow.h"

UITableViewController::UITableViewController(UITableViewStyle style, QObject* parent)
    : UIViewController(parent), m_style(style)
{
}

void UITableViewController::loadView()
{
    auto* table = new UITableView(UIScreen::mainScreen()->bounds(), m_style);
    table->setDataSource(this);
    table->setDelegate(this);
    setView(table);
}

// The cast is unchecked, so a subclass that overrides loadView must still set a UITableView.
UITableView* UITableViewController::tableView() { return static_cast<UITableView*>(view()); }

void UITableViewController::viewWillAppear(bool animated)
{
    if (m_clearsSelection) {
        UITableView* t = tableView();
        if (t->indexPathForSelectedRow().isValid())
            t->deselectRowAtIndexPath(t->indexPathForSelectedRow(), animated);
    }
}

void UITableViewController::setStaticSections(const QList<StaticSection>& sections)
{
    m_static = true;
    m_sections = sections;
    m_cells.clear();
    for (const StaticSection& s : sections) {
        QList<QPointer<UITableViewCell>> list;
        // Null cells are appended too, which keeps row numbers as given: in {a, null, b}, b stays
        // row 2 and the null row gets height 0.
        for (UITableViewCell* c : s.cells) {
            if (c)
                c->setOwnedByTable(false);
            list.append(c);
        }
        m_cells.append(list);
    }
    // Before the view is loaded there is nothing to refresh, and calling tableView() would ask for
    // the view too early.
    if (isViewLoaded())
        tableView()->reloadData();
}

UITableViewCell* UITableViewController::staticCellAt(const NSIndexPath& ip) const
{
    // Guards both indexes, so a stale path gives null instead of an out-of-range access.
    if (ip.section() < 0 || ip.section() >= m_cells.size() || ip.row() < 0 || ip.row() >= m_cells[ip.section()].size())
        return nullptr;
    return m_cells[ip.section()][ip.row()].data();
}

UITableViewCell* UITableViewController::cellWithTag(NSInteger tag) const
{
    for (const auto& section : m_cells)
        for (const auto& c : section)
            if (c && c->tag() == tag)
                return c.data();
    return nullptr;
}

NSInteger UITableViewController::numberOfSectionsInTableView(UITableView*) { return m_static ? m_cells.size() : 1; }

NSInteger UITableViewController::tableViewNumberOfRowsInSection(UITableView*, NSInteger section)
{
    if (!m_static || section < 0 || section >= m_cells.size())
        return 0;
    return m_cells[section].size();
}

UITableViewCell* UITableViewController::tableViewCellForRowAtIndexPath(UITableView*, const NSIndexPath& ip)
{
    return staticCellAt(ip);
}

QString UITableViewController::tableViewTitleForHeaderInSection(UITableView*, NSInteger section)
{
    return (m_static && section >= 0 && section < m_sections.size()) ? m_sections[section].headerTitle : QString();
}

QString UITableViewController::tableViewTitleForFooterInSection(UITableView*, NSInteger section)
{
    return (m_static && section >= 0 && section < m_sections.size()) ? m_sections[section].footerTitle : QString();
}

CGFloat UITableViewController::tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath& ip)
{
    if (!m_static)
        return UITableViewAutomaticDimension;
    UITableViewCell* c = staticCellAt(ip);
    if (!c || c->isHidden())
        return 0;
    // A cell 60 high keeps 60; one with no height yet answers -1 and takes the table's rowHeight.
    return c->frame().height() > 0 ? c->frame().height() : UITableViewAutomaticDimension;
}
