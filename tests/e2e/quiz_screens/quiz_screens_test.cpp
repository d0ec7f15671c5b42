// The quiz screens end to end: this test process (A, signed in as a guest, the screens on an offscreen window) and
// an olcore child (B) in one group through devserver. B answers the bank's first question first; A answers it on
// screen and reads the outcome; the fastest answers list B before A; the next question is held back until the
// turn has passed on the layer's clock, then the phrase question is answered by tapping its pieces; A shares the
// question into the group and B receives the group message of a shared question (type 32).
#include "olcore_child.h"
#include "clone_paths.h"

#include "Base/OLFactory.h"
#include "Chat/GroupVC.h"
#include "Common/UILabelEx.h"
#include "Group/GroupShareListViewController.h"
#include "Group/QuesionDetailVController.h"
#include "Group/QuesionResultViewController.h"
#include "Group/QuesionTableViewController.h"
#include "Group/ui/PhraseCell.h"
#include "Main/OLStoryboards.h"
#include "Manager/Model/OLQuestion.h"
#include "Manager/OLGroupManager.h"
#include "OrvaleFaceAppDelegate.h"
#include "uikit/UIKit.h"
#include "ui_driving.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <gtest/gtest.h>

#include "qstring_print.h"

namespace {

struct Local : oltest::GuestLocal {
    Local() : GuestLocal("quiz screens salt", "ol-quiz-screens") {}
};

Local& local() { return oltest::suiteLocal<Local>(); }

// Starts an asynchronous call and waits up to 30 seconds for its callback. When time runs out the
// caller gets a default-constructed result, so it has to look at the result before relying on the
// call.
OLAsyncResult await(const std::function<void(const OLAsyncCallback&)>& start)
{
    std::optional<OLAsyncResult> out;
    start(OLAsyncCallback([&out](const OLAsyncResult& r) { out = r; }));
    oltest::waitUntil([&] { return out.has_value(); }, 30000);
    return out.value_or(OLAsyncResult());
}

// Gives each test a new window, delegate and B process, while A's server and login come from
// local(). The two helpers bring a test to the chat and then to the result screen; both return
// nullptr when a step fails, so callers assert on the pointer before using it.
class QuizScreensE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        Local& l = local();
        ASSERT_TRUE(l.ready) << l.server.errorLog();
        // Pushed and presented screens are then in their final place at once, and a tap does not
        // meet a view that is still moving.
        UIView::setAnimationsCompleteImmediately(true);
        // The images and storyboards are registered before the first screen is built, since the
        // screens draw on them.
        UIImage::addResourceFolder(QString::fromStdString(oltest::sourcePath("resources/images")));
        OLRegisterStoryboards();
        window = std::make_unique<UIWindow>(CGRect(0, 0, 375, 667));
        delegate = std::make_unique<OrvaleFaceAppDelegate>();
        delegate->setWindow(window.get());
        UIApplication::sharedApplication()->setDelegate(delegate.get());
    }
    void TearDown() override
    {
        uitest::dismissAlerts();
        // The application holds a plain pointer to the delegate, so it is cleared before the
        // delegate is destroyed.
        UIApplication::sharedApplication()->setDelegate(nullptr);
        // TearDown also runs when the first assertion in SetUp has failed, and the window does not
        // exist then.
        if (window)
            window->setRootViewController(nullptr);
        window.reset();
        delegate.reset();
        // The fake clock is global state. Switching it off here, even for tests that never set it,
        // keeps it out of the next test when a test stops at a failed assertion.
        UIClock::setFake(false);
        // Objects given to deleteLater would otherwise live until a later event loop pass. Sending
        // the deferred deletes now ends the old screens before the next test builds its own.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // A and B in GROUP, the quiz started, B's right answer in first; A's group chat on screen.
    GroupVC* groupChatAfterBAnswered(const std::string& group, const std::string& folder)
    {
        Local& l = local();
        remote.emplace(l.root.path() + "/" + folder, l.server);
        // The ASSERT macros need a function returning void, so this helper uses EXPECT and returns
        // nullptr where going on makes no sense.
        EXPECT_FALSE(remote->userId().empty()) << remote->log();
        me = Local::userId();
        l.server.post("/test/groups/seed", {{"groupId", group}, {"members", {me.toStdString(), remote->userId()}}});
        // The seed changes the service alone; A's core learns of the group through this refresh,
        // before the chat is opened on it.
        EXPECT_TRUE(await([](const OLAsyncCallback& cb) { OLFactory::GetInstance()->groupManager()->AsyncGetMyGroupListRefresh(1000, cb); })
                        .successed());
        l.server.get("/test/quiz/start");
        std::size_t mark = remote->out().size();
        remote->command("quiz question " + group);
        const auto q = remote->waitLine("quiz question (\\d+) (\\d+) ", 20000, mark);
        EXPECT_EQ(q.size(), 3u) << remote->log();
        if (q.size() < 3)
            return nullptr;
        mark = remote->out().size();
        // The answer is fixed to option B, which is right for the bank's first question. The
        // pattern below demands "1 1 10", so a different open question shows up here and not later
        // on the screens.
        remote->command("quiz answer " + group + " " + q[1] + " " + q[2] + " B");
        EXPECT_EQ(remote->waitLine("quiz answer (1 1 10 \\d+)", 20000, mark).size(), 2u) << remote->out().substr(mark);
        nav = new UINavigationController(new UIViewController);
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        auto* chat = new GroupVC;
        // The group is set before the push, so the chat already knows whom it is for when its view
        // loads.
        chat->setToID(QString::fromStdString(group));
        chat->setForGroup(true);
        nav->pushViewController(chat, false);
        // Layout runs here so that the chat's views have their frames before a test taps one of
        // them.
        window->layoutTreeIfNeeded();
        return chat;
    }
    // The question opened from the chat's answer button, answered with its right option.
    QuesionResultViewController* answerRightOnScreen(GroupVC* chat)
    {
        // The label is only the caption; the button to tap is the view that contains it.
        uitest::tap(qobject_cast<UIButton*>(chat->lblAnswerQuestion()->superview()));
        // The question screen appears after a reply from the service. The outcome of the wait is
        // ignored, because the check below repeats it with a message.
        oltest::waitUntil([this] { return qobject_cast<QuesionTableViewController*>(nav->topViewController()) != nullptr; }, 20000);
        auto* screen = qobject_cast<QuesionTableViewController*>(nav->topViewController());
        EXPECT_TRUE(screen) << "the answer button opens the question";
        if (!screen)
            return nullptr;
        // Table cells exist only after layout, and cellForRowAtIndexPath returns null for a row
        // that is not on screen.
        window->layoutTreeIfNeeded();
        UITableViewCell* row = screen->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(3, 0)); // option B
        uitest::tap(row ? qobject_cast<UIButton*>(row->viewWithTag(QuesionTableViewController::kViewTag)) : nullptr);
        // The result screen exists once the service has judged the answer. If it never comes, the
        // cast below gives nullptr and the caller's assertion fails.
        oltest::waitUntil([screen] { return screen->resultController() != nullptr; }, 20000);
        window->layoutTreeIfNeeded();
        return qobject_cast<QuesionResultViewController*>(screen->resultController());
    }

    std::unique_ptr<UIWindow> window;
    std::unique_ptr<OrvaleFaceAppDelegate> delegate;
    UINavigationController* nav = nullptr;
    // Started by the helper under the folder the test names, and ended together with the fixture,
    // after TearDown has run.
    std::optional<oltest::OlcoreChild> remote;
    QString me;
};

// B answers through its own process before A's screen is even opened, so the order of the two rows
// is known in advance: B first, then A.
TEST_F(QuizScreensE2E, RightAnswerScoresAndTheFastestAnswersListBBeforeA)
{
    GroupVC* chat = groupChatAfterBAnswered("8181", "fast");
    ASSERT_TRUE(chat);
    QuesionResultViewController* result = answerRightOnScreen(chat);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->lblResult()->text(), QStringLiteral("恭喜你答对了，获得10积分"));
    // The text names the 10 points that this answer earned, not the group's total, which is 20
    // once B and A have both scored.
    EXPECT_EQ(result->lblAnswerInfo()->text(), QStringLiteral("你帮助本群获得10积分"));
    uitest::tap(result->btnAnswers());
    oltest::waitUntil([this] { return qobject_cast<QuesionDetailVController*>(nav->topViewController()) != nullptr; }, 20000);
    auto* fastest = qobject_cast<QuesionDetailVController*>(nav->topViewController());
    ASSERT_TRUE(fastest) << "the answers button opens the fastest answers";
    // The same controller class has a detail mode, so the class alone does not prove that the
    // fastest answers were opened.
    EXPECT_FALSE(fastest->isDetail());
    // The screen is there before its data, so the rows are waited for. One row per right answer
    // makes two.
    ASSERT_TRUE(oltest::waitUntil([fastest] { return fastest->tableView()->numberOfRowsInSection(0) == 2; }, 20000));
    const OLQuestionPtr answers = fastest->question();
    ASSERT_EQ(answers->users().size(), 2);
    EXPECT_EQ(answers->users()[0]->friendId().toStdString(), remote->userId()) << "B answered first";
    EXPECT_EQ(answers->users()[1]->friendId(), me);
}

TEST_F(QuizScreensE2E, QuestionSharedToTheGroupReachesBOnceWithTheTipOnce)
{
    GroupVC* chat = groupChatAfterBAnswered("8182", "share");
    ASSERT_TRUE(chat);
    QuesionResultViewController* result = answerRightOnScreen(chat);
    ASSERT_TRUE(result);
    // Taken before the share begins, so that only a message reaching B after this point can match.
    const std::size_t mark = remote->out().size();
    uitest::tap(result->btnShare());
    ASSERT_FALSE(UIActionSheet::visibleSheets().isEmpty());
    uitest::tapSheetButton(UIActionSheet::visibleSheets().value(0), QStringLiteral("分享到我的群"));
    GroupShareListViewController* list = nullptr;
    // The lambda stores what it finds on each try, so list holds the screen when the wait ends
    // well and stays null when time runs out. The search covers screens presented over nav as well
    // as those pushed on it.
    oltest::waitUntil([&] { return (list = qobject_cast<GroupShareListViewController*>(uitest::topScreenOver(nav))) != nullptr; }, 20000);
    ASSERT_TRUE(list) << "the share menu opens the group list";
    // The group list is loaded from the service; tapping row 0 before it has arrived would hit
    // nothing.
    ASSERT_TRUE(oltest::waitUntil([list] { return list->myGroups().size() == 1; }, 20000));
    window->layoutTreeIfNeeded();
    uitest::tapRow(list->tbMyGroups(), NSIndexPath::indexPathForRow(0, 0));
    const auto received = remote->waitLine("received 2 \\d+ 32 (\\S+)", 20000, mark);
    EXPECT_EQ(received.size(), 2u) << "B receives the shared question in the group: " << remote->out().substr(mark);
    // The tip follows the sending of the message, so its flag is waited for before the view and
    // the button title are read.
    ASSERT_TRUE(oltest::waitUntil([list] { return list->hadShowTip(); }, 20000));
    EXPECT_FALSE(list->viewTip()->isHidden());
    EXPECT_EQ(list->btnBack()->currentTitle(), QStringLiteral("继续抢答"));
}

// Two clocks decide this test: the service's clock chooses the open question, and the layer's fake
// clock runs the wait on the button. Each has to be moved past the end of the turn by its own
// call.
TEST_F(QuizScreensE2E, TheNextQuestionWaitsForTheTurnThenAPhraseIsAnsweredByTappingPieces)
{
    // Set before the chat and the question exist, so the wait for the next question runs on the
    // fake clock from its beginning.
    UIClock::setFake(true);
    GroupVC* chat = groupChatAfterBAnswered("8183", "next");
    ASSERT_TRUE(chat);
    QuesionResultViewController* result = answerRightOnScreen(chat);
    ASSERT_TRUE(result);
    auto* screen = qobject_cast<QuesionTableViewController*>(nav->topViewController());
    ASSERT_TRUE(screen);
    UIButton* next = result->btnLastQuestion();
    EXPECT_FALSE(next->isEnabled()) << "held back while the turn lasts";
    EXPECT_EQ(next->currentTitle(), QStringLiteral("准备抢答"));
    EXPECT_TRUE(result->waitingView()) << "the spinner turns";
    // 30'000 of a little over 60'000 ms have passed, so the button must still be held back.
    UIClock::advance(30000);
    EXPECT_FALSE(next->isEnabled()) << "half the turn";
    // The service's turn ends and its next question comes; so does the wait on the layer's clock.
    local().server.get("/test/clock?advance=60000");
    // Together with the first step this makes 65'000 ms, beyond the latest possible end at 61'000.
    UIClock::advance(35000); // the turn's end, as the service gave it, lies between 60 and 61 s from the question
    EXPECT_TRUE(next->isEnabled());
    EXPECT_EQ(next->currentTitle(), QStringLiteral("立即抢答"));
    EXPECT_FALSE(result->waitingView()) << "the spinner has gone";
    uitest::tap(next);
    ASSERT_TRUE(oltest::waitUntil([screen] { return screen->question() && screen->question()->Id() == QStringLiteral("9002"); }, 20000))
        << "the bank's second question, a phrase";
    // The question screen is reused for the next question, so the old result has to be gone; the
    // wait for the second result further down would otherwise end at once.
    EXPECT_FALSE(screen->resultController()) << "the result slid away";
    window->layoutTreeIfNeeded();
    auto* phrase = qobject_cast<PhraseCell*>(screen->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(2, 0)));
    ASSERT_TRUE(phrase);
    // The pieces are tapped in the order of the phrase, because the answer is put together in the
    // order of the taps.
    for (const QString& piece : {QStringLiteral("家"), QStringLiteral("和"), QStringLiteral("万"), QStringLiteral("事"), QStringLiteral("兴")})
        uitest::tapTitled(phrase->contentView(), piece);
    EXPECT_EQ(phrase->getAnswerStr(), QStringLiteral("家和万事兴"));
    uitest::tap(phrase->btnsumbit());
    ASSERT_TRUE(oltest::waitUntil([screen] { return screen->resultController() != nullptr; }, 20000));
    auto* second = qobject_cast<QuesionResultViewController*>(screen->resultController());
    ASSERT_TRUE(second);
    // The second question pays 10 points as well, since it was answered within its own turn.
    EXPECT_EQ(second->lblResult()->text(), QStringLiteral("恭喜你答对了，获得10积分"));
}

TEST_F(QuizScreensE2E, ALateAnswerScoresNothingAndShowsTheRightAnswer)
{
    GroupVC* chat = groupChatAfterBAnswered("8184", "late");
    ASSERT_TRUE(chat);
    // Opens the question by hand and not through answerRightOnScreen, which would answer at once
    // and leave no moment for the turn to end in between.
    uitest::tap(qobject_cast<UIButton*>(chat->lblAnswerQuestion()->superview()));
    ASSERT_TRUE(oltest::waitUntil([this] { return qobject_cast<QuesionTableViewController*>(nav->topViewController()) != nullptr; }, 20000));
    auto* screen = qobject_cast<QuesionTableViewController*>(nav->topViewController());
    window->layoutTreeIfNeeded();
    // The turn ends while the question is on screen.
    local().server.get("/test/clock?advance=60000");
    UITableViewCell* row = screen->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(3, 0)); // option B, right
    ASSERT_TRUE(row);
    uitest::tap(qobject_cast<UIButton*>(row->viewWithTag(QuesionTableViewController::kViewTag)));
    ASSERT_TRUE(oltest::waitUntil([screen] { return screen->resultController() != nullptr; }, 20000));
    auto* result = qobject_cast<QuesionResultViewController*>(screen->resultController());
    ASSERT_TRUE(result);
    // The chosen option is right, yet the text says the answer came too slowly and earned nothing,
    // which sets this case apart from a wrong answer.
    EXPECT_EQ(result->lblResult()->text(), QStringLiteral("你回答慢了，没有获得积分"));
    // The right answer may reach the label after the result screen is already up, so its text is
    // waited for and not read once.
    EXPECT_TRUE(oltest::waitUntil([result] { return result->lblAnswerInfo()->text() == QStringLiteral("正确答案:粽子"); }, 20000))
        << result->lblAnswerInfo()->text().toStdString();
}

} // namespace
