/*
 * Fills a fixed table of nine rows from the record attached to the page. The rows are made once on
 * load and kept in m_cells by Row number, and refresh writes the record's texts into them. Rows
 * that must not be seen stay in the table: refresh hides their cells, and the height callback then
 * gives them height 0. Row numbers therefore mean the same thing whoever is shown.
 */
#include "BuddyInfoController.h"

#include "Contact/ContactStyle.h"
#include "Contact/BuddyHeaderView.h"
#include "Manager/Model/OLBuddy.h"
#include "Utils/OLAnalytics.h"
#include "Utils/OLLibUtils.h"

#include <algorithm>

using namespace ContactStyle;

BuddyInfoController::BuddyInfoController() : BaseTableViewController(UITableViewStyleGrouped) {}

// Needs the cells that viewDidLoad makes, so it must not be called before the page has loaded.
UILabel* BuddyInfoController::value(Row row) const
{
    return m_cells[row]->detailTextLabel();
}

void BuddyInfoController::viewDidLoad()
{
    BaseTableViewController::viewDidLoad();
    setTitle(QStringLiteral("更多资料"));
    // The captions stand in the order of Row, one for each value before RowCount; a caption added
    // or moved here needs the same change in the enum, or texts land in the wrong row.
    const QList<UITableViewCell*> rows = OLMakeBuddyRows(
        tableView(), {QStringLiteral("头像"), QStringLiteral("名字"), QStringLiteral("手机"), QString(), QStringLiteral("生日"),
                      QStringLiteral("年龄"), QStringLiteral("星座"), QStringLiteral("职业"), QStringLiteral("地区")});
    for (int r = 0; r < RowCount; ++r) {
        m_cells[r] = rows.at(r);
        m_cells[r]->setSelectionStyle(UITableViewCellSelectionStyleNone);
    }
    // The height callback knows the separator by this tag, not by its row number.
    m_cells[RowThin]->setTag(1);
    m_portrait = new UIImageView(CGRectZero);
    m_portrait->setFrame(CGRect(0, 0, kInfoPortraitSide, kInfoPortraitSide));
    m_portrait->setClipsToBounds(true);
    // A radius of half the side, with clipping on, turns the square portrait into a circle.
    m_portrait->layer()->setCornerRadius(kInfoPortraitSide / 2);
    m_cells[RowPortrait]->setAccessoryView(m_portrait);
    refresh();
}

void BuddyInfoController::viewDidAppear(bool animated)
{
    BaseTableViewController::viewDidAppear(animated);
    OLAnalyticsBeginPage(QStringLiteral("P1032更多资料页面"));
}

void BuddyInfoController::viewDidDisappear(bool animated)
{
    BaseTableViewController::viewDidDisappear(animated);
    OLAnalyticsEndPage(QStringLiteral("P1032更多资料页面"));
}

void BuddyInfoController::btnFinishClick()
{
    if (navigationController())
        navigationController()->popViewControllerAnimated(true);
}

// Does nothing without a record or before the rows exist.
void BuddyInfoController::refresh(const QDate& today)
{
    const OLBuddyPtr b = buddy(this);
    if (!b || !m_cells[0])
        return;
    value(RowName)->setText(b->name());
    OLShowBuddyPortrait(m_portrait, b->portrait(), UIImage::imageNamed(QStringLiteral("DefaultPortrait")));
    // The parts are joined as stored, without padding: 1962, 10 and 8 give "1962-10-8". A record
    // with no year leaves the row blank.
    value(RowBirthday)->setText(
        b->birthYear().isEmpty() ? QString() : QStringLiteral("%1-%2-%3").arg(b->birthYear(), b->birthMonth(), b->birthDay()));
    value(RowPhone)->setText(b->mobile());
    // The stored age only decides whether the age is shown; the shown age is counted from the birthday.
    if (b->age() != 0)
        value(RowAge)->setText(QStringLiteral("%1岁").arg(
            OLLibUtils::getAgeFromDate(b->birthYear().toInt(), b->birthMonth().toInt(), b->birthDay().toInt(), today)));
    value(RowStar)->setText(OLLibUtils::getConstellationString(b->constellation()));
    value(RowJob)->setText(b->job());
    value(RowCity)->setText(OLLibUtils::getAreaStringBycode(b->areaCode()));
    const bool relative = b->relationType() == OLBuddy::RelationRelative;
    m_cells[RowJob]->setHidden(!relative);
    m_cells[RowBirthday]->setHidden(!relative);
    // The table has to ask for the heights again, or rows just hidden or shown would keep their
    // old height.
    tableView()->reloadData();
}

UITableViewCell* BuddyInfoController::tableViewCellForRowAtIndexPath(UITableView*, const NSIndexPath& indexPath)
{
    // The row is clamped into the array: -1 would give the first cell and 9 the last one.
    return m_cells[std::clamp<NSInteger>(indexPath.row(), 0, RowCount - 1)];
}

CGFloat BuddyInfoController::tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath& indexPath)
{
    const NSInteger row = indexPath.row();
    if (row < 0 || row >= RowCount || m_cells[row]->isHidden())
        return 0;
    return m_cells[row]->tag() == 1 ? kAccountThinRowHeight : kAccountRowHeight;
}

CGFloat BuddyInfoController::tableViewHeightForHeaderInSection(UITableView*, NSInteger section)
{
    return section == 0 ? kInfoFirstHeaderHeight : kInfoHeaderHeight;
}
