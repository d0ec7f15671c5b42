/*
 * Lists people who can be added as relatives and carries out the adding or the SMS invitation from
 * their rows. The base screen fills three lists: may-know people come from the manager, while
 * address-book entries are read, sent to the service for a check and split by its answer into
 * registered and unregistered. Both screens draw people through personCell, and the cell itself
 * talks to the buddy manager and redraws from the callback. The television screen derives from the
 * base, puts its own section first and hands the other sections on with their index lowered by
 * one. Its m_noData flag, set in showTelevisions, decides whether it shows help or lists.
 */
#include "AddRelativesViewController.h"

#include "Base/OLAsyncResult.h"
#include "Base/OLEventHandler.h"
#include "Base/OLFactory.h"
#include "Common/OLBuddy+Ext.h"
#include "Common/UIViewController+MemberPoints.h"
#include "Common/UIView+Sizes.h"
#include "Contact/ContactInvite.h"
#include "Contact/ContactStyle.h"
#include "Contact/FYSearchViewController.h"
#include "Manager/OLBuddyManager.h"
#include "Manager/OLMayknowManager.h"
#include "OrvaleFaceAppDelegate.h"
#include "uikit/UIToastView.h"
#include "uikit/UIWebImage.h"

#include <QPointer>

using namespace ContactStyle;

namespace {
// Zero picks the female picture and any other value the male one, so an unexpected nonzero gender
// also gets the male head.
UIImage genderPlaceholder(int gender)
{
    return UIImage::imageNamed(gender != 0 ? QStringLiteral("contacthead_male_default") : QStringLiteral("contacthead_female_default"));
}

// Scans the buddy list for the number. An empty mobile is refused first, otherwise a person
// without a number would match a buddy without one. With no manager the answer is false.
bool isRelativesMobile(const QString& mobile)
{
    if (OLBuddyManager* m = ContactInvite::buddies(); m && !mobile.isEmpty())
        for (const OLBuddyPtr& b : m->buddyList())
            if (b && b->mobile() == mobile)
                return true;
    return false;
}

} // namespace

// Builds the views once with everything that stays the same for all rows. What depends on the
// person is set in setMayknow or setBuddy, and the frames in layoutSubviews.
AddRelativesViewCell::AddRelativesViewCell() : UITableViewCell(UITableViewCellStyleDefault, kReuseIdentifier)
{
    setSelectionStyle(UITableViewCellSelectionStyleNone);
    m_portrait = new UIImageView;
    // Half the side as radius turns the square portrait into a circle. Clipping is needed too, or
    // the picture's corners would show outside it.
    m_portrait->layer()->setCornerRadius(AddRelatives::kPortraitSide / 2);
    m_portrait->setClipsToBounds(true);
    m_portrait->layer()->setBorderWidth(OLSpacing::kHairline);
    m_portrait->layer()->setBorderColor(AddRelatives::portraitBorder());
    // Image views ignore touches by default in UIKit, so without this the tap recognizer below
    // would not fire.
    m_portrait->setUserInteractionEnabled(true);
    m_portrait->addGestureRecognizer(new UITapGestureRecognizer(this, [this](UIGestureRecognizer*) { headImageTapped(); }));
    m_name = new UILabel;
    m_name->setFont(AddRelatives::nameFont());
    m_added = new UILabel;
    m_added->setFont(AddRelatives::buttonFont());
    m_added->setTextColor(AddRelatives::addedText());
    m_added->setTextAlignment(NSTextAlignmentCenter);
    m_add = UIButton::buttonWithType(UIButtonTypeCustom);
    m_add->titleLabel()->setFont(AddRelatives::buttonFont());
    m_add->setTitleColor(AddRelatives::buttonTitle(), UIControlStateNormal);
    // The outer 7 points on each side keep their shape and the middle stretches, so the rounded
    // edge survives any button size.
    m_add->setBackgroundImage(UIImage::imageNamed(QStringLiteral("messagebox_btn_know")).resizableImageWithCapInsets(UIEdgeInsetsMake(7, 7, 7, 7)),
                              UIControlStateNormal);
    m_add->addTarget(this, &AddRelativesViewCell::btnAddClicked, UIControlEventTouchUpInside);
    for (UIView* v : {static_cast<UIView*>(m_portrait), static_cast<UIView*>(m_name), static_cast<UIView*>(m_added), static_cast<UIView*>(m_add)})
        contentView()->addSubview(v);
}

// Shows either the label or the button, which share one frame. Both texts are written each time,
// so the hidden view does not keep wording from the row's previous person.
void AddRelativesViewCell::showState(bool added, const QString& labelText, const QString& buttonTitle)
{
    m_add->setHidden(added);
    m_added->setHidden(!added);
    m_added->setText(labelText);
    m_add->setTitle(buttonTitle, UIControlStateNormal);
}

// Fills the row for a may-know person. A null pointer is stored but leaves the views as they are.
void AddRelativesViewCell::setMayknow(const OLMayknowPtr& m)
{
    m_mayknow = m;
    if (!m)
        return;
    loadImageWithURL(m_portrait, QUrl(m->portraitUrl()), genderPlaceholder(m->gender()), 0, {}, {});
    m_name->setText(m->name());
    // The state is worked out from the buddy list on each call and not kept in the cell, which is
    // why asyncAddBuddyCallback can refresh the row by calling setMayknow again with the same
    // person.
    const bool added = isRelativesMobile(m->mobileNo());
    showState(added, QStringLiteral("已添加"), QStringLiteral("添加"));
}

// Fills the row for an address-book entry or a television. It reads m_type, so setType must have
// run before it, as personCell does.
void AddRelativesViewCell::setBuddy(const OLBuddyPtr& b)
{
    m_buddy = b;
    if (!b)
        return;
    loadImageWithURL(m_portrait, QUrl(b->portrait()), genderPlaceholder(b->gender()), 0, {}, {});
    m_name->setText(displayName(*b));
    // An account decides the wording pair: with one the row speaks of adding, without one of
    // inviting. isInvited then picks the label or the button in either case.
    const bool registered = b->isRegistered();
    showState(isInvited(b), registered ? QStringLiteral("已添加") : QStringLiteral("已邀请"),
              registered ? QStringLiteral("添加") : QStringLiteral("邀请"));
    // A television is already bound, so this undoes what showState just set: neither label nor
    // button is shown, and the name gains the account id.
    if (m_type == TypeTV) {
        m_name->setText(QStringLiteral("电视账号:%1(%2)").arg(b->friendId(), displayName(*b)));
        m_add->setHidden(true);
        m_added->setHidden(true);
    }
}

// Places the portrait left, the button or label right and the name between. If the margin were 10,
// the portrait 40 and the button 60 in a row 320 wide, the button would start at 250 and the name
// run from 60 to 240.
void AddRelativesViewCell::layoutSubviews()
{
    UITableViewCell::layoutSubviews();
    const CGFloat w = contentView()->bounds().width();
    const CGFloat h = contentView()->bounds().height();
    const CGFloat side = AddRelatives::kPortraitSide;
    m_portrait->setFrame(CGRect(kMargin, (h - side) / 2, side, side));
    const CGRect right(w - kMargin - AddRelatives::kButtonWidth, (h - AddRelatives::kButtonHeight) / 2, AddRelatives::kButtonWidth,
                       AddRelatives::kButtonHeight);
    m_add->setFrame(right);
    m_added->setFrame(right);
    const CGFloat left = kMargin * 2 + side;
    // Television rows have no button or label, so their longer name may run to the right margin.
    const CGFloat nameRight = m_type == TypeTV ? w - kMargin : right.x() - kMargin;
    m_name->setFrame(CGRect(left, 0, nameRight - left, h));
}

// Opens the user's card for may-know rows. Address-book and television rows hold an OLBuddy
// instead and do nothing here.
void AddRelativesViewCell::headImageTapped()
{
    if (m_type != TypeMayknow || !m_mayknow)
        return;
    if (OrvaleFaceAppDelegate* a = OrvaleFaceAppDelegate::shared())
        a->showBuddyInfo(viewController(this), m_mayknow->userId());
}

// Takes one of three ways: a may-know person is added by user id, a registered entry by mobile
// number, and an entry without an account gets an SMS invitation. A request refused at once is
// reported here, a later failure in asyncAddBuddyCallback.
void AddRelativesViewCell::btnAddClicked()
{
    OLBuddyManager* m = ContactInvite::buddies();
    OLError error;
    if (m_type == TypeMayknow && m_mayknow) {
        // No context is passed here, and that absence is how asyncAddBuddyCallback tells a
        // may-know request from an address-book one.
        if (!m || !m->asyncAddBuddy(m_mayknow->userId(), OLAsyncCallback(this, &AddRelativesViewCell::asyncAddBuddyCallback), &error))
            sayError(error);
        return;
    }
    // A local copy, because the cell may be reused for another person before the answer or the
    // invitation code arrives.
    const OLBuddyPtr entry = m_buddy;
    if (!entry)
        return;
    if (entry->isRegistered()) {
        // The entry travels as the callback's context, so the answer is applied to the person
        // asked for and not to whoever the row shows then.
        const OLAsyncCallback done(this, &AddRelativesViewCell::asyncAddBuddyCallback, QVariant::fromValue(entry));
        if (!m || !m->asyncAddBuddy(entry->mobile(), done, &error))
            sayError(error);
        return;
    }
    // Becomes null if the cell is destroyed before the code arrives, and the callback then does
    // nothing.
    QPointer<AddRelativesViewCell> self(this);
    UIViewController* screen = viewController(this);
    // The screen's view hosts the request when the cell is on a screen; otherwise the cell stands
    // in for it.
    OLWithInviteCode(screen ? screen->view() : static_cast<UIView*>(this), [self, entry](const QString& code) {
        if (self)
            OLInviteBySMS(viewController(self), code, entry->mobile(), self);
    });
}

// Handles the answer to both kinds of add request. A failure is reported and changes neither the
// row nor the invited mark.
void AddRelativesViewCell::asyncAddBuddyCallback(const OLAsyncResult& result)
{
    if (!result.successed()) {
        sayError(result.error());
        return;
    }
    const OLBuddyPtr entry = result.context().value<OLBuddyPtr>();
    // No entry in the context means a may-know request. Setting the same person again checks the
    // buddy list afresh and switches to the added label if the number is now there. If the row was
    // reused for an entry, m_mayknow is null and nothing is redrawn.
    if (!entry) {
        setMayknow(m_mayknow);
        return;
    }
    // The person asked for is the context: the cell may show somebody else by now.
    setInvited(entry, true);
    // Redraws only when the row still shows this entry. Otherwise setBuddy would put the old
    // person into a row that now belongs to someone else.
    if (entry == m_buddy)
        setBuddy(entry);
    if (entry->isRegistered())
        if (OLBuddyManager* m = ContactInvite::buddies()) {
            // The new relative's remark is the name on the user's card.
            OLError ignored;
            // Sent with an empty callback and its error dropped: the person has been added
            // already, so a failed remark is not reported.
            m->asyncModifyBuddyAlias(entry->mobile(), entry->name(), OLAsyncCallback(), &ignored);
        }
}

// A null error has nothing to say, so no alert appears for it.
void AddRelativesViewCell::sayError(const OLError& error)
{
    if (error.isNull())
        return;
    if (OrvaleFaceAppDelegate* a = OrvaleFaceAppDelegate::shared())
        a->showAlert(viewController(this), error.getDescription());
}

void AddRelativesViewCell::messageComposeViewControllerDidFinishWithResult(MFMessageComposeViewController* controller,
                                                                           MessageComposeResult result)
{
    OLInviteSheetFinished(controller, result);
}

// Builds the search bar, the table, its header with two buttons and its footer note, and only then
// loads, since the loads write to the table and the note. loadData is virtual, so a subclass
// decides what this last step does.
void AddRelativesViewController::viewDidLoad()
{
    BaseUIViewController::viewDidLoad();
    setTitle(QStringLiteral("添加亲友"));
    view()->setBackgroundColor(relScreenBackground());
    // A view without a size yet gets 320 by 480 to lay out in, and the autoresizing masks adapt
    // the search bar and table once the real size is known.
    const CGFloat w = view()->bounds().width() > 0 ? view()->bounds().width() : 320;
    const CGFloat h = view()->bounds().height() > 0 ? view()->bounds().height() : 480;
    const CGFloat m = AddRelatives::kSearchMargin;
    m_searchBar = new SearchBarView(CGRect(m, m, w - 2 * m, kSearchBarHeight));
    m_searchBar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_searchBar->setDelegate(this);
    view()->addSubview(m_searchBar);
    // The table starts below the search bar plus its margin above and the same margin below.
    const CGFloat top = kSearchBarHeight + 2 * m;
    m_table = new UITableView(CGRect(0, top, w, h - top), UITableViewStylePlain);
    m_table->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_table->setDataSource(this);
    m_table->setDelegate(this);
    auto* actions = new UIView(CGRect(0, 0, w, AddRelatives::kActionsHeight));
    // Three margins are taken off: left, between the buttons and right. With a width of 320 and a
    // margin of 10, each button would be 145 wide, the second running from 165 to 310.
    const CGFloat buttonWidth = (w - 3 * kMargin) / 2;
    const CGFloat buttonHeight = AddRelatives::kActionsHeight - 2 * OLSpacing::kSmall;
    m_invite = new UIButton(CGRect(kMargin, OLSpacing::kSmall, buttonWidth, buttonHeight));
    m_invite->setTitle(QStringLiteral("邀请亲友"), UIControlStateNormal);
    OLStylePrimaryButton(m_invite);
    m_invite->addTarget(this, &AddRelativesViewController::btnInviteToMemberPoints, UIControlEventTouchUpInside);
    m_bindTV = new UIButton(CGRect(2 * kMargin + buttonWidth, OLSpacing::kSmall, buttonWidth, buttonHeight));
    m_bindTV->setTitle(QStringLiteral("绑定电视"), UIControlStateNormal);
    OLStyleSecondaryButton(m_bindTV);
    m_bindTV->addTarget(this, &AddRelativesViewController::btnBindTVClicked, UIControlEventTouchUpInside);
    actions->addSubview(m_invite);
    actions->addSubview(m_bindTV);
    // As the table's header, the buttons scroll away with the rows instead of staying fixed like
    // the search bar.
    m_table->setTableHeaderView(actions);
    m_bookNote = new AddressBookNoteView(w);
    m_bookNote->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_table->setTableFooterView(m_bookNote);
    view()->addSubview(m_table);

    loadData();
}

void AddRelativesViewController::loadData()
{
    loadMayKnowList();
    readAddressBook();
}

// Reads the book when access is given and then starts the check; when it is denied, it shows the
// reason in the footer note.
void AddRelativesViewController::readAddressBook()
{
    // Taken before the book is opened and copied into the callback, so the reading works with the
    // relatives as they were at this moment.
    const QSet<QString> relatives = RelativesAddressBook::relativesMobiles(ContactInvite::buddies());
    RelativesAddressBook::openOnPage(
        this,
        [this, relatives](const QList<ABPerson>& people) {
            m_entries = RelativesAddressBook::read(people, RelativesAddressBook::Reading::Check, relatives);
            // An empty string clears a note left by an earlier reading.
            showBookNote(m_entries.records.isEmpty() ? RelativesAddressBook::emptyText(RelativesAddressBook::Reading::Check) : QString());
            loadAddressBook();
        },
        [this] { showBookNote(RelativesAddressBook::deniedText()); });
}

void AddRelativesViewController::showBookNote(const QString& text)
{
    if (!m_bookNote || !m_table)
        return;
    m_bookNote->setText(text);
    // Setting the same view again makes the table take up the footer's size after the text change.
    m_table->setTableFooterView(m_bookNote);
}

// Takes the list the manager already holds, then asks for a newer one. A failed or empty answer
// leaves the held list in place.
void AddRelativesViewController::loadMayKnowList()
{
    OLMayknowManager* m = OLFactory::GetInstance()->mayknowManager();
    if (!m)
        return;
    m_mayknown = m->mayknowList();
    QPointer<AddRelativesViewController> self(this);
    // The error argument is null, so a request refused at once goes unreported.
    m->asyncGetMayknowList(OLAsyncCallback([self](const OLAsyncResult& r) {
                               if (!self || !r.successed())
                                   return;
                               const QList<OLMayknowPtr> list = r.result().value<QList<OLMayknowPtr>>();
                               if (list.isEmpty())
                                   return;
                               self->m_mayknown = list;
                               self->m_table->reloadData();
                           }),
                           nullptr);
}

// Sends the numbers just read to be checked for accounts. The rows change when the answer reaches
// asyncCheckPassportsCallback; with no numbers or no manager nothing is sent.
void AddRelativesViewController::loadAddressBook()
{
    const QStringList numbers = RelativesAddressBook::mobilesOf(m_entries);
    OLBuddyManager* m = ContactInvite::buddies();
    OLError ignored; // nothing to check is refused at once and said by no one
    if (m && !numbers.isEmpty())
        m->asyncCheckPassports(numbers, OLAsyncCallback(this, &AddRelativesViewController::asyncCheckPassportsCallback), &ignored);
}

void AddRelativesViewController::asyncCheckPassportsCallback(const OLAsyncResult& result)
{
    if (!result.successed()) {
        if (OrvaleFaceAppDelegate* a = OrvaleFaceAppDelegate::shared(); a && !result.error().isNull())
            a->showAlert(this, result.error().getDescription());
        return;
    }
    // The answer is matched with m_entries as they are now, so the entries must be in place before
    // the check is sent, as readAddressBook does.
    showCheckResult(m_entries, result.result().value<OLCheckMobilesResult>());
}

// Splits the entries by the check result into the two address-book sections and redraws. It also
// works before the table exists, in which case only the lists are filled.
void AddRelativesViewController::showCheckResult(const RelativesAddressBook::Entries& entries, const OLCheckMobilesResult& result)
{
    // Called from the check callback, entries is m_entries itself and this assignment changes
    // nothing; other callers bring their own.
    m_entries = entries;
    RelativesAddressBook::CheckSections s = RelativesAddressBook::applyCheck(m_entries, result);
    m_registered = std::move(s.registered);
    m_unregistered = std::move(s.unregistered);
    if (m_table)
        m_table->reloadData();
}

// Opens the search screen with the typed text. If that screen or the navigation controller is
// unavailable, it returns before the field is cleared, so the text is kept.
void AddRelativesViewController::SearchBarViewSearch(SearchBarView* bar, const QString& text)
{
    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    const UIStoryboardPtr board = app ? app->mainStory() : UIStoryboard::storyboardWithName(QStringLiteral("FYMain"));
    auto* search = board ? qobject_cast<FYSearchViewController*>(board->instantiateViewControllerWithIdentifier(QStringLiteral("SearchViewController")))
                         : nullptr;
    if (!search || !navigationController())
        return;
    // The text is handed over before the field is emptied, and both happen before the push.
    search->setSearchText(text);
    bar->textField()->setText(QString());
    navigationController()->pushViewController(search, true);
}

void AddRelativesViewController::btnInviteToMemberPoints() { doMemberPointsInvite(this, this); }

// The television screen is opened from the callback given to tryLogin, not directly, and only if
// this screen still exists by then.
void AddRelativesViewController::btnBindTVClicked()
{
    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    if (!app)
        return;
    QPointer<AddRelativesViewController> self(this);
    app->tryLogin(this, QStringLiteral("登录后就可以绑定电视，分享照片在电视看啦"), QStringLiteral("Visitor_Bind_TV"), [self, app] {
        if (self)
            app->showAddRelativesBindTV(self);
    });
}

void AddRelativesViewController::messageComposeViewControllerDidFinishWithResult(MFMessageComposeViewController* controller,
                                                                                 MessageComposeResult result)
{
    OLInviteSheetFinished(controller, result);
}

// The section numbers here must agree with the order of kSectionTitles and with the choice of list
// in tableViewCellForRowAtIndexPath.
NSInteger AddRelativesViewController::tableViewNumberOfRowsInSection(UITableView*, NSInteger section)
{
    switch (section) {
    case 0: return m_mayknown.size();
    case 1: return m_registered.size();
    case 2: return m_unregistered.size();
    default: return 0;
    }
}

// Reuses or creates a cell and fills it. Televisions go through here as well, with TypeTV and a
// buddy.
UITableViewCell* AddRelativesViewController::personCell(UITableView* tableView, int type, const OLMayknowPtr& mayknow, const OLBuddyPtr& buddy)
{
    auto* cell = qobject_cast<AddRelativesViewCell*>(tableView->dequeueReusableCellWithIdentifier(AddRelativesViewCell::kReuseIdentifier));
    if (!cell)
        cell = new AddRelativesViewCell;
    // The order matters: clear drops the person of either kind left from the last use, and the
    // type must be set before setBuddy, which lays out its text by it.
    cell->clear();
    cell->setType(type);
    if (type == AddRelativesViewCell::TypeMayknow)
        cell->setMayknow(mayknow);
    else
        cell->setBuddy(buddy);
    return cell;
}

UITableViewCell* AddRelativesViewController::tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    // value returns a null pointer for a row outside the list, which the cell's setters accept.
    if (indexPath.section() == 0)
        return personCell(tableView, AddRelativesViewCell::TypeMayknow, m_mayknown.value(indexPath.row()), nullptr);
    return personCell(tableView, AddRelativesViewCell::TypeAddressBook, nullptr,
                      (indexPath.section() == 1 ? m_registered : m_unregistered).value(indexPath.row()));
}

CGFloat AddRelativesViewController::tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath&) { return AddRelatives::kRowHeight; }

CGFloat AddRelativesViewController::tableViewHeightForHeaderInSection(UITableView* tableView, NSInteger section)
{
    // An empty list shows no heading.
    return tableViewNumberOfRowsInSection(tableView, section) > 0 ? AddRelatives::kHeaderHeight : 0;
}

// Builds a new band on each call. The television screen uses it for its footer too, so headings
// and footer look alike.
UIView* AddRelativesViewController::headingBand(UITableView* tableView, const QString& title)
{
    auto* header = new UIView(CGRect(0, 0, tableView->bounds().width(), AddRelatives::kHeaderHeight));
    header->setBackgroundColor(AddRelatives::headerBackground());
    auto* label = new UILabel(CGRect(AddRelatives::kHeaderLeft, 0, tableView->bounds().width() - 2 * AddRelatives::kHeaderLeft,
                                     AddRelatives::kHeaderHeight));
    label->setFont(AddRelatives::headerFont());
    label->setTextColor(AddRelatives::headerText());
    label->setText(title);
    header->addSubview(label);
    return header;
}

namespace {
// Indexed by section: may-know people, registered entries, unregistered entries. A reordering must
// be repeated in the row counts and the cell lookup.
const QString kSectionTitles[] = {QStringLiteral("可能认识的亲友"), QStringLiteral("手机通讯录（托维玛用户）"),
                                  QStringLiteral("手机通讯录（非托维玛用户）")};
} // namespace

UIView* AddRelativesViewController::tableViewViewForHeaderInSection(UITableView* tableView, NSInteger section)
{
    // The range check keeps the index within the three titles.
    if (section < 0 || section > 2 || tableViewNumberOfRowsInSection(tableView, section) == 0)
        return nullptr;
    return headingBand(tableView, kSectionTitles[section]);
}

// A may-know row opens the user's card; an address-book row is merely deselected.
void AddRelativesViewController::tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
    if (indexPath.section() != 0)
        return;
    if (const OLMayknowPtr m = m_mayknown.value(indexPath.row()))
        if (OrvaleFaceAppDelegate* a = OrvaleFaceAppDelegate::shared())
            a->showBuddyInfo(this, m->userId());
}

// Ends the subscription made in viewDidLoad, so no buddy-list event is delivered to a destroyed
// screen.
AddRelativesBindTVViewController::~AddRelativesBindTVViewController() { OLNotificationCenter::defaultCenter().removeObserver(this); }

// Lets the base build the common views, then rearranges them: search and invite are hidden, and
// the bind button moves into the help header.
void AddRelativesBindTVViewController::viewDidLoad()
{
    OLEventHandler(QStringLiteral("ol.event.buddylistupdate")).attachEvent(this, &AddRelativesBindTVViewController::onEventBuddyLsChanged);
    // The base ends by calling loadData, which resolves to this class and returns at once because
    // m_help is still null. The real first load is loadTV at the end of this method.
    AddRelativesViewController::viewDidLoad();
    setTitle(QStringLiteral("电视账号"));
    // No search here: the table takes the whole screen under the help header.
    m_searchBar->setHidden(true);
    static_cast<UIView*>(m_table)->setFrame(view()->bounds());
    m_invite->setHidden(true);
    const CGFloat w = m_table->bounds().width();
    m_help = new UIView(CGRect(0, 0, w, AddRelatives::kHelpHeight));
    // Three margins are subtracted: above the note, between note and button, and below the button.
    // With a help height of 200, a margin of 10 and a control height of 40, the note would span 10
    // to 140 and the button 150 to 190.
    auto* note = new UILabel(CGRect(kMargin, kMargin, w - 2 * kMargin, AddRelatives::kHelpHeight - 3 * kMargin - OLSpacing::kControlHeight));
    note->setNumberOfLines(0);
    note->setTextAlignment(NSTextAlignmentCenter);
    note->setFont(AddRelatives::nameFont());
    note->setTextColor(AddRelatives::headerText());
    note->setText(QStringLiteral("绑定家里的电视，照片和视频在电视上和家人一起看"));
    m_help->addSubview(note);
    // btnBindTVClicked is not virtual, so the base's target would still call the base method. It
    // is removed, or a tap would run both.
    m_bindTV->removeTarget(this, UIControlEventTouchUpInside);
    m_bindTV->addTarget(this, &AddRelativesBindTVViewController::btnBindTVClicked, UIControlEventTouchUpInside);
    m_bindTV->setFrame(CGRect(kMargin, AddRelatives::kHelpHeight - kMargin - OLSpacing::kControlHeight, w - 2 * kMargin, OLSpacing::kControlHeight));
    // This takes the button out of the base's header, which the table deletes when showTelevisions
    // replaces it.
    m_help->addSubview(m_bindTV);
    loadTV();
}

// Reloads the televisions and, if there are some, the people below them. Called for each
// successful buddy-list event.
void AddRelativesBindTVViewController::loadData()
{
    if (!m_help)
        return; // the first load comes once the view is built
    // Must come first, because showTelevisions inside it sets the m_noData tested next.
    loadTV();
    if (m_noData)
        return;
    loadMayKnowList();
    readAddressBook();
    m_table->reloadData();
}

// Picks the televisions out of the buddy list. Without a manager the list stays empty and the
// screen shows its help.
void AddRelativesBindTVViewController::loadTV()
{
    QList<OLBuddyPtr> tv;
    if (OLBuddyManager* m = ContactInvite::buddies())
        for (const OLBuddyPtr& b : m->buddyList())
            if (b && b->isTV())
                tv.append(b);
    showTelevisions(tv);
}

// Switches the screen between help and lists. It needs m_help and m_table, so viewDidLoad must
// have built them.
void AddRelativesBindTVViewController::showTelevisions(const QList<OLBuddyPtr>& televisions)
{
    m_tv = televisions;
    // Kept before m_noData is overwritten, to notice the change from none to some. m_noData starts
    // as true, so a first call with televisions counts as that change.
    const bool wasEmpty = m_noData;
    m_noData = m_tv.isEmpty();
    // The frame is set before the view is given to the table again, so that the table takes the
    // new height.
    m_help->setFrame(CGRect(0, 0, m_table->bounds().width(), m_noData ? AddRelatives::kHelpHeight : 0));
    m_help->setHidden(!m_noData);
    // The help header stays the table's header (with no height while televisions are bound): a header replaced
    // is deleted by the table, and the help comes back when the last television goes.
    m_table->setTableHeaderView(m_help);
    m_table->setSeparatorStyle(m_noData ? UITableViewCellSeparatorStyleNone : UITableViewCellSeparatorStyleSingleLine);
    m_table->reloadData();
    // Loads the people when the first television appears and no book entries are held. Opening
    // with two televisions loads them; going from two to three does not, and neither does a return
    // from none while entries from before are still held.
    if (wasEmpty && !m_noData && m_entries.records.isEmpty()) {
        loadMayKnowList();
        readAddressBook();
    }
}

// Events without a result object, or with a failed one, leave the screen as it is.
void AddRelativesBindTVViewController::onEventBuddyLsChanged(const OLNotification& n)
{
    if (n.object() && n.object()->successed())
        loadData();
}

// Without televisions there is the single help row. Otherwise section 0 holds the televisions and
// the rest are the base's, one lower: section 2 here is the base's section 1, the registered
// entries.
NSInteger AddRelativesBindTVViewController::tableViewNumberOfRowsInSection(UITableView* tableView, NSInteger section)
{
    if (m_noData)
        return section == 0 ? 1 : 0;
    return section == 0 ? m_tv.size() : AddRelativesViewController::tableViewNumberOfRowsInSection(tableView, section - 1);
}

UITableViewCell* AddRelativesBindTVViewController::tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    if (m_noData) {
        // An identifier different from the person cells' keeps the plain help cell and the
        // AddRelativesViewCell rows in separate reuse queues.
        const QString id = QStringLiteral("Cell");
        UITableViewCell* cell = tableView->dequeueReusableCellWithIdentifier(id);
        if (!cell)
            cell = new UITableViewCell(UITableViewCellStyleDefault, id);
        cell->textLabel()->setTag(1);
        cell->textLabel()->setFont(AddRelatives::nameFont());
        cell->textLabel()->setText(QStringLiteral("如何绑定电视账号"));
        cell->setAccessoryType(UITableViewCellAccessoryDisclosureIndicator);
        return cell;
    }
    if (indexPath.section() == 0)
        return personCell(tableView, AddRelativesViewCell::TypeTV, nullptr, m_tv.value(indexPath.row()));
    // The row stays and the section drops by one, so section 3 here becomes the base's section 2,
    // the unregistered entries.
    return AddRelativesViewController::tableViewCellForRowAtIndexPath(tableView, NSIndexPath::indexPathForRow(indexPath.row(), indexPath.section() - 1));
}

CGFloat AddRelativesBindTVViewController::tableViewHeightForHeaderInSection(UITableView* tableView, NSInteger section)
{
    if (m_noData)
        return AddRelatives::kHelpRowGap;
    return section == 0 ? 0 : AddRelativesViewController::tableViewHeightForHeaderInSection(tableView, section - 1);
}

UIView* AddRelativesBindTVViewController::tableViewViewForHeaderInSection(UITableView* tableView, NSInteger section)
{
    // Neither the help row nor the televisions have a heading view.
    if (m_noData || section == 0)
        return nullptr;
    return AddRelativesViewController::tableViewViewForHeaderInSection(tableView, section - 1);
}

CGFloat AddRelativesBindTVViewController::tableViewHeightForFooterInSection(UITableView*, NSInteger section)
{
    // The condition mirrors the one in tableViewViewForFooterInSection, and the two must change
    // together, or the table would reserve space without a band or get a band without height. The
    // header height fits because headingBand draws the footer.
    return !m_noData && section == 0 && !m_tv.isEmpty() ? AddRelatives::kHeaderHeight : 0;
}

UIView* AddRelativesBindTVViewController::tableViewViewForFooterInSection(UITableView* tableView, NSInteger section)
{
    if (m_noData || section != 0 || m_tv.isEmpty())
        return nullptr;
    return headingBand(tableView, QStringLiteral("添加更多亲友，电视看到的内容会更丰富～"));
}

// With televisions bound, their rows are merely deselected and the others go to the base with the
// section lowered by one. Without them, the one row opens the binding help.
void AddRelativesBindTVViewController::tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    if (!m_noData) {
        if (indexPath.section() == 0)
            tableView->deselectRowAtIndexPath(indexPath, true);
        else
            AddRelativesViewController::tableViewDidSelectRowAtIndexPath(tableView, NSIndexPath::indexPathForRow(indexPath.row(), indexPath.section() - 1));
        return;
    }
    tableView->deselectRowAtIndexPath(indexPath, true);
    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    const UIStoryboardPtr board = app ? app->settingTVMStory() : UIStoryboard::storyboardWithName(QStringLiteral("SettingTVM"));
    if (UIViewController* help = board ? board->instantiateViewControllerWithIdentifier(QStringLiteral("BindTVIntroduce")) : nullptr;
        help && navigationController())
        navigationController()->pushViewController(help, true);
}

// Only television rows can be swiped for deletion; the help row, also in section 0, is excluded by
// m_noData.
bool AddRelativesBindTVViewController::tableViewCanEditRowAtIndexPath(UITableView*, const NSIndexPath& indexPath)
{
    return !m_noData && indexPath.section() == 0;
}

// Asks the manager to remove the television. The row is not taken out here: it stays until the
// answer succeeds and loadTV reads the list again.
void AddRelativesBindTVViewController::tableViewCommitEditingStyle(UITableView*, UITableViewCellEditingStyle style, const NSIndexPath& indexPath)
{
    const OLBuddyPtr tv = m_tv.value(indexPath.row());
    OLBuddyManager* m = ContactInvite::buddies();
    if (style != UITableViewCellEditingStyleDelete || m_noData || indexPath.section() != 0 || !tv || !m)
        return;
    QPointer<AddRelativesBindTVViewController> self(this);
    // Shared by an immediate refusal and a failed answer, so both show the same alert. It holds a
    // QPointer because the answer may come after the screen is gone.
    const auto failed = [self](const OLError& error) {
        if (OrvaleFaceAppDelegate* a = OrvaleFaceAppDelegate::shared(); a && self)
            a->showAlert(self, QStringLiteral("删除失败:%1").arg(error.getDescription()));
    };
    OLError error;
    if (!m->asyncDeleteBuddy(tv->friendId(), OLAsyncCallback([self, failed](const OLAsyncResult& r) {
                                 if (!self)
                                     return;
                                 if (r.successed())
                                     self->loadTV();
                                 else
                                     failed(r.error());
                             }),
                             &error))
        failed(error);
}

// Hides the base method of the same name and is connected in viewDidLoad. Unlike that one, it goes
// straight to the choice of binding type without tryLogin.
void AddRelativesBindTVViewController::btnBindTVClicked()
{
    if (OrvaleFaceAppDelegate* a = OrvaleFaceAppDelegate::shared())
        a->showBindTVType(this);
}
