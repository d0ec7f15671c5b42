// Chat between two cores through devserver: this test process runs the registry (login, engine bridge, notice
// and chat managers) on its own data root, and an olcore child runs a second core on another data root, driven
// through its command file. Both log in as guests and register over SIP at devserver's edge; texts and
// stickers go as SIP MESSAGEs through the edge, pictures, voice and video files as uploads.
#include "olcore_child.h"
#include "test_pictures.h"
#include "test_media.h"

#include "Base/OLEvents.h"
#include "Base/OLFactory.h"
#include "Base/OLMainThread.h"
#include "Helper/OLMessageDBHelper.h"
#include "Manager/Model/OLMessage.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLMessageInfoManager.h"
#include "Manager/OLMessageManager.h"

#include <nlohmann/json.hpp>
#include <QFile>
#include <QObject>
#include <gtest/gtest.h>
#include <httplib.h>

#include <optional>
#include <regex>

namespace {

// This process's core, logged in once for the whole program (the registry is process-wide).
struct Local {
    oltest::SipDevServer server{"core chat salt"};
    oltest::TempDir root{"ol-corechat"};
    QObject owner;
    OLMessageList received;
    bool eventsOnMain = true;
    bool ready = false;

    Local()
    {
        if (!server.isReady() || !root.ok())
            return;
        OLFactory* f = OLFactory::GetInstance();
        ready = oltest::loginLocalGuest(server, root.path() + "/local", root.path());
        if (f->messageManager())
            f->messageManager()->eventMessageReceived().attachBlock(
                [this](const OLNotification& n) {
                    eventsOnMain = eventsOnMain && ol::isMainThread();
                    if (const OLMessagePtr m = n.object() ? n.object()->result().value<OLMessagePtr>() : nullptr)
                        received.push_back(m);
                },
                &owner);
    }
    static OLMessageManager* messages() { return OLFactory::GetInstance()->messageManager(); }
    static QString userId() { return OLFactory::GetInstance()->accountManager()->account()->userId(); }
};

Local& local() { return oltest::suiteLocal<Local>(); }

// An olcore child under this program's data roots; a second child of the same name logs in again as the
// same guest.
struct Remote : oltest::OlcoreChild {
    explicit Remote(const std::string& name) : OlcoreChild(local().root.path() + "/" + name, local().server) {}
    QString id() const { return number(); }
};

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const QByteArray kPicture = QByteArray::fromStdString(oltest::tinyPng());

class CoreChatE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(l.ready) << l.server.errorLog();
        l.received.clear();
    }
    void TearDown() override { EXPECT_TRUE(l.eventsOnMain); }

    // Starts a send and waits for its end (progress reports skipped); the record as the sender holds it.
    struct Sent {
        OLMessagePtr message;
        OLAsyncResult result;
    };
    template <typename Start>
    Sent send(Start start)
    {
        Sent s;
        std::optional<OLAsyncResult> done;
        OLError error;
        start(&s.message, OLAsyncCallback([&done](const OLAsyncResult& r) {
                  const QVariant v = r.result();
                  if (v.metaType() == QMetaType::fromType<OLUploadingPictureResult>() &&
                      v.value<OLUploadingPictureResult>().state == 1)
                      return;
                  if (v.metaType() == QMetaType::fromType<OLUploadingVideoResult>() &&
                      v.value<OLUploadingVideoResult>().state == 1)
                      return;
                  done = r;
              }),
              &error);
        EXPECT_TRUE(s.message) << error.code();
        EXPECT_TRUE(oltest::waitUntil([&] { return done.has_value(); }, 30000));
        s.result = done.value_or(OLAsyncResult());
        return s;
    }
    // The sender's view of a delivered message: status 2, the service's id (not the local one), a service time.
    static void expectSent(const Sent& s, int type)
    {
        ASSERT_TRUE(s.message);
        EXPECT_TRUE(s.result.successed()) << s.result.error().code();
        EXPECT_EQ(s.message->sendStatus(), 2);
        EXPECT_EQ(s.message->type(), type);
        EXPECT_FALSE(s.message->messageTid().isEmpty());
        EXPECT_GT(s.message->serverTime(), 0);
    }
    OLMessagePtr waitReceived(const QString& tid)
    {
        OLMessagePtr found;
        oltest::waitUntil([&] {
            for (const auto& m : l.received)
                if (m->messageTid() == tid)
                    found = m;
            return found != nullptr;
        });
        return found;
    }
    // A history page through the chat manager (the store, filled from the service as needed).
    OLMessageList page(const QString& peer, int role, int count)
    {
        std::optional<OLAsyncResult> out;
        Local::messages()->asyncGetMessages(peer, role, {}, 0, count, true, false,
                                            OLAsyncCallback([&out](const OLAsyncResult& r) { out = r; }));
        EXPECT_TRUE(oltest::waitUntil([&] { return out.has_value(); }));
        return out ? out->result().value<OLMessageList>() : OLMessageList();
    }

    Local& l = local();
};

TEST_F(CoreChatE2E, TextsStickersAndGroupTextsReachTheOtherCore)
{
    Remote remote("texts");
    ASSERT_FALSE(remote.userId().empty()) << remote.log();
    const std::string me = Local::userId().toStdString();
    OLMessageManager* messages = Local::messages();

    // Here to there: the sender's record carries the service's id, which the receiver sees as the message's id.
    const Sent text = send([&](OLMessagePtr* m, const OLAsyncCallback& cb, OLError* e) {
        messages->asyncSendMessageText(remote.id(), 1, QStringLiteral("你好 there"), m, cb, e);
    });
    expectSent(text, 1);
    EXPECT_NE(text.message->messageTid(), text.message->localId());
    const std::string tid = text.message->messageTid().toStdString();
    const std::vector<std::string> arrived = remote.waitLine("received (\\d+) (\\d+) (\\d+) (\\S+)\n");
    ASSERT_FALSE(arrived.empty()) << remote.log();
    EXPECT_EQ(arrived, (std::vector<std::string>{arrived[0], "1", me, "1", tid}));

    // There to here: the child's "sent" line names the id this side receives, as a person's text.
    remote.command("text " + me + " hello back");
    const std::vector<std::string> back = remote.waitLine("sent (\\S+) (\\S+) (\\d+) (\\d+)\n");
    ASSERT_FALSE(back.empty()) << remote.log();
    EXPECT_EQ(back[3], "2");
    EXPECT_EQ(back[4], "0");
    const OLMessagePtr in = waitReceived(QString::fromStdString(back[2]));
    ASSERT_TRUE(in) << remote.log();
    EXPECT_EQ(in->role(), 1);
    EXPECT_EQ(in->type(), 1);
    EXPECT_EQ(in->fromId(), remote.id());
    EXPECT_EQ(in->content(), "hello back");

    // A sticker leaves as type 14 and the service keeps it as one.
    const Sent sticker = send([&](OLMessagePtr* m, const OLAsyncCallback& cb, OLError* e) {
        messages->asyncSendMessageSurprise(remote.id(), QStringLiteral("rose"), m, cb, e);
    });
    expectSent(sticker, 14);
    bool stickerKept = false;
    for (const OLMessagePtr& m : page(remote.id(), 1, 8))
        stickerKept = stickerKept || (m->messageTid() == sticker.message->messageTid() && m->type() == 14);
    EXPECT_TRUE(stickerKept);

    // A group text reaches the other member as a group message from this user.
    l.server.post("/test/groups/seed", {{"groupId", "7001"}, {"members", {me, remote.userId()}}});
    const Sent group = send([&](OLMessagePtr* m, const OLAsyncCallback& cb, OLError* e) {
        messages->asyncSendMessageText(QStringLiteral("7001"), 2, QStringLiteral("to the family"), m, cb, e);
    });
    expectSent(group, 1);
    EXPECT_EQ(group.message->role(), 2);
    EXPECT_FALSE(remote.waitLine("received 2 " + me + " 1 \\S+\n").empty()) << remote.log();

    // The child's own group text reaches this side as role 2.
    remote.command("grouptext 7001 from the child");
    const std::vector<std::string> groupBack = remote.waitLine("sent \\S+ (\\S+) 2 0\n[\\s\\S]*sent \\S+ (\\S+) 2 0\n");
    ASSERT_FALSE(groupBack.empty()) << remote.log();
    const OLMessagePtr groupIn = waitReceived(QString::fromStdString(groupBack[2]));
    ASSERT_TRUE(groupIn) << remote.log();
    EXPECT_EQ(groupIn->role(), 2);
    EXPECT_EQ(groupIn->toId(), "7001");
    EXPECT_EQ(groupIn->fromId(), remote.id());
}

TEST_F(CoreChatE2E, PictureVoiceAndVideoUploadsDownloadByteIdentical)
{
    Remote remote("media");
    ASSERT_FALSE(remote.userId().empty()) << remote.log();
    OLMessageManager* messages = Local::messages();
    const QString dir = QString::fromStdString(remote.file(""));
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(dir + name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    const QByteArray voiceBytes = QByteArray::fromStdString(oltest::amrFile(7000, 1)),
                     videoBytes = QByteArray::fromStdString(oltest::movieFile(200000, 2));

    const Sent picture = send([&](OLMessagePtr* m, const OLAsyncCallback& cb, OLError* e) {
        messages->asyncSendMessagePicture(remote.id(), 1, write("p.png", kPicture), 2, 2, m, cb, e);
    });
    expectSent(picture, 2);
    const Sent voice = send([&](OLMessagePtr* m, const OLAsyncCallback& cb, OLError* e) {
        messages->asyncSendMessageAudio(remote.id(), 1, write("v.amr", voiceBytes), 3, m, cb, e);
    });
    expectSent(voice, 4);
    const Sent video = send([&](OLMessagePtr* m, const OLAsyncCallback& cb, OLError* e) {
        messages->asyncSendMessageVideo(remote.id(), write("v.mp4", videoBytes), 5, 640, 480, write("f.png", kPicture),
                                        m, cb, e);
    });
    expectSent(video, 3);

    // The picture is served as uploaded.
    httplib::Client http("127.0.0.1", l.server.httpPort());
    http.set_read_timeout(30, 0);
    const std::string pictureUrl = picture.message->content().toStdString();
    const auto pictureGot = http.Get(pictureUrl.substr(pictureUrl.find("/pics/")));
    ASSERT_TRUE(pictureGot);
    EXPECT_EQ(QByteArray::fromStdString(pictureGot->body), kPicture);

    // The receiver downloads the voice and the video by the ids the sender was given.
    for (const auto& [kind, m, bytes] : {std::tuple{"audio", voice.message, voiceBytes}, std::tuple{"video", video.message, videoBytes}}) {
        SCOPED_TRACE(kind);
        remote.command(std::string("download ") + kind + " " + m->content().toStdString() + " " + m->messageTid().toStdString());
        const std::vector<std::string> got = remote.waitLine(std::string("download (/\\S*") + (std::string(kind) == "audio" ? "amr" : "mp4") + ")\n");
        ASSERT_FALSE(got.empty()) << remote.log();
        EXPECT_EQ(readFile(QString::fromStdString(got[1])), bytes);
    }

    // The receiver hears of each by its message box (notice 106): a received message of its type and id.
    const std::string me = Local::userId().toStdString();
    for (const auto& [sent, type] : {std::pair{&picture, 2}, std::pair{&voice, 4}, std::pair{&video, 3}})
        EXPECT_FALSE(remote.waitLine("received 1 " + me + " " + std::to_string(type) + " " +
                                     sent->message->messageTid().toStdString() + "\n")
                         .empty())
            << type << "\n" << remote.log();

    // The service keeps all three as chat records to the receiver, of their types.
    remote.command("page " + Local::userId().toStdString() + " 1 8");
    const std::vector<std::string> listed = remote.waitLine("page ([^\n]*)\n");
    ASSERT_FALSE(listed.empty()) << remote.log();
    for (const Sent* s : {&picture, &voice, &video})
        EXPECT_NE(listed[1].find(s->message->messageTid().toStdString()), std::string::npos);
}

TEST_F(CoreChatE2E, TextToAnOfflineUserArrivesByHistoryAfterItsLogin)
{
    std::string offline;
    {
        Remote first("offline");
        ASSERT_FALSE(first.userId().empty()) << first.log();
        offline = first.userId();
    }
    // Nobody is bound now: the edge keeps the text and answers 200.
    const Sent text = send([&](OLMessagePtr* m, const OLAsyncCallback& cb, OLError* e) {
        Local::messages()->asyncSendMessageText(QString::fromStdString(offline), 1, QStringLiteral("while you were out"),
                                                m, cb, e);
    });
    expectSent(text, 1);

    Remote again("offline");
    ASSERT_EQ(again.userId(), offline) << again.log();
    again.command("page " + Local::userId().toStdString() + " 1 8");
    const std::vector<std::string> listed = again.waitLine("page ([^\n]*)\n");
    ASSERT_FALSE(listed.empty()) << again.log();
    EXPECT_NE(listed[1].find(text.message->messageTid().toStdString()), std::string::npos) << listed[1];
}

TEST_F(CoreChatE2E, BlockedPairFailsWithTheBlackListText)
{
    Remote remote("blocked");
    ASSERT_FALSE(remote.userId().empty()) << remote.log();
    const std::string me = Local::userId().toStdString();
    // The receiver has put this user on its black list, then this user the receiver.
    const std::vector<std::tuple<std::string, std::string, QString>> cases = {
        {remote.userId(), me, QStringLiteral("对方设置了黑名单，不支持此操作！")},
        {me, remote.userId(), QStringLiteral("已将对方加入黑名单，不支持此操作！")},
    };
    for (const auto& [from, to, text] : cases) {
        SCOPED_TRACE(from + ">" + to);
        l.server.post("/test/chat/block", {{"from", from}, {"to", to}, {"blocked", true}});
        const Sent s = send([&](OLMessagePtr* m, const OLAsyncCallback& cb, OLError* e) {
            Local::messages()->asyncSendMessageText(remote.id(), 1, QStringLiteral("blocked?"), m, cb, e);
        });
        ASSERT_TRUE(s.message);
        EXPECT_FALSE(s.result.successed());
        EXPECT_EQ(s.result.error().code(), 42000000);
        EXPECT_EQ(s.result.error().getDescription(), text);
        EXPECT_EQ(s.message->sendStatus(), 3);
        l.server.post("/test/chat/block", {{"from", from}, {"to", to}, {"blocked", false}});
    }
    // Unblocked, the child's text goes through.
    remote.command("text " + me + " unblocked");
    EXPECT_FALSE(remote.waitLine("sent \\S+ \\S+ 2 0\n").empty()) << remote.log();
}

TEST_F(CoreChatE2E, PlayedMarkReachesTheSendersStore)
{
    Remote remote("played");
    ASSERT_FALSE(remote.userId().empty()) << remote.log();
    const QString path = QString::fromStdString(remote.file("played.amr"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromStdString(oltest::amrFile(3000, 4)));
    }
    const Sent voice = send([&](OLMessagePtr* m, const OLAsyncCallback& cb, OLError* e) {
        Local::messages()->asyncSendMessageAudio(remote.id(), 1, path, 2, m, cb, e);
    });
    expectSent(voice, 4);
    const QString tid = voice.message->messageTid();
    // The sender's store holds the message (fetched from the service with the page), not yet played; the
    // mark is then read from the store alone, so only the service's notice 502 can have set it.
    ASSERT_EQ(page(remote.id(), 1, 8).size(), 1);
    auto storedPlayed = [&]() -> std::optional<bool> {
        std::optional<OLAsyncResult> out;
        OLMessageDBHelper::getInstance()->asyncGetMessagesDB(remote.id(), 1, {}, 0, 8, true, false,
                                                             OLAsyncCallback([&out](const OLAsyncResult& r) { out = r; }));
        if (!oltest::waitUntil([&] { return out.has_value(); }))
            return std::nullopt;
        for (const OLMessagePtr& m : out->result().value<OLMessageList>())
            if (m->messageTid() == tid)
                return m->isMediaPlayed();
        return std::nullopt;
    };
    ASSERT_EQ(storedPlayed(), std::optional<bool>(false));

    remote.command("played " + Local::userId().toStdString() + " " + tid.toStdString());
    ASSERT_FALSE(remote.waitLine("played ok\n").empty()) << remote.log();
    EXPECT_TRUE(oltest::waitUntil([&] { return storedPlayed() == std::optional<bool>(true); })) << l.server.errorLog();
}

TEST_F(CoreChatE2E, MessageBoxEntryArrivesByNoticeAndAReadMarkZeroesItFirst)
{
    Remote remote("box");
    ASSERT_FALSE(remote.userId().empty()) << remote.log();
    OLMessageInfoManager* box = OLFactory::GetInstance()->messageInfoManager();
    ASSERT_TRUE(box);
    std::vector<OLMessageInfoPtr> news;
    QObject owner;
    box->eventMessageInfoNew().attachBlock(
        [&news](const OLNotification& n) {
            if (const auto e = n.object() ? n.object()->result().value<OLMessageInfoPtr>() : nullptr)
                news.push_back(e);
        },
        &owner);
    const QString path = QString::fromStdString(remote.file("box.amr"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromStdString(oltest::amrFile(2000, 6)));
    }
    // Two voice messages from the child: one box entry for the conversation, its unread count 2, its tid the
    // latest message's; the chat manager hears of each as a received voice message.
    // The second goes once the first is stored: uploads in flight together have no order of their own.
    remote.command("voice " + Local::userId().toStdString() + " " + path.toStdString() + " 2");
    ASSERT_FALSE(remote.waitLine("sent \\S+ (\\S+) 2 0\n").empty()) << remote.log();
    remote.command("voice " + Local::userId().toStdString() + " " + path.toStdString() + " 3");
    const std::vector<std::string> sent = remote.waitLine("sent \\S+ (\\S+) 2 0\n[\\s\\S]*sent \\S+ (\\S+) 2 0\n");
    ASSERT_FALSE(sent.empty()) << remote.log();
    ASSERT_TRUE(waitReceived(QString::fromStdString(sent[2]))) << remote.log();
    ASSERT_TRUE(oltest::waitUntil([&] { return news.size() == 2; }));
    const OLMessageInfoPtr entry = box->getLastMsgInfo(1, remote.id());
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->type, 655);
    EXPECT_EQ(entry->msgUnread, 2);
    EXPECT_EQ(entry->tid.toStdString(), sent[2]);
    EXPECT_EQ(box->messageInfoList().front(), entry);
    int entriesOfPeer = 0;
    for (const auto& e : box->messageInfoList())
        entriesOfPeer += e->friendId == remote.id() ? 1 : 0;
    EXPECT_EQ(entriesOfPeer, 1);
    EXPECT_EQ(waitReceived(QString::fromStdString(sent[1]))->type(), 4);

    // Reading the conversation zeroes the box entry first; the list fetched again agrees with the service.
    std::optional<OLAsyncResult> read;
    Local::messages()->asyncSetMessagesRead(remote.id(), 1, OLAsyncCallback([&read](const OLAsyncResult& r) { read = r; }));
    EXPECT_EQ(entry->msgUnread, 0);
    ASSERT_TRUE(oltest::waitUntil([&] { return read.has_value(); }));
    EXPECT_TRUE(read->successed());
    std::optional<OLAsyncResult> listed;
    box->asyncGetMessageInfoList(OLAsyncCallback([&listed](const OLAsyncResult& r) { listed = r; }));
    ASSERT_TRUE(oltest::waitUntil([&] { return listed.has_value(); }));
    ASSERT_TRUE(listed->successed());
    ASSERT_TRUE(box->getLastMsgInfo(1, remote.id()));
    EXPECT_EQ(box->getLastMsgInfo(1, remote.id())->tid.toStdString(), sent[2]);
    EXPECT_EQ(box->getLastMsgInfo(1, remote.id())->msgUnread, 0) << "the service kept the read mark";

    // Deleting the entry on the service removes it from the box.
    std::optional<OLAsyncResult> deleted;
    box->asyncDeleteMessageInfo(box->getLastMsgInfo(1, remote.id())->messageInfoId,
                                OLAsyncCallback([&deleted](const OLAsyncResult& r) { deleted = r; }));
    ASSERT_TRUE(oltest::waitUntil([&] { return deleted.has_value(); }));
    EXPECT_TRUE(deleted->successed());
    EXPECT_FALSE(box->getLastMsgInfo(1, remote.id()));
}

} // namespace
