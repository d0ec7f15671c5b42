// The quiz question through the window against devserver: a fresh user in a seeded group opens the group's chat,
// taps its answer button and answers the question on screen. Two options that read alike each answer for their
// own item; an answer the service refuses is alerted with its text and leaves the question unanswered.
#include "contact_pages.h"
#include "main_fixture.h"

#include "Base/OLAsyncResult.h"
#include "Base/OLFactory.h"
#include "Chat/GroupVC.h"
#include "Common/UILabelEx.h"
#include "Group/GroupShareListViewController.h"
#include "Group/QuesionDetailVController.h"
#include "Group/QuesionRankTController.h"
#include "Group/QuesionResultViewController.h"
#include "Group/QuesionTableViewController.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLGroupGameManager.h"
#include "Manager/OLGroupManager.h"
#include "Relationship/RelationshipListViewController.h"

#include <QJsonArray>

#include "qstring_print.h"

namespace {

class QuizQuestionScreen : public maintest::MainScreenFixture {
protected:
    // The question of GROUP opened from its chat's answer button over the home screen.
    QuesionTableViewController* questionFromChat(FYMainViewController* home, const QString& group)
    {
        // The quiz is started before the chat opens, so that there is a question to answer when
        // its button is tapped.
        h.server()->getJson(QStringLiteral("/test/quiz/start"));
        delegate->makeChatGroupId(home, group);
        auto* chat = waitForPushed<GroupVC>();
        // The ASSERT macros need a function returning void, so the helpers that return a screen
        // use EXPECT and hand back null; the tests must assert on the result before using it.
        EXPECT_TRUE(chat) << "the group chat opens";
        if (!chat)
            return nullptr;
        window->layoutTreeIfNeeded();
        // The chat exposes only the label, so the button is reached as its parent view.
        uitest::tap(qobject_cast<UIButton*>(chat->lblAnswerQuestion()->superview()));
        auto* screen = waitForPushed<QuesionTableViewController>();
        EXPECT_TRUE(screen) << "the answer button opens the question";
        if (screen)
            window->layoutTreeIfNeeded();
        return screen;
    }
    // Signs a fresh user in, seeds GROUP with them, starts the quiz and opens its question from the group chat.
    QuesionTableViewController* openQuestion(const QString& group)
    {
        FYMainViewController* home = signIn();
        if (!home)
            return nullptr;
        // The group is seeded after the sign-in because its member is the user just signed in,
        // whose id is not known earlier.
        const OLAccountPtr own = OLOwnAccountOf(OLFactory::GetInstance()->accountManager());
        h.server()->postJson(QStringLiteral("/test/groups/seed"),
                             QJsonObject{{"groupId", group}, {"members", QJsonArray{own ? own->userId() : QString()}}});
        bool listed = false;
        // The list is fetched again after the seeding so that the client can learn of the new
        // group before its chat opens. The flag is set by any result, failed or not: this waits
        // for the end of the request, not for its success.
        OLFactory::GetInstance()->groupManager()->AsyncGetMyGroupListRefresh(
            1000, OLAsyncCallback([&listed](const OLAsyncResult&) { listed = true; }));
        EXPECT_TRUE(oltest::waitUntil([&listed] { return listed; }, 15000));
        QuesionTableViewController* screen = questionFromChat(home, group);
        if (screen) {
            EXPECT_EQ(screen->groupId(), group);
            EXPECT_TRUE(screen->question());
        }
        return screen;
    }
    // Options start at row 2, so item 1 (option B) is row 3. The result is null when the table
    // gives no cell for the row or the tagged view is not a button.
    static UIButton* optionButton(QuesionTableViewController* screen, int item)
    {
        UITableViewCell* cell = screen->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(item + 2, 0));
        return cell ? qobject_cast<UIButton*>(cell->viewWithTag(QuesionTableViewController::kViewTag)) : nullptr;
    }
    // The right option tapped, then the result's share menu and its button TITLE.
    QuesionResultViewController* answerRightAndShare(QuesionTableViewController* screen, const QString& title)
    {
        // Item 1 is option B, the right answer to the question these tests are given; the share
        // menu is reached from the result page that follows.
        uitest::tap(optionButton(screen, 1));
        QuesionResultViewController* result = waitForResult(screen);
        if (!result)
            return nullptr;
        window->layoutTreeIfNeeded();
        uitest::tap(result->btnShare());
        EXPECT_FALSE(UIActionSheet::visibleSheets().isEmpty());
        uitest::tapSheetButton(UIActionSheet::visibleSheets().value(0), title);
        return result;
    }
    // The outcome of the wait is not checked here: after a timeout the cast of a null pointer
    // gives null, and the caller reports it.
    static QuesionResultViewController* waitForResult(QuesionTableViewController* screen)
    {
        oltest::waitUntil([screen] { return screen->resultController() != nullptr; }, 15000);
        return qobject_cast<QuesionResultViewController*>(screen->resultController());
    }
};

TEST_F(QuizQuestionScreen, OptionsThatReadAlikeAnswerForTheirOwnItem)
{
    // Each test that seeds a group uses its own id, 7301 to 7304, so the answers and records of
    // one do not show up in another.
    QuesionTableViewController* screen = openQuestion(QStringLiteral("7301"));
    ASSERT_TRUE(screen);
    const OLQuestionPtr q = screen->question();
    ASSERT_EQ(q->type(), 2);
    ASSERT_EQ(q->Id(), QStringLiteral("9001")); // the bank's first question, whose right option is B
    // The first option is made to read like the right one: only the second is the right answer.
    q->items()[0]->setContent(q->items()[1]->content());
    // The question is set again because its text was changed after the screen had drawn it.
    screen->setQuestion(q);
    window->layoutTreeIfNeeded();
    UIButton* second = optionButton(screen, 1);
    ASSERT_TRUE(second);
    // With equal titles, an answer looked up by the button's text would find item 0 and send A.
    // Only the button's own position leads to B.
    EXPECT_EQ(second->currentTitle(), optionButton(screen, 0)->currentTitle());
    uitest::tap(second);
    QuesionResultViewController* result = waitForResult(screen);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->lblResult()->text(), QStringLiteral("恭喜你答对了，获得10积分"));
    // The question object is shared with the screen, so the answer given there shows on q here.
    EXPECT_TRUE(q->hasAnswered());
}

TEST_F(QuizQuestionScreen, RefusedAnswerIsAlertedAndTheQuestionStaysOpen)
{
    QuesionTableViewController* screen = openQuestion(QStringLiteral("7302"));
    ASSERT_TRUE(screen);
    const OLQuestionPtr q = screen->question();
    // The player answered already (from another device): the service refuses a second answer.
    bool answered = false;
    // This goes through the manager and not the screen, so the question on screen is still open
    // while the service already has an answer. The flag takes the success of the request, so a
    // failed one runs into the timeout instead of letting the test go on without its precondition.
    OLFactory::GetInstance()->groupGameManager()->AsyncQesAnswer(
        screen->groupId(), q->Id(), q->thisTime(), QStringLiteral("A"),
        OLAsyncCallback([&answered](const OLAsyncResult& r) { answered = r.successed(); }));
    ASSERT_TRUE(oltest::waitUntil([&answered] { return answered; }, 15000));
    uitest::tap(optionButton(screen, 1));
    ASSERT_TRUE(oltest::waitUntil([] { return !uitest::alertMessages().isEmpty(); }, 15000)) << "the refusal is alerted";
    const QString alert = uitest::alertMessages().value(0);
    EXPECT_FALSE(alert.isEmpty());
    // 你回答慢了 says that the answer came too late; the refusal has to show some other text.
    EXPECT_FALSE(alert.contains(QStringLiteral("你回答慢了")));
    EXPECT_FALSE(screen->resultController()) << "no result for an answer that did not go through";
    EXPECT_FALSE(q->hasAnswered());
    // The alert is dismissed first, then the option must take taps again, which a screen locked
    // while its answer was being sent would not.
    dismissAlerts();
    EXPECT_TRUE(optionButton(screen, 1)->isUserInteractionEnabled()) << "the question can be answered again";
}

TEST_F(QuizQuestionScreen, RankingsFromTheGroupChatAndOneRequestPerList)
{
    QuesionTableViewController* screen = openQuestion(QStringLiteral("7303"));
    ASSERT_TRUE(screen);
    // The answer comes first because the rankings and the records checked below are made from it.
    uitest::tap(optionButton(screen, 1)); // the right option
    ASSERT_TRUE(waitForResult(screen));
    uitest::tapTitled(screen->navigationController()->navigationBar(), QStringLiteral("<返回"));
    auto* chat = waitForPushed<GroupVC>();
    ASSERT_TRUE(chat);
    window->layoutTreeIfNeeded();
    uitest::tap(chat->lblGroupInfo());
    auto* ranks = waitForPushed<QuesionRankTabController>();
    ASSERT_TRUE(ranks) << "the group's quiz line opens the rankings";
    window->layoutTreeIfNeeded();
    QuesionRankTController* person = ranks->list(0);
    // This has to be checked before the wait below, after which the first page has landed and the
    // request is over.
    ASSERT_TRUE(person && person->isRequesting()) << "each list asks for its first page when the screen opens";
    // Pulled up while the first page is on its way: the list waits for it rather than asking for a page that
    // starts before the first one has landed (which would list the user twice).
    person->asyncRequestDataMore();
    ASSERT_TRUE(oltest::waitUntil([person] { return !person->isRequesting(); }, 15000));
    // Whatever is still queued is handled before the rows are counted, so a second copy of the
    // user would have its chance to appear.
    oltest::drainEvents();
    EXPECT_EQ(person->tableView()->numberOfRowsInSection(0), 1) << "the one player, once";
    EXPECT_EQ(person->lbRank()->text(), QStringLiteral("1名"));
    // The 10 points are those of the one right answer given above.
    EXPECT_EQ(person->lbScore()->text(), QStringLiteral("10分"));

    // The loop ends on tab 3, which leaves the records list in front for the row tap below.
    for (int i : {1, 2, 3}) {
        uitest::tap(ranks->tab(i));
        EXPECT_TRUE(ranks->tab(i)->isSelected()) << i;
        EXPECT_FALSE(ranks->tab(0)->isSelected()) << i;
    }
    QuesionRankTController* records = ranks->list(3);
    // The records are loaded from the service, so the row is waited for rather than expected at
    // once.
    ASSERT_TRUE(oltest::waitUntil([records] { return records->tableView()->numberOfRowsInSection(0) >= 1; }, 15000))
        << "the answered question is in the group's records";
    window->layoutTreeIfNeeded();
    uitest::tapRow(records->tableView(), NSIndexPath::indexPathForRow(0, 0));
    auto* detail = waitForPushed<QuesionDetailVController>();
    ASSERT_TRUE(detail) << "a record opens its detail";
    EXPECT_TRUE(detail->isDetail());
    EXPECT_EQ(detail->groupId(), QStringLiteral("7303"));
    ASSERT_TRUE(detail->detailController());
    EXPECT_TRUE(detail->detailController()->showAnswer());
}

TEST_F(QuizQuestionScreen, QuestionSharedToTheGroupShowsTheTipOnce)
{
    QuesionTableViewController* screen = openQuestion(QStringLiteral("7304"));
    ASSERT_TRUE(screen);
    QuesionResultViewController* result = answerRightAndShare(screen, QStringLiteral("分享到我的群"));
    ASSERT_TRUE(result);
    auto* list = waitForTop<GroupShareListViewController>();
    ASSERT_TRUE(list) << "the share menu opens the group list";
    // The fresh user belongs to the one seeded group, so exactly one row is expected, and row 0 is
    // that group.
    ASSERT_TRUE(oltest::waitUntil([list] { return list->myGroups().size() == 1; }, 15000));
    EXPECT_EQ(list->btnBack()->currentTitle(), QStringLiteral("继续抢答"));
    window->layoutTreeIfNeeded();
    uitest::tapRow(list->tbMyGroups(), NSIndexPath::indexPathForRow(0, 0));
    ASSERT_TRUE(oltest::waitUntil([list] { return list->hadShowTip(); }, 15000)) << "the tip follows the message";
    EXPECT_FALSE(list->viewTip()->isHidden());
    // A second chance to show it (the delay after the event, or the event after the delay) changes nothing.
    list->showViewTip(false);
    // hadShowTip is already true, so the call must leave the tip hidden after it was put away by
    // showViewTip(false).
    list->tryShowViewTip();
    EXPECT_TRUE(list->viewTip()->isHidden()) << "the tip is shown once";
    // Shown directly this time, past the rule of once, because the button on the tip can only be
    // tapped while the tip is visible.
    list->showViewTip(true);
    window->layoutTreeIfNeeded();
    uitest::tap(list->btnEnterGroup());
    EXPECT_TRUE(waitForPushed<GroupVC>()) << "the tip's button opens the group's chat";
}

TEST_F(QuizQuestionScreen, QuestionSharedToARelativeOpensThatChat)
{
    // The demo user already has a family group and relatives, so this test signs in on its own and
    // skips openQuestion with its seeding. The home screen is then polled for, as signIn is not
    // there to return it.
    contacttest::signInDemoFamily(h);
    FYMainViewController* home = nullptr;
    ASSERT_TRUE(oltest::waitUntil([&] { return (home = delegate->mainViewController()) != nullptr; }, 15000));
    OLGroupManager* groups = OLFactory::GetInstance()->groupManager();
    bool listed = false;
    groups->AsyncGetMyGroupListRefresh(1000, OLAsyncCallback([&listed](const OLAsyncResult&) { listed = true; }));
    ASSERT_TRUE(oltest::waitUntil([&listed] { return listed; }, 15000));
    // The filter picks the groups that the share list would offer, and the first of them supplies
    // the question.
    const QList<OLGroupPtr> open = GroupShareListViewController::filterMyGroup(groups->getMyGroupsList());
    ASSERT_FALSE(open.isEmpty()) << "the demo user's family group";
    QuesionTableViewController* screen = questionFromChat(home, open.first()->Id());
    ASSERT_TRUE(screen);
    QuesionResultViewController* result = answerRightAndShare(screen, QStringLiteral("分享给我的亲友"));
    ASSERT_TRUE(result);
    auto* picker = waitForTop<RelationshipListViewController>();
    ASSERT_TRUE(picker) << "the relative picker opens";
    EXPECT_EQ(picker->title(), QStringLiteral("选择我的亲友"));
    ASSERT_TRUE(oltest::waitUntil([picker] { return !picker->tableList().isEmpty(); }, 15000));
    window->layoutTreeIfNeeded();
    // The first contact of the first section is the one at row 0 of section 0, so the chat opened
    // at the end can be checked against it.
    const OLBuddyPtr relative = picker->tableList().first().contactList.first();
    uitest::tapRow(picker->tableView(), NSIndexPath::indexPathForRow(0, 0));
    ASSERT_TRUE(oltest::waitUntil([result] { return result->shareResult() != nullptr; }, 15000)) << "the share-result page";
    ShareResultViewController* page = result->shareResult();
    window->layoutTreeIfNeeded();
    EXPECT_EQ(page->btnBack()->currentTitle(), QStringLiteral("继续抢答"));
    ASSERT_EQ(page->btnComein()->currentTitle(), QStringLiteral("进入聊天"));
    uitest::tap(page->btnComein());
    GroupVC* chat = nullptr;
    // The group's own chat is a GroupVC too, so the type alone does not show that the new chat has
    // opened; forGroup has to be false as well.
    oltest::waitUntil([&] {
        chat = qobject_cast<GroupVC*>(stack()->topViewController());
        return chat && !chat->forGroup();
    }, 15000);
    // Checked again because chat keeps the value of the last poll: after a timeout it may be null
    // or still the group's chat.
    ASSERT_TRUE(chat && !chat->forGroup()) << "进入聊天 opens the chat with the relative";
    // The chat must be addressed to the relative who was picked, not to the group the question
    // came from.
    EXPECT_EQ(chat->toID(), relative->friendId());
}

} // namespace
