/*
 * Reads the address book, has its unknown numbers checked by the service and lists the answer in
 * up to two sections. Control runs from viewDidLoad() through checkAddressBook() and
 * readAddressBook() to asyncCheckPassportsCallback() and displayCheckResult(), with callbacks for
 * the access and for the answer in between. The check fills the full lists m_registered and
 * m_unregistered; the table reads only m_sectionRegistered and m_sectionUnregistered, so a change
 * to those needs a reload.
 */
#include "AddPhoneBookContactViewController.h"

#include "Base/OLAsyncResult.h"
#include "Contact/ContactAddCell.h"
#include "Contact/ContactInvite.h"
#include "Contact/RelativesAddressBook.h"
#include "Contact/ContactStyle.h"
#include "Manager/OLBuddyManager.h"
#include "OrvaleFaceAppDelegate.h"
#include "Utils/OLBIData.h"

#include <QRegularExpression>

using namespace ContactStyle;

namespace {
constexpr qsizetype kMobileDigits = 11;
} // namespace

void AddPhoneBookContactViewController::viewDidLoad()
{
    BaseTableViewController::viewDidLoad();
    OLBIReportEvent(QStringLiteral("ADD_CONTACTER"), QStringLiteral("E074"));
    setTitle(QStringLiteral("通讯录添加"));
    const CGFloat w = tableView()->bounds().width() > 0 ? tableView()->bounds().width() : 320;
    m_searchBar = new ContactSearchBar(CGRect(0, 0, w, kSearchBarHeight));
    m_searchBar->setDelegate(this);
    tableView()->setTableHeaderView(m_searchBar);
    tableView()->setTableFooterView(new UIView(CGRect(0, 0, w, 0)));
    checkAddressBook();
}

QList<OLBuddyPtr> AddPhoneBookContactViewController::collectNumbers(const QList<ABPerson>& people, const QSet<QString>& known)
{
    static const QRegularExpression notDigit(QStringLiteral("[^0-9]"));
    QList<OLBuddyPtr> out;
    QSet<QString> seen;
    for (const ABPerson& person : people)
        for (const QString& phone : person.phones) {
            // Works on a copy, as remove() edits in place. "100-0000-0000" becomes 10000000000, 11
            // digits, and stays; with "+86" before it there are 13 digits and the next test drops
            // it.
            const QString number = QString(phone).remove(notDigit);
            if (number.size() != kMobileDigits || known.contains(number) || seen.contains(number))
                continue;
            seen.insert(number);
            auto b = std::make_shared<OLBuddy>();
            b->setMobile(number);
            // The test is for null, not for empty: one part that is present is enough, and a null
            // part adds nothing to the joined name.
            if (!person.firstName.isNull() || !person.lastName.isNull())
                b->setName(person.lastName + person.firstName);
            out.append(b);
        }
    return out;
}

// The result shares its records with LIST; an empty TEXT would match each of them.
QList<OLBuddyPtr> AddPhoneBookContactViewController::filterBuddies(const QList<OLBuddyPtr>& list, const QString& text)
{
    QList<OLBuddyPtr> out;
    for (const OLBuddyPtr& b : list)
        if (b->name().contains(text) || b->mobile().contains(text))
            out.append(b);
    return out;
}

void AddPhoneBookContactViewController::checkAddressBook()
{
    // Taken before access is asked for and captured by value, since the reading may run after this
    // method has returned.
    const QSet<QString> known = RelativesAddressBook::relativesMobiles(ContactInvite::buddies());
    RelativesAddressBook::open(
        this, [this, known](const QList<ABPerson>& people) { readAddressBook(people, known); }, nullptr);
}

void AddPhoneBookContactViewController::readAddressBook(const QList<ABPerson>& people, const QSet<QString>& known)
{
    const QList<OLBuddyPtr> collected = collectNumbers(people, known);
    // With nothing to check the service is not asked, and the note takes the place of the rows.
    if (collected.isEmpty()) {
        const CGFloat w = tableView()->bounds().width() > 0 ? tableView()->bounds().width() : 320;
        m_emptyNote = new UILabel(CGRect(OLSpacing::kLarge, kAddNoteTop, w - 2 * OLSpacing::kLarge, kAddNoteHeight));
        m_emptyNote->setText(QStringLiteral("您的通讯录是空的或者没有能够添加的联系人！"));
        m_emptyNote->setFont(addNoteFont());
        m_emptyNote->setTextColor(addNoteColor());
        m_emptyNote->setNumberOfLines(3);
        m_emptyNote->setTextAlignment(NSTextAlignmentCenter);
        tableView()->addSubview(m_emptyNote);
        return;
    }
    // The hash finds a record by its number when the answer is sorted; the list keeps the
    // collected order, which a QHash does not.
    for (const OLBuddyPtr& b : collected) {
        m_addressBook.insert(b->mobile(), b);
        m_checked.append(b->mobile());
    }
    OLError error;
    OLBuddyManager* m = ContactInvite::buddies();
    if (!m || !m->asyncCheckPassports(m_checked, OLAsyncCallback(this, &AddPhoneBookContactViewController::asyncCheckPassportsCallback), &error))
        if (OrvaleFaceAppDelegate* a = OrvaleFaceAppDelegate::shared())
            a->showAlert(this, error.getDescription());
}

void AddPhoneBookContactViewController::asyncCheckPassportsCallback(const OLAsyncResult& result)
{
    // After a failure the sections stay as they were.
    if (!result.successed()) {
        if (OrvaleFaceAppDelegate* a = OrvaleFaceAppDelegate::shared())
            a->showAlert(this, result.error().getDescription());
        return;
    }
    displayCheckResult(result.result().value<OLCheckMobilesResult>());
}

void AddPhoneBookContactViewController::displayCheckResult(const OLCheckMobilesResult& result)
{
    RelativesAddressBook::Entries entries;
    // A copy of the hash goes into the check, so m_addressBook keeps its entries; the records
    // themselves are shared.
    entries.byMobile = m_addressBook;
    RelativesAddressBook::CheckSections sections = RelativesAddressBook::applyCheck(entries, result);
    m_registered = std::move(sections.registered);
    m_unregistered = std::move(sections.unregistered);
    // The full lists are kept aside for later searches; a new answer is shown unfiltered until the
    // search text changes again.
    m_sectionRegistered = m_registered;
    m_sectionUnregistered = m_unregistered;
    tableView()->reloadData();
}

void AddPhoneBookContactViewController::showCheckResult(const QList<OLBuddyPtr>& collected, const OLCheckMobilesResult& result)
{
    // The records go into the hash first because displayCheckResult() takes them from there;
    // m_checked is left alone, as nothing is sent.
    for (const OLBuddyPtr& b : collected)
        m_addressBook.insert(b->mobile(), b);
    displayCheckResult(result);
}

void AddPhoneBookContactViewController::searchBarTextDidChange(ContactSearchBar*, const QString& text)
{
    OLBIReportEvent(QStringLiteral("CONTACTER"), QStringLiteral("E101"));
    // Filters the full list, not the rows now shown, so that shortening the search text brings
    // rows back.
    m_sectionRegistered = text.isEmpty() ? m_registered : filterBuddies(m_registered, text);
    m_sectionUnregistered = text.isEmpty() ? m_unregistered : filterBuddies(m_unregistered, text);
    tableView()->reloadData();
}

void AddPhoneBookContactViewController::searchBarSearchButtonClicked(ContactSearchBar* bar) { bar->resignFirstResponder(); }
void AddPhoneBookContactViewController::searchBarCancelButtonClicked(ContactSearchBar* bar) { bar->resignFirstResponder(); }

// A section number has no fixed meaning: with 2 registered and 3 unregistered people section 0
// holds the 2 and section 1 the 3; with none registered, section 0 holds the 3. The section count
// and the header titles rest on the same rule and must change with it.
const QList<OLBuddyPtr>& AddPhoneBookContactViewController::sectionList(NSInteger section) const
{
    if (section == 0 && !m_sectionRegistered.isEmpty())
        return m_sectionRegistered;
    return m_sectionUnregistered;
}

NSInteger AddPhoneBookContactViewController::numberOfSectionsInTableView(UITableView*)
{
    // An empty list gets no section and so no header; with both empty the table has no sections.
    return (m_sectionRegistered.isEmpty() ? 0 : 1) + (m_sectionUnregistered.isEmpty() ? 0 : 1);
}

NSInteger AddPhoneBookContactViewController::tableViewNumberOfRowsInSection(UITableView*, NSInteger section)
{
    return sectionList(section).size();
}

UITableViewCell* AddPhoneBookContactViewController::tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    auto* cell = qobject_cast<ContactAddCell*>(tableView->dequeueReusableCellWithIdentifier(ContactAddCell::kReuseIdentifier));
    if (!cell)
        cell = new ContactAddCell;
    const QList<OLBuddyPtr>& list = sectionList(indexPath.section());
    if (indexPath.row() >= 0 && indexPath.row() < list.size())
        cell->setBuddy(list.at(indexPath.row()));
    return cell;
}

CGFloat AddPhoneBookContactViewController::tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath&) { return kAddRowHeight; }
CGFloat AddPhoneBookContactViewController::tableViewHeightForHeaderInSection(UITableView*, NSInteger) { return kAddSectionHeaderHeight; }

QString AddPhoneBookContactViewController::tableViewTitleForHeaderInSection(UITableView*, NSInteger section)
{
    // Tests the same condition as sectionList(), so the title matches the rows below it.
    return section == 0 && !m_sectionRegistered.isEmpty() ? QStringLiteral("托维玛用户") : QStringLiteral("非托维玛用户");
}
