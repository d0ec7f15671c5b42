/*
 * Shows the address book as lettered rows, each able to add its number as a relative. When the
 * view loads, the page sets up its footer note, attaches to the buddy-list update and asks for the
 * book; the answer becomes m_groups, which the table callbacks read, or a note about the refusal.
 * Whether a row is a relative is not stored: a cell looks it up in the buddy manager's list when
 * it is given its entry. A successful add therefore changes nothing in the cell itself; the update
 * event reloads the table and the cells look again.
 */
#include "RelativesFromPhoneBookViewController.h"

#include "Base/OLAsyncResult.h"
#include "Base/OLEventHandler.h"
#include "Common/UIImage+Stretch.h"
#include "Common/UIView+Sizes.h"
#include "Contact/ContactInvite.h"
#include "Contact/ContactStyle.h"
#include "Contact/RelativesAddressBook.h"
#include "Manager/OLBuddyManager.h"
#include "OrvaleFaceAppDelegate.h"
#include "Utils/OLAnalytics.h"
#include "uikit/UIWebImage.h"

#include <QPointer>

using namespace ContactStyle;

namespace {
const QString kPageName = QStringLiteral("P1051添加通讯录好友页面");

// A null error stays silent, so callers may pass on whatever they got. Without an app delegate
// nothing is shown.
void sayError(UIViewController* caller, const OLError& error)
{
    if (error.isNull())
        return;
    if (OrvaleFaceAppDelegate* a = OrvaleFaceAppDelegate::shared())
        a->showAlert(caller, error.getDescription());
}
} // namespace

RelativesFromPhoneBookCell::RelativesFromPhoneBookCell() : UITableViewCell(UITableViewCellStyleDefault, kReuseIdentifier)
{
    setSelectionStyle(UITableViewCellSelectionStyleNone);
    m_portrait = new UIImageView;
    // Half the side as radius, together with the clipping below, turns the square portrait into a
    // circle.
    m_portrait->layer()->setCornerRadius(PhoneBookRelatives::kPortraitSide / 2);
    m_portrait->setClipsToBounds(true);
    m_portrait->layer()->setBorderWidth(OLSpacing::kHairline);
    m_portrait->layer()->setBorderColor(PhoneBookRelatives::portraitBorder());
    m_labelName = new UILabel;
    m_labelName->setFont(PhoneBookRelatives::nameFont());
    m_labelAdd = new UILabel;
    m_labelAdd->setFont(PhoneBookRelatives::addFont());
    m_labelAdd->setTextColor(PhoneBookRelatives::relativeNameColor());
    m_labelAdd->setTextAlignment(NSTextAlignmentCenter);
    m_labelAdd->setText(QStringLiteral("已是亲人"));
    m_btnAdd = UIButton::buttonWithType(UIButtonTypeCustom);
    m_btnAdd->setTitle(QStringLiteral("添加"), UIControlStateNormal);
    m_btnAdd->titleLabel()->setFont(PhoneBookRelatives::addFont());
    m_btnAdd->setTitleColor(PhoneBookRelatives::addTitle(), UIControlStateNormal);
    m_btnAdd->setTitleColor(PhoneBookRelatives::addTitlePressed(), UIControlStateHighlighted);
    m_btnAdd->setBackgroundImage(stretchableImageByCenter(UIImage::imageNamed(QStringLiteral("messagebox_btn_know"))), UIControlStateNormal);
    m_btnAdd->setBackgroundImage(stretchableImageByCenter(UIImage::imageNamed(QStringLiteral("messagebox_btn_know_down"))),
                                 UIControlStateHighlighted);
    // Bound once, at construction. The handler reads m_buddy at the moment of the tap, so a reused
    // cell adds the entry it holds now, not the one it was made for.
    m_btnAdd->addTarget(this, &RelativesFromPhoneBookCell::btnAddClicked, UIControlEventTouchUpInside);
    for (UIView* v : {static_cast<UIView*>(m_portrait), static_cast<UIView*>(m_labelName), static_cast<UIView*>(m_labelAdd),
                      static_cast<UIView*>(m_btnAdd)})
        contentView()->addSubview(v);
}

void RelativesFromPhoneBookCell::setBuddy(const OLBuddyPtr& b)
{
    m_buddy = b;
    if (!b)
        return;
    const UIImage placeholder = UIImage::imageNamed(QStringLiteral("DefaultPortrait"));
    if (b->portrait().isEmpty())
        m_portrait->setImage(placeholder);
    else
        loadImageWithURL(m_portrait, QUrl(b->portrait()), placeholder, 0, {}, {});
    // A card without a name is known by its number.
    m_labelName->setText(b->name().isEmpty() ? b->mobile() : b->name());
    // The match is by number alone, so a relative whose card carries another name is still
    // recognised. Relatives without a number are passed over, or they would match an entry with an
    // empty one. Without a manager the row counts as not a relative and offers the button.
    bool relative = false;
    if (OLBuddyManager* m = ContactInvite::buddies())
        for (const OLBuddyPtr& r : m->buddyList())
            if (r && !r->mobile().isEmpty() && r->mobile() == b->mobile()) {
                relative = true;
                break;
            }
    m_labelName->setTextColor(relative ? PhoneBookRelatives::relativeNameColor() : PhoneBookRelatives::nameColor());
    // Button and label share one frame, so exactly one of them may be visible. Both are set each
    // time because a reused cell may come from a row of the other kind.
    m_btnAdd->setHidden(relative);
    m_labelAdd->setHidden(!relative);
}

void RelativesFromPhoneBookCell::layoutSubviews()
{
    UITableViewCell::layoutSubviews();
    const CGFloat w = contentView()->bounds().width();
    const CGFloat h = contentView()->bounds().height();
    const CGFloat side = PhoneBookRelatives::kPortraitSide;
    m_portrait->setFrame(CGRect(kMargin, (h - side) / 2, side, side));
    // Measured from the right edge and centred vertically. The name takes the space between the
    // portrait and this box, with a margin on either side, so a wider box shortens the name.
    const CGRect right(w - kMargin - PhoneBookRelatives::kAddWidth, (h - PhoneBookRelatives::kAddHeight) / 2,
                       PhoneBookRelatives::kAddWidth, PhoneBookRelatives::kAddHeight);
    m_btnAdd->setFrame(right);
    m_labelAdd->setFrame(right);
    const CGFloat nameLeft = kMargin * 2 + side;
    m_labelName->setFrame(CGRect(nameLeft, 0, right.x() - kMargin - nameLeft, h));
}

void RelativesFromPhoneBookCell::btnAddClicked()
{
    // The local copy keeps this entry alive through the call even if the cell is given another one
    // meanwhile.
    const OLBuddyPtr b = m_buddy;
    OLBuddyManager* m = ContactInvite::buddies();
    if (!b || !m)
        return;
    // The row changes with the relatives list's update; only a failure is answered here.
    QPointer<RelativesFromPhoneBookCell> self(this);
    // The cell may be gone before the answer comes; the guard then reads null and a late failure
    // is dropped.
    const OLAsyncCallback done([self](const OLAsyncResult& r) {
        if (self && !r.successed())
            self->handleAsyncError(r.error());
    });
    OLError error;
    // A failure at once comes back as false with its reason in error, a later one through done;
    // both end in handleAsyncError().
    if (!m->asyncAddAdressBookBuddy(b->mobile(), b->name(), done, &error))
        handleAsyncError(error);
}

void RelativesFromPhoneBookCell::handleAsyncError(const OLError& error) { sayError(viewController(this), error); }

RelativesFromPhoneBookViewController::~RelativesFromPhoneBookViewController()
{
    // Ends the page's observations, so that the center does not call a page that no longer exists.
    OLNotificationCenter::defaultCenter().removeObserver(this);
}

void RelativesFromPhoneBookViewController::viewDidLoad()
{
    BaseTableViewController::viewDidLoad();
    setTitle(QStringLiteral("手机通讯录"));
    // Made before the book is asked, because showNote() drops its text while there is no note.
    m_note = new AddressBookNoteView(tableView()->bounds().width());
    m_note->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    tableView()->setTableFooterView(m_note);
    tableView()->setSectionIndexColor(PhoneBookRelatives::indexColor());
    OLEventHandler(QStringLiteral("ol.event.buddylistupdate")).attachEvent(this, &RelativesFromPhoneBookViewController::onBuddyListUpdate);
    // The refusal also goes into the note, so it can still be read once the alert is dismissed, or
    // when no alert came because another page was on top.
    RelativesAddressBook::openOnPage(
        this, [this](const QList<ABPerson>& people) { showPeople(people); },
        [this] { showNote(RelativesAddressBook::deniedText()); });
}

void RelativesFromPhoneBookViewController::showPeople(const QList<ABPerson>& people)
{
    m_groups = RelativesAddressBook::sections(RelativesAddressBook::read(people, RelativesAddressBook::Reading::Named).records);
    // Entries in the book pass an empty string here, which clears a text left from an earlier
    // call.
    showNote(m_groups.isEmpty() ? RelativesAddressBook::emptyText(RelativesAddressBook::Reading::Named) : QString());
    if (!m_groups.isEmpty() && isViewLoaded())
        tableView()->reloadData();
}

void RelativesFromPhoneBookViewController::showNote(const QString& text)
{
    if (!m_note || !isViewLoaded())
        return;
    m_note->setText(text);
    // A UITableView takes its footer's height when the footer is assigned, so the note is assigned
    // again after its text changes.
    tableView()->setTableFooterView(m_note);
}

void RelativesFromPhoneBookViewController::viewDidAppear(bool animated)
{
    BaseTableViewController::viewDidAppear(animated);
    // Begin here and end in viewDidDisappear must carry the same name to form a pair, hence the
    // shared constant.
    OLAnalyticsBeginPage(kPageName);
}

void RelativesFromPhoneBookViewController::viewDidDisappear(bool animated)
{
    BaseTableViewController::viewDidDisappear(animated);
    OLAnalyticsEndPage(kPageName);
}

void RelativesFromPhoneBookViewController::onBuddyListUpdate(const OLNotification&)
{
    // m_groups stays untouched: the reload only has the cells look up their numbers in the
    // relatives list again.
    if (isViewLoaded())
        tableView()->reloadData();
}

NSInteger RelativesFromPhoneBookViewController::tableViewNumberOfRowsInSection(UITableView*, NSInteger section)
{
    // A section outside the groups answers 0 instead of indexing past the list.
    return section >= 0 && section < m_groups.size() ? m_groups[section].contactList.size() : 0;
}

UITableViewCell* RelativesFromPhoneBookViewController::tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    // The cast gives null when the reuse queue is empty, and a new cell is made then.
    auto* cell = qobject_cast<RelativesFromPhoneBookCell*>(tableView->dequeueReusableCellWithIdentifier(RelativesFromPhoneBookCell::kReuseIdentifier));
    if (!cell)
        cell = new RelativesFromPhoneBookCell;
    // value() is used at both levels, so an index path past either end hands setBuddy() a null
    // entry, which it accepts.
    cell->setBuddy(m_groups.value(indexPath.section()).contactList.value(indexPath.row()));
    return cell;
}

CGFloat RelativesFromPhoneBookViewController::tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath&)
{
    return PhoneBookRelatives::kRowHeight;
}

CGFloat RelativesFromPhoneBookViewController::tableViewHeightForHeaderInSection(UITableView*, NSInteger section)
{
    return ContactGroupHeaderHeight(m_groups, section, PhoneBookRelatives::kHeaderHeight);
}

QString RelativesFromPhoneBookViewController::tableViewTitleForHeaderInSection(UITableView*, NSInteger section)
{
    return ContactGroupHeaderTitle(m_groups, section);
}

NSInteger RelativesFromPhoneBookViewController::tableViewSectionForSectionIndexTitle(UITableView*, const QString& title, NSInteger)
{
    // The index that comes with the tap is ignored; the section is looked up by the letter's
    // title.
    return ContactGroupSectionForIndexTitle(m_groups, title, -1);
}
