// The group quiz between two players of one group through devserver: this test process (A) runs the registry
// with a manual local clock, an olcore child (B) a second core. The service's clock is moved through its test
// hook to end a question's turn; questions come from devserver's own bank (devserver/fixtures/quiz.json).
#include "async_answer.h"
#include "manual_wall_clock.h"
#include "olcore_child.h"

#include "Base/OLEvents.h"
#include "Base/OLFactory.h"
#include "Base/OLMainThread.h"
#include "Helper/OLPersistentHelper.h"
#include "Manager/Model/OLAccount.h"
#include "Manager/Model/OLLoginAccount.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLGroupGameManager.h"
#include "Manager/OLGroupManager.h"
#include "Manager/OLLoginManager.h"
#include "Manager/OLMemberPointsManager.h"

#include <nlohmann/json.hpp>
#include <QFile>
#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace {

// The right answers of devserver's bank, by question id.
const std::map<QString, QString> kRight = {
    {QStringLiteral("9001"), QStringLiteral("B")},     {QStringLiteral("9002"), QStringLiteral("家和万事兴")},
    {QStringLiteral("9003"), QStringLiteral("C")},     {QStringLiteral("9004"), QStringLiteral("B")},
    {QStringLiteral("9005"), QStringLiteral("百善孝为先")}, {QStringLiteral("9006"), QStringLiteral("A")}};

// State of process A that the tests here share: the devserver, the signed-in guest core, the
// manual clock and the log of quiz events. The order of the members matters, since the clock is
// built from localNow and the login in the constructor needs a running server and an existing
// folder.
struct Local {
    oltest::SipDevServer server{"quiz salt"};
    oltest::TempDir root{"ol-quiz"};
    QObject owner;
    qint64 localNow = 1'000'000; // A's local clock, moved by the test only
    // The tests move this clock by assigning localNow. After localNow = 7'000'000 the next fetched
    // question carries localCreateTime 7'000'000.
    oltest::ManualWallClock clock{localNow};
    QList<QVariant> quizEvents;  // results of "ol.event.grouplistupdate" that carried a quiz record
    bool eventsOnMain = true;
    // A constructor has no result to return, so a failed start leaves this false and SetUp reports
    // it together with the server's log.
    bool ready = false;

    Local()
    {
        if (!server.isReady() || !root.ok())
            return;
        ready = oltest::loginLocalGuest(server, root.path() + "/local", root.path());
        OLGroupGameManager* q = quiz();
        if (!q)
            return;
        // The clock goes in before a test fetches its first question, because a question is
        // stamped with the local time at which it arrives.
        q->setClock(&clock);
        q->eventGroupListUpdate().attachBlock(
            [this](const OLNotification& n) {
                // The && makes this a latch: one delivery off the main thread leaves it false for
                // good, and the TearDown of that test and of later ones sharing this state will
                // fail.
                eventsOnMain = eventsOnMain && ol::isMainThread();
                const QVariant v = n.object() ? n.object()->result() : QVariant();
                // The event also reports list changes that have nothing to do with the quiz. A
                // missing object gives an empty QVariant, which converts to neither type and is
                // dropped here as well.
                if (v.canConvert<OLQuestionPtr>() || v.canConvert<OLQesAnswerPtr>())
                    quizEvents << v;
            },
            &owner);
    }
    static OLGroupGameManager* quiz() { return OLFactory::GetInstance()->groupGameManager(); }
    static OLGroupManager* groups() { return OLFactory::GetInstance()->groupManager(); }
    static QString userId() { return OLFactory::GetInstance()->accountManager()->account()->userId(); }
};

Local& local() { return oltest::suiteLocal<Local>(); }

oltest::OlcoreChild& remoteB() { return oltest::suiteChildB<Local>(); }

using oltest::Answer;
using oltest::call;

class CoreQuizE2E : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps googletest from running the test body, so the bodies use the
    // managers without checking the login again.
    void SetUp() override { ASSERT_TRUE(l.ready) << l.server.errorLog(); }
    void TearDown() override { EXPECT_TRUE(l.eventsOnMain); }

    // B's answer line for the current question: "ISRIGHT GETSCORE USERSCORE GROUPSCORE".
    std::string answerAsB(const std::string& group, bool right)
    {
        oltest::OlcoreChild& b = remoteB();
        // The mark is taken before the command goes out, so the reply cannot land in front of it
        // and a question line printed in an earlier turn is not mistaken for the new one.
        std::size_t mark = b.out().size();
        b.command("quiz question " + group);
        const auto q = b.waitLine("quiz question (\\d+) (\\d+) ", 20000, mark);
        // A match yields three entries: the whole text, the question id and the turn's time. Fewer
        // means the wait ran out, and the returned text then fails the caller's EXPECT_EQ while
        // showing what B did print.
        if (q.size() < 3)
            return "no question: " + b.out().substr(mark);
        // "Z" is not the right answer to any question in kRight, so it is wrong whichever question
        // is open. For a right answer, at() throws if the service hands out an id that the table
        // does not know.
        const QString answer = right ? kRight.at(QString::fromStdString(q[1])) : QStringLiteral("Z");
        mark = b.out().size();
        b.command("quiz answer " + group + " " + q[1] + " " + q[2] + " " + answer.toStdString());
        // The four numbers come back as one string to compare whole: "1 1 10 10" is right, scored,
        // 10 for the player and 10 for the group.
        const auto a = b.waitLine("quiz answer (\\d \\d \\d+ \\d+)", 20000, mark);
        return a.size() > 1 ? a[1] : "no answer: " + b.out().substr(mark);
    }

    Local& l = local();
};

// Plays three turns and then checks every view of the scores against them. Turn one: A right, B
// wrong. Turn two: B right, A right but late. Turn three: B right. That makes A 10, B 20 and the
// group 30, so adding, dropping or reordering an answer changes the numbers expected further down.
TEST_F(CoreQuizE2E, TwoPlayersScoreInTimeRankAndKeepRecords)
{
    oltest::OlcoreChild& b = remoteB();
    ASSERT_FALSE(b.userId().empty()) << b.log() << l.server.errorLog();
    OLGroupGameManager* quiz = Local::quiz();
    const QString a = Local::userId();
    const std::string group = "5151";
    const QString groupId = QString::fromStdString(group);
    l.server.post("/test/groups/seed", {{"groupId", group}, {"members", {a.toStdString(), b.userId()}}});
    // The group was seeded straight into the service, so A's core has to refresh its list before
    // findGroupbyId can return it.
    ASSERT_TRUE(call([&](const OLAsyncCallback& cb) { Local::groups()->AsyncGetMyGroupListRefresh(1000, cb); }).ok());
    const OLGroupPtr g = Local::groups()->findGroupbyId(groupId);
    ASSERT_TRUE(g);
    l.server.get("/test/quiz/start");

    // The overview lands on the group and in the list event.
    l.quizEvents.clear();
    const Answer preview = call([&](const OLAsyncCallback& cb) { quiz->AsyncQesPreView(g, cb); });
    ASSERT_TRUE(preview.ok()) << preview.code();
    // Comparing the two shared pointers checks identity: the group must hold the very object that
    // the callback delivered, not an equal copy.
    EXPECT_EQ(g->qasScore(), preview.value<OLQuestionPtr>());
    EXPECT_EQ(g->qasScore()->groupScore(), 0);

    // The first question: its wait is measured from the injected local clock, the service's "next" 500 ms later.
    l.localNow = 7'000'000;
    const Answer got = call([&](const OLAsyncCallback& cb) { quiz->AsyncQesGetQuestion(groupId, cb); });
    ASSERT_TRUE(got.ok()) << got.code();
    const OLQuestionPtr q0 = got.value<OLQuestionPtr>();
    ASSERT_TRUE(q0);
    EXPECT_EQ(quiz->lastQuestion(), q0);
    EXPECT_EQ(q0->groupId(), groupId);
    EXPECT_EQ(q0->localCreateTime(), 7'000'000);
    // With the margin of 500 ms, "next" lies 60'500 ms after the start of the turn.
    EXPECT_EQ(q0->next() - q0->thisTime(), 60'000 + OLGroupGameManager::kNextMarginMs);
    // Both times come from the service, so a wrong local clock cannot distort the wait. A question
    // fetched 2'000 ms into its turn would have 58'500 ms left.
    EXPECT_EQ(q0->waitMs(), q0->next() - q0->current());
    EXPECT_GT(q0->waitMs(), 0);
    EXPECT_TRUE(q0->answer().isNull()) << "the right answer is not served with the open question";
    // Fatal, because the calls below use kRight.at with this id and would throw on an unknown one.
    ASSERT_TRUE(kRight.count(q0->Id()));
    EXPECT_FALSE(q0->items().isEmpty());

    // A right answer before "next" scores for player and group; a second answer is refused.
    const Answer right = call([&](const OLAsyncCallback& cb) {
        // The id and thisTime together name the turn being answered. The same id with another time
        // is a different turn, as the detail request with thisTime + 1 shows near the end.
        quiz->AsyncQesAnswer(groupId, q0->Id(), q0->thisTime(), kRight.at(q0->Id()), cb);
    });
    ASSERT_TRUE(right.ok()) << right.code();
    const OLQesAnswerPtr ra = right.value<OLQesAnswerPtr>();
    EXPECT_TRUE(ra->isRight());
    EXPECT_TRUE(ra->getScore());
    EXPECT_EQ(ra->userScore(), 10);
    EXPECT_EQ(ra->groupScore(), 10);
    const Answer again = call([&](const OLAsyncCallback& cb) {
        quiz->AsyncQesAnswer(groupId, q0->Id(), q0->thisTime(), kRight.at(q0->Id()), cb);
    });
    EXPECT_EQ(again.code(), OLGroupGameError::Failed);
    // Events may arrive after the callbacks have returned, so the count is waited for. It is a
    // lower bound, as further quiz updates do no harm.
    EXPECT_TRUE(oltest::waitUntil([&] { return l.quizEvents.size() >= 3; })) << "overview, question and answer events";
    // B answers the same question wrongly.
    EXPECT_EQ(answerAsB(group, false), "0 0 0 0");

    // The next turn: B is right in time; once the service clock has passed its "next", A's right answer scores
    // nothing.
    l.server.get("/test/clock?advance=60000");
    const Answer got1 = call([&](const OLAsyncCallback& cb) { quiz->AsyncQesGetQuestion(groupId, cb); });
    ASSERT_TRUE(got1.ok());
    const OLQuestionPtr q1 = got1.value<OLQuestionPtr>();
    EXPECT_EQ(q1->thisTime(), q0->thisTime() + 60'000);
    EXPECT_EQ(answerAsB(group, true), "1 1 10 10");
    // The clock moves between A's fetch of q1 and A's answer to it, so the answer names a turn
    // that is already over. The same step opens the third turn, which B plays below without
    // another advance.
    l.server.get("/test/clock?advance=60000");
    const Answer late = call([&](const OLAsyncCallback& cb) {
        quiz->AsyncQesAnswer(groupId, q1->Id(), q1->thisTime(), kRight.at(q1->Id()), cb);
    });
    ASSERT_TRUE(late.ok()) << late.code();
    // Being right and scoring are separate flags: a late right answer has isRight true, getScore
    // false and a userScore of 0.
    EXPECT_TRUE(late.value<OLQesAnswerPtr>()->isRight());
    EXPECT_FALSE(late.value<OLQesAnswerPtr>()->getScore());
    EXPECT_EQ(late.value<OLQesAnswerPtr>()->userScore(), 0);
    // The third turn: B right again. B 20, A 10, the group 30.
    EXPECT_EQ(answerAsB(group, true), "1 1 10 10");

    // The three rankings list both players, in score order, with lists of equal length.
    const QString bId = b.number();
    const Answer persons = call([&](const OLAsyncCallback& cb) { quiz->AsyncGetQesRankPersonRefresh(cb); });
    ASSERT_TRUE(persons.ok());
    const OLQesRankPersonPtr pr = quiz->getQesRankPerson();
    // The getter must return the same object that the refresh delivered, so a screen holding
    // either one sees the same ranking.
    EXPECT_EQ(persons.value<OLQesRankPersonPtr>(), pr);
    ASSERT_EQ(pr->userList.size(), 2);
    // The two lists are read in parallel, entry i of one belonging to entry i of the other. A
    // difference in length would pair players with the wrong scores, so it ends the test before
    // anything is indexed.
    ASSERT_EQ(pr->scoreList.size(), pr->userList.size());
    EXPECT_EQ(pr->userList[0]->friendId(), bId);
    EXPECT_EQ(pr->userList[1]->friendId(), a);
    EXPECT_EQ(pr->scoreList[0]->score, 20);
    EXPECT_EQ(pr->scoreList[1]->score, 10);
    EXPECT_EQ(pr->myScore->score, 10);
    // Ranks count from 1, so A with 10 points behind B's 20 is number 2, although A's entry has
    // index 1.
    EXPECT_EQ(pr->myScore->rank, 2);
    b.command("quiz urank");
    // B prints its own rank and score first, then one id:rank:score entry per player, so the
    // ranking is checked from the other player's side too.
    EXPECT_FALSE(b.waitLine("quiz urank 1:20 " + b.userId() + ":1:20 " + a.toStdString() + ":2:10").empty()) << b.out();

    const Answer devote = call([&](const OLAsyncCallback& cb) { quiz->AsyncGetQesRankDevoteRefresh(groupId, cb); });
    ASSERT_TRUE(devote.ok());
    const OLQesRankDevotePtr dr = quiz->getDevoteRank(groupId);
    ASSERT_EQ(dr->userList.size(), 2);
    ASSERT_EQ(dr->scoreList.size(), 2);
    EXPECT_EQ(dr->userList[0]->friendId(), bId);
    EXPECT_EQ(dr->scoreList[0]->score, 20);
    // Devotion counts points earned for this group. Both players scored in this group alone, so
    // the figures equal those of the personal ranking.
    EXPECT_EQ(dr->scoreList[1]->score, 10);
    EXPECT_EQ(dr->myScore->score, 10);

    const Answer groupRank = call([&](const OLAsyncCallback& cb) { quiz->AsyncGetQesRankGroupRefresh(groupId, cb); });
    ASSERT_TRUE(groupRank.ok());
    const OLQesRankGroupPtr gr = quiz->getGroupRank(groupId);
    ASSERT_EQ(gr->groupList.size(), 1);
    ASSERT_EQ(gr->scoreList.size(), 1);
    EXPECT_EQ(gr->groupList[0]->Id(), groupId);
    // B's 20 and A's 10 make 30; A's late answer in turn two adds nothing.
    EXPECT_EQ(gr->groupScore->score, 30);
    EXPECT_EQ(gr->groupScore->rank, 1);

    // Records, detail and fastest answers agree: three turns, newest first; the first turn's detail holds A's
    // scoring answer and B's wrong one, and its fastest right answer is A's.
    const Answer records = call([&](const OLAsyncCallback& cb) { quiz->AsyncGetQesRecordRefresh(groupId, cb); });
    ASSERT_TRUE(records.ok());
    const QList<OLQuestionPtr> turns = quiz->getQesRecord(groupId)->questionList;
    ASSERT_EQ(turns.size(), 3);
    EXPECT_EQ(turns[2]->thisTime(), q0->thisTime());
    EXPECT_EQ(turns[2]->Id(), q0->Id());
    // A's late answer is recorded as well, so the second turn has two users although only B scored
    // in it.
    EXPECT_EQ(turns[1]->users().size(), 2);
    const Answer detail = call([&](const OLAsyncCallback& cb) { quiz->AsyncGetQesDetail(groupId, q0->Id(), q0->thisTime(), cb); });
    ASSERT_TRUE(detail.ok()) << detail.code();
    // Reads the cached detail by group, id and time. It has to follow the request, whose reply is
    // the object expected here.
    const OLQuestionPtr d0 = quiz->getQuestion(groupId, q0->Id(), q0->thisTime());
    ASSERT_TRUE(d0);
    EXPECT_EQ(d0, detail.value<OLQuestionPtr>());
    EXPECT_EQ(d0->answer(), kRight.at(q0->Id())) << "an ended turn shows its right answer";
    ASSERT_EQ(d0->userAnswers().size(), 2);
    ASSERT_EQ(d0->users().size(), 2);
    // Users and answers run in parallel and in the order of answering: A answered first and
    // scored, then B answered wrongly.
    EXPECT_EQ(d0->users()[0]->friendId(), a);
    EXPECT_TRUE(d0->userAnswers()[0]->getScore());
    EXPECT_FALSE(d0->userAnswers()[1]->isRight());
    const Answer fast = call([&](const OLAsyncCallback& cb) { quiz->AsyncQesGetFast(q0->Id(), q0->thisTime(), cb); });
    ASSERT_TRUE(fast.ok());
    // The detail of this turn lists two players, but the fastest answers leave out B's wrong one,
    // so a single user remains.
    ASSERT_EQ(fast.value<OLQuestionPtr>()->users().size(), 1);
    EXPECT_EQ(fast.value<OLQuestionPtr>()->users()[0]->friendId(), a);
    const Answer unknown = call([&](const OLAsyncCallback& cb) { quiz->AsyncGetQesDetail(groupId, q0->Id(), q0->thisTime() + 1, cb); });
    EXPECT_EQ(unknown.code(), OLGroupGameError::Failed);
    // The failed request must not leave an entry behind under the wrong time.
    EXPECT_FALSE(quiz->getQuestion(groupId, q0->Id(), q0->thisTime() + 1));

    // The scoring answer brought A its points.
    const Answer score = call([&](const OLAsyncCallback& cb) { Local::groups()->AsyncCheckScore(cb); });
    ASSERT_TRUE(score.ok());
    EXPECT_EQ(score.result->result().toMap().value(QStringLiteral("score")).toInt(), 10);
    OLMemberPointsManager* points = OLFactory::GetInstance()->memberPointsManager();
    ASSERT_TRUE(call([&](const OLAsyncCallback& cb) { points->asyncGetMemberPointsList(a, 20, cb); }).ok());
    // A answered twice, but the late answer earned nothing and makes no entry, so the list holds
    // just the 10 points of turn one.
    ASSERT_EQ(points->memberPointsList().size(), 1);
    EXPECT_EQ(points->memberPointsList()[0]->type(), 7);
    EXPECT_EQ(points->memberPointsList()[0]->score(), 10);
}

// Fills the quiz caches, logs out with a question request still under way, checks that the caches
// are empty, then signs in as another guest and checks that the old reply does not reach the new
// session.
TEST_F(CoreQuizE2E, NothingOfTheQuizOutlivesLogout)
{
    OLGroupGameManager* quiz = Local::quiz();
    const QString groupId = QStringLiteral("5252");
    l.server.post("/test/groups/seed", {{"groupId", "5252"}, {"members", {Local::userId().toStdString()}}});
    const Answer got = call([&](const OLAsyncCallback& cb) { quiz->AsyncQesGetQuestion(groupId, cb); });
    ASSERT_TRUE(got.ok());
    const OLQuestionPtr q = got.value<OLQuestionPtr>();
    // A wrong answer is enough here: it still puts the player into the rankings, which is all that
    // the checks before the logout need.
    ASSERT_TRUE(call([&](const OLAsyncCallback& cb) { quiz->AsyncQesAnswer(groupId, q->Id(), q->thisTime(), QStringLiteral("Z"), cb); }).ok());
    ASSERT_TRUE(call([&](const OLAsyncCallback& cb) { quiz->AsyncGetQesRankPersonRefresh(cb); }).ok());
    ASSERT_TRUE(call([&](const OLAsyncCallback& cb) { quiz->AsyncGetQesRankDevoteRefresh(groupId, cb); }).ok());
    ASSERT_TRUE(call([&](const OLAsyncCallback& cb) { quiz->AsyncGetQesRecordRefresh(groupId, cb); }).ok());
    ASSERT_TRUE(call([&](const OLAsyncCallback& cb) {
        Local::groups()->AsyncGetCommentGroupListRefresh(QString(), QString(), QString(), -1, 20, cb);
    }).ok());
    const OLQesRankPersonPtr person = quiz->getQesRankPerson();
    // Without these checks before the logout, the emptiness checks after it would also pass on
    // caches that had never been filled.
    ASSERT_FALSE(person->userList.isEmpty());
    ASSERT_FALSE(quiz->getDevoteRank(groupId)->userList.isEmpty());
    ASSERT_EQ(quiz->lastQuestion(), q);

    // A question fetch held past the logout and the next login lands nowhere.
    l.server.get("/test/stall?key=qas_question&ms=6000&user=" + Local::userId().toStdString());
    // This request is started without call(), which would wait for the reply, while the logout has
    // to happen before the reply comes.
    Answer held;
    quiz->AsyncQesGetQuestion(groupId, held.callback());
    // The service answers the question before it learns of the logout, so the answer held back is a good one.
    ASSERT_TRUE(oltest::waitUntil([&] {
        const auto j = l.server.get("/test/stall?key=qas_question");
        // A reply without the field counts as still pending, and the test for an object comes
        // first because value() throws on any other kind of JSON.
        return j.is_object() && !j.value("pending", true);
    }));
    const QString before = Local::userId();
    OLFactory::GetInstance()->loginManager()->asyncLogout(nullptr);
    ASSERT_TRUE(oltest::waitUntil([] { return OLFactory::GetInstance()->loginManager()->currentLoginStatus() == OLLoginStatus::LoggedOut; }, 20000));
    // The managers are reset when the status event is delivered, a moment after the status changed.
    EXPECT_TRUE(oltest::waitUntil([&] { return !quiz->lastQuestion(); }));
    EXPECT_EQ(quiz->getQesRankPerson(), person) << "the cache keeps its record, emptied";
    EXPECT_TRUE(person->userList.isEmpty());
    EXPECT_FALSE(person->myScore);
    EXPECT_TRUE(quiz->getDevoteRank(groupId)->userList.isEmpty());
    EXPECT_TRUE(quiz->getQesRecord(groupId)->questionList.isEmpty());
    EXPECT_TRUE(Local::groups()->getCommentGroupsList().isEmpty());

    // The next guest must be a different user, or the held reply would not belong to someone else.
    // The stored instance id is removed before the login for that reason, and the comparison with
    // "before" confirms the change.
    QFile::remove(OLPersistentHelper::keychainPath() + QStringLiteral("/instanceId"));
    auto guest = std::make_shared<OLLoginAccount>();
    guest->setLoginType(OLLoginTypeGuest);
    ASSERT_TRUE(OLFactory::GetInstance()->loginManager()->asyncLogin(guest, nullptr));
    ASSERT_TRUE(oltest::waitUntil([] { return OLFactory::GetInstance()->loginManager()->currentLoginStatus() == OLLoginStatus::LoggedIn; }, 30000));
    EXPECT_NE(Local::userId(), before);
    ASSERT_TRUE(held.wait());
    // The old request still completes, and with success, so its caller is not left waiting. What
    // must not happen is that its question becomes the new user's lastQuestion.
    EXPECT_TRUE(held.ok());
    EXPECT_FALSE(quiz->lastQuestion()) << "a reply of the previous user's request";
}

} // namespace
