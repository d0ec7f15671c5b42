// The contact list of the demo user against devserver, through the window: signed in with the demo user's
// passport after the service was given its forty fixture relatives, the contacts tab of the tab screen shows
// them in lettered sections with the index A to Z and "#" last, without the service account; typing "lao" in the
// search bar leaves the relative whose remark is "老爸", and a tap on the row opens that person's page. A relative's
// account page renames them through its menu, and the list shows the new remark; ending the relation there closes
// the page once the service answered. The demo family's pages read their relations from the user's side, and the
// list's random-call button opens the random call over the tab screen.
#include "contact_pages.h"
#include "contact_service_fixture.h"

#include "Base/OLFactory.h"
#include "Common/ContactBaseCell.h"
#include "Contact/BuddyAccountController.h"
#include "Setting/SetTvmUserInfoVController.h"
#include "Contact/ContactListViewController.h"
#include "Contact/FYSearchViewController.h"
#include "Contact/FamilyReminderViewController.h"
#include "Contact/LocalPeopleViewController.h"
#include "Contact/MayknowViewController.h"
#include "Contact/ui/ContactEntryBar.h"
#include "Common/OLBuddy+Ext.h"
#include "Manager/Model/OLAccount.h"
#include "Manager/OLAccountManager.h"
#include "Utils/OLServerConfig.h"
#include "sms/MFMessageComposeViewController.h"
#include "Contact/BuddyHeaderView.h"
#include "Main/MainViewController.h"
#include "Manager/Model/OLLoginAccount.h"
#include "Manager/OLBuddyManager.h"
#include "Setting/SettingEditControllers.h"
#include "Talk/RandomCallViewController.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "qstring_print.h"

using logintest::AppHarness;

namespace {

class ContactListOnService : public contacttest::ContactServiceFixture {
protected:
    // Taps the page's menu button and the menu's button TITLE.
    static void tapMenu(BuddyAccountController* page, const QString& title)
    {
        ASSERT_TRUE(page->navigationItem()->rightBarButtonItem()) << "a relative has the menu";
        uitest::tap(qobject_cast<UIButton*>(page->navigationItem()->rightBarButtonItem()->customView()));
        ASSERT_TRUE(oltest::waitUntil([] { return !UIActionSheet::visibleSheets().isEmpty(); }, 5000));
        UIActionSheet* sheet = UIActionSheet::visibleSheets().last();
        QStringList titles;
        for (NSInteger i = 0; i < sheet->numberOfButtons(); ++i)
            titles.append(sheet->buttonTitleAtIndex(i));
        ASSERT_GE(titles.indexOf(title), 0) << titles.join(u'|').toStdString();
        sheet->tapButtonAtIndex(titles.indexOf(title));
    }
};

TEST_F(ContactListOnService, TheContactsTabListsTheRelativesInSectionsSearchesAndOpensAPerson)
{
    // The fixture's service account (its number in the relatives fixture) is also the configuration's service team.
    h.server()->postJson(QStringLiteral("/test/config"), QJsonObject{{"key", "addmobiles"}, {"value", "95100000"}});
    const QJsonObject seeded = demoUserSignedIn();
    const QString service = seeded.value("service").toString();
    ASSERT_FALSE(service.isEmpty());

    ContactListViewController* list = openContactsTab();
    ASSERT_TRUE(list) << "the contacts tab shows the contact list";

    QStringList index;
    for (char c = 'A'; c <= 'Z'; ++c)
        index.append(QString(QChar(c)));
    index.append(QStringLiteral("#"));
    EXPECT_EQ(list->sectionIndexTitlesForTableView(list->tableView()), index);
    qsizetype rows = 0;
    QString dad;
    for (const ContactGroup& g : list->tableList())
        for (const OLBuddyPtr& b : g.contactList) {
            ++rows;
            EXPECT_NE(b->friendId(), service) << "the service account is never listed";
            if (b->alias() == QStringLiteral("老爸")) {
                EXPECT_EQ(g.firstLetter, "L") << "listed by the remark's pinyin";
                dad = b->friendId();
            }
        }
    EXPECT_EQ(rows, OLFactory::GetInstance()->buddyManager()->buddyList().size() - 1);
    ASSERT_FALSE(dad.isEmpty());

    uitest::type(list->searchBar()->textField(), QStringLiteral("lao"));
    ASSERT_EQ(list->tableList().size(), 1);
    ASSERT_EQ(list->tableList().first().contactList.size(), 1);
    window->layoutTreeIfNeeded();
    auto* cell = qobject_cast<ContactBaseCell*>(list->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->nameLabel->text(), "老爸");

    uitest::tapRow(list->tableView(), NSIndexPath::indexPathForRow(0, 0));
    auto* page = qobject_cast<BuddyAccountController*>(nav->topViewController());
    ASSERT_TRUE(page) << "the row opens the person's account page";
    EXPECT_EQ(page->property("userId").toString(), dad);
    window->layoutTreeIfNeeded();
    EXPECT_EQ(page->lbRelection()->text(), QStringLiteral("他是我的爸爸")) << "the relation's role code, named";

    // Every screen opens a person's page the same way: the own id opens the own profile, the service team none.
    nav->popToViewController(list, false);
    delegate->showBuddyInfo(list, seeded.value("userId").toString());
    EXPECT_TRUE(qobject_cast<SetTvmUserInfoVController*>(nav->topViewController())) << nav->topViewController()->metaObject()->className();
    nav->popToViewController(list, false);
    delegate->showBuddyInfo(list, service);
    EXPECT_EQ(nav->topViewController(), list) << "the service team has no page";
}

// The demo user's family as the user reads it: each relative found by the remark in the list's search bar, and the
// row's account page names the relation the service holds as a role code, from the user's side.
TEST_F(ContactListOnService, EachRelativesPageOfTheDemoFamilyReadsTheRelationFromTheUsersSide)
{
    demoUserSignedIn();
    ContactListViewController* list = openContactsTab();
    ASSERT_TRUE(list);
    const struct {
        const char* remark;
        const char* relation;
    } family[] = {{"妈妈", "她是我的妈妈"}, {"爸爸", "他是我的爸爸"}, {"妹妹", "她是我的妹妹"}, {"舅舅", "他是我的舅舅"}};
    for (const auto& f : family) {
        SCOPED_TRACE(f.remark);
        nav->popToViewController(list, false);
        window->layoutTreeIfNeeded();
        auto* field = list->searchBar()->textField();
        uitest::type(field, QString());
        for (int i = 0; i < 4 && !field->text().isEmpty(); ++i)
            field->deleteBackward(); // the keyboard's delete key, over the last remark typed
        uitest::type(field, QString::fromUtf8(f.remark));
        ASSERT_EQ(list->tableList().size(), 1);
        ASSERT_EQ(list->tableList().first().contactList.size(), 1);
        window->layoutTreeIfNeeded();
        uitest::tapRow(list->tableView(), NSIndexPath::indexPathForRow(0, 0));
        auto* page = qobject_cast<BuddyAccountController*>(nav->topViewController());
        ASSERT_TRUE(page) << "the row opens the relative's account page";
        window->layoutTreeIfNeeded();
        EXPECT_EQ(page->lbRelection()->text(), QString::fromUtf8(f.relation));
    }
}

// The list's "随机通话" starts a random call: the tab screen presents the random-call screen.
TEST_F(ContactListOnService, TheRandomCallButtonOpensTheRandomCallOverTheTabScreen)
{
    demoUserSignedIn();
    ASSERT_TRUE(openContactsTab());
    auto* tabs = qobject_cast<MainViewController*>(window->rootViewController());
    ASSERT_TRUE(tabs);
    UIButton* button = uitest::buttonTitled(nav->view(), QStringLiteral("随机通话"));
    ASSERT_TRUE(button) << "the list's navigation bar holds the random-call button";
    uitest::tap(button);
    ASSERT_TRUE(oltest::waitUntil([tabs] { return qobject_cast<RandomCallViewController*>(tabs->presentedViewController()) != nullptr; }, 10000))
        << uitest::alertMessages().join(u'|').toStdString();
}

// A relative's account page, opened from its scene over the contacts tab: the menu's "备注姓名" opens the settings'
// one-field editor with the current remark; the new remark is saved by the service and the list shows it.
TEST_F(ContactListOnService, TheAccountPageRenamesARelativeAndTheListShowsTheRemark)
{
    demoUserSignedIn();
    ContactListViewController* list = openContactsTab();
    ASSERT_TRUE(list);
    OLBuddyManager* buddies = OLFactory::GetInstance()->buddyManager();
    const OLBuddyPtr relative = plainRelative();
    ASSERT_TRUE(relative);
    BuddyAccountController* page = openAccountPage(relative->friendId());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->header()->lbName()->text(), relative->name());
    tapMenu(page, QStringLiteral("备注姓名"));
    ASSERT_TRUE(oltest::waitUntil([this] { return qobject_cast<SettingAcctDetailVController*>(nav->topViewController()) != nullptr; }, 5000));
    auto* editor = qobject_cast<SettingAcctDetailVController*>(nav->topViewController());
    editor->textValue()->setText(QString());
    uitest::type(editor->textValue(), QStringLiteral("二叔"));
    editor->navigationItem()->rightBarButtonItem()->trigger();

    ASSERT_TRUE(oltest::waitUntil([&] { return buddies->getBuddyInList(relative->friendId())->alias() == QStringLiteral("二叔"); }, 15000))
        << uitest::alertMessages().join(u'|').toStdString();
    ASSERT_TRUE(oltest::waitUntil([page] { return page->header()->lbName()->text() == QStringLiteral("二叔"); }, 5000))
        << "the page follows the manager's change";
    nav->popToViewController(list, false);
    window->layoutTreeIfNeeded();
    uitest::type(list->searchBar()->textField(), QStringLiteral("二叔"));
    ASSERT_EQ(list->tableList().size(), 1);
    ASSERT_EQ(list->tableList().first().contactList.size(), 1);
    window->layoutTreeIfNeeded();
    auto* cell = qobject_cast<ContactBaseCell*>(list->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->nameLabel->text(), QStringLiteral("二叔"));
}

// Ending the relation from the menu: the page waits for the service's answer, then closes, and the person has left
// the list.
TEST_F(ContactListOnService, TheAccountPageEndsTheRelationAndClosesOnlyOnTheAnswer)
{
    demoUserSignedIn();
    ASSERT_TRUE(openContactsTab());
    OLBuddyManager* buddies = OLFactory::GetInstance()->buddyManager();
    const OLBuddyPtr relative = plainRelative();
    ASSERT_TRUE(relative);
    BuddyAccountController* page = openAccountPage(relative->friendId());
    ASSERT_TRUE(page);
    h.server()->getJson(QStringLiteral("/test/stall?key=DeleteContactPerson&ms=2000"));
    tapMenu(page, QStringLiteral("解除亲友关系"));
    ASSERT_EQ(uitest::alertMessages(), QStringList{QStringLiteral("确认对方不是你的亲友？")});
    UIAlertView::visibleAlerts().first()->tapButtonAtIndex(1);
    oltest::drainEvents();
    EXPECT_EQ(nav->topViewController(), page) << "the page stays until the service answers";
    ASSERT_TRUE(oltest::waitUntil([this, page] { return nav->topViewController() != page; }, 15000))
        << uitest::alertMessages().join(u'|').toStdString();
    EXPECT_FALSE(buddies->getBuddyInList(relative->friendId()));
}

// The search page over the demo user's relatives and the discovery fixtures, typed and tapped through the window:
// each number ends in its own layout with its tip (and an alert where one is due), the ring stops whenever the
// search is over, a stale answer never overwrites the latest search, and the invite hands the SMS stand-in the
// number and the configured invitation.
class SearchPageOnService : public ContactListOnService {
protected:
    FYSearchViewController* openSearch(const QString& searchText = QString())
    {
        auto* page = qobject_cast<FYSearchViewController*>(
            delegate->mainStory()->instantiateViewControllerWithIdentifier(QStringLiteral("SearchViewController")));
        EXPECT_TRUE(page) << "the scene is the search page";
        if (!page)
            return nullptr;
        page->setSearchText(searchText);
        nav->pushViewController(page, false);
        window->layoutTreeIfNeeded();
        return page;
    }
    static void search(FYSearchViewController* page, const QString& text)
    {
        uitest::dismissAlerts();
        page->searchBar()->textField()->setText(QString());
        uitest::type(page->searchBar()->textField(), text);
        uitest::tapTitled(page->view(), QStringLiteral("搜索"));
    }
    static bool settled(FYSearchViewController* page)
    {
        return oltest::waitUntil([page] { return page->layout() != FYSearchViewController::Layout::Searching; }, 15000);
    }
};

TEST_F(SearchPageOnService, EachNumberEndsInItsLayoutWithItsTip)
{
    demoUserSignedIn();
    const QJsonObject seeded = h.server()->postJson(QStringLiteral("/test/fixtures/discovery"),
                                                    QJsonObject{{"userId", OLFactory::GetInstance()->accountManager()->account()->userId()}});
    ASSERT_EQ(seeded.value("strangerMobiles").toArray().size(), 4);
    ASSERT_TRUE(openContactsTab());
    const OLBuddyPtr relative = plainRelative();
    ASSERT_TRUE(relative);
    const QString own = OLFactory::GetInstance()->accountManager()->account()->mobile();
    ASSERT_FALSE(own.isEmpty());
    FYSearchViewController* page = openSearch();
    ASSERT_TRUE(page);

    using L = FYSearchViewController::Layout;
    const QString inList = QStringLiteral("%1(%2)已经在您的亲友列表中了!").arg(relative->mobile(), displayName(*relative));
    const struct {
        const char* name;
        QString number;
        L layout;
        QString tip;
        QString alert; // empty: none
        QString button; // the add button's title, empty when it is hidden
    } cases[] = {
        {"the own number", own, L::Failed, QStringLiteral("不能添加自己为亲友"), QStringLiteral("不能添加自己为亲友"), {}},
        {"a relative's number", relative->mobile(), L::Failed, inList, inList, {}},
        {"a stranger", seeded.value("strangerMobiles").toArray().at(0).toString(), L::Successed,
         QStringLiteral("我们不能确定你和这个号码之间是否有亲友关系，你要找的是他吗?"), {}, QStringLiteral("添加亲友")},
        {"someone sharing a relative", QStringLiteral("13600000001"), L::Successed,
         QStringLiteral("我们发现你和这个号码可能有亲友关系，你要找的是他吗?"), {}, QStringLiteral("添加亲友")},
        {"a number without an account", QStringLiteral("13311112222"), L::Invite, QStringLiteral("该用户还未注册托维玛，现在邀请他注册"),
         {}, QStringLiteral("邀请注册")},
    };
    for (const auto& c : cases) {
        search(page, c.number);
        ASSERT_TRUE(settled(page)) << c.name << ": the ring still turns";
        EXPECT_EQ(page->layout(), c.layout) << c.name;
        EXPECT_TRUE(page->imgMatchingMask()->isHidden()) << c.name;
        EXPECT_EQ(page->txtSearchTip()->text(), c.tip) << c.name;
        EXPECT_EQ(uitest::alertMessages(), c.alert.isEmpty() ? QStringList() : QStringList{c.alert}) << c.name;
        EXPECT_EQ(page->btnAddFriend()->isHidden(), c.button.isEmpty()) << c.name;
        if (!c.button.isEmpty()) {
            EXPECT_EQ(page->btnAddFriend()->titleForState(UIControlStateNormal), c.button) << c.name;
        }
    }

    // A failure other than "no such user" shows its text (the core's words for a refusal it does not know) and
    // invites nobody.
    h.server()->postJson(QStringLiteral("/test/search/fail"),
                         QJsonObject{{"user", OLFactory::GetInstance()->accountManager()->account()->userId()},
                                     {"error_code", "ERROR_00500"}, {"message", QStringLiteral("服务器繁忙，请稍后再试")}});
    search(page, QStringLiteral("13311115555"));
    ASSERT_TRUE(settled(page));
    EXPECT_EQ(page->layout(), L::Failed);
    EXPECT_EQ(page->txtSearchTip()->text(), QStringLiteral("网络无法连接，请稍后再试"));
    EXPECT_TRUE(page->btnAddFriend()->isHidden());

    // A text with letters from the opener: the failed layout and an alert, never the turning ring.
    uitest::dismissAlerts();
    FYSearchViewController* letters = openSearch(QStringLiteral("abc12"));
    ASSERT_TRUE(letters);
    ASSERT_TRUE(settled(letters));
    EXPECT_EQ(letters->layout(), L::Failed);
    EXPECT_TRUE(letters->imgMatchingMask()->isHidden());
    EXPECT_EQ(uitest::alertMessages(), QStringList{QStringLiteral("请输入正确的手机号或托维玛ID")});
}

TEST_F(SearchPageOnService, AStaleAnswerNeverOverwritesTheLatestSearch)
{
    demoUserSignedIn();
    ASSERT_TRUE(openContactsTab());
    const OLBuddyPtr relative = plainRelative();
    ASSERT_TRUE(relative);
    FYSearchViewController* page = openSearch();
    ASSERT_TRUE(page);
    // The service's answer for the unknown number comes after the local answer of the relative's number.
    search(page, QStringLiteral("13311113333"));
    search(page, relative->mobile());
    EXPECT_EQ(page->layout(), FYSearchViewController::Layout::Failed);
    // Shows that the first search's answer, when it arrives, changes nothing.
    oltest::waitUntil([page] { return page->layout() != FYSearchViewController::Layout::Failed; }, 3000);
    EXPECT_EQ(page->layout(), FYSearchViewController::Layout::Failed);
    EXPECT_EQ(page->lblUserName()->text(), displayName(*relative)) << "the relative stays shown";
}

TEST_F(SearchPageOnService, TheInvitationSendsTheRequestAndHandsTheNumberToTheSms)
{
    auto owned = std::make_unique<MFScriptedMessageSender>();
    MFScriptedMessageSender* sms = owned.get();
    sms->setCanSendText(true);
    MFMessageComposeViewController::setSender(std::move(owned));
    demoUserSignedIn();
    ASSERT_TRUE(openContactsTab());
    FYSearchViewController* page = openSearch();
    ASSERT_TRUE(page);
    search(page, QStringLiteral("13311114444"));
    ASSERT_TRUE(settled(page));
    ASSERT_EQ(page->layout(), FYSearchViewController::Layout::Invite);
    uitest::tap(page->btnAddFriend());
    const auto shownSheet = [this] { return qobject_cast<MFMessageComposeViewController*>(uitest::topScreenOver(window->rootViewController())); };
    ASSERT_TRUE(oltest::waitUntil([&] { return shownSheet() != nullptr; }, 5000)) << uitest::alertMessages().join(u'|').toStdString();
    MFMessageComposeViewController* sheet = shownSheet();
    EXPECT_EQ(sheet->recipients(), QStringList{QStringLiteral("13311114444")});
    EXPECT_EQ(sheet->body(), OLServerConfig::ofSession()->getInvitationContent());
    uitest::tap(sheet->sendButton());
    ASSERT_TRUE(oltest::waitUntil([sms] { return !sms->sent().isEmpty(); }, 5000));
    EXPECT_EQ(sms->sent().first().recipients, QStringList{QStringLiteral("13311114444")});
    EXPECT_EQ(page->layout(), FYSearchViewController::Layout::Invite) << "the request's answer changes nothing";
    MFMessageComposeViewController::setSender(nullptr);
}

// People nearby against the service: a fresh account without an area and without anybody near gets the tall
// header with the prompt; the demo user in the fixture's area sees the six people nearby under their masks with
// the short header, a row opens a chat and only the picture opens the person's page.
TEST_F(ContactListOnService, PeopleNearbyShowTheAreasPeopleAndTheEmptyHeader)
{
    ASSERT_TRUE(signIn());
    ContactListViewController* list = openContactsTab();
    ASSERT_TRUE(list);
    auto* empty = qobject_cast<LocalPeopleViewController*>(
        UIStoryboard::storyboardWithName(QStringLiteral("GroupView"))->instantiateViewControllerWithIdentifier(QStringLiteral("LocalPeople")));
    ASSERT_TRUE(empty) << "the scene is the people-nearby page";
    nav->pushViewController(empty, false);
    window->layoutTreeIfNeeded();
    ASSERT_TRUE(oltest::waitUntil([empty] { return empty->refreshHeader()->state() == OLRefreshView::Normal; }, 15000));
    EXPECT_TRUE(empty->isEmptyState());
    EXPECT_EQ(empty->tableHeadV()->frame().height(), LocalPeopleViewController::kEmptyHeaderHeight);
    EXPECT_FALSE(empty->commentHeadV()->isHidden());
    EXPECT_EQ(empty->tableView()->numberOfRowsInSection(0), 0);

    demoUserSignedIn(true);
    list = openContactsTab();
    ASSERT_TRUE(list);
    auto* page = qobject_cast<LocalPeopleViewController*>(
        UIStoryboard::storyboardWithName(QStringLiteral("GroupView"))->instantiateViewControllerWithIdentifier(QStringLiteral("LocalPeople")));
    ASSERT_TRUE(page);
    nav->pushViewController(page, false);
    window->layoutTreeIfNeeded();
    ASSERT_TRUE(oltest::waitUntil([page] { return page->localpeolelist().size() >= 6; }, 15000))
        << uitest::alertMessages().join(u'|').toStdString();
    window->layoutTreeIfNeeded();
    EXPECT_FALSE(page->isEmptyState());
    EXPECT_EQ(page->tableHeadV()->frame().height(), LocalPeopleViewController::kHeaderHeight);
    EXPECT_TRUE(page->commentHeadV()->isHidden());
    QStringList names;
    for (const OLBuddyPtr& b : page->localpeolelist())
        names.append(b->maskName());
    EXPECT_TRUE(names.contains(QStringLiteral("爱跳舞的唐阿姨"))) << names.join(u'|').toStdString();
    auto* cell = qobject_cast<LocalPeopleCell*>(page->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->nameLabel()->text(), page->localpeolelist().first()->maskName());
    EXPECT_EQ(cell->contentLabel()->text(), page->localpeolelist().first()->maskSign());

    // Pages of 40: the first from 0; a pull past the foot asks for 40 more after those shown (the six and the
    // demo family's members of the area), and the empty answer keeps them.
    const int shown = int(page->localpeolelist().size());
    const auto asked = [this] { return h.server()->getJson(QStringLiteral("/test/nearby/last")); };
    EXPECT_EQ(asked().value("firstNumber").toInt(), 0);
    EXPECT_EQ(asked().value("countNumber").toInt(), LocalPeopleViewController::kPageSize);
    // The pull is played as the scroller reports it (the other pull tests do the same): the content dragged 70
    // points past its foot, then let go.
    UITableView* table = page->tableView();
    table->setContentOffset(CGPoint(0, qMax(table->contentSize().height(), table->frame().height()) - table->frame().height() + 70));
    page->scrollViewDidScroll(table);
    page->scrollViewDidEndDragging(table, false);
    ASSERT_TRUE(oltest::waitUntil([&] { return asked().value("firstNumber").toInt() == shown; }, 10000))
        << QJsonDocument(asked()).toJson().toStdString();
    EXPECT_EQ(asked().value("countNumber").toInt(), LocalPeopleViewController::kPageSize);
    ASSERT_TRUE(oltest::waitUntil([page] { return page->refreshFooter()->state() == OLRefreshView::Normal; }, 10000));
    EXPECT_EQ(page->tableView()->numberOfRowsInSection(0), shown);
    page->tableView()->setContentOffset(CGPoint(0, 0));
    window->layoutTreeIfNeeded();
    cell = qobject_cast<LocalPeopleCell*>(page->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)));
    ASSERT_TRUE(cell);

    uitest::tap(cell->headButton());
    ASSERT_TRUE(oltest::waitUntil([this, page] { return nav->topViewController() != page; }, 5000));
    EXPECT_TRUE(qobject_cast<BuddyAccountController*>(nav->topViewController()))
        << "the picture opens the person's page, not " << nav->topViewController()->metaObject()->className();
    nav->popToViewController(page, false);
    window->layoutTreeIfNeeded();
    uitest::tapRow(page->tableView(), NSIndexPath::indexPathForRow(0, 0));
    ASSERT_TRUE(oltest::waitUntil([this, page] { return nav->topViewController() != page; }, 5000));
    EXPECT_FALSE(qobject_cast<BuddyAccountController*>(nav->topViewController())) << "a row opens a chat, not the page";
    EXPECT_EQ(nav->topViewController()->property("toID").toString(), page->localpeolelist().first()->friendId());
}

} // namespace

namespace {

// The may-know road of the contacts tab: the entry bar opens the may-know list, which shows the service's people
// the demo user may know (the twelve of the discovery fixtures) with how many they share; a row opens that
// person's profile.
TEST_F(ContactListOnService, TheEntryBarOpensThePeopleTheUserMayKnow)
{
    demoUserSignedIn(true);
    ContactListViewController* list = openContactsTab();
    ASSERT_TRUE(list);
    uitest::tap(list->viewTop()->btnMayKnown());
    auto* mayknow = qobject_cast<MayknowViewController*>(nav->topViewController());
    ASSERT_TRUE(mayknow) << "the entry bar opens the may-know list";
    ASSERT_TRUE(oltest::waitUntil([mayknow] { return mayknow->tableList().size() >= 12; }, 15000));
    window->layoutTreeIfNeeded();
    QStringList names;
    for (const OLMayknowPtr& m : mayknow->tableList())
        names.append(m->name());
    EXPECT_TRUE(names.contains(QStringLiteral("聂芳"))) << names.join(u'|').toStdString();
    auto* cell = qobject_cast<MayknowCell*>(mayknow->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->nameLabel()->text(), mayknow->tableList().first()->name());
    EXPECT_EQ(cell->commcountLabel()->text(), QStringLiteral("%1个可能认识的人").arg(mayknow->tableList().first()->commCount()));
    const QString first = mayknow->tableList().first()->userId();
    uitest::tapRow(mayknow->tableView(), NSIndexPath::indexPathForRow(0, 0));
    ASSERT_TRUE(oltest::waitUntil([this, mayknow] { return nav->topViewController() != mayknow; }, 5000));
    const OLBuddyPtr shown = buddy(nav->topViewController());
    ASSERT_TRUE(shown) << "the profile gets the person";
    EXPECT_EQ(shown->friendId(), first);
}

} // namespace

namespace {

// The search page's strip of people one may know: the service's twelve; "认识" adds the person and opens the
// person's page once the service has answered.
TEST_F(SearchPageOnService, TheStripAddsAPersonAndOpensTheirPage)
{
    demoUserSignedIn(true);
    ASSERT_TRUE(openContactsTab());
    FYSearchViewController* page = openSearch();
    ASSERT_TRUE(page);
    RecommendedRelativesCollectionViewController* strip = page->controllerRecomendedRelatives();
    ASSERT_TRUE(strip);
    ASSERT_TRUE(oltest::waitUntil([strip] { return strip->mayknownList().size() >= 12; }, 15000));
    window->layoutTreeIfNeeded();
    auto* cell = qobject_cast<RecommendedRelativesCollectionViewCell*>(strip->collectionView()->cellForItemAtIndexPath(NSIndexPath(0, 0)));
    ASSERT_TRUE(cell);
    const QString id = cell->mayknow()->userId();
    EXPECT_TRUE(cell->btnKnow()->isEnabled()) << "nobody of the list is a contact yet";
    uitest::tap(cell->btnKnow());
    ASSERT_TRUE(oltest::waitUntil([this, page] { return nav->topViewController() != page; }, 15000))
        << uitest::alertMessages().join(u'|').toStdString();
    EXPECT_TRUE(qobject_cast<BuddyAccountController*>(nav->topViewController()));
    EXPECT_EQ(nav->topViewController()->property("userId").toString(), id);
    EXPECT_TRUE(OLFactory::GetInstance()->buddyManager()->getBuddyInList(id)) << "the person was added";
}

} // namespace

namespace {

// The reminder entry page of a signed-in user: a tap on its picture pushes the reminder list at once.
TEST_F(ContactListOnService, TheReminderPictureOpensTheReminderList)
{
    ASSERT_TRUE(signIn());
    ASSERT_TRUE(openContactsTab());
    UIViewController* entry =
        UIStoryboard::storyboardWithName(QStringLiteral("Remind"))->instantiateViewControllerWithIdentifier(QStringLiteral("FamilyReminder"));
    auto* page = qobject_cast<FamilyReminderViewController*>(entry);
    ASSERT_TRUE(page) << "the scene is the reminder entry page";
    nav->pushViewController(page, false);
    window->layoutTreeIfNeeded();
    uitest::tap(page->imgViewBackground());
    ASSERT_TRUE(oltest::waitUntil([this, page] { return nav->topViewController() != page; }, 5000));
    // The screen of that scene, whether built or still a placeholder.
    UIViewController* made = delegate->remindStory()->instantiateViewControllerWithIdentifier(QStringLiteral("RemindList"));
    const QByteArray kind = made->metaObject()->className();
    delete made;
    EXPECT_EQ(QByteArray(nav->topViewController()->metaObject()->className()), kind);
    if (auto* placeholder = qobject_cast<UIPlaceholderViewController*>(nav->topViewController())) {
        EXPECT_EQ(placeholder->identifier(), "RemindList");
    }
}

} // namespace
