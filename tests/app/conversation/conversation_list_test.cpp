// The conversations tab offscreen against devserver, for the demo user's fifteen fixture conversations and two
// unread greetings: the rows newest first with names, summaries, times and badges, the greeting count, a delete
// that reaches the service and takes the row with the update event, a refused delete shown as "提示", a tap
// opening the chat; the greeting button's greetings page (read marks, agreeing, clearing); and the surprise
// picker filled from the sticker manager, playing a pick once it was sent.
// The row texts themselves (summary kinds, durations, day or date) are a table of their own; the tab's look in a
// small window (the empty list's words, the greeting count beside its title) is checked without a service.
#include "main_fixture.h"
#include "clone_paths.h"

#include "Base/OLEventHandler.h"
#include "Base/OLEvents.h"
#include "Base/OLFactory.h"
#include "Chat/SurpriseAudioPlayer.h"
#include "Chat/SurpriseManager.h"
#include "Chat/SurpriseViewController.h"
#include "Common/UIView+BadgeView.h"
#include "Contact/SayHelloBaseCell.h"
#include "Contact/SayHelloViewController.h"
#include "Conversation/ConversationBaseCell.h"
#include "Conversation/ConversationListViewController.h"
#include "Conversation/FixedConversationList.h"
#include "Conversation/FixedGreetingList.h"
#include "Helper/OLPersistentHelper.h"
#include "Main/MainViewController.h"
#include "Manager/Model/OLLoginAccount.h"
#include "Manager/OLConversationManager.h"
#include "Manager/OLGreetingManager.h"
#include "Manager/OLSurpriseManager.h"
#include "uikit/UIClock.h"
#include "uikit/UISceneCheck.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QTimeZone>
#include <algorithm>

#include "qstring_print.h"

using logintest::AppHarness;

namespace {

TEST(ConversationRowTexts, SummariesDurationsAndTimes)
{
    const struct {
        int type;
        const char* content;
        const char* summary;
    } summaries[] = {
        // The markup parser's plain text ends in a blank.
        {1, "<font color=\"red\">晚饭吃了吗？</font>", "晚饭吃了吗？ "},
        {1, "好的<img src='face_smile' width=22 height=22>周末见", "好的周末见 "},
        {1, "a &ltb&gt c", "a <b> c "},
        // Emoticon codes read as their names; an unknown code stays as written.
        {1, "<font>早上好:/太阳:/微笑</font>", "早上好[太阳][微笑] "},
        {1, "晴:/不存在", "晴:/不存在 "},
        {2, "x", "图片留言"},
        {3, "", "视频留言"},
        {4, "", "语音留言"},
        {8, "", "你已经是我的好友啦！"},
        {9, "0", "语音通话未接通"},
        {11, "", "语音通话未接通"},
        {12, "", "语音通话未接通"},
        {10, "75", "语音通话 01:15"},
        {10, "3725", "语音通话 01:02:05"},
        {10, "90061", "语音通话 1天 01:01:01"},
        {10, "abc", "语音通话 00:00"},
        {50, "30", "视频通话"},
        {51, "59", "视频通话 00:59"},
        {52, "", "视频通话未接通"},
        {53, "", "视频通话未接通"},
        {14, "rose", "rose"},
    };
    for (const auto& c : summaries)
        EXPECT_EQ(ConversationListViewController::summaryOf(c.type, QString::fromUtf8(c.content)), QString::fromUtf8(c.summary))
            << c.type << " " << c.content;

    const QDateTime now(QDate(2026, 12, 17), QTime(9, 30, 5));
    const auto at = [](const QDateTime& t) { return t.toMSecsSinceEpoch(); };
    EXPECT_EQ(ConversationListViewController::timeTextOf(at(now.addSecs(-3600)), now), "08:30");
    EXPECT_EQ(ConversationListViewController::timeTextOf(at(now.addDays(-1)), now), "26-12-16");
    EXPECT_EQ(ConversationListViewController::timeTextOf(at(now.addYears(-1)), now), "25-12-17") << "the year counts";
    EXPECT_EQ(ConversationListViewController::timeTextOf(at(QDateTime(QDate(2026, 12, 17), QTime(0, 0))), now), "00:00");
}

// Greetings held in memory: two unread, for the greeting button's count.
class UnreadGreetings : public FixedGreetingList {
public:
    UnreadGreetings()
    {
        for (const char* id : {"30001", "30002"}) {
            auto g = std::make_shared<OLGreeting>();
            g->greetingId = g->friendId = QString::fromLatin1(id);
            g->content = QStringLiteral("你好");
            list.append(g);
        }
    }
};

// The tab as a person sees it, in the narrowest window: checked as the scene check checks every scene.
TEST(ConversationTabLook, EmptyListSaysSoUntilAConversationComesAndTheGreetingCountLeavesItsTitleReadable)
{
    UIImage::addResourceFolder(QString::fromStdString(oltest::sourcePath("resources/images")));
    FixedConversationList conversations;
    UnreadGreetings greetings;
    UIWindow window(CGRect(0, 0, 320, 480));
    auto* list = new ConversationListViewController;
    list->setConversationManager(&conversations);
    list->setGreetingManager(&greetings);
    window.setRootViewController(new UINavigationController(list));
    window.makeKeyAndVisible();
    window.layoutTreeIfNeeded();
    QCoreApplication::processEvents();
    ASSERT_TRUE(badgeView(list->sayHelloButton()));
    EXPECT_EQ(badgeView(list->sayHelloButton())->text(), "2");
    ASSERT_TRUE(list->emptyLabel());
    EXPECT_TRUE(list->emptyLabel()->isVisible()) << "an empty list says so";
    EXPECT_TRUE(list->emptyLabel()->text().startsWith(QStringLiteral("还没有任何对话")));
    for (const UISceneFault& f : UICheckScene(&window))
        ADD_FAILURE() << f.view.toStdString() << ": " << f.problem.toStdString();

    // A conversation arriving (the manager's update event) takes the words away; the row is there instead.
    auto c = std::make_shared<OLConversation>();
    c->setFriendId(QStringLiteral("10101"));
    c->setFriendName(QStringLiteral("王秀英"));
    c->setMessageType(1);
    c->setMessageContent(QStringLiteral("晚饭吃了吗？"));
    c->setMessageServerTime(UIClock::currentDateTime().toMSecsSinceEpoch());
    conversations.list.append(c);
    OLNotificationCenter::defaultCenter().post(QLatin1String(OLEventConversationListUpdate), std::nullopt);
    window.layoutTreeIfNeeded();
    QCoreApplication::processEvents();
    EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 1);
    EXPECT_FALSE(list->emptyLabel()->isVisible());
    for (const UISceneFault& f : UICheckScene(&window))
        ADD_FAILURE() << f.view.toStdString() << ": " << f.problem.toStdString();
}

class ConversationTabTest : public maintest::MainScreenFixture {
protected:
    void TearDown() override
    {
        SurpriseManager::getInstance()->stopSurprise();
        SurpriseAudioPlayer::setMaker({});
        MainScreenFixture::TearDown();
    }
    // A fresh account signed in again after the service was given its fixture conversations, greetings and the
    // festive sticker group; answers the fixture peers, newest first.
    QStringList demoUserSignedIn()
    {
        const QString mobile = logintest::freshMobile();
        EXPECT_TRUE(oltest::registerThroughSteps(AppHarness::login(), mobile, QStringLiteral("secret12"),
                                                 [this](const QString& m) { return h.smsCode(m); }));
        EXPECT_TRUE(waitStatus(OLLoginStatus::LoggedIn));
        userId = OLPersistentHelper::currentUserId();
        const QJsonObject seeded =
            h.server()->postJson(QStringLiteral("/test/fixtures/conversations"), QJsonObject{{"userId", userId}});
        QStringList peers;
        for (const auto& p : seeded.value("peers").toArray())
            peers.append(p.toString());
        EXPECT_EQ(peers.size(), 15);
        for (int i : {0, 1})
            h.server()->postJson(QStringLiteral("/test/greetings"),
                                 QJsonObject{{"to", userId}, {"from", peers.value(i)}, {"content", "你好"}, {"msgType", 1}});
        h.server()->postJson(QStringLiteral("/test/stickers/publish"),
                             QJsonObject{{"groupCode", "festive"}, {"groupName", "节日"},
                                         {"folder", QString::fromStdString(oltest::sourcePath("resources/surprise/festive"))}});
        EXPECT_TRUE(h.logout());
        OLError error;
        EXPECT_TRUE(AppHarness::login()->asyncLogin(OLLoginAccount::initWithPassport(mobile, QStringLiteral("secret12")), &error));
        EXPECT_TRUE(waitStatus(OLLoginStatus::LoggedIn));
        auto* factory = OLFactory::GetInstance();
        oltest::waitUntil([&] {
            return factory->conversationManager()->conversationList().size() == 15
                   && factory->greetingManager()->greetingList().size() == 2;
        }, 15000);
        return peers;
    }
    ConversationListViewController* conversationsTab()
    {
        auto* tabs = qobject_cast<MainViewController*>(delegate->mainStory()->instantiateViewControllerWithIdentifier("MainTab"));
        window->setRootViewController(tabs);
        auto* nav = tabs ? qobject_cast<UINavigationController*>(tabs->selectedViewController()) : nullptr;
        return nav ? qobject_cast<ConversationListViewController*>(nav->topViewController()) : nullptr;
    }
    struct Row {
        QString name, summary, time, badge;
    };
    static Row rowAt(ConversationListViewController* list, int row)
    {
        UITableViewCell* cell = list->tableViewCellForRowAtIndexPath(list->tableView(), NSIndexPath::indexPathForRow(row, 0));
        const auto text = [cell](NSInteger tag) { return qobject_cast<UILabel*>(cell->viewWithTag(tag))->text(); };
        UIBadgeView* badge = badgeView(cell->viewWithTag(ConversationBaseCell::kTagBadge));
        return Row{text(ConversationBaseCell::kTagName), text(ConversationBaseCell::kTagSummary),
                   text(ConversationBaseCell::kTagTime), badge ? badge->text() : QString()};
    }
    // Swipes the row of PEER and taps its "删除", as a person does. A reload of the list (a portrait or a name
    // that came in) takes a delete button away, and the row may have moved: the person looks again and swipes the
    // row once more. False when no swipe brought up the button.
    static bool swipeAndDelete(ConversationListViewController* list, const QString& peer)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            QCoreApplication::processEvents();
            const auto shown = list->conversationList();
            const auto it = std::find_if(shown.begin(), shown.end(), [&](const auto& c) { return c->friendId() == peer; });
            if (it == shown.end())
                return false;
            const auto target = *it;
            const NSIndexPath at = NSIndexPath::indexPathForRow(NSInteger(it - shown.begin()), 0);
            uitest::swipeRow(list->tableView(), at);
            UITableViewCell* cell = list->tableView()->cellForRowAtIndexPath(at);
            QPoint point;
            if (!cell || !cell->isShowingDeleteConfirmation() || !uitest::touchPoint(cell->deleteConfirmationButton(), &point))
                continue;
            if (list->conversationList().value(int(at.row())) != target)
                continue; // the list changed under the finger
            EXPECT_EQ(cell->deleteConfirmationButton()->currentTitle(), QStringLiteral("删除"));
            uitest::clickAt(cell->window(), point);
            return true;
        }
        return false;
    }
    QString userId;
};

TEST_F(ConversationTabTest, ShowsTheFixtureListDeletesRefusesAndOpensChats)
{
    const QStringList peers = demoUserSignedIn();
    ConversationListViewController* list = conversationsTab();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->conversationList().size(), 15);
    EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 15);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(list->conversationList().at(i)->friendId(), peers.at(i)) << "newest first, row " << i;
    for (int i = 1; i < 15; ++i)
        EXPECT_GE(list->conversationList().at(i - 1)->messageServerTime(), list->conversationList().at(i)->messageServerTime());

    const QRegularExpression hourMinute(QStringLiteral("^\\d\\d:\\d\\d$")), date(QStringLiteral("^\\d\\d-\\d\\d-\\d\\d$"));
    const struct {
        int row;
        const char* name;
        const char* summary;
        const char* badge; // "" for none
        bool today;
    } rows[] = {
        {0, "王秀英", "晚饭吃了吗？ ", "2", true},    {1, "李建国", "图片留言", "1", true},
        {2, "张丽", "视频留言", "", true},          {3, "刘伟", "语音留言", "12", true},
        {4, "陈静", "你已经是我的好友啦！", "", true}, {5, "杨勇", "语音通话 01:15", "1", true},
        {6, "赵敏", "语音通话未接通", "", false},    {7, "黄磊", "语音通话未接通", "3", false},
        {8, "周芳", "视频通话 01:02:05", "4", false}, {9, "吴强", "视频通话", "", false},
        {10, "徐娟", "rose", "5", false},           {11, "孙涛", "视频通话未接通", "6", false},
        {12, "马丽", "新年快乐，身体健康！ ", "7", false}, {13, "胡军", "好的周末见 ", "", false},
        {14, "郭红", "照片收到了，孩子长高了 ", "9", false},
    };
    for (const auto& r : rows) {
        const Row row = rowAt(list, r.row);
        EXPECT_EQ(row.name, QString::fromUtf8(r.name)) << r.row;
        EXPECT_EQ(row.summary, QString::fromUtf8(r.summary)) << r.row;
        EXPECT_EQ(row.badge.isNull() ? QString("") : row.badge, QString::fromUtf8(r.badge)) << r.row;
        EXPECT_TRUE((r.today ? hourMinute : date).match(row.time).hasMatch()) << r.row << " " << row.time.toStdString();
    }
    ASSERT_TRUE(badgeView(list->sayHelloButton()));
    EXPECT_EQ(badgeView(list->sayHelloButton())->text(), "2") << "two unread greetings";

    // A delete, swiped and confirmed with "删除", goes to the service; the row stays until the manager's update
    // event reloads the list.
    ASSERT_TRUE(swipeAndDelete(list, peers.at(2)));
    EXPECT_EQ(list->conversationList().size(), 15);
    oltest::waitUntil([&] { return list->conversationList().size() == 14; }, 15000);
    ASSERT_EQ(list->conversationList().size(), 14);
    EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 14);
    for (const auto& c : list->conversationList())
        EXPECT_NE(c->friendId(), peers.at(2));

    // A refused delete: "提示" with the service's error; the list stays.
    h.server()->postJson(QStringLiteral("/test/conversations/refuse"), QJsonObject{{"user", userId}});
    ASSERT_TRUE(swipeAndDelete(list, peers.at(0)));
    oltest::waitUntil([] { return !UIAlertView::visibleAlerts().isEmpty(); }, 15000);
    ASSERT_EQ(UIAlertView::visibleAlerts().size(), 1);
    EXPECT_EQ(UIAlertView::visibleAlerts().first()->title(), "提示");
    EXPECT_FALSE(UIAlertView::visibleAlerts().first()->message().isEmpty());
    uitest::dismissAlerts();
    oltest::drainEvents();
    EXPECT_EQ(list->conversationList().size(), 14);
    EXPECT_EQ(list->conversationList().first()->friendId(), peers.at(0));

    // A tap opens the chat with the row's peer.
    UINavigationController* nav = list->navigationController();
    uitest::tapRow(list->tableView(), NSIndexPath::indexPathForRow(0, 0));
    oltest::drainEvents();
    ASSERT_TRUE(nav);
    EXPECT_NE(nav->topViewController(), list) << "the chat screen is pushed";
    EXPECT_EQ(nav->topViewController()->property("toID").toString(), peers.at(0));
}

TEST_F(ConversationTabTest, GreetingButtonOpensTheGreetingsPageWhichMarksReadAndClears)
{
    const QStringList peers = demoUserSignedIn();
    ConversationListViewController* list = conversationsTab();
    ASSERT_TRUE(list);
    UINavigationController* nav = list->navigationController();
    ASSERT_TRUE(nav);
    uitest::tap(list->sayHelloButton());
    oltest::drainEvents();
    auto* page = qobject_cast<SayHelloViewController*>(nav->topViewController());
    ASSERT_TRUE(page) << "the greeting button pushes the greetings page";
    ASSERT_EQ(page->greetingList().size(), 2);
    EXPECT_EQ(page->sayHelloTitleLabel()->text(), "收到的招呼（2）");
    EXPECT_FALSE(page->clearButton()->isHidden());
    QStringList senders;
    for (int row = 0; row < 2; ++row) {
        auto* cell = qobject_cast<SayHelloBaseCell*>(
            page->tableViewCellForRowAtIndexPath(page->tableView(), NSIndexPath::indexPathForRow(row, 0)));
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->greetingInfo(), page->greetingList().at(row));
        EXPECT_EQ(qobject_cast<UILabel*>(cell->viewWithTag(SayHelloBaseCell::kTagContent))->text(), "你好");
        EXPECT_FALSE(qobject_cast<UILabel*>(cell->viewWithTag(SayHelloBaseCell::kTagName))->text().isEmpty());
        EXPECT_NE(cell->viewWithTag(SayHelloBaseCell::kTagIsBuddy)->isHidden(), cell->agreeButton()->isHidden())
            << "either the relative mark or the agree button";
        senders.append(cell->greetingInfo()->friendId);
    }
    senders.sort();
    QStringList fixtureSenders{peers.at(0), peers.at(1)};
    fixtureSenders.sort();
    EXPECT_EQ(senders, fixtureSenders);

    // Choosing a row marks its sender's greetings read on the service and opens the sender's page; the page and
    // the tab's badge follow the manager's update.
    const QString chosen = page->greetingList().at(0)->friendId;
    uitest::tapRow(page->tableView(), NSIndexPath::indexPathForRow(0, 0));
    oltest::drainEvents();
    EXPECT_NE(nav->topViewController(), page) << "the sender's page is pushed";
    oltest::waitUntil([&] { return page->sayHelloTitleLabel()->text() == "收到的招呼（1）"; }, 15000);
    EXPECT_EQ(page->sayHelloTitleLabel()->text(), "收到的招呼（1）");
    ASSERT_TRUE(badgeView(list->sayHelloButton()));
    EXPECT_EQ(badgeView(list->sayHelloButton())->text(), "1");
    nav->popToViewController(page, false);

    // Agreeing on the other sender marks that sender read once the add has answered, whatever it answered.
    const int other = page->greetingList().at(0)->friendId == chosen ? 1 : 0;
    auto* cell = qobject_cast<SayHelloBaseCell*>(page->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(other, 0)));
    ASSERT_TRUE(cell);
    uitest::tap(cell->agreeButton());
    oltest::waitUntil([&] { return page->sayHelloTitleLabel()->text() == "收到的招呼（0）"; }, 15000);
    EXPECT_EQ(page->sayHelloTitleLabel()->text(), "收到的招呼（0）");
    EXPECT_FALSE(badgeView(list->sayHelloButton())) << "no unread greeting, no badge";

    // Clearing asks first: a cancel sends nothing, "清除" empties the list on the service.
    uitest::tap(page->clearButton());
    ASSERT_EQ(UIActionSheet::visibleSheets().size(), 1);
    UIActionSheet* sheet = UIActionSheet::visibleSheets().first();
    EXPECT_EQ(sheet->title(), "是否清除所有招呼");
    EXPECT_EQ(sheet->shownButtonTitles(), (QStringList{"清除", "取消"}));
    uitest::tapSheetButtonAtIndex(sheet, sheet->cancelButtonIndex());
    oltest::drainEvents();
    EXPECT_EQ(page->greetingList().size(), 2);
    uitest::tap(page->clearButton());
    ASSERT_EQ(UIActionSheet::visibleSheets().size(), 1);
    sheet = UIActionSheet::visibleSheets().first();
    uitest::tapSheetButtonAtIndex(sheet, sheet->firstOtherButtonIndex());
    oltest::waitUntil([&] { return page->greetingList().isEmpty(); }, 15000);
    EXPECT_TRUE(page->greetingList().isEmpty());
    EXPECT_EQ(page->tableView()->numberOfRowsInSection(0), 0);
    EXPECT_EQ(page->sayHelloTitleLabel()->text(), "收到的招呼（0）");
    EXPECT_TRUE(page->clearButton()->isHidden());
}

TEST_F(ConversationTabTest, PickerShowsTheDownloadedStickersAndPlaysASentPick)
{
    // The picker follows the manager's update event, which comes a pass after the catalogue has the unpacked
    // group: the test waits for that event, so that no update replaces the tiles under its taps.
    OLSurpriseManagerDelegate* stickers = OLFactory::GetInstance()->surpriseManager();
    const auto festiveReady = [stickers] {
        for (const auto& g : stickers->surpriseList())
            if (g->groupCode == "festive" && g->surpriseList.size() == 3)
                return true;
        return false;
    };
    bool announced = false;
    QObject observer;
    stickers->eventSurpriseListUpdate().attachBlock([&](const OLNotification&) { announced = announced || festiveReady(); },
                                                    &observer);
    demoUserSignedIn();
    SurpriseRecordingAudio::install();
    oltest::waitUntil([&] { return announced; }, 20000);
    ASSERT_TRUE(announced) << "the downloaded group is announced";
    int expected = 0;
    for (const auto& g : stickers->surpriseList())
        expected += int(g->surpriseList.size());
    ASSERT_GE(expected, 5) << "the application's two and the downloaded three";

    std::unique_ptr<UIViewController> scene(
        UIStoryboard::storyboardWithName("Chat")->instantiateViewControllerWithIdentifier("SurpriseVC"));
    auto* picker = qobject_cast<SurpriseViewController*>(scene.get());
    ASSERT_TRUE(picker);
    struct Delegate : SurpriseDelegate {
        bool answer = false;
        QStringList codes;
        bool onSendSurprise(const QString& code) override
        {
            codes.append(code);
            return answer;
        }
    } delegate;
    UIView container(CGRectMake(0, 0, 320, 480));
    UIWindow window(CGRectMake(0, 0, 320, 480));
    window.setRootViewController(scene.release()); // shown, as the chat's more panel shows it
    window.makeKeyAndVisible();
    picker->setDelegate(&delegate);
    picker->setSurpriseContainer(SurpriseLayer::layerOfView(&container));
    const QList<SurpriseView*> tiles = picker->tiles();
    ASSERT_EQ(tiles.size(), expected);
    EXPECT_EQ(picker->pageControl()->numberOfPages(), (expected + 7) / 8);
    SurpriseView* rose = nullptr;
    for (SurpriseView* t : tiles) {
        const OLSurprisePtr s = picker->surprises().at(int(t->tag()));
        EXPECT_EQ(t->label()->text(), s->surpriseName);
        EXPECT_FALSE(t->imagePath().isEmpty()) << s->surpriseCode.toStdString();
        if (s->surpriseCode == "rose")
            rose = t;
    }
    ASSERT_TRUE(rose);

    uitest::tap(rose->button());
    EXPECT_EQ(delegate.codes, QStringList{"rose"});
    EXPECT_FALSE(SurpriseManager::getInstance()->isRunning()) << "not sent: nothing plays";
    delegate.answer = true;
    uitest::tap(rose->button());
    EXPECT_TRUE(SurpriseManager::getInstance()->isRunning());
    EXPECT_EQ(SurpriseLayer::layerOfView(&container)->sublayers().size(), 1u);
    ASSERT_FALSE(SurpriseRecordingAudio::log().isEmpty());
    EXPECT_TRUE(SurpriseRecordingAudio::log().first().endsWith("/rose/sound.wav"));

    // A list update replaces every tile.
    const QPointer<SurpriseView> old = tiles.first();
    stickers->eventSurpriseListUpdate().invokeInMainThread();
    oltest::drainEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull());
    EXPECT_EQ(picker->tiles().size(), expected);
    EXPECT_EQ(picker->pageControl()->currentPage(), 0);
    picker->setDelegate(nullptr);
}

} // namespace
