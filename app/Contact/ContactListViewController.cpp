/*
 * Shows the contacts in a table grouped by first letter, under a header that holds a search bar,
 * an entry bar and a network tip. People come from m_source or the buddy manager, are sorted and
 * grouped into m_buddyList, and reach the screen through showTable, which puts a list into
 * m_tableList; the table's data methods read that list alone. A search shows a filtered list
 * instead, and while m_isSearch is set a buddy event renews m_buddyList without touching the shown
 * results. viewDidLoad has to build the header before the first showTable, because the header's
 * layout depends on the search state.
 */
#include "ContactListViewController.h"

#include "Base/OLEventHandler.h"
#include "Base/OLEvents.h"
#include "Base/OLFactory.h"
#include "Base/OLLog.h"
#include "Common/ContactBaseCell.h"
#include "ContactStyle.h"
#include "Login/LoginCommon.h"
#include "Manager/Model/OLBuddyOrder.h"
#include "Manager/OLBuddyManager.h"
#include "Manager/OLLoginManager.h"
#include "OrvaleFaceAppDelegate.h"
#include "Utils/OLBIData.h"
#include "ui/ContactEntryBar.h"

using namespace ContactStyle;

namespace {
// The event names the list rebuilds on: the buddy list, a buddy's details, the black list.
constexpr const char* kRebuildEvents[] = {"ol.event.buddylistupdate", "ol.event.buddysinfochanged",
                                          "ol.event.blacklistchanged"};

// Works on the first character only, upper-cased: "amy" gives A, while "7up" and an empty name
// give the null QChar, which sortBuddyList reads as "no section of its own".
QChar sectionLetter(const QString& orderName)
{
    if (orderName.isEmpty())
        return {};
    const QChar c = orderName.at(0).toUpper();
    return c >= u'A' && c <= u'Z' ? c : QChar();
}

// The six fields a search looks in, as the match compares them: the alias and the name lower-cased, both pinyin
// as stored, the mobile and the user id.
std::array<QString, 6> searchFields(const OLBuddy& b)
{
    // The order of the fields does not matter to the match, which stops at the first hit. Alias
    // and name are lowered here once, so a search over many people does not repeat it for each
    // typed character.
    return {b.alias().toLower(), b.aliasPinyin(), b.name().toLower(), b.namePinyin(), b.mobile(), b.friendId()};
}

// LOWERED (a non-empty lower-cased text) occurs in one of FIELDS; an empty field never matches.
bool fieldsMatch(const std::array<QString, 6>& fields, const QString& lowered)
{
    // LOWERED has to be non-empty, since QString::contains finds an empty text in every string.
    for (const QString& f : fields)
        if (!f.isEmpty() && f.contains(lowered))
            return true;
    return false;
}
} // namespace

ContactListViewController::ContactListViewController() = default;

ContactListViewController::~ContactListViewController()
{
    OLLog(OLLogLevelInfo, QStringLiteral("ContactListViewController 析构!"));
    // Takes the page off the notification center, so a later notification does not call into a
    // destroyed object.
    OLNotificationCenter::defaultCenter().removeObserver(this);
}

void ContactListViewController::viewDidLoad()
{
    BaseTableViewController::viewDidLoad();
    // One handler serves these events: whichever of them fires, the whole list is read and grouped
    // again.
    for (const char* name : kRebuildEvents)
        OLEventHandler(QLatin1String(name)).attachEvent(this, &ContactListViewController::onBuddyEvent);
    const CGFloat w = view()->bounds().width();
    m_header = new UIView(CGRect(0, 0, w, kSearchBarHeight + kEntryBarHeight));
    m_searchBar = new ContactSearchBar(CGRect(0, 0, w - kSearchBarRightInset, kSearchBarHeight));
    m_searchBar->setDelegate(this);
    m_searchBar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_header->addSubview(m_searchBar);
    initViewTop();
    tableView()->setTableHeaderView(m_header);
    // In UIKit, a footer of zero height keeps a plain table from drawing separator lines for empty
    // rows below the last one.
    tableView()->setTableFooterView(new UIView(CGRect(0, 0, w, 0)));
    m_header->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    tableView()->setRowHeight(kContactRowHeight);
    // The tip is added to m_header, so the header must exist by now. As the last subview added it
    // is drawn over the search bar and the entry bar.
    NetTipRepare();
    OLLoginManager* login = OLFactory::GetInstance()->loginManager();
    if (login) {
        // The present status is applied once by hand, because the event attached next tells only
        // of later changes.
        NetTipCheck(login->currentLoginStatus());
        login->eventLoginStatuschanged().attachEvent(this, &ContactListViewController::onLoginStatusChanged);
    }
    updateBuddyList();
    setTitle(QStringLiteral("联系人"));
    initAddButton();
    initRandomCallButton();
}

// --- The list

ContactGroupList ContactListViewController::sortBuddyList(const QList<OLBuddyPtr>& buddies,
                                                          const std::function<bool(const OLBuddy&)>& isService)
{
    // Walks the sorted people once with one group open at a time. A letter is compared only with
    // the open group's, so people of the same letter must arrive next to each other, which is the
    // sort's task.
    ContactGroupList result;
    // Starting with "#" gives firstLetter a character to compare from the first person on, and
    // collects those who come before any letter.
    ContactGroup open{QStringLiteral("#"), {}};
    for (const OLBuddyPtr& b : OLBuddySortByOrderName(buddies)) {
        // Null entries and service accounts are left out. A given isService decides in place of
        // the buddy's own flag.
        if (!b || (isService ? isService(*b) : b->isService()))
            continue;
        const QChar letter = sectionLetter(orderName(*b));
        // Order names "1x", "amy", "ann", "bob" open "#", A and B: "ann" joins A because the
        // letter is unchanged. A person without a letter never opens a group but joins the one
        // that is open, even after a letter has been seen.
        if (!letter.isNull() && letter != open.firstLetter.at(0)) {
            // Only the initial "#" can be empty here; a letter's group receives its first person
            // right after it is opened.
            if (!open.contactList.isEmpty())
                result.append(std::move(open));
            open = ContactGroup{QString(letter), {}};
        }
        open.contactList.append(b);
    }
    // The loop stores a group only when the next one opens, so the last is stored here. Without
    // people, or with service accounts only, the result stays empty.
    if (!open.contactList.isEmpty())
        result.append(std::move(open));
    // Names before the first letter (digits, an empty order name) go last, after "Z".
    if (!result.isEmpty() && result.first().firstLetter == QLatin1String("#"))
        result.move(0, result.size() - 1);
    return result;
}

// Makes the fields anew for a single buddy, without the entries that filter keeps. An empty search
// matches a buddy with at least one filled field.
bool ContactListViewController::contactSearchStr(const OLBuddy& buddy, const QString& search)
{
    return fieldsMatch(searchFields(buddy), search.toLower());
}

void ContactListViewController::updateBuddyList()
{
    // A set m_source takes precedence even when it returns nobody. With neither source nor manager
    // the list becomes empty.
    QList<OLBuddyPtr> people;
    if (m_source)
        people = m_source();
    else if (OLBuddyManager* buddies = OLFactory::GetInstance()->buddyManager())
        people = buddies->buddyList();
    // The search entries hold group indexes into m_buddyList, so they must be dropped whenever it
    // is replaced; an old index could name another group or lie past the end.
    m_buddyList = sortBuddyList(people);
    // The search fields are made again by the next search (during a search the shown results stay as they are).
    m_searchEntries.clear();
    m_searchReady = false;
    if (!m_isSearch)
        showTable(m_buddyList);
}

void ContactListViewController::filter(const QString& text)
{
    // Clearing the text ends the search and brings back the full list, including changes that
    // arrived meanwhile. The flag is reset first because showTable lays out the header by it.
    if (text.isEmpty()) {
        m_isSearch = false;
        showTable(m_buddyList);
        return;
    }
    m_isSearch = true;
    // The entries are built at the first search after a list change and reused for the following
    // keystrokes. They are stored group by group, an order the regrouping below relies on.
    if (!m_searchReady) {
        for (int g = 0; g < m_buddyList.size(); ++g)
            for (const OLBuddyPtr& b : m_buddyList[g].contactList)
                m_searchEntries.push_back(SearchEntry{g, b, searchFields(*b)});
        m_searchReady = true;
    }
    const QString lowered = text.toLower();
    ContactGroupList found;
    int last = -1;
    for (const SearchEntry& e : m_searchEntries) {
        if (!fieldsMatch(e.fields, lowered))
            continue;
        // A group is opened only at its first match: hits from groups 0, 0 and 2 give two
        // sections, and group 1 leaves no empty header. Comparing with the last index is enough
        // because the indexes never decrease.
        if (e.group != last) {
            found.append(ContactGroup{m_buddyList[e.group].firstLetter, {}});
            last = e.group;
        }
        found.last().contactList.append(e.buddy);
    }
    showTable(std::move(found));
}

void ContactListViewController::showTable(ContactGroupList list)
{
    // The new list must be in place before reloadData, since the table then asks for sections and
    // rows from it. The view check allows a call before the page is loaded.
    m_tableList = std::move(list);
    layoutHeader();
    if (isViewLoaded())
        tableView()->reloadData();
}

void ContactListViewController::onBuddyEvent(const OLNotification&) { updateBuddyList(); }

// --- Search bar

void ContactListViewController::searchBarTextDidChange(ContactSearchBar*, const QString& text)
{
    OLBIReportEvent(QStringLiteral("CONTACTER_LIST"), QStringLiteral("E043"));
    filter(text);
}

void ContactListViewController::searchBarSearchButtonClicked(ContactSearchBar* bar)
{
    // Filters once more with the bar's present text before the keyboard goes away; the results
    // stay on screen.
    filter(bar->text());
    bar->resignFirstResponder();
}

void ContactListViewController::searchBarCancelButtonClicked(ContactSearchBar* bar)
{
    // Must be reset before showTable, or layoutHeader would keep the entry bar hidden above the
    // full list.
    m_isSearch = false;
    showTable(m_buddyList);
    bar->resignFirstResponder();
}

// --- Entry bar

void ContactListViewController::initViewTop()
{
    m_viewTop = new ContactEntryBar(CGRect(0, kSearchBarHeight, view()->bounds().width(), kEntryBarHeight));
    m_viewTop->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_viewTop->btnMayKnown()->addTarget(this, &ContactListViewController::btnMayKnownClicked, UIControlEventTouchUpInside);
    m_viewTop->btnRecommend()->addTarget(this, &ContactListViewController::btnRecommendClicked, UIControlEventTouchUpInside);
    m_viewTop->btnDriftBottle()->addTarget(this, &ContactListViewController::btnBottleClicked, UIControlEventTouchUpInside);
    m_header->addSubview(m_viewTop);
}

// Returns early when the bar's visibility already fits the search state, so typing further
// characters does not set the table header again.
void ContactListViewController::layoutHeader()
{
    // The entry bar stands under the search bar while the whole list shows; search results follow the bar.
    if (!m_header || m_viewTop->isHidden() == m_isSearch)
        return;
    m_viewTop->setHidden(m_isSearch);
    m_header->setFrame(CGRect(0, 0, m_header->frame().width(), kSearchBarHeight + (m_isSearch ? 0 : kEntryBarHeight)));
    // UIKit takes over a header's changed height when the header is assigned again; without this
    // the rows would keep their old offset.
    tableView()->setTableHeaderView(m_header);
}

// Uses the app delegate's storyboard for the two boards it holds and loads by name otherwise, also
// when the delegate or its board is null. The result may be null, so callers check it before
// pushing.
UIViewController* ContactListViewController::sceneOf(const QString& board, const QString& identifier) const
{
    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    UIStoryboardPtr story;
    if (app && board == QLatin1String("Discover"))
        story = app->discoverStory();
    else if (app && board == QLatin1String("DriftBottle"))
        story = app->driftBottleStory();
    if (!story)
        story = UIStoryboard::storyboardWithName(board);
    return story ? story->instantiateViewControllerWithIdentifier(identifier) : nullptr;
}

void ContactListViewController::btnMayKnownClicked()
{
    if (UIViewController* page = sceneOf(QStringLiteral("Contact"), QStringLiteral("MayknowView")); page && navigationController())
        navigationController()->pushViewController(page, true);
}

void ContactListViewController::btnRecommendClicked()
{
    UIViewController* page = sceneOf(QStringLiteral("Discover"), QStringLiteral("DiscoverList"));
    if (!page || !navigationController())
        return;
    // Set by name through Qt's property system, so a misspelling would not be caught by the
    // compiler. It is set before the push, so the page has it by the time it appears.
    page->setProperty("isFromContactView", true);
    page->setHidesBottomBarWhenPushed(true);
    navigationController()->pushViewController(page, true);
}

void ContactListViewController::btnBottleClicked()
{
    if (UIViewController* page = sceneOf(QStringLiteral("DriftBottle"), QStringLiteral("BottleView")); page && navigationController())
        navigationController()->pushViewController(page, true);
}

// --- Network tip

void ContactListViewController::NetTipRepare()
{
    m_lbNetTip = new UILabel(CGRect(0, 0, view()->bounds().width(), kNetTipHeight));
    m_lbNetTip->setBackgroundColor(netTipBackground());
    m_lbNetTip->setTextColor(netTipText());
    m_lbNetTip->setText(QStringLiteral("网络无法连接，请稍后再试"));
    m_lbNetTip->setTextAlignment(NSTextAlignmentCenter);
    m_lbNetTip->setFont(netTipFont());
    m_lbNetTip->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_header->addSubview(m_lbNetTip);
}

// Only these two states change the tip; any other leaves it as it was.
void ContactListViewController::NetTipCheck(OLLoginStatus status)
{
    if (status == OLLoginStatus::Offline)
        NetTipShow(true);
    else if (status == OLLoginStatus::LoggedIn)
        NetTipShow(false);
}

void ContactListViewController::NetTipShow(bool shown)
{
    if (m_lbNetTip)
        m_lbNetTip->setHidden(!shown);
}

void ContactListViewController::onLoginStatusChanged(const OLNotification& n)
{
    const OLLoginStatusEvent e = OLReadLoginStatusEvent(n);
    // A failed event or one without a status says nothing usable, and the status may be
    // dereferenced only after this check.
    if (e.succeeded && e.status)
        NetTipCheck(*e.status);
}

// The tip lies in the table header and would scroll away with it. Moving it by the offset cancels
// that: at an offset of 120 it stands at y 120 in the header, which is again the top of the
// visible area.
void ContactListViewController::scrollViewDidScroll(UIScrollView* scrollView)
{
    // The tip stays at the top of what shows while the list scrolls.
    if (m_lbNetTip)
        m_lbNetTip->setFrame(CGRect(0, scrollView->contentOffset().y(), m_lbNetTip->frame().width(), kNetTipHeight));
}

// --- Table

NSInteger ContactListViewController::numberOfSectionsInTableView(UITableView*) { return m_tableList.size(); }

NSInteger ContactListViewController::tableViewNumberOfRowsInSection(UITableView*, NSInteger section)
{
    return section >= 0 && section < m_tableList.size() ? m_tableList[section].contactList.size() : 0;
}

UITableViewCell* ContactListViewController::tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    auto* cell = qobject_cast<ContactBaseCell*>(tableView->dequeueReusableCellWithIdentifier(kCellIdentifier));
    if (!cell)
        cell = new ContactBaseCell(kCellIdentifier);
    // Set for new and reused cells alike, as a reused cell still carries another row's person. The
    // indexes are not checked here; they are valid because the counts come from the same
    // m_tableList.
    cell->setBuddy(m_tableList[indexPath.section()].contactList[indexPath.row()]);
    return cell;
}

CGFloat ContactListViewController::tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath&) { return kContactRowHeight; }

CGFloat ContactListViewController::tableViewHeightForHeaderInSection(UITableView*, NSInteger section)
{
    return ContactGroupHeaderHeight(m_tableList, section, kSectionHeaderHeight);
}

QString ContactListViewController::tableViewTitleForHeaderInSection(UITableView*, NSInteger section)
{
    return ContactGroupHeaderTitle(m_tableList, section);
}

QStringList ContactListViewController::sectionIndexTitlesForTableView(UITableView*) { return ContactGroupIndexTitles(m_tableList); }

NSInteger ContactListViewController::tableViewSectionForSectionIndexTitle(UITableView*, const QString& title, NSInteger index)
{
    return ContactGroupSectionForIndexTitle(m_tableList, title, index);
}

NSIndexPath ContactListViewController::tableViewWillSelectRowAtIndexPath(UITableView*, const NSIndexPath& indexPath)
{
    m_selectedBuddy = m_tableList[indexPath.section()].contactList[indexPath.row()];
    // Returning the path unchanged lets the selection go on; in UIKit this method could also
    // redirect or refuse it.
    return indexPath;
}

void ContactListViewController::tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    // Looks the person up in the shown list, so a tap during a search opens the found person and
    // not the one at that place in the full list.
    const OLBuddyPtr buddy = m_tableList[indexPath.section()].contactList[indexPath.row()];
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared())
        app->showBuddyInfo(this, buddy->friendId());
    tableView->deselectRowAtIndexPath(indexPath, true);
}

// --- Adding people

void ContactListViewController::initAddButton()
{
    navigationItem()->setRightBarButtonItem(
        new UIBarButtonItem(QStringLiteral("添加"), UIBarButtonItemStylePlain, this, [this](UIBarButtonItem*) { btnAddClicked(); }));
}

void ContactListViewController::initRandomCallButton()
{
    navigationItem()->setLeftBarButtonItem(new UIBarButtonItem(QStringLiteral("随机通话"), UIBarButtonItemStylePlain, this,
                                                               [this](UIBarButtonItem*) { randomCallBtnClicked(); }));
}

void ContactListViewController::randomCallBtnClicked()
{
    // Without an app delegate the tap does nothing; the page keeps no state about the call.
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared())
        app->startRandomCall();
}

void ContactListViewController::btnAddClicked()
{
    // The add-contact screen: by number, from the address book or by a friend's code.
    UIViewController* page = sceneOf(QStringLiteral("Contact"), QStringLiteral("ContactAdd"));
    if (page && navigationController()) {
        // UIKit reads this flag during the push, so it has to be set beforehand.
        page->setHidesBottomBarWhenPushed(true);
        navigationController()->pushViewController(page, true);
    }
}
