// History, marks and deletion of the chat manager against devserver on loopback: the newest page of an empty
// store is fetched and stored, a second open reads the store alone, scrolling back fetches only the missing
// count, a read mark clears the box first, a played mark tells the sender (notice 502), a deletion removes
// the stored row and the voice file; one chat's store is brought up to date with the service; a relative's chat
// shows the days before, a stranger's only today.
#include "Base/OLFactory.h"
#include "Helper/OLMessageDBHelper.h"
#include "Helper/OLPersistentHelper.h"
#include "Manager/OLAppManager.h"
#include "Manager/OLLoginEnvironment.h"
#include "Manager/Model/OLNormalBuddyList.h"
#include "Manager/OLMessageManager.h"
#include "Utils/OLAppInfo.h"
#include "core_registry_devserver.h"
#include "fixed_chat_lists.h"
#include "fixed_own_account.h"
#include "test_media.h"
#include "test_pictures.h"

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

namespace {

using Harness = oltest::CoreRegistryDevServer;
Harness& harness() { return Harness::get(QStringLiteral("chat_list")); }
constexpr auto await = oltest::awaitResult;

struct Guest {
    QString userId, token;
};

Guest guest(const QString& device)
{
    const QJsonObject answer = harness().server.postJson(QStringLiteral("/api/GuestLogin?token=") + device, {});
    return {answer.value("user").toObject().value("userId").toString(), answer.value("token").toString()};
}

// The registry's chat manager on a store of its own.
struct ManagerOnStore {
    OLMessageDBHelper store;
    QTemporaryDir storeDir;
    OLMessageManager* messages = OLFactory::GetInstance()->messageManager();
    ManagerOnStore()
    {
        store.initializeWithPath(storeDir.filePath("message_5.dat"));
        messages->setStore(&store);
    }
};

// The registry's chat manager answers for guest `g` (token and user id) with the test's chat lists over its own
// until the end of the test.
struct AsGuest {
    OLMessageManager* messages;
    oltest::FixedOwnAccount account;
    oltest::FixedChatLists lists;
    AsGuest(OLMessageManager* m, const Guest& g) : messages(m)
    {
        account.tokenValue = g.token;
        account.userIdValue = g.userId;
        lists.base = m->chatLists();
        m->setOwnAccount(&account);
        m->setChatLists(&lists);
    }
    ~AsGuest()
    {
        messages->setOwnAccount(nullptr);
        messages->setChatLists(lists.base);
    }
};

QStringList tids(const OLMessageList& list)
{
    QStringList out;
    for (const auto& m : list)
        out << m->messageTid();
    return out;
}

TEST(ChatHistoryThroughDevserver, PagesMarksAndDeletion)
{
    Harness& h = harness();
    ASSERT_TRUE(h.server.isReady());
    const Guest a = guest("history-a"), b = guest("history-b");
    ASSERT_FALSE(a.token.isEmpty());
    ASSERT_FALSE(b.token.isEmpty());
    OLPersistentHelper::setCurrentUserId(a.userId);

    // 30 messages of today between the two, t0 the oldest.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (int i = 0; i < 30; ++i) {
        const bool fromA = i % 2 == 0;
        h.server.postJson("/test/chat/record",
                          {{"id", QStringLiteral("t%1").arg(i)}, {"tid", QStringLiteral("t%1").arg(i)},
                           {"fromUser", (fromA ? a : b).userId.toLongLong()}, {"toUser", (fromA ? b : a).userId.toLongLong()},
                           {"content", QStringLiteral("text %1").arg(i)}, {"createAt", now - (30 - i) * 1000},
                           {"type", i == 20 ? 4 : 1}});
    }

    OLMessageDBHelper store;
    QTemporaryDir storeDir;
    store.initializeWithPath(storeDir.filePath("message_5.dat"));
    OLMessageManager* messages = OLFactory::GetInstance()->messageManager();
    ASSERT_TRUE(messages);
    messages->setStore(&store);
    AsGuest as(messages, a);
    as.lists.boxTid = QStringLiteral("t29");
    const QStringList& boxRead = as.lists.boxRead;
    auto requests = [&] { return h.server.getJson("/test/chat/requests"); };

    auto page = [&](const QString& locate, int count, bool newer) {
        const OLAsyncResult r = await([&](const OLAsyncCallback& cb) {
            messages->asyncGetMessages(b.userId, 1, locate, 0, count, newer, false, cb);
        });
        EXPECT_TRUE(r.successed());
        return r.result().value<OLMessageList>();
    };

    // Empty store: 8 newer without a locate id, then 500 from the newest of them, which ends the fill.
    const OLMessageList newest = page({}, 8, true);
    EXPECT_EQ(tids(newest), (QStringList{"t29", "t28", "t27", "t26", "t25", "t24", "t23", "t22"}));
    EXPECT_EQ(requests().value("chat_list").toInt(), 2);
    EXPECT_EQ(requests().value("last").toObject().value("count").toString(), "500");
    EXPECT_EQ(requests().value("last").toObject().value("lastTid").toString(), "t29");

    // Second open: the newest stored message is the box's last one, so the store alone answers.
    EXPECT_EQ(tids(page({}, 8, true)), tids(newest));
    EXPECT_EQ(requests().value("chat_list").toInt(), 2);

    // Scrolling back from t25 by 10: the store has t24..t22, the service is asked for the 7 before t22.
    const OLMessageList older = page("t25", 10, false);
    EXPECT_EQ(tids(older), (QStringList{"t24", "t23", "t22", "t21", "t20", "t19", "t18", "t17", "t16", "t15"}));
    EXPECT_EQ(requests().value("chat_list").toInt(), 3);
    const QJsonObject last = requests().value("last").toObject();
    EXPECT_EQ(last.value("count").toString(), "7");
    EXPECT_EQ(last.value("lastTid").toString(), "t22");
    EXPECT_EQ(last.value("asc").toString(), "0");

    // Read: the box first, then the service.
    EXPECT_TRUE(await([&](const OLAsyncCallback& cb) { messages->asyncSetMessagesRead(b.userId, 1, cb); }).successed());
    EXPECT_EQ(boxRead, QStringList{b.userId});
    const OLAsyncResult role3 = await([&](const OLAsyncCallback& cb) { messages->asyncSetMessagesRead(b.userId, 3, cb); });
    EXPECT_EQ(role3.error().code(), 39000000);

    // Played: the sender of t21 (B, not bound over SIP) gets notice 502 queued.
    EXPECT_TRUE(await([&](const OLAsyncCallback& cb) {
                    messages->asyncSetMessageAudioPlayed(b.userId, a.userId, 1, "t21", cb);
                }).successed());
    EXPECT_EQ(h.server.getJson("/test/notice?user=" + b.userId).value("queued").toInt(), 1);

    // Delete a voice message: the service, then the stored row and its file.
    const QString voice = OLMessageManager::audioFilePath("t20");
    {
        QFile f(voice);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!AMR\n");
    }
    EXPECT_TRUE(await([&](const OLAsyncCallback& cb) { messages->asyncDeleteMessage("t20", b.userId, a.userId, 4, cb); })
                    .successed());
    EXPECT_FALSE(QFile::exists(voice));
    EXPECT_FALSE(tids(page("t25", 10, false)).contains("t20"));
    messages->setStore(OLMessageDBHelper::getInstance());
}

// Bringing one chat's store up to date: calls that overlap share one run; a store whose newest message is the
// conversation list's last asks nothing; otherwise newer messages are filled from the newest stored one; a
// refused fill reaches every waiting caller.
// After a relaunch the box names only what arrived: the store's newest can be the box's last while the chat went on
// with this side's own messages, delivered meanwhile. The conversation list names them, and the chat opens with them.
TEST(ChatHistoryThroughDevserver, OwnMessagesSentAfterTheBoxsLastAreInTheReopenedChat)
{
    Harness& h = harness();
    ASSERT_TRUE(h.server.isReady());
    const Guest a = guest("relaunch-a"), b = guest("relaunch-b");
    OLPersistentHelper::setCurrentUserId(a.userId);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    auto record = [&](int i, const Guest& from, const Guest& to) {
        h.server.postJson("/test/chat/record",
                          {{"id", QStringLiteral("r%1").arg(i)}, {"tid", QStringLiteral("r%1").arg(i)},
                           {"fromUser", from.userId.toLongLong()}, {"toUser", to.userId.toLongLong()},
                           {"content", QStringLiteral("text %1").arg(i)}, {"createAt", now - (100 - i) * 1000},
                           {"type", 1}});
    };
    for (int i = 0; i < 10; ++i)
        record(i, i % 2 ? b : a, i % 2 ? a : b); // r9, the newest, arrived from B
    ManagerOnStore m;
    AsGuest as(m.messages, a);
    as.lists.boxTid = QStringLiteral("r9");
    std::optional<QString>& listed = as.lists.conversationTid;
    listed = QStringLiteral("r9");
    auto page = [&] {
        const OLAsyncResult r = await([&](const OLAsyncCallback& cb) {
            m.messages->asyncGetMessages(b.userId, 1, {}, 0, 8, true, false, cb);
        });
        EXPECT_TRUE(r.successed());
        return tids(r.result().value<OLMessageList>());
    };
    EXPECT_EQ(page().value(0), "r9");
    const int fetched = h.server.getJson("/test/chat/requests").value("chat_list").toInt();
    EXPECT_EQ(page().value(0), "r9");
    EXPECT_EQ(h.server.getJson("/test/chat/requests").value("chat_list").toInt(), fetched) << "the store is current";

    // Two messages of this side, delivered while the chat was closed; the box still names r9.
    record(10, a, b);
    record(11, a, b);
    listed = QStringLiteral("r11");
    EXPECT_EQ(page().mid(0, 3), (QStringList{"r11", "r10", "r9"}));
    m.messages->setStore(OLMessageDBHelper::getInstance());
    listed = QString();
    as.lists.boxTid = QString();
}

TEST(ChatHistoryThroughDevserver, UpdatingTheStoreOfOneChat)
{
    Harness& h = harness();
    ASSERT_TRUE(h.server.isReady());
    const Guest a = guest("update-a"), b = guest("update-b");
    OLPersistentHelper::setCurrentUserId(a.userId);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    auto record = [&](int i) {
        h.server.postJson("/test/chat/record",
                          {{"id", QStringLiteral("u%1").arg(i)}, {"tid", QStringLiteral("u%1").arg(i)},
                           {"fromUser", b.userId.toLongLong()}, {"toUser", a.userId.toLongLong()},
                           {"content", QStringLiteral("text %1").arg(i)}, {"createAt", now - (100 - i) * 1000},
                           {"type", 1}});
    };
    for (int i = 0; i < 5; ++i)
        record(i);

    OLMessageDBHelper store;
    QTemporaryDir storeDir;
    store.initializeWithPath(storeDir.filePath("message_5.dat"));
    OLMessageManager* messages = OLFactory::GetInstance()->messageManager();
    messages->setStore(&store);
    AsGuest as(messages, a);
    QString& token = as.account.tokenValue;
    std::optional<QString>& listed = as.lists.conversationTid;
    listed = "u4";
    auto requests = [&] { return h.server.getJson("/test/chat/requests").value("chat_list").toInt(); };
    auto stored = [&] {
        const OLAsyncResult r = await([&](const OLAsyncCallback& cb) {
            store.asyncGetMessagesDB(b.userId, 1, {}, 0, 100, true, true, cb);
        });
        return tids(r.result().value<OLMessageList>());
    };
    // Two overlapping calls for the chat and one for another chat.
    auto update = [&](int calls) {
        std::vector<OLAsyncResult> answers;
        for (int i = 0; i < calls; ++i)
            messages->asyncUpdateLocalMessages(b.userId, 1, OLAsyncCallback([&answers](const OLAsyncResult& r) {
                answers.push_back(r);
            }));
        EXPECT_TRUE(oltest::waitUntil([&] { return int(answers.size()) == calls; }));
        return answers;
    };

    int before = requests();
    std::vector<OLAsyncResult> answers = update(2);
    for (const OLAsyncResult& r : answers)
        EXPECT_TRUE(r.successed());
    EXPECT_EQ(requests(), before + 1) << "one run for both calls, from the newest messages";
    EXPECT_EQ(stored(), (QStringList{"u0", "u1", "u2", "u3", "u4"}));

    before = requests();
    EXPECT_TRUE(update(1).front().successed());
    EXPECT_EQ(requests(), before) << "the newest stored message is the conversation's last";

    record(5);
    record(6);
    listed = "u6";
    before = requests();
    EXPECT_TRUE(update(1).front().successed());
    EXPECT_EQ(requests(), before + 1);
    const QJsonObject last = h.server.getJson("/test/chat/requests").value("last").toObject();
    EXPECT_EQ(last.value("lastTid").toString(), "u4");
    EXPECT_EQ(last.value("asc").toString(), "1");
    EXPECT_EQ(last.value("count").toString(), "500");
    EXPECT_EQ(stored().last(), "u6");

    // The service refuses: every waiting caller hears it, and the next call runs again.
    listed = "u7";
    token = "expired";
    answers = update(2);
    for (const OLAsyncResult& r : answers) {
        EXPECT_FALSE(r.successed());
        EXPECT_EQ(r.error().code(), 37000000);
    }
    token = a.token;
    before = requests();
    EXPECT_TRUE(update(1).front().successed());
    EXPECT_EQ(requests(), before + 1);
    messages->setStore(OLMessageDBHelper::getInstance());
    listed = QString();
}

} // namespace

namespace {

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& content)
{
    QFile f(dir.filePath(name));
    f.open(QIODevice::WriteOnly);
    f.write(content);
    return f.fileName();
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A voice message and a short video uploaded by one user come back byte for byte when downloaded by id; the
// sender keeps its own copy under the service's id.
TEST(ChatMediaThroughDevserver, UploadsAndDownloadsAreByteIdentical)
{
    Harness& h = harness();
    ASSERT_TRUE(h.server.isReady());
    const Guest a = guest("media-a"), b = guest("media-b");
    OLPersistentHelper::setCurrentUserId(a.userId);
    OLMessageManager* messages = OLFactory::GetInstance()->messageManager();
    AsGuest as(messages, a);

    QTemporaryDir files;
    const QByteArray voiceBytes = QByteArray::fromStdString(oltest::amrFile(6000, 3)),
                     videoBytes = QByteArray::fromStdString(oltest::movieFile(300000, 5)),
                     frameBytes = QByteArray::fromStdString(oltest::tinyPng());
    OLMessagePtr voice;
    OLError error;
    const OLAsyncResult sentVoice = await([&](const OLAsyncCallback& cb) {
        messages->asyncSendMessageAudio(b.userId, 1, writeFile(files, "v.amr", voiceBytes), 4, &voice, cb, &error);
    });
    ASSERT_TRUE(sentVoice.successed()) << sentVoice.error().getDescription().toStdString();
    EXPECT_EQ(voice->sendStatus(), 2);
    EXPECT_FALSE(voice->content().isEmpty());
    EXPECT_EQ(readFile(messages->getMessageAudioById(voice->messageTid())), voiceBytes);

    OLPersistentHelper::setCurrentUserId(b.userId);
    const OLAsyncResult got = await([&](const OLAsyncCallback& cb) {
        messages->asyncDownloadMessageAudio(voice->content(), voice->messageTid(), cb);
    });
    ASSERT_TRUE(got.successed());
    EXPECT_EQ(readFile(got.result().toString()), voiceBytes);

    OLPersistentHelper::setCurrentUserId(a.userId);
    OLMessagePtr video;
    std::vector<OLAsyncResult> progress;
    std::optional<OLAsyncResult> done;
    messages->asyncSendMessageVideo(b.userId, writeFile(files, "v.mp4", videoBytes), 9, 640, 480,
                                    writeFile(files, "f.jpg", frameBytes), &video, OLAsyncCallback([&](const OLAsyncResult& r) {
                                        if (r.result().value<OLUploadingVideoResult>().state == 1)
                                            progress.push_back(r);
                                        else
                                            done = r;
                                    }),
                                    &error);
    ASSERT_TRUE(oltest::waitUntil([&] { return done.has_value(); }, 15000));
    ASSERT_TRUE(done->successed());
    EXPECT_EQ(done->result().value<OLUploadingVideoResult>().state, 2);
    EXPECT_FALSE(video->firstFrame().isEmpty());

    OLPersistentHelper::setCurrentUserId(b.userId);
    std::optional<OLAsyncResult> downloaded;
    messages->asyncDownloadMessageVideo(video->content(), video->messageTid(), OLAsyncCallback([&](const OLAsyncResult& r) {
        if (r.result().value<OLDownloadingVideoResult>().state != 1)
            downloaded = r;
    }));
    ASSERT_TRUE(oltest::waitUntil([&] { return downloaded.has_value(); }, 15000));
    ASSERT_TRUE(downloaded->successed());
    const QString path = downloaded->result().value<OLDownloadingVideoResult>().filePath;
    EXPECT_EQ(path, messages->getMessageVideoById(video->messageTid()));
    EXPECT_EQ(readFile(path), videoBytes);
}

TEST(ChatHistoryThroughDevserver, ARelativesChatShowsEarlierDaysAStrangersOnlyToday)
{
    Harness& h = harness();
    const Guest a = guest("days-a"), b = guest("days-b");
    OLPersistentHelper::setCurrentUserId(a.userId);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 day = 24LL * 3600 * 1000;
    for (int i = 0; i < 4; ++i)
        h.server.postJson("/test/chat/record",
                          {{"id", QStringLiteral("d%1").arg(i)}, {"tid", QStringLiteral("d%1").arg(i)},
                           {"fromUser", b.userId.toLongLong()}, {"toUser", a.userId.toLongLong()},
                           {"content", QStringLiteral("text %1").arg(i)}, {"createAt", i < 3 ? now - (4 - i) * day : now - 1000},
                           {"type", 1}});
    ManagerOnStore on;
    OLMessageManager* messages = on.messages;
    AsGuest as(messages, a);
    as.lists.boxTid = QStringLiteral("d3");
    ASSERT_TRUE(as.lists.base) << "the registry's manager knows who is a relative";
    auto newest = [&] {
        const OLAsyncResult r = await([&](const OLAsyncCallback& cb) { messages->asyncGetMessages(b.userId, 1, {}, 0, 8, true, false, cb); });
        return tids(r.result().value<OLMessageList>());
    };
    OLNormalBuddyList& relatives = OLNormalBuddyList::getInstance();
    relatives.buddy_list().reset();
    EXPECT_EQ(newest(), QStringList{"d3"}) << "a stranger's chat: today only";
    auto relative = std::make_shared<OLBuddy>();
    relative->setFriendId(b.userId);
    relative->setRelationType(OLBuddy::RelationWaiting);
    relatives.buddy_list().list().append(relative);
    EXPECT_EQ(newest(), QStringList{"d3"}) << "an unconfirmed relation is a stranger's";
    relative->setRelationType(OLBuddy::RelationRelative);
    EXPECT_EQ(newest(), (QStringList{"d3", "d2", "d1", "d0"})) << "a relative's chat: the days before too";
    relatives.buddy_list().reset();
}

} // namespace
