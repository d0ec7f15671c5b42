// The buddy manager against devserver on loopback: the relatives list comes in pages until a short one and a
// failing page keeps the stored list; a relation asked for waits until the other side confirms, whose
// confirmation and later deletion reach the asker as notices, and a request received is confirmed into the
// waiting record; a notice from anyone but the service's sender changes nothing. Relation changes, remarks and
// deletions find the record by user id or mobile number; invitations with their limits, checks, registration
// queries and reports; a television bound with its password; the black list.
#include "engine_at_exit.h"
#include "Base/OLFactory.h"
#include "Session/OLSession.h"
#include "Helper/OLPersistentHelper.h"
#include "Manager/OLBlackListManager.h"
#include "Manager/OLBuddyManager.h"
#include "Manager/OLLoginEnvironment.h"
#include "Manager/OLNoticeManager.h"
#include "Utils/OLAppInfo.h"
#include "core_test_engine.h"
#include "devserver_harness.h"
#include "fixed_login_state.h"
#include "fixed_own_account.h"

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
        oltest::removeAtExit(root.path().toStdString()); // the harness is never destroyed
        server.removeFoldersAtExit();
        OLPersistentHelper::setDataRoot(root.path());
        OLAppInfo::setValueForTesting(QStringLiteral("configAddress"), server.url("/config"));
        engine = std::make_unique<oltest::CoreTestEngine>(OLPersistentHelper::persistentPath());
        oltest::destroyEngineAtExit();
        OLSession::start();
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

// The process-wide managers post as this guest from now on (the account outlives them: it is never freed).
const OLOwnAccount* accountOf(const Guest& g)
{
    static oltest::FixedOwnAccount* account = new oltest::FixedOwnAccount();
    account->tokenValue = g.token;
    account->userIdValue = g.userId;
    return account;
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
    m->setOwnAccount(accountOf(a));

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
    m->setOwnAccount(accountOf(a));
    // The session's manager keeps reading A's token after the test, as it reads the state it is given.
    static oltest::FixedLoginState asA;
    asA.tokenValue = a.token;
    notices->setLoginState(&asA);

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


// A confirmed relative of a, with its mobile number, made by the service's seed hook.
OLBuddyPtr seededRelative(OLBuddyManager* m, const Guest& a)
{
    const int before = int(m->buddyList().size());
    harness().server.postJson("/test/relatives", {{"user", a.userId}, {"count", 1}});
    EXPECT_TRUE(sync(m).successed());
    EXPECT_EQ(m->buddyList().size(), before + 1);
    return m->buddyList().isEmpty() ? nullptr : m->buddyList().back();
}

// Counts the posts of an event while alive.
struct EventCount {
    QObject owner;
    int count = 0;
    explicit EventCount(const OLEventHandler& event)
    {
        event.attachBlock([this](const OLNotification&) { ++count; }, &owner);
    }
};

TEST(RelativesThroughDevserver, RelationChangeRemarkAndDeletionByIdOrMobile)
{
    Harness& h = harness();
    ASSERT_TRUE(h.server.isReady());
    const Guest a = guest("relatives-change");
    OLPersistentHelper::setCurrentUserId(a.userId);
    OLBuddyManager* m = OLFactory::GetInstance()->buddyManager();
    m->reset();
    m->setOwnAccount(accountOf(a));

    for (const bool byMobile : {false, true}) {
        SCOPED_TRACE(byMobile ? "by mobile number" : "by user id");
        const OLBuddyPtr r = seededRelative(m, a);
        ASSERT_TRUE(r);
        const QString passport = byMobile ? r->mobile() : r->friendId();
        EventCount changed(m->eventBuddysInfoChanged());

        const OLAsyncResult quest = await([&](const OLAsyncCallback& cb) {
            return m->asyncRelModifyQuest(passport, QStringLiteral("叔叔"), QString(), cb, nullptr);
        });
        ASSERT_TRUE(quest.successed()) << quest.error().code();
        EXPECT_EQ(r->relateionCode(), QStringLiteral("叔叔"));
        EXPECT_TRUE(oltest::waitUntil([&] { return changed.count == 1; }));

        const OLAsyncResult remark = await([&](const OLAsyncCallback& cb) {
            return m->asyncModifyBuddyAlias(passport, QStringLiteral("三叔"), cb, nullptr);
        });
        ASSERT_TRUE(remark.successed()) << remark.error().code();
        EXPECT_EQ(r->alias(), QStringLiteral("三叔"));

        const qint64 version = OLNormalBuddyList::getInstance().buddy_list().list_version();
        const OLAsyncResult deleted = await([&](const OLAsyncCallback& cb) { return m->asyncDeleteBuddy(passport, cb, nullptr); });
        ASSERT_TRUE(deleted.successed()) << deleted.error().code();
        EXPECT_FALSE(m->getBuddyInList(r->friendId()));
        EXPECT_GT(OLNormalBuddyList::getInstance().buddy_list().list_version(), version) << "the reply's version";
        OLNormalBuddyList stored;
        stored.load();
        EXPECT_FALSE(stored.getBuddyById(r->friendId()));
    }

    // A remark the service takes for someone this phone holds only as a stranger succeeds and names them.
    const OLBuddyPtr r = seededRelative(m, a);
    const QString id = r->friendId();
    m->reset();
    const OLBuddyPtr stranger = m->findOrCreateBuddyExt(id, false);
    ASSERT_FALSE(m->getBuddyInList(id));
    const OLAsyncResult remark = await([&](const OLAsyncCallback& cb) { return m->asyncModifyBuddyAlias(id, QStringLiteral("表哥"), cb, nullptr); });
    EXPECT_TRUE(remark.successed());
    EXPECT_EQ(remark.result().value<OLBuddyPtr>(), stranger);
    EXPECT_EQ(stranger->alias(), QStringLiteral("表哥"));
    m->reset();
}

TEST(RelativesThroughDevserver, InvitationsChecksQueriesAndReports)
{
    Harness& h = harness();
    ASSERT_TRUE(h.server.isReady());
    const Guest a = guest("relatives-invites");
    OLPersistentHelper::setCurrentUserId(a.userId);
    OLBuddyManager* m = OLFactory::GetInstance()->buddyManager();
    m->reset();
    m->setOwnAccount(accountOf(a));
    QFile::remove(OLPersistentHelper::invitedMobilesPath());
    // Someone with an account and a number (a relative of a throwaway user).
    const Guest owner = guest("relatives-invites-owner");
    h.server.postJson("/test/relatives", {{"user", owner.userId}, {"count", 1}});
    const QJsonObject known = as(owner, "GetContacts", {}).value("contacts").toArray().at(0).toObject();
    const QString knownMobile = known.value("friendMobile").toString();
    const QString knownId = QString::number(known.value("friendId").toInteger());
    const QString nobody = QStringLiteral("13700000001");

    auto invite = [&](const QString& p) { return await([&](const OLAsyncCallback& cb) { return m->asyncInviteBuddy(p, cb, nullptr); }); };
    const OLAsyncResult first = invite(nobody);
    ASSERT_TRUE(first.successed());
    EXPECT_FALSE(first.result().value<OLBuddyPtr>()) << "no account, no contact";
    const OLAsyncResult second = invite(knownMobile);
    ASSERT_TRUE(second.successed());
    ASSERT_TRUE(second.result().value<OLBuddyPtr>());
    EXPECT_EQ(second.result().value<OLBuddyPtr>()->friendId(), knownId);
    EXPECT_TRUE(m->getBuddyInList(knownId)) << "the contact joins the list";
    EXPECT_EQ(m->loadInvitedMobiles(), (QStringList{nobody, knownMobile}));

    // Limits: three within a minute, ten a day; refused invitations are not listed.
    struct Limit {
        qint64 code;
        const char* text;
    };
    auto refused = [&](const Limit& want) {
        const OLAsyncResult r = invite(QStringLiteral("13700000009"));
        EXPECT_FALSE(r.successed());
        EXPECT_EQ(r.error().code(), want.code);
        EXPECT_EQ(r.error().getDescription(), QString::fromUtf8(want.text));
    };
    EXPECT_TRUE(invite(QStringLiteral("13700000002")).successed());
    refused({23000002, "发太多啦，休息一下吧！"});
    for (int burst = 0, sent = 3; sent < 10; ++burst) {
        h.server.postJson("/test/clock", {{"advance_s", 61}});
        for (int i = 0; i < 3 && sent < 10; ++i, ++sent)
            EXPECT_TRUE(invite(QStringLiteral("1370000010%1").arg(sent)).successed());
    }
    h.server.postJson("/test/clock", {{"advance_s", 61}});
    refused({23000001, "抱歉今天的邀请就到这里了，明日请早吧！"});
    EXPECT_EQ(m->loadInvitedMobiles().size(), 10);

    // Passport check: each requested passport in one of three lists, and among the invited where it was.
    const OLAsyncResult check = await([&](const OLAsyncCallback& cb) {
        return m->asyncCheckPassports({knownMobile, nobody, QStringLiteral("13600000000"), QStringLiteral("abc")}, cb, nullptr);
    });
    ASSERT_TRUE(check.successed());
    const auto lists = check.result().value<OLCheckMobilesResult>();
    EXPECT_EQ(lists.userList, QStringList{knownMobile});
    EXPECT_EQ(lists.unregisterList, (QStringList{nobody, QStringLiteral("13600000000")}));
    EXPECT_EQ(lists.invalidList, QStringList{QStringLiteral("abc")});
    EXPECT_EQ(lists.invitedList, (QStringList{knownMobile, nobody}));

    // Number check: the people behind the numbers, as the records this phone holds.
    const OLAsyncResult people = await([&](const OLAsyncCallback& cb) { return m->asyncCheckMobiles({knownMobile, nobody}, cb, nullptr); });
    ASSERT_TRUE(people.successed());
    const auto found = people.result().value<QList<OLBuddyPtr>>();
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0], m->getBuddyInList(knownId));
    EXPECT_EQ(found[0]->name(), QStringLiteral("亲人0"));

    // Registration query: carries the token (the service refuses it without one).
    struct Query {
        QString mobile;
        int item;
        bool ok;
        qint64 code;
        QVariant result;
    };
    for (const Query& q : {Query{knownMobile, -1, true, 0, QVariant()}, Query{knownMobile, 3, true, 0, QVariant(false)},
                           Query{nobody, -1, false, 28000001, QVariant()}}) {
        SCOPED_TRACE(q.mobile.toStdString() + " item " + std::to_string(q.item));
        const OLAsyncResult r = await([&](const OLAsyncCallback& cb) { return m->asyncQueryBuddyRegister(q.mobile, q.item, cb, nullptr); });
        EXPECT_EQ(r.successed(), q.ok);
        EXPECT_EQ(r.successed() ? 0 : r.error().code(), q.code);
        EXPECT_EQ(r.result(), q.result);
    }
    EXPECT_EQ(h.server.postJson("/api/QueryUserByMobileNo?mobileNo=" + knownMobile, {}).value("error_code").toString(),
              QStringLiteral("ERROR_00003"));

    // Reports: one without a user id fails before anything is sent; one about a user is kept by the service.
    OLError error;
    EXPECT_FALSE(m->asyncReportBuddy(QString(), 2, OLAsyncCallback(), &error));
    EXPECT_EQ(error.code(), 78000000);
    EXPECT_EQ(error.getDescription(), QStringLiteral("参数无效！"));
    EXPECT_TRUE(await([&](const OLAsyncCallback& cb) { return m->asyncReportBuddy(knownId, 2, cb, nullptr); }).successed());
    const QJsonArray reports = h.server.getJson("/test/reports").value("reports").toArray();
    ASSERT_FALSE(reports.isEmpty());
    EXPECT_EQ(reports.last().toObject().value("suspect").toString(), knownId);
    m->reset();
}

TEST(RelativesThroughDevserver, TelevisionBindingWithPassword)
{
    Harness& h = harness();
    ASSERT_TRUE(h.server.isReady());
    const Guest a = guest("relatives-tv");
    OLPersistentHelper::setCurrentUserId(a.userId);
    OLBuddyManager* m = OLFactory::GetInstance()->buddyManager();
    m->reset();
    m->setOwnAccount(accountOf(a));
    const QJsonObject tv = h.server.postJson("/test/television", {{"password", "tv-pass-7"}});
    const QString number = tv.value("mobileNo").toString();
    ASSERT_TRUE(number.startsWith(QStringLiteral("600")));

    auto bind = [&](const QString& password) {
        return await([&](const OLAsyncCallback& cb) { return m->asyncBindTV(number, password, cb, nullptr); });
    };
    const OLAsyncResult wrong = bind(QStringLiteral("guess"));
    EXPECT_FALSE(wrong.successed());
    EXPECT_EQ(wrong.error().code(), 139000000);
    EXPECT_EQ(wrong.error().getDescription(), QStringLiteral("哎，密码好像不对吧?"));
    EXPECT_TRUE(m->buddyList().isEmpty());

    const OLAsyncResult bound = bind(QStringLiteral("tv-pass-7"));
    ASSERT_TRUE(bound.successed()) << bound.error().code();
    const OLBuddyPtr set = m->getBuddyInList(tv.value("userId").toString());
    ASSERT_TRUE(set);
    EXPECT_TRUE(set->isTV());
    EXPECT_EQ(set->relationType(), OLBuddy::RelationTV);

    OLError error;
    EXPECT_FALSE(m->asyncBindTV(number, QString(), OLAsyncCallback(), &error));
    EXPECT_EQ(error.code(), 139000000);
    m->reset();
}

TEST(RelativesThroughDevserver, BlackListAddRemoveAndFetch)
{
    Harness& h = harness();
    ASSERT_TRUE(h.server.isReady());
    const Guest a = guest("blacklist-a");
    OLPersistentHelper::setCurrentUserId(a.userId);
    OLBuddyManager* m = OLFactory::GetInstance()->buddyManager();
    OLBlackListManager* black = OLFactory::GetInstance()->blackListManager();
    ASSERT_TRUE(black);
    m->reset();
    black->reset();
    m->setOwnAccount(accountOf(a));
    black->setOwnAccount(accountOf(a));
    const OLBuddyPtr relative = seededRelative(m, a);
    ASSERT_TRUE(relative);
    relative->setAlias(QStringLiteral("二舅"));
    EventCount changed(black->eventBlackListChanged());
    auto ids = [black] {
        QStringList out;
        for (const OLBuddyPtr& b : black->getBlackList())
            out << b->friendId();
        return out;
    };

    // Added twice, listed once.
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(await([&](const OLAsyncCallback& cb) { return black->asyncAddBuddy(relative, cb, nullptr); }).successed());
    EXPECT_EQ(ids(), QStringList{relative->friendId()});
    EXPECT_TRUE(black->isInBlackList(relative->friendId()));

    // A removal the service refuses puts the member back and says so.
    h.server.postJson("/test/blacklist/fail", {{"user", a.userId}});
    const int before = changed.count;
    const OLAsyncResult failed = await([&](const OLAsyncCallback& cb) { return black->asyncRemoveBuddy(relative, cb, nullptr); });
    EXPECT_FALSE(failed.successed());
    EXPECT_EQ(failed.error().code(), 72000000);
    EXPECT_EQ(ids(), QStringList{relative->friendId()});
    EXPECT_TRUE(oltest::waitUntil([&] { return changed.count == before + 2; })) << "taken off, then put back";

    // The fetch makes the relatives list's record the member, without touching its remark name.
    black->reset();
    ASSERT_TRUE(await([&](const OLAsyncCallback& cb) { return black->AsyncRefreshList(cb, nullptr); }).successed());
    ASSERT_EQ(black->getBlackList().size(), 1);
    EXPECT_EQ(black->getBlackList().front(), relative);
    EXPECT_EQ(relative->alias(), QStringLiteral("二舅"));

    // Removed for real, in the file too.
    ASSERT_TRUE(await([&](const OLAsyncCallback& cb) { return black->asyncRemoveBuddy(relative, cb, nullptr); }).successed());
    EXPECT_TRUE(black->getBlackList().isEmpty());
    black->load();
    EXPECT_TRUE(black->getBlackList().isEmpty());
    black->reset();
    m->reset();
}

} // namespace
