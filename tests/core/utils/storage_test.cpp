/*
 * Checks where OLPersistentHelper places files and how OLUserDefaults and OLKeychainItem store
 * values below the same root. The fixture points the process-wide root at a new temporary folder
 * and clears the user id before each test, then resets both. Tests that need a user set the id
 * themselves. The last test leaves the fixture out, because it needs a root that was not set by a
 * call.
 */
#include "Helper/OLPersistentHelper.h"
#include "Utils/OLKeychainItem.h"
#include "Utils/OLUserDefaults.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Gives each test its own empty data root. GoogleTest builds a new fixture object per test, so the
// temporary folder is created and deleted with it.
class Storage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so no test goes on with an
        // unusable temporary folder.
        ASSERT_TRUE(dir.isValid());
        OLPersistentHelper::setDataRoot(dir.path());
        OLPersistentHelper::setCurrentUserId(QString());
    }
    void TearDown() override
    {
        // The root lives in static state that outlasts the fixture. Without this, later tests in
        // the same process would still point at a folder that is about to be deleted.
        OLPersistentHelper::setDataRoot(QString());
        OLPersistentHelper::setCurrentUserId(QString());
    }
    // Builds the expected path by hand, independently of the helper under test.
    QString caches(const QString& rel) const { return dir.filePath(QStringLiteral("Caches/") + rel); }
    QTemporaryDir dir;
};

TEST_F(Storage, LayoutUnderOneRoot)
{
    // One path getter, the place it must return and whether that place is itself a folder.
    struct Case
    {
        const char* name;
        QString (*path)();
        QString expected; // relative to Caches
        bool folder;
    };
    // Needed for the rows whose path begins with 10086/: the user id forms that folder name, and
    // without an id the per-user paths are null.
    OLPersistentHelper::setCurrentUserId(QStringLiteral("10086"));
    const Case cases[] = {
        {"logs", &OLPersistentHelper::logsPath, QStringLiteral("logs"), true},
        {"surprise", &OLPersistentHelper::surprisePath, QStringLiteral("surprise"), true},
        {"shareVideo", &OLPersistentHelper::shareVideoPath, QStringLiteral("share/videos"), true},
        {"boardMessage", &OLPersistentHelper::boardMessagePath, QStringLiteral("boardMessage"), true},
        {"surpriseContent", &OLPersistentHelper::surpriseContentPath, QStringLiteral("surprise/surprise.dat"), false},
        {"localPeople", &OLPersistentHelper::localPeopleListPath, QStringLiteral("localPeople.dat"), false},
        {"giftList", &OLPersistentHelper::giftListPath, QStringLiteral("giftList.dat"), false},
        {"headAD", &OLPersistentHelper::headADListPath, QStringLiteral("headADListPath.dat"), false},
        {"anonyRealTime", &OLPersistentHelper::anonyRealTimeCommentListPath, QStringLiteral("10086/anonyRealTimeCommentList.dat"), false},
        {"babyIgnores", &OLPersistentHelper::babyShareIgnoresPath, QStringLiteral("10086/babyShareIgnoresPath"), false},
        {"message", &OLPersistentHelper::messagePath, QStringLiteral("10086/message_5.dat"), false},
        {"audio", &OLPersistentHelper::audioMessagePath, QStringLiteral("10086/audioMessages"), true},
        {"video", &OLPersistentHelper::videoMessagePath, QStringLiteral("10086/videoMessages"), true},
        {"remind", &OLPersistentHelper::remindListPath, QStringLiteral("10086/remindListPath.dat"), false},
        {"conversation", &OLPersistentHelper::conversationListPath, QStringLiteral("10086/conversationList.dat"), false},
        {"buddy", &OLPersistentHelper::buddyListPath, QStringLiteral("10086/buddylist.dat"), false},
        {"black", &OLPersistentHelper::blackListPath, QStringLiteral("10086/blackListPath.dat"), false},
        {"bottle", &OLPersistentHelper::bottleListPath, QStringLiteral("10086/bottlelist.dat"), false},
        {"invited", &OLPersistentHelper::invitedMobilesPath, QStringLiteral("10086/invitedMobiles.dat"), false},
        {"mayknow", &OLPersistentHelper::mayknowListPath, QStringLiteral("10086/mayknowlist.dat"), false},
        {"discover", &OLPersistentHelper::discoverListPath, QStringLiteral("10086/discoverListPath.dat"), false},
        {"realTime", &OLPersistentHelper::realTimeCommentListPath, QStringLiteral("10086/realTimeCommentList.dat"), false},
        {"babyRealTime", &OLPersistentHelper::babyRealTimeCommentListPath, QStringLiteral("10086/babyRealTimeCommentList.dat"), false},
        {"group", &OLPersistentHelper::groupListPath, QStringLiteral("10086/groupListPath.dat"), false},
        {"groupCmt", &OLPersistentHelper::groupCmtListPath, QStringLiteral("10086/groupCmtListPath.dat"), false},
        {"myGift", &OLPersistentHelper::myGiftListPath, QStringLiteral("10086/myGiftList.dat"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The test creates none of these folders itself, so they exist afterwards only if the
        // helper makes them.
        const QString p = c.path();
        EXPECT_EQ(p, caches(c.expected));
        // Paths of folders must already exist as folders. A path to a file must not be one, though
        // the file itself need not exist yet.
        EXPECT_EQ(QFileInfo(p).isDir(), c.folder);
        EXPECT_TRUE(QFileInfo(QFileInfo(p).absolutePath()).isDir()); // the folder of a file exists
    }
    // caches with an empty name ends in a slash, which chopped(1) takes off, since persistentPath
    // has none at its end.
    EXPECT_EQ(OLPersistentHelper::persistentPath(), caches(QString()).chopped(1));
    EXPECT_TRUE(OLPersistentHelper::tempDirectory().endsWith(QLatin1Char('/')));
    EXPECT_TRUE(OLPersistentHelper::localSurprisePath().endsWith(QStringLiteral("/surprise")));
}

TEST_F(Storage, ChannelKeysAndUserIdsCannotLeaveTheirFolder)
{
    EXPECT_EQ(OLPersistentHelper::shareListChannelPath(QStringLiteral("1_2_3")), caches(QStringLiteral("chan_1_2_3.dat")));
    // The slash and the percent sign are percent-encoded, so "../x/y%" becomes "..%2Fx%2Fy%25".
    // With no separator left, the dots are just part of one file name inside Caches.
    EXPECT_EQ(OLPersistentHelper::shareListChannelPath(QStringLiteral("../x/y%")), caches(QStringLiteral("chan_..%2Fx%2Fy%25.dat")));

    // No id, the parent folder and ids with either kind of slash are all refused. The per-user
    // getters then return null instead of a path, so callers must be ready for null.
    for (const QString& bad : {QString(), QStringLiteral(".."), QStringLiteral("a/b"), QStringLiteral("..\\x")}) {
        SCOPED_TRACE(bad.toStdString());
        OLPersistentHelper::setCurrentUserId(bad);
        EXPECT_TRUE(OLPersistentHelper::userPath().isNull());
        EXPECT_TRUE(OLPersistentHelper::buddyListPath().isNull());
        EXPECT_TRUE(OLPersistentHelper::audioMessagePath().isNull());
    }
}

TEST_F(Storage, UserDefaultsPersist)
{
    auto defaults = OLUserDefaults::standardUserDefaults();
    EXPECT_TRUE(defaults.filePath().startsWith(dir.path()));
    EXPECT_TRUE(defaults.stringForKey(QStringLiteral("OL_VERSION")).isNull());
    defaults.setObject(QStringLiteral("1.2.0"), QStringLiteral("OL_VERSION"));
    defaults.setObject(42, QStringLiteral("count"));
    defaults.setObject(true, QStringLiteral("flag"));
    ASSERT_TRUE(defaults.synchronize());

    // A second object must find the values the first one synchronized.
    auto again = OLUserDefaults::standardUserDefaults();
    EXPECT_EQ(again.stringForKey(QStringLiteral("OL_VERSION")), QStringLiteral("1.2.0"));
    EXPECT_EQ(again.integerForKey(QStringLiteral("count")), 42);
    // "1.2.0" is not an integer, and reading it as one gives 0.
    EXPECT_EQ(again.integerForKey(QStringLiteral("OL_VERSION")), 0);
    EXPECT_TRUE(again.boolForKey(QStringLiteral("flag")));
    again.removeObjectForKey(QStringLiteral("flag"));
    // The removal is seen by a new object although synchronize was not called after it.
    EXPECT_FALSE(OLUserDefaults::standardUserDefaults().objectForKey(QStringLiteral("flag")).isValid());
}

TEST_F(Storage, KeychainItemIsPrivateFile)
{
    OLKeychainItem item(QStringLiteral("instanceId"));
    EXPECT_TRUE(item.value().isNull());
    ASSERT_TRUE(item.setValue(QStringLiteral("ABC-123")));
    // A new object with the same name finds the value, so it is kept by name and not in the object
    // that set it.
    EXPECT_EQ(OLKeychainItem(QStringLiteral("instanceId")).value(), QStringLiteral("ABC-123"));
    const QFileInfo info(item.filePath());
    EXPECT_TRUE(info.filePath().startsWith(dir.filePath(QStringLiteral("Keychain/"))));
    // Masks out the owner's bits and requires that neither the group nor others may read or write
    // the file.
    EXPECT_EQ(info.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                                     QFileDevice::WriteOther),
              QFileDevice::Permissions());
    // For the folder, the check is that others can neither list nor enter it.
    EXPECT_EQ(QFileInfo(info.absolutePath()).permissions() & (QFileDevice::ReadOther | QFileDevice::ExeOther),
              QFileDevice::Permissions());
    item.resetKeychainItem();
    EXPECT_TRUE(item.value().isNull());

    // The name becomes part of a path, so one that climbs out of the folder must make setValue
    // fail and leave no file behind.
    OLKeychainItem bad(QStringLiteral("../escape"));
    EXPECT_FALSE(bad.setValue(QStringLiteral("x")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("escape"))));
}

} // namespace

namespace {

TEST(StorageRoot, EnvironmentPointsTheRoot)
{
    QTemporaryDir dir;
    // The explicit root must be empty for the environment variable to be consulted, so it is
    // cleared first.
    OLPersistentHelper::setDataRoot(QString());
    qputenv("OL_DATA_ROOT", dir.path().toUtf8());
    EXPECT_EQ(OLPersistentHelper::dataRoot(), dir.path());
    EXPECT_EQ(OLPersistentHelper::logsPath(), dir.filePath(QStringLiteral("Caches/logs")));
    // The environment belongs to the whole process; left set, it would send later tests without a
    // root of their own to a deleted folder.
    qunsetenv("OL_DATA_ROOT");
}

} // namespace
