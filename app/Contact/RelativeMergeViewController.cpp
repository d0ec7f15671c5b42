/*
 * Feeds a three-section table from two separate sources. Loading the view takes the may-know list
 * from a manager at once and asks the address book for access; a granted answer arrives later in
 * showPeople, which puts each entry into one of two lists by asking isMyFriend. The table
 * callbacks only read these three lists, so showPeople and showMayknown reload the table after
 * replacing them, and skip that while the view is not loaded.
 */
#include "RelativeMergeViewController.h"

#include "Base/OLFactory.h"
#include "Contact/ContactStyle.h"
#include "Contact/RelationRequest.h"
#include "Contact/RelativesAddressBook.h"
#include "Manager/OLMayknowManager.h"

using namespace ContactStyle;

void RelativeMergeViewController::viewDidLoad()
{
    BaseTableViewController::viewDidLoad();
    setTitle(QStringLiteral("通讯录亲人"));
    tableView()->setTableFooterView(new UIView(CGRectZero));
    tableView()->setRowHeight(RelativeMerge::kRowHeight);
    // A manager set beforehand wins over the registry's; with neither, the section is empty. The
    // list is taken once, so people added to the manager later reach the page only through
    // showMayknown.
    OLMayknowManager* m = m_manager ? m_manager : OLFactory::GetInstance()->mayknowManager();
    m_mayknown = m ? m->mayknowList() : QList<OLMayknowPtr>();
    RelativesAddressBook::openOnPage(
        this, [this](const QList<ABPerson>& people) { showPeople(people); });
}

void RelativeMergeViewController::showPeople(const QList<ABPerson>& people)
{
    // Both lists are emptied first, so a second call replaces the split instead of doubling it.
    m_phoneUser.clear();
    m_phoneUnUser.clear();
    for (const OLBuddyPtr& b : RelativesAddressBook::read(people, RelativesAddressBook::Reading::Named).records)
        (RelationRequest::isMyFriend(*b) ? m_phoneUser : m_phoneUnUser).append(b);
    if (isViewLoaded())
        tableView()->reloadData();
}

void RelativeMergeViewController::showMayknown(const QList<OLMayknowPtr>& mayknown)
{
    m_mayknown = mayknown;
    if (isViewLoaded())
        tableView()->reloadData();
}

NSInteger RelativeMergeViewController::tableViewNumberOfRowsInSection(UITableView*, NSInteger section)
{
    switch (section) {
    case SectionMayknown: return m_mayknown.size();
    case SectionRelatives: return m_phoneUser.size();
    case SectionOthers: return m_phoneUnUser.size();
    default: return 0;
    }
}

UITableViewCell* RelativeMergeViewController::tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    const QString id = QStringLiteral("RelativeMergeRow");
    UITableViewCell* cell = tableView->dequeueReusableCellWithIdentifier(id);
    if (!cell) {
        cell = new UITableViewCell(UITableViewCellStyleDefault, id);
        cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
        cell->textLabel()->setFont(RelativeMerge::nameFont());
        cell->textLabel()->setTextColor(RelativeMerge::nameColor());
    }
    // A name, or the number of a card or person without one.
    QString name, number;
    // value() gives a null pointer for a row past the end, which leaves both strings empty and the
    // label blank. The text is set on each pass, so a reused cell does not keep its old name.
    if (indexPath.section() == SectionMayknown) {
        if (const OLMayknowPtr p = m_mayknown.value(indexPath.row())) {
            name = p->name();
            number = p->mobileNo();
        }
    } else if (const OLBuddyPtr b = (indexPath.section() == SectionRelatives ? m_phoneUser : m_phoneUnUser).value(indexPath.row())) {
        name = b->name();
        number = b->mobile();
    }
    cell->textLabel()->setText(name.isEmpty() ? number : name);
    return cell;
}

QString RelativeMergeViewController::tableViewTitleForHeaderInSection(UITableView*, NSInteger section)
{
    switch (section) {
    case SectionMayknown: return QStringLiteral("可能认识的人（%1）").arg(m_mayknown.size());
    case SectionRelatives: return QStringLiteral("通讯录中的亲人（%1）").arg(m_phoneUser.size());
    case SectionOthers: return QStringLiteral("通讯录中的其他人（%1）").arg(m_phoneUnUser.size());
    default: return {};
    }
}
