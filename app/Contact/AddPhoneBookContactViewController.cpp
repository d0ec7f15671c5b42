#include "AddPhoneBookContactViewController.h"

#include "Base/OLAsyncResult.h"
#include "Base/OLMainThread.h"
#include "Common/OLBuddy+Ext.h"
#include "Contact/ContactAddCell.h"
#include "Contact/ContactInvite.h"
#include "Contact/ContactStyle.h"
#include "Manager/OLBuddyManager.h"
#include "OrvaleFaceAppDelegate.h"
#include "Utils/OLBIData.h"
#include "addressbook/ABAddressBook.h"

#include <QPointer>
#include <QRegularExpression>

#include <algorithm>

using namespace ContactStyle;

namespace {
constexpr qsizetype kMobileDigits = 11;

void sortByDisplayName(QList<OLBuddyPtr>& list)
{
    const OLOrderNameCollator collator;
    std::stable_sort(list.begin(), list.end(),
                     [&](const OLBuddyPtr& a, const OLBuddyPtr& b) { return collator.compare(displayName(*a), displayName(*b)) < 0; });
}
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
            const QString number = QString(phone).remove(notDigit);
            if (number.size() != kMobileDigits || known.contains(number) || seen.contains(number))
                continue;
            seen.insert(number);
            auto b = std::make_shared<OLBuddy>();
            b->setMobile(number);
            if (!person.firstName.isNull() || !person.lastName.isNull())
                b->setName(person.lastName + person.firstName);
            out.append(b);
        }
    return out;
}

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
    QSet<QString> known;
    if (OLBuddyManager* m = ContactInvite::buddies())
        for (const OLBuddyPtr& b : m->buddyList())
            if (b && !b->mobile().isEmpty())
                known.insert(b->mobile());
    // The answer may come on another thread and later; the screen reads on the main thread, and only when granted.
    QPointer<AddPhoneBookContactViewController> self(this);
    ABAddressBook::source().requestAccess([self, known](bool granted) {
        if (!granted)
            return;
        ol::runOnMain(self, [self, known] {
            if (self)
                self->readAddressBook(known);
        });
    });
}

void AddPhoneBookContactViewController::readAddressBook(const QSet<QString>& known)
{
    const std::optional<QList<ABPerson>> people = ABAddressBook::source().copyArrayOfAllPeople();
    if (!people)
        return;
    const QList<OLBuddyPtr> collected = collectNumbers(*people, known);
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
    if (!result.successed()) {
        if (OrvaleFaceAppDelegate* a = OrvaleFaceAppDelegate::shared())
            a->showAlert(this, result.error().getDescription());
        return;
    }
    displayCheckResult(result.result().value<OLCheckMobilesResult>());
}

void AddPhoneBookContactViewController::displayCheckResult(const OLCheckMobilesResult& result)
{
    m_registered.clear();
    m_unregistered.clear();
    const auto take = [this](const QStringList& numbers, const QString& friendId, QList<OLBuddyPtr>& into) {
        QSet<QString> taken;
        for (const QString& n : numbers)
            if (const OLBuddyPtr b = m_addressBook.value(n); b && !taken.contains(n)) {
                taken.insert(n);
                b->setFriendId(friendId);
                into.append(b);
            }
    };
    take(result.userList, QStringLiteral("0"), m_registered);
    take(result.unregisterList, QStringLiteral("-1"), m_unregistered);
    sortByDisplayName(m_registered);
    sortByDisplayName(m_unregistered);
    for (const QString& n : result.invitedList)
        setInvited(m_addressBook.value(n), true);
    m_sectionRegistered = m_registered;
    m_sectionUnregistered = m_unregistered;
    tableView()->reloadData();
}

void AddPhoneBookContactViewController::showCheckResult(const QList<OLBuddyPtr>& collected, const OLCheckMobilesResult& result)
{
    for (const OLBuddyPtr& b : collected)
        m_addressBook.insert(b->mobile(), b);
    displayCheckResult(result);
}

void AddPhoneBookContactViewController::searchBarTextDidChange(ContactSearchBar*, const QString& text)
{
    OLBIReportEvent(QStringLiteral("CONTACTER"), QStringLiteral("E101"));
    m_sectionRegistered = text.isEmpty() ? m_registered : filterBuddies(m_registered, text);
    m_sectionUnregistered = text.isEmpty() ? m_unregistered : filterBuddies(m_unregistered, text);
    tableView()->reloadData();
}

void AddPhoneBookContactViewController::searchBarSearchButtonClicked(ContactSearchBar* bar) { bar->resignFirstResponder(); }
void AddPhoneBookContactViewController::searchBarCancelButtonClicked(ContactSearchBar* bar) { bar->resignFirstResponder(); }

const QList<OLBuddyPtr>& AddPhoneBookContactViewController::sectionList(NSInteger section) const
{
    if (section == 0 && !m_sectionRegistered.isEmpty())
        return m_sectionRegistered;
    return m_sectionUnregistered;
}

NSInteger AddPhoneBookContactViewController::numberOfSectionsInTableView(UITableView*)
{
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
    return section == 0 && !m_sectionRegistered.isEmpty() ? QStringLiteral("托维玛用户") : QStringLiteral("非托维玛用户");
}
