// The configuration manager against the local server: first fetch, incremental merge, the stored copy, the
// event, and the version check.
#include "Base/OLEvents.h"
#include "Helper/OLPersistentHelper.h"
#include "Manager/OLConfigManager.h"
#include "Utils/OLAppInfo.h"
#include "devserver_harness.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// Runs OLConfigManager against a local DevServer and checks what it fetches, merges, stores and
// announces. SetUp() points the global data root at a temporary folder and the configuration
// address at the server, and counts configuration events in events; TearDown() undoes both
// settings, because they are shared by the whole process. Fetches are asynchronous, so the tests
// start one, wait with waitUntil() for a callback or event, and then look at the manager.
class ConfigManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OLPersistentHelper::setDataRoot(root.path());
        OLAppInfo::setValueForTesting(OLAppInfoConfigAddress, server.url("/config"));
        OLEventHandler(QString::fromLatin1(OLEventConfigGeted)).attachBlock([this](const OLNotification&) { ++events; }, &owner);
    }
    void TearDown() override
    {
        OLAppInfo::clearTestingValues();
        // root deletes its folder after TearDown(), so the global path must be dropped first, or a
        // later test would be left with a path to a deleted folder.
        OLPersistentHelper::setDataRoot(QString());
    }

    oltest::DevServer server;
    QTemporaryDir root;
    QObject owner;
    int events = 0;
};

} // namespace

TEST_F(ConfigManagerTest, FetchesWhenNoneStoredThenMergesIncrementally)
{
    ASSERT_TRUE(server.isReady());
    OLConfigManager manager;
    manager.initialize();
    ASSERT_TRUE(oltest::waitUntil([&] { return events == 1; }));
    EXPECT_EQ(manager.serverConfig().stringValue("http-server"), server.hostPort());
    const qint64 firstVersion = manager.configVersion();
    EXPECT_GT(firstVersion, 0);
    EXPECT_TRUE(QFile::exists(OLConfigManager::storedConfigPath()));

    // One key changes on the server: the next fetch brings only it, merged into what is held.
    server.setConfig("velotateam", "10001");
    bool done = false;
    ASSERT_TRUE(manager.asyncGetServerConfig(OLAsyncCallback([&](const OLAsyncResult& r) {
        EXPECT_TRUE(r.successed());
        done = true;
    })));
    // Waits for the callback and the event together, so the test does not depend on which comes
    // first.
    ASSERT_TRUE(oltest::waitUntil([&] { return done && events == 2; }));
    EXPECT_EQ(manager.serverConfig().velotaTeam(), "10001");
    EXPECT_EQ(manager.serverConfig().stringValue("http-server"), server.hostPort()) << "kept, not replaced";
    EXPECT_GT(manager.configVersion(), firstVersion);

    // A later start loads the stored copy and fires at once, without the server.
    OLAppInfo::setValueForTesting(OLAppInfoConfigAddress, "http://127.0.0.1:1/config");
    OLConfigManager restarted;
    restarted.initialize();
    ASSERT_TRUE(oltest::waitUntil([&] { return events == 3; }));
    EXPECT_EQ(restarted.serverConfig().velotaTeam(), "10001");
    // The equal version shows that the version number is stored along with the merged values, not
    // left at that of the first fetch.
    EXPECT_EQ(restarted.configVersion(), manager.configVersion());
}

TEST_F(ConfigManagerTest, FailedFetchKeepsTheConfigurationAndFiresNothing)
{
    ASSERT_TRUE(server.isReady());
    struct Case {
        const char* name;
        QString address;
        qint64 code;
    } cases[] = {
        {"server down", "http://127.0.0.1:1/config", OLErrorCodeNetwork},
        {"answer is no configuration", server.url("/test/echo"), OLErrorCodeConfigFetch},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OLAppInfo::setValueForTesting(OLAppInfoConfigAddress, c.address);
        OLConfigManager manager;
        std::optional<OLAsyncResult> result;
        ASSERT_TRUE(manager.asyncGetServerConfig(OLAsyncCallback([&](const OLAsyncResult& r) { result = r; })));
        ASSERT_TRUE(oltest::waitUntil([&] { return result.has_value(); }));
        EXPECT_FALSE(result->successed());
        EXPECT_EQ(result->error().code(), c.code);
        EXPECT_TRUE(manager.serverConfig().config().isEmpty());
    }
    // Lets queued notifications run first; a late event would otherwise arrive after the count was
    // checked.
    oltest::drainEvents();
    EXPECT_EQ(events, 0);

    OLAppInfo::setValueForTesting(OLAppInfoConfigAddress, "not an address");
    OLError error;
    // An unusable address is refused at the call itself, with false and a filled error, unlike the
    // cases above, where the call is accepted and the callback reports the failure.
    EXPECT_FALSE(OLConfigManager().asyncGetServerConfig(OLAsyncCallback(), &error));
    EXPECT_EQ(error.code(), OLErrorCodeConfigFetch);
}

TEST_F(ConfigManagerTest, NewVersionOnlyOnTheFirstRunOfAVersion)
{
    OLConfigManager first;
    first.initialize();
    EXPECT_TRUE(first.isNewVersion());
    // Same data root and same application version, so the different answer can only come from what
    // the first initialize() left behind.
    OLConfigManager second;
    second.initialize();
    EXPECT_FALSE(second.isNewVersion());
}

TEST_F(ConfigManagerTest, StoreLookupGivesOnlyAGreaterVersion)
{
    ASSERT_TRUE(server.isReady());
    OLAppInfo::setValueForTesting(OLAppInfoStoreLookupAddress, server.url("/lookup"));
    OLAppInfo::setValueForTesting(OLAppInfoAppID, "123");
    OLAppInfo::setValueForTesting(OLAppInfoVersion, "1.9.0");
    struct Case {
        const char* name;
        QString storeVersion;
        bool newer;
    } cases[] = {{"greater by number, not by text", "1.10", true}, {"same", "1.9", false}, {"older", "1.8.9", false}};
    OLConfigManager manager;
    // As text "1.10" sorts before "1.9.0", because 1 is less than 9; part by part 10 is greater
    // than 9, so it is newer. "1.9" is the same as "1.9.0", so a missing part counts as zero.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.postJson("/test/storeversion", QJsonObject{{"version", c.storeVersion}, {"releaseNotes", "notes"}});
        std::optional<OLAsyncResult> result;
        manager.asyncGetNewVersion(OLAsyncCallback([&](const OLAsyncResult& r) { result = r; }));
        ASSERT_TRUE(oltest::waitUntil([&] { return result.has_value(); }));
        EXPECT_TRUE(result->successed());
        auto found = result->result().value<OLNewVersionPtr>();
        // Finding no newer version is a success with a null pointer as its result, not an error.
        EXPECT_EQ(bool(found), c.newer);
        if (found) {
            EXPECT_EQ(found->version(), c.storeVersion);
            EXPECT_EQ(found->versionDescription(), "notes");
            EXPECT_TRUE(found->url().endsWith("/app/123"));
        }
    }
}
