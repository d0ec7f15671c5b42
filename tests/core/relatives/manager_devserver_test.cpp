// The buddy manager against devserver on loopback: the relatives list comes in pages until a short one and a
// failing page keeps the stored list; a relation asked for waits until the other side confirms, whose
// confirmation and later deletion reach the asker as notices, and a request received is confirmed into the
// waiting record; a notice from anyone but the service's sender changes nothing.
#include "Base/OLFactory.h"
#include "Helper/OLPersistentHelper.h"
#include "Manager/OLBuddyManager.h"
#include "Manager/OLLoginEnvironment.h"
#include "Manager/OLNoticeManager.h"
#include "Utils/OLAppInfo.h"
#include "core_test_engine.h"
#include "devserver_harness.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include <optional>

namespace {

struct Harness {
    QTemporaryDir root;
    oltest::DevServer server;
    std::unique_ptr<oltest::CoreTestEngine> engine;

    Harness()
    {
        OLPersistentHelper::setDataRoot(root.path());
        OLAppInfo::setValueForTesting(QStringLiteral("configAddress"), server.url("/config"));
        engine = std::make_unique<oltest::CoreTestEngine>(OLPersistentHelper::persistentPath());
        qAddPostRoutine([] { EngineSdk_EngineDestroy(); });
        OLFactory::GetInstance()->Initialize();
        oltest::waitUntil([] { return !OLLoginEnvironment::endpointAddress(QStringLiteral("GetContacts")).isEmpty(); });
    }
};

Harness& harness()
{
    static Harness* h = new Harness();
    return *h;
}

struct Guest {
    QString userId, token;
};

Guest guest(const QString& device)
{
    const QJsonObject answer = harness().server.postJson(QStringLiteral("/api/GuestLogin?token=") + device, {});
    return {answer.value("user").toObject().value("userId").toString(), answer.value("token").toString()};
}

OLAsyncResult await(const std::function<bool(const OLAsyncCallback&)>& start)
{
    std::optional<OLAsyncResult> out;
    EXPECT_TRUE(start(OLAsyncCallback([&out](const OLAsyncResult& r) { out = r; })));
    EXPECT_TRUE(oltest::waitUntil([&] { return out.has_value(); }, 15000));
    return out.value_or(OLAsyncResult());
}

// One list sync to its ready event.
OLAsyncResult sync(OLBuddyManager* m)
{
    std::optional<OLAsyncResult> ready;
    QObject owner;
    m->eventNormalBuddyListReady().attachBlock([&ready](const OLNotification& n) { ready = n.object() ? *n.object() : OLAsyncResult(); },
                                               &owner);
    m->asyncGetBuddyList();
    EXPECT_TRUE(oltest::waitUntil([&] { return ready.has_value(); }, 30000));
    return ready.value_or(OLAsyncResult());
}

// A request made as another user straight to the service.
QJsonObject as(const Guest& g, const QString& endpoint, QUrlQuery query)
{
    query.addQueryItem(QStringLiteral("token"), g.token);
    return harness().server.postJson(QStringLiteral("/api/%1?%2").arg(endpoint, query.toString(QUrl::FullyEncoded)), {});
}

// The notices devserver holds for the user (none is bound at its SIP edge here), handed to the notice routing
// as the edge delivers them: a "text/plain" MESSAGE from the service's sender. Answers how many there were.
int deliverNotices(OLNoticeManager* notices, const Guest& g)
{
    const QJsonArray queued = as(g, "GetNewMsg", {}).value("notices").toArray();
    for (const QJsonValue& v : queued) {
        const QJsonObject q = v.toObject();
        auto n = std::make_shared<OLOriginalSipNotice>();
        n->setType(QString::fromLatin1(OLSipContentTypePlain));
        n->setFromUserId(QStringLiteral("10000"));
        n->setDestId(g.userId);
        n->setBody(QString::fromUtf8(QJsonDocument(QJsonObject{{"noticeType", q.value("type")}, {"senderId", q.value("senderId")},
                                                               {"extraInfo", q.value("extraInfo")}})
                                             .toJson(QJsonDocument::Compact)));
        notices->processOriginalSipNotice(n);
    }
    return int(queued.size());
}

TEST(RelativesThroughDevserver, PagedSyncAndFailingPage)
{
    Harness& h = harness();
    ASSERT_TRUE(h.server.isReady());
    const Guest a = guest("relatives-pages");
    OLPersistentHelper::setCurrentUserId(a.userId);
    OLBuddyManager* m = OLFactory::GetInstance()->buddyManager();
    ASSERT_TRUE(m);
    m->reset();
    m->setTokenSource([a] { return a.token; });

    h.server.postJson("/test/relatives", {{"user", a.userId}, {"count", 1200}});
    const OLAsyncResult first = sync(m);
    EXPECT_TRUE(first.successed());
    ASSERT_EQ(m->buddyList().size(), 1200); // three pages, the last one short
    EXPECT_EQ(m->buddyList().front()->name(), QStringLiteral("亲人0"));
    EXPECT_EQ(m->buddyList().back()->name(), QStringLiteral("亲人1199"));
    EXPECT_TRUE(QFile::exists(OLPersistentHelper::buddyListPath()));

    // One more relative, but the second page fails: the stored list stays whole and the event says so.
    h.server.postJson("/test/relatives", {{"user", a.userId}, {"count", 1}});
    h.server.postJson("/test/relatives/fail", {{"user", a.userId}, {"firstNumber", OLBuddyManager::kPageSize}});
    const OLAsyncResult failed = sync(m);
    EXPECT_FALSE(failed.successed());
    EXPECT_TRUE(failed.error());
    EXPECT_EQ(m->buddyList().size(), 1200);

    EXPECT_TRUE(sync(m).successed());
    EXPECT_EQ(m->buddyList().size(), 1201);

    // The next login of the user starts from the file.
    m->reset();
    EXPECT_TRUE(m->buddyList().isEmpty());
    OLNormalBuddyList::getInstance().load();
    EXPECT_EQ(m->buddyList().size(), 1201);
    m->reset();
}

TEST(RelativesThroughDevserver, RequestConfirmDeleteAndForgedNotice)
{
    Harness& h = harness();
    ASSERT_TRUE(h.server.isReady());
    const Guest a = guest("relatives-a"), b = guest("relatives-b");
    OLPersistentHelper::setCurrentUserId(a.userId);
    OLBuddyManager* m = OLFactory::GetInstance()->buddyManager();
    OLNoticeManager* notices = OLFactory::GetInstance()->noticeManager();
    ASSERT_TRUE(m && notices);
    m->reset();
    m->setTokenSource([a] { return a.token; });
    notices->environment().token = [a] { return a.token; };

    // A asks B to be 爸爸: B is listed as waiting.
    const OLAsyncResult asked =
            await([&](const OLAsyncCallback& cb) { return m->asyncRelationRequest(b.userId, QStringLiteral("爸爸"), QString(), cb, nullptr); });
    ASSERT_TRUE(asked.successed());
    const OLBuddyPtr bOfA = m->getBuddyInList(b.userId);
    ASSERT_TRUE(bOfA);
    EXPECT_EQ(bOfA->relationType(), OLBuddy::RelationWaiting);
    EXPECT_EQ(bOfA->relateionCode(), QStringLiteral("爸爸"));

    // B sees the request in its list and confirms it.
    const QJsonArray bList = as(b, "GetContacts", {}).value("contacts").toArray();
    ASSERT_EQ(bList.size(), 1);
    EXPECT_EQ(bList[0].toObject().value("rtype").toInt(), 2);
    EXPECT_EQ(bList[0].toObject().value("fromSelf").toInt(), 0);
    QUrlQuery confirm;
    confirm.addQueryItem("friendIds", a.userId);
    confirm.addQueryItem("confirm", "2");
    EXPECT_EQ(as(b, "AddContactPerson", confirm).value("contacts").toArray()[0].toObject().value("rtype").toInt(), 1);

    // The confirmation reaches A as a notice; the relative is saved so.
    EXPECT_EQ(deliverNotices(notices, a), 1);
    EXPECT_EQ(bOfA->relationType(), OLBuddy::RelationRelative);
    OLNormalBuddyList stored;
    stored.load();
    ASSERT_TRUE(stored.getBuddyById(b.userId));
    EXPECT_EQ(stored.getBuddyById(b.userId)->relationType(), OLBuddy::RelationRelative);

    // A notice of deletion from an ordinary sender is dropped.
    auto forged = std::make_shared<OLOriginalSipNotice>();
    forged->setType(QString::fromLatin1(OLSipContentTypePlain));
    forged->setFromUserId(b.userId);
    forged->setBody(QString::fromUtf8(QJsonDocument(QJsonObject{{"noticeType", 401}, {"senderId", b.userId},
        {"extraInfo", QJsonObject{{"details", QJsonObject{{"friendId", QJsonArray{b.userId}}}}}}}).toJson()));
    notices->processOriginalSipNotice(forged);
    EXPECT_TRUE(m->getBuddyInList(b.userId));

    // B deletes A: A loses B by notice.
    QUrlQuery del;
    del.addQueryItem("friendId", a.userId);
    as(b, "DeleteContactPerson", del);
    EXPECT_EQ(deliverNotices(notices, a), 1);
    EXPECT_FALSE(m->getBuddyInList(b.userId));

    // B asks A this time: A lists B as waiting by notice, confirms, and that same record becomes a relative.
    QUrlQuery ask;
    ask.addQueryItem("friendIds", a.userId);
    ask.addQueryItem("confirm", "1");
    as(b, "AddContactPerson", ask);
    EXPECT_EQ(deliverNotices(notices, a), 1);
    const OLBuddyPtr waiting = m->getBuddyInList(b.userId);
    ASSERT_TRUE(waiting);
    EXPECT_EQ(waiting->relationType(), OLBuddy::RelationWaiting);
    EXPECT_FALSE(waiting->isSelfRequestRelation());
    const OLAsyncResult confirmed =
            await([&](const OLAsyncCallback& cb) { return m->asyncRelationConfirm(b.userId, QString(), QString(), cb, nullptr); });
    ASSERT_TRUE(confirmed.successed());
    EXPECT_EQ(confirmed.result().value<OLBuddyPtr>(), waiting);
    EXPECT_EQ(waiting->relationType(), OLBuddy::RelationRelative);
    EXPECT_TRUE(waiting->relConfirmed());
    m->reset();
}

} // namespace
