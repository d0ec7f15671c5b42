// Groups between two users through devserver: this test process (A) runs the registry on its own data root,
// an olcore child (B) a second core on another. Creating, the review, joining, the owner's decisions, leaving
// and deleting go over HTTP; applications, member status records and review results reach the clients as
// message-box notices over SIP, and group texts go through the SIP edge to the accepted members only.
#include "async_answer.h"
#include "olcore_child.h"

#include "Base/OLEvents.h"
#include "Base/OLFactory.h"
#include "Base/OLLoginStatusChangedArgs.h"
#include "Base/OLMainThread.h"
#include "Helper/OLMessageDBHelper.h"
#include "Manager/Model/OLAccount.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLGroupManager.h"
#include "Manager/Model/OLMessage.h"
#include "Manager/OLMessageManager.h"

#include <nlohmann/json.hpp>
#include <QFile>
#include <gtest/gtest.h>

#include <optional>

namespace {

struct Local {
    oltest::SipDevServer server{"groups salt"};
    oltest::TempDir root{"ol-groups"};
    QObject owner;
    QStringList events;       // names of the group events, in the order they arrived
    QList<OLGroupPtr> memberEvents; // the groups the member events carried
    QList<OLMessagePtr> received;   // every message received
    bool eventsOnMain = true;
    bool ready = false;

    Local()
    {
        if (!server.isReady() || !root.ok())
            return;
        ready = oltest::loginLocalGuest(server, root.path() + "/local", root.path());
        OLGroupManager* g = groups();
        if (!g)
            return;
        g->eventGroupListUpdate().attachBlock(
            [this](const OLNotification& n) {
                eventsOnMain = eventsOnMain && ol::isMainThread();
                events << n.name();
            },
            &owner);
        g->eventGroupMemberStatusChanged().attachBlock(
            [this](const OLNotification& n) {
                eventsOnMain = eventsOnMain && ol::isMainThread();
                events << n.name();
                memberEvents << (n.object() ? n.object()->result().value<OLGroupPtr>() : nullptr);
            },
            &owner);
        OLFactory::GetInstance()->messageManager()->eventMessageReceived().attachBlock(
            [this](const OLNotification& n) {
                if (const OLMessagePtr m = n.object() ? n.object()->result().value<OLMessagePtr>() : nullptr)
                    received << m;
            },
            &owner);
    }
    static OLGroupManager* groups() { return OLFactory::GetInstance()->groupManager(); }
    static QString userId() { return OLFactory::GetInstance()->accountManager()->account()->userId(); }
};

Local& local() { return oltest::suiteLocal<Local>(); }

oltest::OlcoreChild& remoteB() { return oltest::suiteChildB<Local>(); }

using oltest::Answer;
using oltest::call;

int scoreOf(OLGroupManager* g)
{
    const Answer a = call([&](const OLAsyncCallback& cb) { g->AsyncCheckScore(cb); });
    return a.ok() ? a.result->result().toMap().value(QStringLiteral("score")).toInt() : -1;
}

OLGroupPtr createGroup(const QString& name)
{
    auto group = std::make_shared<OLGroup>();
    group->setName(name);
    group->setContent(QStringLiteral("一家人"));
    group->setGenderForbid(-1);
    const Answer a = call([&](const OLAsyncCallback& cb) { Local::groups()->AsyncCreateGroup(group, cb); });
    EXPECT_TRUE(a.ok()) << a.code();
    return a.ok() ? a.result->result().value<OLGroupPtr>() : nullptr;
}

// The group's stored chat messages (role 2) in this process's store.
int storedGroupMessages(const QString& groupId)
{
    std::optional<int> count;
    OLMessageDBHelper::getInstance()->asyncGetMessagesDB(
        groupId, 2, QString(), 0, 1000, false, true,
        OLAsyncCallback([&](const OLAsyncResult& r) { count = int(r.result().value<QList<OLMessagePtr>>().size()); }));
    oltest::waitUntil([&] { return count.has_value(); });
    return count.value_or(-1);
}

class CoreGroupsE2E : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(l.ready) << l.server.errorLog(); }
    void TearDown() override { EXPECT_TRUE(l.eventsOnMain); }
    Local& l = local();
};

TEST_F(CoreGroupsE2E, CreateReviewJoinAcceptRemoveAndRefuse)
{
    oltest::OlcoreChild& b = remoteB();
    ASSERT_FALSE(b.userId().empty()) << b.log() << l.server.errorLog();
    OLGroupManager* g = Local::groups();
    const std::string a = Local::userId().toStdString();
    const int price = 100; // "create_group_score"

    // Without the points A may not create; with them the group is made (state 0) and heads A's list.
    EXPECT_EQ(scoreOf(g), 0);
    auto poor = std::make_shared<OLGroup>();
    poor->setName(QStringLiteral("穷"));
    const Answer refused = call([&](const OLAsyncCallback& cb) { g->AsyncCreateGroup(poor, cb); });
    EXPECT_EQ(refused.code(), OLGroupError::Create);
    l.server.get("/test/points?user=" + a + "&add=" + std::to_string(2 * price + 20));
    l.events.clear();
    const OLGroupPtr group = createGroup(QStringLiteral("张家"));
    ASSERT_TRUE(group);
    EXPECT_EQ(group->state(), OLGroup::StateReview);
    EXPECT_EQ(g->getMyGroupsList().value(0), group);
    EXPECT_EQ(scoreOf(g), price + 20);
    const QString id = group->Id();

    // The review opens it: the audit notice sets state 1 and posts the list event.
    l.events.clear();
    l.server.get("/test/groups/review?id=" + id.toStdString() + "&result=approve");
    ASSERT_TRUE(oltest::waitUntil([&] { return group->state() == OLGroup::StateOpen; }, 20000)) << l.server.errorLog();
    EXPECT_TRUE(oltest::waitUntil([&] { return l.events.contains(QLatin1String(OLEventGroupListUpdate)); }));

    // B finds it among the recommended groups and asks to join.
    b.command("group recommend");
    ASSERT_FALSE(b.waitLine("group recommend .*\\b" + id.toStdString() + ":1:").empty()) << b.out();
    const OLGroupPtr fetched = call([&](const OLAsyncCallback& cb) { g->AsyncGetGroupUsers(id, cb); }).ok() ? group : nullptr;
    ASSERT_TRUE(fetched && group->usersList());
    const qint32 before = group->userCount();
    l.events.clear();
    l.memberEvents.clear();
    b.command("group join " + id.toStdString());
    ASSERT_FALSE(b.waitLine("group join ok").empty()) << b.out();

    // A gets the applicant: the member event with the group, one more in its count, B waiting (status 0).
    ASSERT_TRUE(oltest::waitUntil([&] { return !l.memberEvents.isEmpty(); }, 20000)) << l.server.errorLog();
    EXPECT_EQ(l.memberEvents.value(0), group);
    EXPECT_EQ(group->userCount(), before + 1);
    const OLBuddyPtr applicant = OLGroupManager::findUser(group, b.number());
    ASSERT_TRUE(applicant);
    EXPECT_EQ(applicant->groupState(), OLGroup::Applied);

    // An applicant's group text is refused and reaches nobody.
    const std::size_t mark = b.out().size();
    b.command("grouptext " + id.toStdString() + " 还没进群");
    EXPECT_FALSE(b.waitLine("sent \\S+ \\S+ 3 ", 20000, mark).empty()) << b.out().substr(mark);

    // A accepts: B's my groups gains it as a member.
    const Answer accepted = call([&](const OLAsyncCallback& cb) { g->AsyncGroupOperate(id, b.number(), 1, cb); });
    EXPECT_TRUE(accepted.ok()) << accepted.code();
    EXPECT_EQ(applicant->groupState(), OLGroup::Member);
    ASSERT_FALSE(b.waitLine("grouplist .*\\b" + id.toStdString() + ":1:1:").empty()) << b.out();

    // B's group text reaches A as a group message (role 2).
    b.command("grouptext " + id.toStdString() + " 大家好");
    ASSERT_TRUE(oltest::waitUntil([&] {
        return std::any_of(l.received.begin(), l.received.end(), [&](const OLMessagePtr& m) {
            return m->role() == 2 && m->fromId() == b.number();
        });
    }, 20000)) << b.out();

    // A removes B: B's status becomes 3 and its texts are refused.
    l.received.clear();
    const Answer removed = call([&](const OLAsyncCallback& cb) { g->AsyncGroupOperate(id, b.number(), 3, cb); });
    EXPECT_TRUE(removed.ok()) << removed.code();
    EXPECT_EQ(applicant->groupState(), OLGroup::Removed);
    ASSERT_FALSE(b.waitLine("grouplist .*\\b" + id.toStdString() + ":1:3:").empty()) << b.out();
    const std::size_t mark2 = b.out().size();
    b.command("grouptext " + id.toStdString() + " 我还在吗");
    EXPECT_FALSE(b.waitLine("sent \\S+ \\S+ 3 ", 20000, mark2).empty()) << b.out().substr(mark2);

    // An owned open group cannot be deleted.
    const Answer undeletable = call([&](const OLAsyncCallback& cb) { g->AsyncDeleteGroup(id, cb); });
    EXPECT_EQ(undeletable.code(), OLGroupError::Delete);
    EXPECT_EQ(undeletable.result->error().message(), QStringLiteral("该群不能进行删除操作"));
    EXPECT_TRUE(g->findGroupbyId(id));

    // A refused review: state 2 by notice, and the points come back.
    const OLGroupPtr second = createGroup(QStringLiteral("李家"));
    ASSERT_TRUE(second);
    EXPECT_EQ(scoreOf(g), 20);
    l.server.get("/test/groups/review?id=" + second->Id().toStdString() + "&result=refuse");
    EXPECT_TRUE(oltest::waitUntil([&] { return second->state() == OLGroup::StateRefused; }, 20000));
    EXPECT_EQ(scoreOf(g), price + 20);
    // Nothing B wrote after the removal reached A.
    for (const OLMessagePtr& m : l.received)
        EXPECT_NE(m->content(), QStringLiteral("我还在吗"));
}

TEST_F(CoreGroupsE2E, LeavingClearsTheGroupsMessagesAndLateRepliesAfterLogoutChangeNothing)
{
    oltest::OlcoreChild& b = remoteB();
    ASSERT_FALSE(b.userId().empty()) << b.log();
    OLGroupManager* g = Local::groups();
    const QString a = Local::userId();

    // B's group with A as member; B's text is stored at A.
    const std::string id = "4242";
    l.server.post("/test/groups/seed", {{"groupId", id}, {"members", {b.userId(), a.toStdString()}}});
    ASSERT_TRUE(call([&](const OLAsyncCallback& cb) { g->AsyncGetMyGroupListRefresh(1000, cb); }).ok());
    const OLGroupPtr seeded = g->findGroupbyId(QString::fromStdString(id));
    ASSERT_TRUE(seeded);
    EXPECT_EQ(seeded->myState(), OLGroup::Member);
    EXPECT_EQ(seeded->myRole(), OLGroup::RoleMember);
    b.command("grouptext " + id + " 留言");
    ASSERT_TRUE(oltest::waitUntil([&] {
        return std::any_of(l.received.begin(), l.received.end(), [&](const OLMessagePtr& m) { return m->role() == 2; });
    }, 20000)) << b.out();
    // The chat screen's history page keeps the group's messages in the store.
    std::optional<OLAsyncResult> page;
    OLFactory::GetInstance()->messageManager()->asyncGetMessages(QString::fromStdString(id), 2, {}, 0, 20, true, false,
                                                                 OLAsyncCallback([&](const OLAsyncResult& r) { page = r; }));
    ASSERT_TRUE(oltest::waitUntil([&] { return page.has_value(); }));
    ASSERT_TRUE(oltest::waitUntil([&] { return storedGroupMessages(QString::fromStdString(id)) > 0; }, 20000)) << b.out();

    // A leaves: the group leaves A's list with status 4, its stored messages go, B is told.
    const Answer left = call([&](const OLAsyncCallback& cb) { g->AsyncDeleteGroup(QString::fromStdString(id), cb); });
    EXPECT_TRUE(left.ok()) << left.code();
    EXPECT_EQ(seeded->myState(), OLGroup::Quit);
    EXPECT_FALSE(g->findGroupbyId(QString::fromStdString(id)) && g->getMyGroupsList().contains(seeded));
    EXPECT_TRUE(oltest::waitUntil([&] { return storedGroupMessages(QString::fromStdString(id)) == 0; }));

    // A refresh held past logout, and past the login of another user, changes nothing of the new user.
    l.server.post("/test/groups/seed", {{"groupId", "4343"}, {"members", {a.toStdString(), b.userId()}}});
    ASSERT_TRUE(call([&](const OLAsyncCallback& cb) { g->AsyncGetMyGroupListRefresh(1000, cb); }).ok());
    ASSERT_FALSE(g->getMyGroupsList().isEmpty());
    l.server.get("/test/stall?key=gpc_gpmine&ms=6000&user=" + a.toStdString()); // A's read, not B's
    Answer late;
    g->AsyncGetMyGroupListRefresh(1000, late.callback());
    // The service answers the page before it learns of the logout, so the answer held back is a good one.
    ASSERT_TRUE(oltest::waitUntil([&] {
        const auto j = l.server.get("/test/stall?key=gpc_gpmine");
        return j.is_object() && !j.value("pending", true);
    }));
    OLFactory::GetInstance()->loginManager()->asyncLogout(nullptr);
    ASSERT_TRUE(oltest::waitUntil([] { return OLFactory::GetInstance()->loginManager()->currentLoginStatus() == OLLoginStatus::LoggedOut; }, 20000));
    ASSERT_TRUE(oltest::waitUntil([&] { return g->getMyGroupsList().isEmpty() && g->getCommentGroupsList().isEmpty(); }));
    QFile::remove(OLPersistentHelper::keychainPath() + QStringLiteral("/instanceId"));
    auto guest = std::make_shared<OLLoginAccount>();
    guest->setLoginType(OLLoginTypeGuest);
    ASSERT_TRUE(OLFactory::GetInstance()->loginManager()->asyncLogin(guest, nullptr));
    ASSERT_TRUE(oltest::waitUntil([] { return OLFactory::GetInstance()->loginManager()->currentLoginStatus() == OLLoginStatus::LoggedIn; }, 30000));
    EXPECT_NE(Local::userId(), a);
    ASSERT_TRUE(late.wait());
    EXPECT_TRUE(late.ok());
    // The new user's own refresh at login has answered by now or answers soon; the stale page never lands.
    ASSERT_TRUE(call([&](const OLAsyncCallback& cb) { g->AsyncGetMyGroupListRefresh(1000, cb); }).ok());
    EXPECT_TRUE(g->getMyGroupsList().isEmpty());
    OLGroupList stored;
    QFile file(OLPersistentHelper::groupListPath());
    if (file.open(QIODevice::ReadOnly))
        stored = OLGroupManager::decodeGroups(file.readAll()).value_or(OLGroupList());
    EXPECT_TRUE(stored.isEmpty());
}

} // namespace
