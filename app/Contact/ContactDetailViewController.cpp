/*
 * Shows one person's record in seven fixed rows and keeps them up to date. Loading builds the rows
 * and fills them from the record at hand, then sends a request for newer details. That request has
 * no callback of its own; changes reach the page through the buddy manager's event, and
 * buddysInfoChanged redraws if this person is among them. The page stays attached to that event
 * from loading until it is destroyed.
 */
#include "ContactDetailViewController.h"

#include "Base/OLFactory.h"
#include "ContactStyle.h"
#include "Helper/OLAreaHelper.h"
#include "Manager/Model/OLBuddy.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLBuddyManager.h"

using namespace ContactStyle;

ContactDetailViewController::ContactDetailViewController() : BaseTableViewController(UITableViewStyleGrouped) {}

// The manager holds a handler bound to this page; without the detach it could call into a deleted
// object.
ContactDetailViewController::~ContactDetailViewController()
{
    if (OLBuddyManager* m = OLFactory::GetInstance()->buddyManager())
        m->eventBuddysInfoChanged().detachEvent(this);
}

void ContactDetailViewController::viewDidLoad()
{
    BaseTableViewController::viewDidLoad();
    setTitle(QStringLiteral("详细资料"));
    initBackButton(this);
    // Makes one row and hands its value label back through the second argument, so each call fills
    // one of the label members.
    const auto row = [](const QString& title, UILabel** value) {
        auto* cell = new UITableViewCell(UITableViewCellStyleValue1, QString());
        cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
        cell->textLabel()->setText(title);
        cell->textLabel()->setFont(ContactDetail::rowFont());
        *value = cell->detailTextLabel();
        (*value)->setFont(ContactDetail::rowFont());
        (*value)->setTextColor(ContactDetail::valueColor());
        return cell;
    };
    // The first row is the person's account number (their id), not a phone number.
    QList<UITableViewCell*> cells{row(QStringLiteral("账号"), &m_mobile), row(QStringLiteral("姓名"), &m_name),
                                  row(QStringLiteral("备注名"), &m_alias), row(QStringLiteral("性别"), &m_gender),
                                  row(QStringLiteral("邮箱"), &m_mail), row(QStringLiteral("生日"), &m_birthday),
                                  row(QStringLiteral("地区"), &m_city)};
    // The index must follow the memo row if the list above changes: the tap handler recognises the
    // row by this cell.
    m_memoNameCell = cells[2];
    m_memoNameCell->setSelectionStyle(UITableViewCellSelectionStyleDefault);
    m_memoNameCell->setAccessoryType(UITableViewCellAccessoryDisclosureIndicator);
    setStaticSections({{QString(), QString(), cells}});
    // Filled before the request, so the page has something to show while fresh details are on
    // their way.
    updateBuddInfoDisplay();

    const OLBuddyPtr b = buddy(this);
    OLFactory* f = OLFactory::GetInstance();
    if (b && f->accountManager()) {
        OLError ignored;
        f->accountManager()->asyncGetUserDetail(b->friendId(), OLAsyncCallback(), &ignored);
    }
    if (OLBuddyManager* m = f->buddyManager()) {
        m->eventBuddysInfoChanged().attachEvent(this, &ContactDetailViewController::buddysInfoChanged);
        // Only someone in the user's own list can be given a memo name. Without a record or a
        // manager the page counts the person as no contact.
        m_isMyFriend = b && m->getBuddyInList(b->friendId());
    } else {
        m_isMyFriend = false;
    }
    // The arrow set above is taken away again, as a tap on the row will open nothing.
    if (!m_isMyFriend)
        m_memoNameCell->setAccessoryType(UITableViewCellAccessoryNone);
}

QString ContactDetailViewController::rowTitle(int row) const
{
    UITableViewCell* cell = staticCellAt(NSIndexPath::indexPathForRow(row, 0));
    return cell ? cell->textLabel()->text() : QString();
}

// Only 1 and 0 are known values; 2 or -1, for instance, gives "未知".
QString ContactDetailViewController::genderText(int gender)
{
    return gender == 1 ? QStringLiteral("男") : gender == 0 ? QStringLiteral("女") : QStringLiteral("未知");
}

QString ContactDetailViewController::birthdayText(const OLBuddy& b)
{
    // Returns a null string, not just an empty one, because the caller tests isNull to decide
    // whether to touch the row.
    if (b.birthYear().isEmpty() || b.birthMonth().isEmpty() || b.birthDay().isEmpty())
        return QString();
    return QStringLiteral("%1-%2-%3").arg(b.birthYear(), b.birthMonth(), b.birthDay());
}

QString ContactDetailViewController::areaText(const QString& areaCode)
{
    QStringList names;
    // Climbs from the area to its parents and puts each name in front: an area "广州" whose parent
    // is "广东" gives "广东 广州". If no area is found the text is empty.
    for (OLAreaPtr a = OLAreaHelper::getInstance().areaByCode(areaCode); a; a = a->parent())
        names.prepend(a->name());
    return names.join(QLatin1Char(' '));
}

void ContactDetailViewController::updateBuddInfoDisplay()
{
    const OLBuddyPtr b = buddy(this);
    // The labels exist only once the page has loaded, and m_mobile stands for all of them here.
    if (!b || !m_mobile)
        return;
    m_mobile->setText(b->friendId());
    m_name->setText(b->name());
    m_alias->setText(b->alias());
    m_gender->setText(genderText(b->gender()));
    m_mail->setText(b->email());
    if (const QString birthday = birthdayText(*b); !birthday.isNull())
        m_birthday->setText(birthday);
    m_city->setText(areaText(b->areaCode()));
    // A row sizes its value to the text when it lays out: lay the rows out again for the new texts.
    for (UILabel* value : {m_mobile, m_name, m_alias, m_gender, m_mail, m_birthday, m_city})
        if (UIView* row = value->superview() ? value->superview()->superview() : nullptr)
            row->setNeedsLayout();
    tableView()->reloadData();
}

void ContactDetailViewController::buddysInfoChanged(const OLNotification& n)
{
    const OLBuddyPtr b = buddy(this);
    if (!b || !n.object() || !n.object()->successed())
        return;
    // People are matched by id, so another object for the same person counts too. One redraw
    // covers the whole page, hence the return at the first match.
    for (const OLBuddyPtr& changed : n.object()->result().value<QList<OLBuddyPtr>>())
        if (changed && changed->friendId() == b->friendId()) {
            updateBuddInfoDisplay();
            return;
        }
}

void ContactDetailViewController::tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
    // The row is tappable only for a contact; the other rows are deselected and nothing more.
    if (staticCellAt(indexPath) != m_memoNameCell || !m_isMyFriend || !navigationController())
        return;
    const UIStoryboardPtr board = UIStoryboard::storyboardWithName(QStringLiteral("Contact"));
    if (UIViewController* memo = board ? board->instantiateViewControllerWithIdentifier(QStringLiteral("ContactMemoName")) : nullptr) {
        // The record is attached before the push, so that the memo page already has it when it
        // loads.
        setBuddy(memo, buddy(this));
        navigationController()->pushViewController(memo, true);
    }
}
