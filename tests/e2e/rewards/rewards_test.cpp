// Member points and invite codes between two users through devserver: this test process (A) runs the registry,
// an olcore child (B) a second core. B redeems A's invite code; A's history and total follow.
#include "async_answer.h"
#include "olcore_child.h"

#include "Base/OLEvents.h"
#include "Base/OLFactory.h"
#include "Base/OLMainThread.h"
#include "Manager/Model/OLAccount.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLMemberPointsManager.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

struct Local {
    oltest::SipDevServer server{"rewards salt"};
    oltest::TempDir root{"ol-rewards"};
    QObject owner;
    int listEvents = 0;
    bool eventsOnMain = true;
    bool ready = false;

    Local()
    {
        if (!server.isReady() || !root.ok())
            return;
        ready = oltest::loginLocalGuest(server, root.path() + "/local", root.path());
        if (OLMemberPointsManager* p = points())
            p->eventMemberPointsListUpdate().attachBlock(
                [this](const OLNotification&) {
                    eventsOnMain = eventsOnMain && ol::isMainThread();
                    ++listEvents;
                },
                &owner);
    }
    static OLMemberPointsManager* points() { return OLFactory::GetInstance()->memberPointsManager(); }
    static QString userId() { return OLFactory::GetInstance()->accountManager()->account()->userId(); }
};

Local& local() { return oltest::suiteLocal<Local>(); }

oltest::OlcoreChild& remoteB() { return oltest::suiteChildB<Local>(); }

using oltest::Answer;
using oltest::call;

class CoreRewardsE2E : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(l.ready) << l.server.errorLog(); }
    void TearDown() override { EXPECT_TRUE(l.eventsOnMain); }
    Local& l = local();
};

TEST_F(CoreRewardsE2E, AnInviteCodeCreditsTheInviterOnce)
{
    oltest::OlcoreChild& b = remoteB();
    ASSERT_FALSE(b.userId().empty()) << b.log() << l.server.errorLog();
    OLMemberPointsManager* points = Local::points();
    const QString a = Local::userId();
    l.server.get("/test/points?user=" + a.toStdString() + "&add=5");

    // A's code is the same on every request; A may not redeem it itself.
    const Answer code = call([&](const OLAsyncCallback& cb) { points->asyncRequestInviteCode(cb); });
    ASSERT_TRUE(code.ok()) << code.code();
    const QString text = code.result->result().toString();
    EXPECT_EQ(text.size(), 4);
    const Answer again = call([&](const OLAsyncCallback& cb) { points->asyncRequestInviteCode(cb); });
    EXPECT_EQ(again.result->result().toString(), text);
    const Answer own = call([&](const OLAsyncCallback& cb) { points->asyncSubmitInviteCode(text, cb); });
    EXPECT_EQ(own.code(), OLMemberPointsError::SubmitCode);
    EXPECT_EQ(own.result->error().serverCode(), "ERROR_01202");

    // B, new today, redeems it once; a second time is refused.
    b.command("points submit " + text.toStdString());
    ASSERT_FALSE(b.waitLine("points submit ok").empty()) << b.out();
    std::size_t mark = b.out().size();
    b.command("points submit " + text.toStdString());
    EXPECT_FALSE(b.waitLine("points submit error 212000000", 20000, mark).empty()) << b.out().substr(mark);

    // A's first page: the credit (type 1, naming B) on top of the test's present (type 4), both events posted.
    l.listEvents = 0;
    const Answer page = call([&](const OLAsyncCallback& cb) { points->asyncGetMemberPointsList(a, 20, cb); });
    ASSERT_TRUE(page.ok()) << page.code();
    EXPECT_EQ(points->totalScore(), 55);
    const QList<OLMemberPointPtr> list = points->memberPointsList();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0]->type(), 1);
    EXPECT_EQ(list[0]->score(), 50);
    EXPECT_EQ(list[0]->inviteUserId(), b.number());
    EXPECT_EQ(list[1]->type(), 4);
    EXPECT_TRUE(oltest::waitUntil([&] { return l.listEvents == 2; }));

    // A next page that overlaps what is cached adds nothing twice; B's history is not A's to read.
    const Answer more = call([&](const OLAsyncCallback& cb) { points->asyncGetMemberPointsMoreList(a, 10, cb); });
    ASSERT_TRUE(more.ok());
    EXPECT_EQ(points->memberPointsList().size(), 2);
    const Answer foreign = call([&](const OLAsyncCallback& cb) { points->asyncGetMemberPointsList(b.number(), 20, cb); });
    EXPECT_EQ(foreign.code(), OLMemberPointsError::List);
    EXPECT_EQ(points->totalScore(), 55) << "a failed page keeps the total";

    // B sees its own history (nothing yet) through its own core.
    mark = b.out().size();
    b.command("points list");
    EXPECT_FALSE(b.waitLine("points list 0\\s*$|points list 0\\n", 20000, mark).empty()) << b.out().substr(mark);
}

} // namespace
