// The quiz question through the window against devserver: a fresh user in a seeded group opens the group's chat,
// taps its answer button and answers the question on screen. Two options that read alike each answer for their
// own item; an answer the service refuses is alerted with its text and leaves the question unanswered.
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

#include <QJsonArray>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

class QuizQuestionScreen : public maintest::MainScreenFixture {
protected:
    // Signs a fresh user in, seeds GROUP with them, starts the quiz and opens its question from the group chat.
    QuesionTableViewController* openQuestion(const QString& group)
    {
        FYMainViewController* home = signIn();
        if (!home)
            return nullptr;
        const OLAccountPtr own = OLOwnAccountOf(OLFactory::GetInstance()->accountManager());
        h.server()->postJson(QStringLiteral("/test/groups/seed"),
                             QJsonObject{{"groupId", group}, {"members", QJsonArray{own ? own->userId() : QString()}}});
        bool listed = false;
        OLFactory::GetInstance()->groupManager()->AsyncGetMyGroupListRefresh(
            1000, OLAsyncCallback([&listed](const OLAsyncResult&) { listed = true; }));
        EXPECT_TRUE(oltest::waitUntil([&listed] { return listed; }, 15000));
        h.server()->getJson(QStringLiteral("/test/quiz/start"));
        delegate->makeChatGroupId(home, group);
        auto* chat = waitForPushed<GroupVC>();
        EXPECT_TRUE(chat) << "the group chat opens";
        if (!chat)
            return nullptr;
        window->layoutTreeIfNeeded();
        auto* answer = qobject_cast<UIButton*>(chat->lblAnswerQuestion()->superview());
        EXPECT_TRUE(answer);
        uitest::tap(answer);
        auto* screen = waitForPushed<QuesionTableViewController>();
        EXPECT_TRUE(screen) << "the answer button opens the question";
        if (screen) {
            EXPECT_EQ(screen->groupId(), group);
            EXPECT_TRUE(screen->question());
            window->layoutTreeIfNeeded();
        }
        return screen;
    }
    static UIButton* optionButton(QuesionTableViewController* screen, int item)
    {
        UITableViewCell* cell = screen->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(item + 2, 0));
        return cell ? qobject_cast<UIButton*>(cell->viewWithTag(QuesionTableViewController::kViewTag)) : nullptr;
    }
    static QuesionResultViewController* waitForResult(QuesionTableViewController* screen)
    {
        oltest::waitUntil([screen] { return screen->resultController() != nullptr; }, 15000);
        return qobject_cast<QuesionResultViewController*>(screen->resultController());
    }
};

TEST_F(QuizQuestionScreen, OptionsThatReadAlikeAnswerForTheirOwnItem)
{
    QuesionTableViewController* screen = openQuestion(QStringLiteral("7301"));
    ASSERT_TRUE(screen);
    const OLQuestionPtr q = screen->question();
    ASSERT_EQ(q->type(), 2);
    ASSERT_EQ(q->Id(), QStringLiteral("9001")); // the bank's first question, whose right option is B
    // The first option is made to read like the right one: only the second is the right answer.
    q->items()[0]->setContent(q->items()[1]->content());
    screen->setQuestion(q);
    window->layoutTreeIfNeeded();
    UIButton* second = optionButton(screen, 1);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->currentTitle(), optionButton(screen, 0)->currentTitle());
    uitest::tap(second);
    QuesionResultViewController* result = waitForResult(screen);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->lblResult()->text(), QStringLiteral("恭喜你答对了，获得10积分"));
    EXPECT_TRUE(q->hasAnswered());
}

TEST_F(QuizQuestionScreen, RefusedAnswerIsAlertedAndTheQuestionStaysOpen)
{
    QuesionTableViewController* screen = openQuestion(QStringLiteral("7302"));
    ASSERT_TRUE(screen);
    const OLQuestionPtr q = screen->question();
    // The player answered already (from another device): the service refuses a second answer.
    bool answered = false;
    OLFactory::GetInstance()->groupGameManager()->AsyncQesAnswer(
        screen->groupId(), q->Id(), q->thisTime(), QStringLiteral("A"),
        OLAsyncCallback([&answered](const OLAsyncResult& r) { answered = r.successed(); }));
    ASSERT_TRUE(oltest::waitUntil([&answered] { return answered; }, 15000));
    uitest::tap(optionButton(screen, 1));
    ASSERT_TRUE(oltest::waitUntil([] { return !uitest::alertMessages().isEmpty(); }, 15000)) << "the refusal is alerted";
    const QString alert = uitest::alertMessages().value(0);
    EXPECT_FALSE(alert.isEmpty());
    EXPECT_FALSE(alert.contains(QStringLiteral("你回答慢了")));
    EXPECT_FALSE(screen->resultController()) << "no result for an answer that did not go through";
    EXPECT_FALSE(q->hasAnswered());
    dismissAlerts();
    EXPECT_TRUE(optionButton(screen, 1)->isUserInteractionEnabled()) << "the question can be answered again";
}

TEST_F(QuizQuestionScreen, RankingsFromTheGroupChatAndOneRequestPerList)
{
    QuesionTableViewController* screen = openQuestion(QStringLiteral("7303"));
    ASSERT_TRUE(screen);
    uitest::tap(optionButton(screen, 1)); // the right option
    ASSERT_TRUE(waitForResult(screen));
    uitest::tap(uitest::buttonTitled(screen->navigationController()->navigationBar(), QStringLiteral("<返回")));
    auto* chat = waitForPushed<GroupVC>();
    ASSERT_TRUE(chat);
    window->layoutTreeIfNeeded();
    uitest::tap(chat->lblGroupInfo());
    auto* ranks = waitForPushed<QuesionRankTabController>();
    ASSERT_TRUE(ranks) << "the group's quiz line opens the rankings";
    window->layoutTreeIfNeeded();
    QuesionRankTController* person = ranks->list(0);
    ASSERT_TRUE(person && person->isRequesting()) << "each list asks for its first page when the screen opens";
    // Pulled up while the first page is on its way: the list waits for it rather than asking for a page that
    // starts before the first one has landed (which would list the user twice).
    person->asyncRequestDataMore();
    ASSERT_TRUE(oltest::waitUntil([person] { return !person->isRequesting(); }, 15000));
    oltest::drainEvents();
    EXPECT_EQ(person->tableView()->numberOfRowsInSection(0), 1) << "the one player, once";
    EXPECT_EQ(person->lbRank()->text(), QStringLiteral("1名"));
    EXPECT_EQ(person->lbScore()->text(), QStringLiteral("10分"));

    for (int i : {1, 2, 3}) {
        uitest::tap(ranks->tab(i));
        EXPECT_TRUE(ranks->tab(i)->isSelected()) << i;
        EXPECT_FALSE(ranks->tab(0)->isSelected()) << i;
    }
    QuesionRankTController* records = ranks->list(3);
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
    uitest::tap(optionButton(screen, 1));
    QuesionResultViewController* result = waitForResult(screen);
    ASSERT_TRUE(result);
    window->layoutTreeIfNeeded();
    uitest::tap(result->btnShare());
    ASSERT_FALSE(UIActionSheet::visibleSheets().isEmpty());
    uitest::tapSheetButton(UIActionSheet::visibleSheets().value(0), QStringLiteral("分享到我的群"));
    auto* list = waitForTop<GroupShareListViewController>();
    ASSERT_TRUE(list) << "the share menu opens the group list";
    ASSERT_TRUE(oltest::waitUntil([list] { return list->myGroups().size() == 1; }, 15000));
    EXPECT_EQ(list->btnBack()->currentTitle(), QStringLiteral("继续抢答"));
    window->layoutTreeIfNeeded();
    uitest::tapRow(list->tbMyGroups(), NSIndexPath::indexPathForRow(0, 0));
    ASSERT_TRUE(oltest::waitUntil([list] { return list->hadShowTip(); }, 15000)) << "the tip follows the message";
    EXPECT_FALSE(list->viewTip()->isHidden());
    // A second chance to show it (the delay after the event, or the event after the delay) changes nothing.
    list->showViewTip(false);
    list->tryShowViewTip();
    EXPECT_TRUE(list->viewTip()->isHidden()) << "the tip is shown once";
    list->showViewTip(true);
    window->layoutTreeIfNeeded();
    uitest::tap(list->btnEnterGroup());
    EXPECT_TRUE(waitForPushed<GroupVC>()) << "the tip's button opens the group's chat";
}

} // namespace
