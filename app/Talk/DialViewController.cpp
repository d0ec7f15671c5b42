/*
 * Runs the screen where a number is typed and called, with a list of people above the pad. Each
 * change of the digits arrives in keyboardViewValueUpdate, which sets m_isSearch and fills
 * m_filterList; tableList then picks that list or m_recentList for the table methods. The recent
 * list is rebuilt from the record source: the calls are sorted, reduced to distinct numbers and
 * turned into people. The call button and its neighbour slide through open and close, which share
 * m_closing so that a late animation end can't hide a button that was reopened. The toggle button
 * joins the tab bar when the screen appears and leaves it when the screen has gone.
 */
#include "DialViewController.h"

#include "Base/OLEventHandler.h"
#include "Base/OLFactory.h"
#include "Base/OLLog.h"
#include "Manager/Model/OLAccount.h"
#include "Manager/Model/OLLoginAccount.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLBuddyManager.h"
#include "Manager/OLLoginManager.h"
#include "Common/BaseViewController.h"
#include "OrvaleFaceAppDelegate.h"
#include "TalkStyle.h"
#include "Utils/OLBIData.h"

#include <algorithm>

namespace {
const QString kCellId = QStringLiteral("DialViewCell");
using TalkStyle::kDialButtonWidth;

// Both the row button and the key pad end here. With no app delegate the call is silently dropped.
void makeCall(const QString& number)
{
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared())
        app->makeCall(number, true);
}
} // namespace

// ---------------------------------------------------------------- cell

DialViewCell::DialViewCell(const QString& reuseIdentifier) : ContactBaseCell(reuseIdentifier)
{
    dialButton->setImage(UIImage::imageNamed(QStringLiteral("dial_row_video")), UIControlStateNormal);
    dialButton->addTarget(this, [this](UIControl*) { videoCallClick(); }, UIControlEventTouchUpInside);
}

void DialViewCell::videoCallClick()
{
    // A cell exists before setBuddy gives it a person, so a touch without one does nothing, and no
    // event is reported.
    if (!buddy())
        return;
    OLBIReportEvent(QStringLiteral("CALL"), QStringLiteral("E068"));
    // The row calls by the person's friendId, whereas the search matches on the mobile number; the
    // two can differ.
    makeCall(buddy()->friendId());
}

// ---------------------------------------------------------------- screen

DialViewController::DialViewController()
{
    // The lambda captures nothing and runs afresh on each reload, so it sees the managers as they
    // are then. A call found in both places does no harm, because recentNumbers keeps each number
    // once.
    m_recordSource = [] {
        // The kept call records, and the conversations whose last message is a call (calls older than the records).
        QList<OLConfluencePtr> records = OLConfluence::ofCallRecords();
        if (OLConversationManagerDelegate* conversations = OLFactory::GetInstance()->conversationManager())
            records += callRecordsOf(conversations->conversationList());
        return records;
    };
}

// Undoes the event attachments of viewDidLoad. The three buttons may have been deleted already
// with the tab bar that held them; their QPointers are then null, and deleting null does nothing.
DialViewController::~DialViewController()
{
    OLLog(OLLogLevelInfo, QStringLiteral("DialViewController 析构!"));
    OLNotificationCenter::defaultCenter().removeObserver(this);
    for (const QPointer<UIButton>& b : {m_fakeButton, m_dialButton, m_tabButton})
        delete b.data();
}

// Creates the table before setView, so m_tableView is set from the moment the view counts as
// loaded. setRecentList relies on that.
void DialViewController::loadView()
{
    auto* view = new UIView(UIScreen::mainScreen()->bounds());
    view->setBackgroundColor(OLPalette::background());
    m_tableView = new UITableView(view->bounds());
    m_tableView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    view->addSubview(m_tableView);
    setView(view);
}

void DialViewController::viewDidLoad()
{
    UIView* v = view();
    const CGRect b = v->bounds();
    // The navigation bar stays over the list with the tab's title, the pad up or down.
    setTitle(QStringLiteral("拨号"));

    // The pad starts raised, with its foot on the view's bottom edge, so isKeyboardUp is true at
    // first. The flexible top margin keeps it at the foot when the view's height changes.
    m_numberKeyboard = new NumberDailKeyboardView(CGRect(0, b.height() - NumberDailKeyboardView::height(),
                                                         UIScreen::mainScreen()->bounds().width(), NumberDailKeyboardView::height()));
    m_numberKeyboard->setDelegate(this);
    m_numberKeyboard->setAutoresizingMask(UIViewAutoresizingFlexibleTopMargin);
    v->addSubview(m_numberKeyboard);

    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    m_tableView->setTableFooterView(new UIView);

    m_numberTipLabel = new UILabel;
    m_numberTipLabel->setBackgroundColor(UIColor::clearColor());
    m_numberTipLabel->setTextColor(UIColor::lightGrayColor());
    m_numberTipLabel->setFont(TalkStyle::dialNoteFont());
    m_numberTipLabel->setText(QStringLiteral("请输入11位手机号码"));
    m_numberTipLabel->sizeToFit();
    // The label's size is known only after sizeToFit, so the frame is read after it. The text is
    // centred on y = 35: a height of 20 gives a top of 25.
    CGRect tip = m_numberTipLabel->frame();
    tip.moveLeft(21);
    tip.moveTop(35 - tip.height() / 2);
    m_numberTipLabel->setFrame(tip);
    m_numberKeyboard->addSubview(m_numberTipLabel);

    // Rests at x = 80, the place close() returns it to; open() moves it to x = 240 to make room
    // for the call button.
    m_fakeButton = new UIButton(CGRect(80, 1, 80, 47.5));
    m_fakeButton->setImage(UIImage::imageNamed(QStringLiteral("fakebtn")), UIControlStateNormal);
    m_fakeButton->setImage(UIImage::imageNamed(QStringLiteral("fakebtn")), UIControlStateHighlighted);
    m_fakeButton->addTarget(this, [this](UIControl*) { fakeAction(); }, UIControlEventTouchUpInside);
    m_dialButton = new UIButton(CGRect(78.5, 1, kDialButtonWidth, 47));
    m_dialButton->layer()->setCornerRadius(3);
    m_dialButton->layer()->setMasksToBounds(true);
    m_dialButton->setImage(UIImage::imageNamed(QStringLiteral("dial_icon_solid")), UIControlStateNormal);
    m_dialButton->setImage(UIImage::imageNamed(QStringLiteral("dial_icon_frame")), UIControlStateHighlighted);
    m_dialButton->setBackgroundImage(UIImage::imageNamed(QStringLiteral("dial_icon_bg")), UIControlStateNormal);
    m_dialButton->addTarget(this, [this](UIControl*) { dialAction(); }, UIControlEventTouchUpInside);
    UIView* host = barHost();
    // Both buttons are attached once and stay hidden until a digit is typed; from then on open and
    // close only show, slide and hide them.
    for (UIButton* button : {m_fakeButton.data(), m_dialButton.data()}) {
        button->setHidden(true);
        host->addSubview(button);
    }
    // Not added to a parent here: viewWillAppear puts it on the tab bar and viewDidDisappear takes
    // it off, so the other tabs don't show it.
    m_tabButton = new UIButton(CGRect(0, 0, kTabToggleWidth, 49));
    m_tabButton->setContentEdgeInsets(UIEdgeInsets(5, 26, 17, 26));
    m_tabButton->addTarget(this, [this](UIControl*) { switchKeyboard(); }, UIControlEventTouchUpInside);
    m_tableView->reloadData();
    // Both handlers are bound to this object, which is why the destructor has to remove it as an
    // observer.
    if (OLBuddyManager* buddies = OLFactory::GetInstance()->buddyManager())
        buddies->eventBuddysInfoChanged().attachEvent(this, &DialViewController::buddysInfoChanged);
    if (OLConversationManagerDelegate* conversations = OLFactory::GetInstance()->conversationManager())
        conversations->eventConversationListUpdate().attachEvent(this, &DialViewController::conversationsChanged);
}

UIView* DialViewController::barHost()
{
    // The buttons sit on the tab bar of the tab screen; a dial pad shown on its own keeps them at its foot.
    if (UITabBarController* tabs = tabBarController())
        return tabs->tabBar();
    return view();
}

// Redraws the rows with the people already listed; neither the recent list nor the search result
// is worked out again.
void DialViewController::buddysInfoChanged(const OLNotification&) { m_tableView->reloadData(); }

void DialViewController::conversationsChanged(const OLNotification&) { reloadRecentList(); }

// May come before the view is loaded, when there is no table yet; the list is then kept for the
// first reload. While digits are typed the table still shows the search result, and the new list
// appears once they are erased.
void DialViewController::setRecentList(const QList<OLBuddyPtr>& list)
{
    m_recentList = list;
    if (isViewLoaded())
        m_tableView->reloadData();
}

void DialViewController::setRecordSource(std::function<QList<OLConfluencePtr>()> source)
{
    m_recordSource = std::move(source);
    reloadRecentList();
}

// Makes one record at most per conversation, from its last message. The records come out in the
// conversations' order, and recentNumbers does the sorting.
QList<OLConfluencePtr> DialViewController::callRecordsOf(const OLConversationList& conversations)
{
    QList<OLConfluencePtr> records;
    for (const OLConversationPtr& c : conversations) {
        if (!c)
            continue;
        int type;
        switch (c->messageType()) {
        case 9: case 50: type = OLConfluence::TypeOut; break;                       // placed by the user
        case 10: case 51: type = OLConfluence::TypeIn; break;                       // answered by the user
        case 11: case 12: case 52: case 53: type = OLConfluence::TypeMissed; break; // not answered
        // This continue belongs to the for loop, not the switch: a conversation whose last message
        // has another type yields no record.
        default: continue;
        }
        auto r = std::make_shared<OLConfluence>();
        r->setRecordType(type);
        r->setFriendMobile(c->friendMobile().isEmpty() ? c->friendId() : c->friendMobile());
        r->setCreateAt(c->messageServerTime());
        records.append(r);
    }
    return records;
}

// RECORDS is taken by value, so sorting leaves the caller's list alone. Example: calls with A at
// 300, B at 200 and A at 100 give A, B, as the older call with A is skipped.
QStringList DialViewController::recentNumbers(QList<OLConfluencePtr> records, const std::function<bool(const QString&)>& isOwn)
{
    // Must come before the sort, whose comparison dereferences both pointers.
    records.removeAll(nullptr);
    // The sort is stable, so records with equal times keep the order in which the source gave
    // them.
    std::stable_sort(records.begin(), records.end(),
                     [](const OLConfluencePtr& a, const OLConfluencePtr& b) { return a->createAt() > b->createAt(); });
    QStringList numbers;
    for (const OLConfluencePtr& r : records) {
        const int type = r->recordType();
        if (type != OLConfluence::TypeOut && type != OLConfluence::TypeIn && type != OLConfluence::TypeMissed)
            continue;
        const QString& number = r->friendMobile();
        // An empty ISOWN leaves no number out. It is asked last, after the cheaper tests, so a
        // number already listed isn't checked again.
        if (!number.isEmpty() && !numbers.contains(number) && !(isOwn && isOwn(number)))
            numbers.append(number);
    }
    return numbers;
}

void DialViewController::reloadRecentList()
{
    // Without a source the list given to setRecentList stays; going on would replace it with an
    // empty one.
    if (!m_recordSource)
        return;
    OLBuddyManager* buddies = OLFactory::GetInstance()->buddyManager();
    QList<OLBuddyPtr> people;
    for (const QString& number : recentNumbers(m_recordSource(), &DialViewController::isOwnNumber)) {
        // A relative or friend by their mobile number, as the search finds them; anyone else by their id.
        OLBuddyPtr person;
        if (buddies) {
            const QList<OLBuddyPtr> known = buddies->buddyList();
            // The number may be a mobile number or, from callRecordsOf, a user id. A known
            // person's mobile is tried first, so that such a call shows the existing person;
            // findOrCreateBuddy takes the rest.
            const auto it = std::find_if(known.begin(), known.end(), [&](const OLBuddyPtr& b) { return b && b->mobile() == number; });
            person = it != known.end() ? *it : buddies->findOrCreateBuddy(number);
        }
        if (!person) {
            // Without the people's manager the row still shows and calls the number.
            person = std::make_shared<OLBuddy>();
            person->setFriendId(number);
            person->setMobile(number);
        }
        people.append(person);
    }
    setRecentList(people);
}

bool DialViewController::isKeyboardUp() const
{
    // Raised, the pad's top is at the view's height less the pad's height; lowered, it is at the
    // full height. With a view 500 high the limit is 438, so a lowered pad at 500 counts as down.
    // The cast is there because view() is called on a const object.
    return m_numberKeyboard && m_numberKeyboard->frame().top() < const_cast<DialViewController*>(this)->view()->bounds().height() - 62;
}

// Moves only the pad and the toggle's look; the typed digits and the list stay as they are.
void DialViewController::setKeyboardUp()
{
    // The item's own picture is blanked because the toggle button lies over it and draws the
    // picture itself; the title still comes from the item.
    tabBarItem()->setImage(UIImage());
    m_tabButton->setImage(UIImage::imageNamed(QStringLiteral("tab_keyboard_hide")), UIControlStateNormal);
    tabBarItem()->setTitle(QStringLiteral("键盘收起"));
    // The toggle has no parent while it is off the bar, or when there is no tab bar at all.
    if (m_tabButton->superview())
        m_tabButton->superview()->bringSubviewToFront(m_tabButton);
    const CGFloat h = view()->bounds().height();
    UIView::animateWithDuration(kSlideSeconds, [this, h] {
        // The whole frame is set, not just the top, so the pad also takes the screen's current
        // width.
        m_numberKeyboard->setFrame(CGRect(0, h - NumberDailKeyboardView::height(), UIScreen::mainScreen()->bounds().width(),
                                          NumberDailKeyboardView::height()));
    });
}

// The counterpart of setKeyboardUp: the pad slides until its top meets the view's bottom edge,
// keeping its size, and isKeyboardUp then turns false.
void DialViewController::setKeyboardDown()
{
    tabBarItem()->setImage(UIImage());
    m_tabButton->setImage(UIImage::imageNamed(QStringLiteral("tab_keyboard_show")), UIControlStateNormal);
    tabBarItem()->setTitle(QStringLiteral("键盘弹起"));
    if (m_tabButton->superview())
        m_tabButton->superview()->bringSubviewToFront(m_tabButton);
    const CGFloat h = view()->bounds().height();
    UIView::animateWithDuration(kSlideSeconds, [this, h] {
        CGRect f = m_numberKeyboard->frame();
        f.moveTop(h);
        m_numberKeyboard->setFrame(f);
    });
}

void DialViewController::switchKeyboard()
{
    if (isKeyboardUp())
        setKeyboardDown();
    else
        setKeyboardUp();
}

void DialViewController::viewWillAppear(bool)
{
    // Calls may have been made since the screen was last seen, so the list is read again before it
    // shows.
    reloadRecentList();
    tabBarItem()->setImage(UIImage());
    // The pad keeps its position while the screen is away, so the toggle's picture and title are
    // taken from it instead of being reset.
    const bool up = isKeyboardUp();
    m_tabButton->setImage(UIImage::imageNamed(up ? QStringLiteral("tab_keyboard_hide") : QStringLiteral("tab_keyboard_show")),
                          UIControlStateNormal);
    tabBarItem()->setTitle(up ? QStringLiteral("键盘收起") : QStringLiteral("键盘弹起"));
    if (UITabBarController* tabs = tabBarController())
        tabs->tabBar()->addSubview(m_tabButton);
}

// viewWillDisappear slides the call button shut but leaves the digits. On return with digits still
// typed it has to open again, even if the closing slide hasn't ended, hence the m_closing test.
void DialViewController::viewDidAppear(bool)
{
    if (!m_numberKeyboard->value().isEmpty() && (m_dialButton->isHidden() || m_closing))
        open();
}

void DialViewController::viewWillDisappear(bool)
{
    close();
}

void DialViewController::viewDidDisappear(bool)
{
    // Gives the tab its own picture and title back, which the toggle had replaced while the screen
    // was up.
    tabBarItem()->setImage(UIImage::imageNamed(QStringLiteral("MainTabDial")));
    tabBarItem()->setTitle(QStringLiteral("拨号"));
    m_tabButton->removeFromSuperview();
}

void DialViewController::open()
{
    // Cleared first: the end of a close() still under way sees this and leaves the buttons
    // visible.
    m_closing = false;
    m_fakeButton->setHidden(false);
    m_dialButton->setHidden(false);
    UIView* host = barHost();
    for (UIButton* b : {m_fakeButton.data(), m_dialButton.data()})
        host->bringSubviewToFront(b);
    // On the tab bar the buttons sit 1 below its top. On the screen's own view they go 49 above
    // the foot, so a view 500 high gives y = 451.
    const CGFloat y = host == view() ? view()->bounds().height() - 49 : 1;
    // Begins at width 1 so that the animation widens the button from its left edge; close()
    // narrows it to the same width.
    m_dialButton->setFrame(CGRect(78.5, y, 1, 47));
    UIView::animateWithDuration(kSlideSeconds, [this, y] {
        m_dialButton->setFrame(CGRect(78.5, y, kDialButtonWidth, 47));
        m_fakeButton->setFrame(CGRect(240, y, 80, 47.5));
    });
}

void DialViewController::close()
{
    // The slide can outlast the screen, so its end checks this pointer before touching any member.
    QPointer<DialViewController> self(this);
    m_closing = true;
    // Taken from the button and not worked out again, so the slide stays level on whichever host
    // open() used.
    const CGFloat y = m_dialButton->frame().y();
    UIView::animateWithDuration(kSlideSeconds, 0, UIViewAnimationOptionNone, [this, y] {
        m_dialButton->setFrame(CGRect(78.5, y, 1, 47));
        m_fakeButton->setFrame(CGRect(80, y, 80, 47.5));
    }, [self](bool) {
        // A number typed while the button slid shut opened it again: it stays.
        if (!self || !self->m_closing)
            return;
        self->m_closing = false;
        self->m_fakeButton->setHidden(true);
        self->m_dialButton->setHidden(true);
    });
}

// Index 1 is the second tab, as the indexes start at 0. Without a tab bar the button does nothing.
void DialViewController::fakeAction()
{
    if (UITabBarController* tabs = tabBarController())
        tabs->setSelectedIndex(1);
}

// Goes through the key pad's own dial handler, so both ways of dialling pass the same checks.
void DialViewController::dialAction() { keyboardViewDail(m_numberKeyboard); }

void DialViewController::keyboardViewValueUpdate(NumberDailKeyboardView* keyboard)
{
    const QString number = keyboard->value();
    if (number.isEmpty()) {
        m_numberTipLabel->setHidden(false);
        // The highlight is set on the class, not on one cell, so it is changed before the table
        // reloads, here as in the search below.
        ContactBaseCell::setMobileHighlightNumbers(QString());
        if (!m_dialButton->isHidden())
            close();
        // Must be set before the reload, because tableList reads it to choose the list.
        m_isSearch = false;
        m_tableView->reloadData();
        return;
    }
    m_isSearch = true;
    m_numberTipLabel->setHidden(true);
    if (m_dialButton->isHidden() || m_closing)
        open();
    m_filterList.clear();
    if (OLBuddyManager* buddies = OLFactory::GetInstance()->buddyManager())
        for (const OLBuddyPtr& b : buddies->buddyList())
            if (b && !b->mobile().isEmpty() && b->mobile().contains(number))
                m_filterList.append(b);
    ContactBaseCell::setMobileHighlightNumbers(number);
    m_tableView->reloadData();
}

// Also the filter of the recent list. Each stored value is tested for being empty first; otherwise
// an empty NUMBER would match an account that has no mobile. A missing manager or account just
// counts as no match.
bool DialViewController::isOwnNumber(const QString& number)
{
    OLLoginManager* login = OLFactory::GetInstance()->loginManager();
    const OLLoginAccountPtr stored = login ? login->loadLoginAccount() : nullptr;
    if (stored && !stored->passport().isEmpty() && stored->passport() == number)
        return true;
    // The passport may be a user id: the account's own mobile counts as well.
    OLAccountManager* accounts = OLFactory::GetInstance()->accountManager();
    const OLAccountPtr account = accounts ? accounts->account() : nullptr;
    return account && ((!account->mobile().isEmpty() && account->mobile() == number) ||
                       (!account->userId().isEmpty() && account->userId() == number));
}

void DialViewController::keyboardViewDail(NumberDailKeyboardView* keyboard)
{
    const QString number = keyboard->value();
    // The length is checked before ownership, so a partly typed number gets the message about its
    // length. Both refusals return before makeCall and leave the digits in the pad.
    if (number.size() != NumberDailKeyboardView::kMaxDigits) {
        (new UIAlertView(QStringLiteral("请输入合法位手机号码"), QString(), nullptr, QStringLiteral("确定"), {}))->show();
        return;
    }
    if (isOwnNumber(number)) {
        (new UIAlertView(QStringLiteral("无法对本机帐号进行拨号"), QString(), nullptr, QStringLiteral("确定"), {}))->show();
        return;
    }
    makeCall(number);
}

NSInteger DialViewController::tableViewNumberOfRowsInSection(UITableView*, NSInteger) { return tableList().size(); }

UITableViewCell* DialViewController::tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    auto* cell = qobject_cast<DialViewCell*>(tableView->dequeueReusableCellWithIdentifier(kCellId));
    if (!cell)
        cell = new DialViewCell(kCellId);
    const QList<OLBuddyPtr> list = tableList();
    // A row outside the list still returns a cell, just without setting a person on it.
    if (indexPath.row() >= 0 && indexPath.row() < list.size())
        cell->setBuddy(list.at(indexPath.row()));
    return cell;
}

void DialViewController::tableViewDidSelectRowAtIndexPath(UITableView*, const NSIndexPath& indexPath)
{
    const QList<OLBuddyPtr> list = tableList();
    if (indexPath.row() < 0 || indexPath.row() >= list.size())
        return;
    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    // The app delegate's storyboard is preferred; without a delegate it is loaded by name. A null
    // result at either step ends in the return below.
    UIStoryboardPtr story = app ? app->contactStory() : UIStoryboard::storyboardWithName(QStringLiteral("Contact"));
    UIViewController* info = story ? story->instantiateViewControllerWithIdentifier(QStringLiteral("ContactInfoView")) : nullptr;
    if (!info || !navigationController())
        return;
    // The person is handed over before the push, so the profile has it by the time it is shown.
    setBuddy(info, list.at(indexPath.row()));
    navigationController()->pushViewController(info, true);
}
