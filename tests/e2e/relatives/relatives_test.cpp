// Relatives of the core in this process against a devserver child, the real engine bound at the server's SIP
// edge: the list syncs by itself at login; A asks B to be 爸爸 and lists B as waiting; B confirms and A learns
// it by a notice over SIP, in memory and in buddylist.dat; B deletes A and A loses B by notice.
#include "Session/OLSession.h"
#include "engine_at_exit.h"
#include "core_devserver.h"

#include "Manager/OLAppManager.h"
#include "Manager/OLBuddyManager.h"
#include "Manager/OLLoginEnvironment.h"
#include "ol_test_wait.h"

#include "EngineSdk/EngineSdk.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace {

using oltest::CoreDevServer;

QString freshMobile()
{
    static int n = int(QDateTime::currentMSecsSinceEpoch() % 100000);
    return QStringLiteral("136%1").arg(++n * 7 % 100000000, 8, 10, QChar(u'0'));
}

OLBuddyManager* buddies() { return OLFactory::GetInstance()->buddyManager(); }

class RelativesE2E : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        CoreDevServer& h = CoreDevServer::get();
        if (!h.isReady())
            return;
        oltest::destroyEngineAtExit();
        OLSession::start();
        OLFactory::GetInstance()->appManager()->setNetworkStatusForTesting(2);
        oltest::waitUntil([] { return !OLLoginEnvironment::endpointAddress(QStringLiteral("GetContacts")).isEmpty(); }, 20000);
    }

    // Another user, acting on the service directly.
    struct Other {
        QString userId, token;
    };
    Other guest(const QString& device)
    {
        const QJsonObject a = h.server()->postJson(QStringLiteral("/api/GuestLogin?token=") + device, {});
        return {a.value("user").toObject().value("userId").toString(), a.value("token").toString()};
    }
    QJsonObject as(const Other& o, const QString& endpoint, QUrlQuery query)
    {
        query.addQueryItem(QStringLiteral("token"), o.token);
        return h.server()->postJson(QStringLiteral("/api/%1?%2").arg(endpoint, query.toString(QUrl::FullyEncoded)), {});
    }

    CoreDevServer& h = CoreDevServer::get();
};

TEST_F(RelativesE2E, RequestConfirmAndDeleteReachTheAskerOverSip)
{
    ASSERT_TRUE(h.isReady());
    const Other b = guest(QStringLiteral("relatives-e2e-b"));
    ASSERT_FALSE(b.token.isEmpty());

    // A registers; the login syncs the (empty) list by itself.
    bool ready = false;
    QObject owner;
    buddies()->eventNormalBuddyListReady().attachBlock([&ready](const OLNotification&) { ready = true; }, &owner);
    ASSERT_TRUE(h.registerAccount(freshMobile(), QStringLiteral("secret-rel")));
    ASSERT_TRUE(CoreDevServer::waitStatus(OLLoginStatus::LoggedIn));
    ASSERT_TRUE(oltest::waitUntil([&] { return ready; }, 20000));
    const QString a = OLPersistentHelper::currentUserId();
    ASSERT_TRUE(oltest::waitUntil([&] { return !h.bindingOf(a).isEmpty(); }, 20000)) << "bound at the edge";

    // A asks B to be 爸爸: B is listed as waiting.
    std::optional<OLAsyncResult> asked;
    ASSERT_TRUE(buddies()->asyncRelationRequest(b.userId, QStringLiteral("爸爸"), QString(),
                                                OLAsyncCallback([&](const OLAsyncResult& r) { asked = r; }), nullptr));
    ASSERT_TRUE(oltest::waitUntil([&] { return asked.has_value(); }));
    ASSERT_TRUE(asked->successed());
    const OLBuddyPtr bOfA = buddies()->getBuddyInList(b.userId);
    ASSERT_TRUE(bOfA);
    EXPECT_EQ(bOfA->relationType(), OLBuddy::RelationWaiting);

    // B confirms; A hears it over SIP and keeps B as a relative, in the file too.
    QUrlQuery confirm;
    confirm.addQueryItem(QStringLiteral("friendIds"), a);
    confirm.addQueryItem(QStringLiteral("confirm"), QStringLiteral("2"));
    const QJsonArray confirmed = as(b, "AddContactPerson", confirm).value("contacts").toArray();
    ASSERT_EQ(confirmed.size(), 1);
    EXPECT_EQ(confirmed[0].toObject().value("rtype").toInt(), 1);
    ASSERT_TRUE(oltest::waitUntil([&] { return bOfA->relationType() == OLBuddy::RelationRelative; }, 20000));
    OLNormalBuddyList stored;
    stored.load();
    ASSERT_TRUE(stored.getBuddyById(b.userId));
    EXPECT_EQ(stored.getBuddyById(b.userId)->relationType(), OLBuddy::RelationRelative);
    const QJsonArray bList = as(b, "GetContacts", {}).value("contacts").toArray();
    ASSERT_EQ(bList.size(), 1);
    EXPECT_EQ(bList[0].toObject().value("rtype").toInt(), 1);

    // B deletes A: A loses B by notice.
    QUrlQuery del;
    del.addQueryItem(QStringLiteral("friendId"), a);
    as(b, "DeleteContactPerson", del);
    EXPECT_TRUE(oltest::waitUntil([&] { return !buddies()->getBuddyInList(b.userId); }, 20000));

    CoreDevServer::login()->asyncLogout(nullptr);
    EXPECT_TRUE(CoreDevServer::waitStatus(OLLoginStatus::LoggedOut));
    EXPECT_TRUE(buddies()->buddyList().isEmpty());
}

} // namespace
