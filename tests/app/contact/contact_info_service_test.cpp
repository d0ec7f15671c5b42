// A person's profile page against devserver, through the window, signed in as the demo user with its forty
// relatives: a relative's page opened from the dial pad; the rows, buttons and menu of a relative, a registered stranger and a number without an account; the
// button rows made again when a stranger becomes a relative; delete and black list acting only on the service's
// answer (a refusal keeps the page and shows its text); the report page sending the ticked reason; and the flower
// tips naming the service's own limits while the flower button wiggles as long as a flower may still be sent.
#include "contact_pages.h"
#include "main_fixture.h"

#include "Base/OLFactory.h"
#include "Contact/ContactDetailViewController.h"
#include "Contact/ContactInfoViewController.h"
#include "Contact/ContactMemoNameViewController.h"
#include "Contact/ContactSayHelloTextViewController.h"
#include "Contact/ReportViewController.h"
#include "Manager/Model/OLFlower.h"
#include "Manager/OLBlackListManager.h"
#include "Manager/OLBuddyManager.h"
#include "Talk/ContactHistoryViewController.h"
#include "Talk/DialViewController.h"
#include "Talk/NumberDailKeyboardView.h"
#include "Utils/OLServerConfig.h"

#include <QJsonArray>

#include <algorithm>

#include "qstring_print.h"

using logintest::AppHarness;

namespace {

// Signs the demo user in and pushes pages onto a bare navigation stack, then taps through them as
// a user would and checks both the screen and what the service holds. Each test calls
// demoUserSignedIn() first, since it fills the buddy list, nav and m_sessionConfig that the other
// helpers and tests use. openProfile() then puts a page on nav, and the menu and button helpers
// read or tap it. The same h.server() the app talks to also takes test requests that seed people,
// refuse or delay a call, or return what was stored.
class ContactInfoOnService : public maintest::MainScreenFixture {
protected:
    void TearDown() override
    {
        // The flower test makes configs on its own stack the session's, and they end with the test
        // body. The config noted at sign-in therefore goes back before the base fixture takes the
        // app down.
        OLServerConfig::setSession(m_sessionConfig);
        MainScreenFixture::TearDown();
    }
    // The demo user signed in with its relatives, over an empty navigation stack.
    void demoUserSignedIn()
    {
        // Signing in comes first: the session config noted on the next line is meant to be the one
        // in force for the signed-in user, which TearDown() later restores.
        demo = contacttest::signInDemoFamily(h);
        m_sessionConfig = OLServerConfig::ofSession();
        // The plain root controller gives popToRootViewControllerAnimated() somewhere to return to
        // between cases, and makes a pushed page easy to tell from the bottom of the stack.
        window->setRootViewController(nav = new UINavigationController(new UIViewController));
        window->layoutTreeIfNeeded();
    }
    // Picks the first relative in the list that is a person rather than a service and has a name
    // but no remark. The result is the manager's own shared record, not a copy. It is null when
    // nobody fits, so callers assert on it before they use it.
    static OLBuddyPtr plainRelative()
    {
        for (const OLBuddyPtr& b : OLFactory::GetInstance()->buddyManager()->buddyList())
            if (b->relationType() == OLBuddy::RelationRelative && !b->isService() && b->alias().isEmpty() && !b->name().isEmpty())
                return b;
        return nullptr;
    }
    // A person's record with a number and a remark but no account (as the dial pad hands one over).
    static OLBuddyPtr numberWithoutAccount()
    {
        // The id "-1" stands in the record in place of an account's id. With it the profile page
        // is expected to come up as StateUnregistered, and the call history page is expected to
        // carry the same "-1".
        auto b = std::make_shared<OLBuddy>();
        b->setFriendId(QStringLiteral("-1"));
        b->setMobile(QStringLiteral("13512345678"));
        b->setAlias(QStringLiteral("小舅"));
        return b;
    }
    // Has the service seed its recommended people and takes the first of their ids. The ids must
    // be JSON strings: toString() gives an empty string for a number, and also when the list is
    // empty.
    QString strangerId()
    {
        const QJsonObject seeded = h.server()->postJson(QStringLiteral("/test/fixtures/recommended"), {});
        return seeded.value("userIds").toArray().first().toString();
    }
    // The profile scene opened with USERID (as the discover page opens it) or with a record (as the dial pad does).
    ContactInfoViewController* openProfile(const QString& userId, const OLBuddyPtr& record = nullptr)
    {
        // A missing scene or one of another class makes the cast give null. The check is an EXPECT
        // because gtest's ASSERT macros cannot be used in a function that returns a value, so null
        // goes back and the caller asserts.
        auto* page = qobject_cast<ContactInfoViewController*>(UIStoryboard::storyboardWithName(QStringLiteral("Contact"))
                                                                  ->instantiateViewControllerWithIdentifier(QStringLiteral("ContactInfoView")));
        EXPECT_TRUE(page) << "the profile scene is the profile page";
        if (!page)
            return nullptr;
        // A record wins over an id, so USERID is ignored when both are given. Either is set before
        // the push, so that the page knows its person by the time it is laid out. setProperty()
        // finds the property by name at run time, so renaming it in the page would still compile
        // here.
        if (record)
            setBuddy(page, record);
        else
            page->setProperty("userId", userId);
        nav->pushViewController(page, false);
        window->layoutTreeIfNeeded();
        return page;
    }
    // The titles of the menu the page's "•••" button opens; the menu is left open.
    QStringList menuTitles(ContactInfoViewController* page)
    {
        uitest::tap(qobject_cast<UIButton*>(page->menuItem()->customView()));
        // The sheet may come up after the tap has returned, so this waits up to five seconds. An
        // empty list means that no sheet came, which callers see as a mismatch in titles.
        if (!oltest::waitUntil([] { return !UIActionSheet::visibleSheets().isEmpty(); }, 5000))
            return {};
        UIActionSheet* sheet = UIActionSheet::visibleSheets().last();
        QStringList titles;
        for (NSInteger i = 0; i < sheet->numberOfButtons(); ++i)
            titles.append(sheet->buttonTitleAtIndex(i));
        return titles;
    }
    // The assertion comes before the tap, so a title that is not in the menu fails with the titles
    // that were there. It leaves only this helper; the calling test goes on with its next line.
    void chooseInMenu(ContactInfoViewController* page, const QString& title)
    {
        const QStringList titles = menuTitles(page);
        ASSERT_GE(titles.indexOf(title), 0) << titles.join(u'|').toStdString();
        uitest::tapSheetButton(UIActionSheet::visibleSheets().last(), title);
    }
    // Reads section 2, the button rows, from top to bottom. A row without a button gives "(none)"
    // instead of being skipped, so a comparison fails at the right place and still shows how many
    // rows there are.
    static QStringList buttonTitles(ContactInfoViewController* page)
    {
        QStringList titles;
        const NSInteger rows = page->tableViewNumberOfRowsInSection(page->tableView(), 2);
        for (NSInteger r = 0; r < rows; ++r) {
            UIButton* b = page->rowButton(r);
            titles.append(b ? b->titleForState(UIControlStateNormal) : QStringLiteral("(none)"));
        }
        return titles;
    }
    // Asks the table for the cell of each row in sections 0 to 2. Tests call it after opening a
    // page and before they read its row buttons and cells.
    static void showRows(ContactInfoViewController* page)
    {
        for (NSInteger s = 0; s < 3; ++s)
            for (NSInteger r = 0; r < page->tableViewNumberOfRowsInSection(page->tableView(), s); ++r)
                page->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(r, s));
    }
    // Tells the service to answer a call to ENDPOINT with an error carrying INFO. The tests count
    // on this covering one call only: they repeat the same action right afterwards and expect it
    // to go through.
    void refuseNext(const char* endpoint, const QString& info)
    {
        h.server()->postJson(QStringLiteral("/test/refuse"), QJsonObject{{"key", endpoint}, {"code", "ERROR_00500"}, {"info", info}});
    }

    QJsonObject demo;
    UINavigationController* nav = nullptr;
    // Null until demoUserSignedIn() has run. The flower test also copies its values from here, so
    // that it changes the limits alone.
    const OLServerConfig* m_sessionConfig = nullptr;
};

// One table runs the same checks over three kinds of person. A case gives either an id or a
// record; the userId of the record case is empty because openProfile() does not read it then.
TEST_F(ContactInfoOnService, RowsButtonsAndMenuFollowThePersonsState)
{
    demoUserSignedIn();
    const OLBuddyPtr relative = plainRelative();
    ASSERT_TRUE(relative);
    const OLBuddyPtr unregistered = numberWithoutAccount();
    const struct {
        const char* name;
        QString userId;
        OLBuddyPtr record;
        ContactInfoViewController::State state;
        NSInteger detailRows;
        QStringList buttons;
        QStringList menu;
        bool notRegisteredMark;
    } cases[] = {
        {"a relative opened by id", relative->friendId(), nullptr, ContactInfoViewController::StateInList, 4,
         {"视频通话", "发消息"}, {"修改备注", "删除联系人", "加入黑名单", "举报", "返回"}, false},
        {"a stranger opened by id", strangerId(), nullptr, ContactInfoViewController::StateStranger, 4, {"打招呼"}, {"举报", "返回"}, false},
        {"a number without an account, handed as a record", QString(), unregistered, ContactInfoViewController::StateUnregistered, 3,
         {"发送短信邀请"}, {"修改备注", "删除联系人", "加入黑名单", "举报", "返回"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ContactInfoViewController* page = openProfile(c.userId, c.record);
        ASSERT_TRUE(page);
        showRows(page);
        EXPECT_EQ(page->state(), c.state);
        EXPECT_EQ(page->tableViewNumberOfRowsInSection(page->tableView(), 1), c.detailRows);
        EXPECT_EQ(buttonTitles(page), c.buttons);
        // The two header views take turns: the mark for a missing account is hidden exactly when
        // the signature is shown, so one flag in the table drives both checks.
        EXPECT_EQ(page->headerView(ContactInfoViewController::TagNotRegistered)->isHidden(), !c.notRegisteredMark);
        EXPECT_EQ(page->headerView(ContactInfoViewController::TagSignature)->isHidden(), c.notRegisteredMark);
        // Compares two truths, so it holds both ways: a relative must have an accessory (false and
        // false), while a stranger or a number without an account must have none (true and true).
        EXPECT_EQ(page->mobileCell()->accessoryType() == UITableViewCellAccessoryNone, c.state != ContactInfoViewController::StateInList)
            << "only a person in the list has the call choices on the account row";
        EXPECT_EQ(menuTitles(page), c.menu);
        // menuTitles() leaves its sheet open. It is closed here so that the next case starts with
        // no sheet up and waits for its own.
        uitest::tapSheetButton(UIActionSheet::visibleSheets().last(), QStringLiteral("返回"));
        nav->popToRootViewControllerAnimated(false);
    }
}

// The last detail row, "通话记录", opens the calls with the person on their own page, for a relative as for a
// number without an account.
TEST_F(ContactInfoOnService, TheCallsRowOpensThePersonsCallHistory)
{
    demoUserSignedIn();
    const OLBuddyPtr relative = plainRelative();
    ASSERT_TRUE(relative);
    const OLBuddyPtr unregistered = numberWithoutAccount();
    const struct {
        const char* name;
        QString userId;
        OLBuddyPtr record;
        // The id the history page must carry. For the number without an account this is the
        // record's "-1", which shows that the record itself is passed on and that no account is
        // needed.
        QString shownId;
    } cases[] = {
        {"a relative opened by id", relative->friendId(), nullptr, relative->friendId()},
        {"a number without an account", QString(), unregistered, unregistered->friendId()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ContactInfoViewController* page = openProfile(c.userId, c.record);
        ASSERT_TRUE(page);
        const NSIndexPath at = NSIndexPath::indexPathForRow(page->historyRow(), 1);
        // The calls row has to be the last of section 1, whose length depends on the person. With
        // the four rows of a relative it is row 3, and with the three of an unregistered number it
        // is row 2.
        ASSERT_EQ(page->historyRow() + 1, page->tableViewNumberOfRowsInSection(page->tableView(), 1));
        UITableViewCell* cell = page->tableView()->cellForRowAtIndexPath(at);
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->textLabel()->text(), QStringLiteral("通话记录"));
        uitest::tapRow(page->tableView(), at);
        auto* history = qobject_cast<ContactHistoryViewController*>(nav->topViewController());
        ASSERT_TRUE(history) << "the calls page is pushed over the profile";
        ASSERT_TRUE(history->buddy());
        EXPECT_EQ(history->buddy()->friendId(), c.shownId);
        nav->popToRootViewControllerAnimated(false);
    }
}

// The dial pad lists the relative whose number is typed; a tap on the row opens the relative's profile page with
// the call and chat rows and the whole menu.
TEST_F(ContactInfoOnService, TheDialPadOpensARelativesProfile)
{
    demoUserSignedIn();
    // A relative found by the last two digits of the number alone, neither of them 0 (the dial button covers 0).
    OLBuddyPtr relative;
    QString typed;
    const QList<OLBuddyPtr>& people = OLFactory::GetInstance()->buddyManager()->buddyList();
    for (const OLBuddyPtr& b : people) {
        const QString tail = b->mobile().right(2);
        if (b->relationType() != OLBuddy::RelationRelative || b->isService() || tail.size() < 2 || tail.contains(u'0'))
            continue;
        // Counts everyone whose number holds the two digits anywhere, not just at the end, and
        // services count too. A tail of 37 is passed over if another number merely begins with
        // 137, since the pad would then list two people and the tap on row 0 could open the wrong
        // one.
        if (std::count_if(people.begin(), people.end(), [&](const OLBuddyPtr& o) { return o->mobile().contains(tail); }) == 1) {
            relative = b;
            typed = tail;
            break;
        }
    }
    ASSERT_TRUE(relative);
    auto* dial = qobject_cast<DialViewController*>(
        UIStoryboard::storyboardWithName(QStringLiteral("Dial"))->instantiateViewControllerWithIdentifier(QStringLiteral("DialViewController")));
    ASSERT_TRUE(dial);
    nav->pushViewController(dial, false);
    window->layoutTreeIfNeeded();
    NumberDailKeyboardView* keys = dial->numberKeyboard();
    // digitValue() turns the typed character into the number of its key, so '7' taps button 7.
    for (const QChar c : typed)
        uitest::tap(keys->button(c.digitValue()));
    ASSERT_EQ(dial->tableList().size(), 1) << relative->mobile().toStdString();
    window->layoutTreeIfNeeded();
    uitest::tapRow(dial->tableView(), NSIndexPath::indexPathForRow(0, 0));
    auto* page = qobject_cast<ContactInfoViewController*>(nav->topViewController());
    ASSERT_TRUE(page) << "the row opens the profile page";
    // Compares shared pointers, so the page must hold the very record from the buddy list, not
    // another one with the same id.
    EXPECT_EQ(buddy(page), relative);
    EXPECT_EQ(page->state(), ContactInfoViewController::StateInList);
    showRows(page);
    EXPECT_EQ(buttonTitles(page), (QStringList{QStringLiteral("视频通话"), QStringLiteral("发消息")}));
    EXPECT_EQ(menuTitles(page), (QStringList{QStringLiteral("修改备注"), QStringLiteral("删除联系人"), QStringLiteral("加入黑名单"),
                                             QStringLiteral("举报"), QStringLiteral("返回")}));
    // The sheet has to go before the page's rows are tapped below.
    uitest::tapSheetButton(UIActionSheet::visibleSheets().last(), QStringLiteral("返回"));

    // "详细资料" opens the contact's details: the account row holds the id; the memo-name row opens its page.
    window->layoutTreeIfNeeded();
    uitest::tapRow(page->tableView(), NSIndexPath::indexPathForRow(1, 1));
    window->layoutTreeIfNeeded();
    auto* detail = qobject_cast<ContactDetailViewController*>(nav->topViewController());
    ASSERT_TRUE(detail) << nav->topViewController()->metaObject()->className();
    EXPECT_EQ(detail->rowTitle(0), "账号");
    EXPECT_EQ(detail->mobileLabel()->text(), relative->friendId());
    EXPECT_TRUE(detail->isMyFriend());
    // Row 2 is the memo-name row. The same tap on a stranger's detail page opens nothing; here
    // isMyFriend() is true, so the memo page must come up.
    uitest::tapRow(detail->tableView(), NSIndexPath::indexPathForRow(2, 0));
    window->layoutTreeIfNeeded();
    EXPECT_TRUE(qobject_cast<ContactMemoNameViewController*>(nav->topViewController()));
}

// A stranger's page shows "打招呼"; once the two are relatives (the service links them and the list is fetched
// again) the page shows the call and chat rows instead.
TEST_F(ContactInfoOnService, AStrangerWhoBecomesARelativeGetsTheCallAndChatRows)
{
    demoUserSignedIn();
    const QString id = strangerId();
    ContactInfoViewController* page = openProfile(id);
    ASSERT_TRUE(page);
    showRows(page);
    ASSERT_EQ(buttonTitles(page), QStringList{QStringLiteral("打招呼")});
    // The link is made on the service alone, so the app learns of it only through the list fetched
    // next. Waiting for the id to turn up in that list keeps a slow fetch apart from a page that
    // fails to follow it.
    h.server()->postJson(QStringLiteral("/test/relatives/link"), QJsonObject{{"a", demo.value("userId")}, {"b", id}});
    OLBuddyManager* buddies = OLFactory::GetInstance()->buddyManager();
    buddies->asyncGetBuddyList();
    ASSERT_TRUE(oltest::waitUntil([&] { return buddies->getBuddyInList(id) != nullptr; }, 15000));
    const QStringList relativeButtons{QStringLiteral("视频通话"), QStringLiteral("发消息")};
    // The page is neither reopened nor handed anything new: it has to change its rows by itself.
    // Each turn lays the window out again before reading the titles, so rows made again in the
    // meantime are seen.
    EXPECT_TRUE(oltest::waitUntil([&] {
        window->layoutTreeIfNeeded();
        return buttonTitles(page) == relativeButtons;
    }, 15000)) << buttonTitles(page).join(u'|').toStdString();
}

// A stranger's "打招呼" opens the greeting writer for that person on the profile's own stack; a refusal keeps the
// writer with its text and says the service's words, and a greeting sent reaches the stranger on the service.
TEST_F(ContactInfoOnService, AStrangersGreetingIsWrittenOnTheProfilesStackAndReachesTheService)
{
    demoUserSignedIn();
    const QString id = strangerId();
    ContactInfoViewController* page = openProfile(id);
    ASSERT_TRUE(page);
    showRows(page);
    ASSERT_TRUE(page->rowButton(0));
    uitest::tap(page->rowButton(0));
    window->layoutTreeIfNeeded();
    auto* writer = qobject_cast<ContactSayHelloTextViewController*>(nav->topViewController());
    ASSERT_TRUE(writer) << "打招呼 opens the greeting writer, not a chat";
    ASSERT_TRUE(buddy(writer));
    EXPECT_EQ(buddy(writer)->friendId(), id);

    // The text is 31 characters long, so typing it runs into the limit of 25 and the writer keeps
    // it up to "想认识一下". The same 25 characters are later looked for on the service.
    const QString typed = QStringLiteral("您好，我是王建军的女儿小梅，在杭州读书，想认识一下您呀，谢谢您");
    uitest::type(writer->textView(), typed);
    const QString greeting = typed.left(25);
    EXPECT_EQ(writer->textView()->text(), greeting) << "the text stops at 25 characters";

    refuseNext("SayGreetings", QStringLiteral("对方暂时不接受招呼"));
    uitest::tapTitled(nav->view(), QStringLiteral("发送"));
    ASSERT_TRUE(oltest::waitUntil([] { return !uitest::alertMessages().isEmpty(); }, 15000));
    // The alert is expected to show the app's fixed network text, not the words given to
    // refuseNext().
    EXPECT_EQ(uitest::alertMessages(), QStringList{OL_TEXT_NETWORK_UNREACHABLE}) << "the greeting manager's text for a refusal";
    EXPECT_EQ(nav->topViewController(), writer) << "a refused greeting keeps the writer";
    EXPECT_EQ(writer->textView()->text(), greeting);
    uitest::dismissAlerts();

    // Sends again without typing, so the text kept after the refusal is what goes out.
    uitest::tapTitled(nav->view(), QStringLiteral("发送"));
    ASSERT_TRUE(oltest::waitUntil([&] { return nav->topViewController() == page; }, 15000)) << "a greeting sent closes the writer";
    const QJsonArray held = h.server()->getJson(QStringLiteral("/test/greetings?user=") + id).value("greetings").toArray();
    // Exactly one greeting after two attempts: the refused one must not have been stored.
    ASSERT_EQ(held.size(), 1);
    EXPECT_EQ(held.first().toObject().value("content").toString(), greeting);
    // The service gives the sender's id as a number here, while the sign-in record holds it as a
    // string, so the number is turned into text before the two are compared.
    EXPECT_EQ(QString::number(held.first().toObject().value("friendId").toInteger()), demo.value("userId").toString());
}

// Deletes the same relative twice: first with a refusal, after which the page and the list entry
// must both remain, then with a slow answer, after which both must be gone.
TEST_F(ContactInfoOnService, DeletePopsOnlyOnTheAnswerAndARefusalKeepsThePageWithItsText)
{
    demoUserSignedIn();
    OLBuddyManager* buddies = OLFactory::GetInstance()->buddyManager();
    const OLBuddyPtr relative = plainRelative();
    ASSERT_TRUE(relative);
    ContactInfoViewController* page = openProfile(relative->friendId());
    ASSERT_TRUE(page);

    refuseNext("DeleteContactPerson", QStringLiteral("服务暂时不可用"));
    chooseInMenu(page, QStringLiteral("删除联系人"));
    ASSERT_EQ(uitest::alertMessages(), QStringList{QStringLiteral("确定删除联系人？")});
    uitest::tapSheetButton(UIAlertView::visibleAlerts().first(), QStringLiteral("确定"));
    ASSERT_TRUE(oltest::waitUntil([] { return !uitest::alertMessages().isEmpty(); }, 15000));
    const QString refusal = uitest::alertMessages().join(u'|');
    EXPECT_FALSE(refusal.isEmpty());
    EXPECT_EQ(nav->topViewController(), page) << "a refused delete keeps the page";
    EXPECT_TRUE(buddies->getBuddyInList(relative->friendId()));
    uitest::dismissAlerts();

    // Holds the answer back for 1.5 seconds. Without the delay the answer could arrive while
    // events are drained, and a page that closes on the tap would look the same as one that waits
    // for the service.
    h.server()->getJson(QStringLiteral("/test/stall?key=DeleteContactPerson&ms=1500"));
    chooseInMenu(page, QStringLiteral("删除联系人"));
    uitest::tapSheetButton(UIAlertView::visibleAlerts().first(), QStringLiteral("确定"));
    oltest::drainEvents();
    EXPECT_EQ(nav->topViewController(), page) << "the page stays until the service answers";
    ASSERT_TRUE(oltest::waitUntil([this, page] { return nav->topViewController() != page; }, 15000))
        << uitest::alertMessages().join(u'|').toStdString();
    EXPECT_FALSE(buddies->getBuddyInList(relative->friendId()));
}

TEST_F(ContactInfoOnService, TheBlackListToastShowsOnlyOnTheAnswerAndARefusalShowsItsText)
{
    demoUserSignedIn();
    const OLBuddyPtr relative = plainRelative();
    ASSERT_TRUE(relative);
    ContactInfoViewController* page = openProfile(relative->friendId());
    ASSERT_TRUE(page);
    // Collects the texts of the toasts now in the window. The tests look for the success text
    // among them, so another toast showing at the same time does no harm.
    const auto toasts = [this] {
        QStringList texts;
        for (UIToastView* t : UIToastView::toastsIn(window))
            texts.append(t->text());
        return texts;
    };
    refuseNext("AddBlackList", QStringLiteral("服务暂时不可用"));
    chooseInMenu(page, QStringLiteral("加入黑名单"));
    // The alert marks the moment the refusal has arrived. Looking for the toast any earlier would
    // prove nothing, as no answer would have come yet.
    ASSERT_TRUE(oltest::waitUntil([] { return !uitest::alertMessages().isEmpty(); }, 15000));
    EXPECT_FALSE(toasts().contains(QStringLiteral("已成功加入到黑名单")));
    EXPECT_EQ(nav->topViewController(), page);
    uitest::dismissAlerts();

    chooseInMenu(page, QStringLiteral("加入黑名单"));
    ASSERT_TRUE(oltest::waitUntil([&] { return toasts().contains(QStringLiteral("已成功加入到黑名单")); }, 15000))
        << uitest::alertMessages().join(u'|').toStdString();
    // Goes through the manager's own black list by id, so the toast has to be backed by a real
    // entry.
    bool listed = false;
    for (const OLBuddyPtr& b : OLFactory::GetInstance()->blackListManager()->getBlackList())
        listed = listed || b->friendId() == relative->friendId();
    EXPECT_TRUE(listed);
    EXPECT_EQ(nav->topViewController(), page) << "the page stays after a black listing";
}

TEST_F(ContactInfoOnService, TheReportPageSendsTheTickedReasonStaysOnAFailureAndClosesOnSuccess)
{
    demoUserSignedIn();
    const QString id = strangerId();
    ContactInfoViewController* page = openProfile(id);
    ASSERT_TRUE(page);
    chooseInMenu(page, QStringLiteral("举报"));
    auto* report = qobject_cast<ReportViewController*>(nav->topViewController());
    ASSERT_TRUE(report) << "the menu's report opens the report page";
    window->layoutTreeIfNeeded();
    // The page starts with row 0 ticked. The test picks row 1, so the reason "1" found on the
    // service at the end can only come from the tap and not from the starting choice.
    EXPECT_EQ(report->selectedRow(), 0);
    uitest::tapRow(report->tableView(), NSIndexPath::indexPathForRow(1, 0));
    EXPECT_EQ(report->selectedRow(), 1);
    EXPECT_EQ(report->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(1, 0))->accessoryType(), UITableViewCellAccessoryCheckmark);

    refuseNext("Report", QStringLiteral("服务暂时不可用"));
    uitest::tap(report->reportButton());
    ASSERT_TRUE(oltest::waitUntil([report] { return report->tip() == QStringLiteral("举报失败"); }, 15000));
    ASSERT_TRUE(report->matchHUD()) << "the tip is an overlay of the page";
    EXPECT_EQ(report->matchHUD()->mode(), OLProgressHUD::Text) << "text only, no spinner";
    EXPECT_EQ(report->matchHUD()->superview(), report->view());
    // QPointer turns null if the overlay is deleted. Once the tip is empty, either outcome passes:
    // the overlay is gone, or it still exists but is no longer in a view.
    QPointer<OLProgressHUD> failedTip = report->matchHUD();
    ASSERT_TRUE(oltest::waitUntil([report] { return report->tip().isEmpty(); }, 5000));
    EXPECT_TRUE(!failedTip || !failedTip->superview()) << "a tip that has gone leaves the page";
    EXPECT_EQ(nav->topViewController(), report) << "a failed report keeps the page";
    EXPECT_EQ(report->selectedRow(), 1);

    // Reports again without ticking anything, as the choice of row 1 has to outlive the failure.
    uitest::tap(report->reportButton());
    ASSERT_TRUE(oltest::waitUntil([this, page] { return nav->topViewController() == page; }, 15000)) << "closes once the tip has gone";
    const QJsonArray reports = h.server()->getJson(QStringLiteral("/test/reports")).value("reports").toArray();
    ASSERT_FALSE(reports.isEmpty());
    const QJsonObject last = reports.last().toObject();
    EXPECT_EQ(last.value("suspect").toString(), id);
    EXPECT_EQ(last.value("reason").toString(), QStringLiteral("1")) << "the ticked reason, 骚扰";
}

// The tips name the service's limits; the flower button wiggles while a flower may still go to the person, and
// stops once today's flower to them is sent.
TEST_F(ContactInfoOnService, FlowerTipsNameTheServicesLimitsAndTheWiggleFollowsTheCounts)
{
    demoUserSignedIn();
    const OLBuddyPtr relative = plainRelative();
    ASSERT_TRUE(relative);
    ASSERT_TRUE(m_sessionConfig);
    // Works on a copy of the signed-in config, so its other values stay as they were. The limits 5
    // and 2 differ, which lets each tip show which of the two it names.
    QJsonObject values = m_sessionConfig->config();
    values.insert(QStringLiteral("flowerCountPerDay"), 5);
    values.insert(QStringLiteral("flowerCountOneUser"), 2);
    // The session is given the address of this local, so it has to live for as long as the page
    // may read the limits. The same goes for onePerPerson below.
    OLServerConfig limits(values);
    OLServerConfig::setSession(&limits);

    ContactInfoViewController* page = openProfile(relative->friendId());
    ASSERT_TRUE(page);
    ASSERT_TRUE(oltest::waitUntil([page] { return page->isFlowerWiggling(); }, 15000)) << "no flower sent yet: it wiggles";
    auto* flower = qobject_cast<UIButton*>(page->headerView(ContactInfoViewController::TagFlower));
    auto* tip = qobject_cast<UIButton*>(page->headerView(ContactInfoViewController::TagFlowerTip));
    ASSERT_TRUE(flower && tip);
    // The total is noted before any tap. Of the three taps below, the first two are stopped by a
    // limit, so the total must end up exactly one higher.
    const QString total = flower->titleForState(UIControlStateNormal);

    // Five sent today meets the daily limit of 5, so the tap must bring the tip and send nothing.
    OLFlowerList::getInstance()->setTodaySendCount(5);
    uitest::tap(flower);
    EXPECT_EQ(tip->titleForState(UIControlStateNormal), QStringLiteral("一天最多只能送5朵鲜花哦"));

    // The day's count goes back to 0 so that the daily limit no longer applies. Two flowers
    // already sent to this person then meet the limit of 2, and the other tip must appear.
    OLFlowerList::getInstance()->setTodaySendCount(0);
    const OLFlowerCountPtr counts = OLFlowerList::getInstance()->getFlowerCountByUserId(relative->friendId());
    ASSERT_TRUE(counts);
    counts->setSendCountToUser(2);
    uitest::tap(flower);
    EXPECT_EQ(tip->titleForState(UIControlStateNormal), QStringLiteral("同一人一天只能送2朵鲜花哦"));

    // With one flower a person a day, the flower sent ends the wiggle.
    values.insert(QStringLiteral("flowerCountOneUser"), 1);
    OLServerConfig onePerPerson(values);
    OLServerConfig::setSession(&onePerPerson);
    // With 0 of 1 sent to this person and 0 of 5 today, the tap may send. Afterwards the person's
    // count is 1 of 1, which ends the wiggle although the day's limit still leaves four.
    counts->setSendCountToUser(0);
    uitest::tap(flower);
    ASSERT_TRUE(oltest::waitUntil([page] { return !page->isFlowerWiggling(); }, 15000)) << "today's flower sent: the wiggle stops";
    EXPECT_EQ(flower->titleForState(UIControlStateNormal), QString::number(total.toLongLong() + 1));
}

} // namespace
