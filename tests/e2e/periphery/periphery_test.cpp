// The messaging periphery between two cores through devserver: this test process runs the registry on its own
// data root, an olcore child a second core on another. Conversations follow the texts and calls between them
// (notices 419 and 501 through the SIP edge), greetings arrive as notice 801, reminders are scheduled after each
// change, stickers arrive as chat messages of type 14, and a voice message recorded by one core is played by the
// other, its output following the proximity sensor.
#include "amr_checks.h"
#include "audio_standins.h"
#include "olcore_child.h"
#include "recording_scheduler.h"

#include "Base/OLEvents.h"
#include "Base/OLFactory.h"
#include "Base/OLMainThread.h"
#include "Manager/Model/OLCallInfo.h"
#include "Manager/Model/OLMessage.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLCallManager.h"
#include "Manager/OLConversationManager.h"
#include "Manager/OLGreetingManager.h"
#include "Manager/OLMessageManager.h"
#include "Manager/OLRemindManager.h"
#include "Manager/OLSurpriseManager.h"
#include "Media/AMRPlayer.h"
#include "Media/AMRRecorder.h"
#include "Media/AudioOutputMgr.h"

#include <nlohmann/json.hpp>
#include <QFile>
#include <QObject>
#include <gtest/gtest.h>

#include <optional>

namespace {

// This process's core, logged in once for the whole program (the registry is process-wide).
struct Local {
    // Every Remote child is started against this same server, which is what lets a text, call or
    // greeting pass between the two cores.
    oltest::SipDevServer server{"periphery salt"};
    oltest::TempDir root{"ol-periphery"};
    // Passed as the owner with every handler attached in the constructor.
    QObject owner;
    // Messages in the order their events came. SetUp empties it, so a search in one test cannot
    // match a message left by an earlier one.
    OLMessageList received;
    std::vector<std::pair<qint64, int>> callStatuses; // (call id, status)
    // Counts up over the whole program and is not reset between tests, so a test notes the value
    // first and waits for it to grow beyond that.
    int conversationEvents = 0;
    int greetingEvents = 0;
    // Starts true and is and-ed with the thread check in the message handler, so a single message
    // event off the main thread turns it false for good. TearDown looks at it after each test,
    // which means later tests fail as well once it has dropped.
    bool eventsOnMain = true;
    bool ready = false;

    // A constructor cannot use the ASSERT macros, since they return from the function, so a failed
    // start just leaves ready false and SetUp reports it with the server's error log. Login comes
    // before the handlers are attached, because they hang on the managers taken from the factory
    // afterwards.
    Local()
    {
        if (!server.isReady() || !root.ok())
            return;
        ready = oltest::loginLocalGuest(server, root.path() + "/local", root.path());
        OLFactory* f = OLFactory::GetInstance();
        if (!ready || !f->conversationManager() || !f->greetingManager())
            return;
        f->messageManager()->eventMessageReceived().attachBlock(
            [this](const OLNotification& n) {
                eventsOnMain = eventsOnMain && ol::isMainThread();
                // An event without an object, or whose result holds no message, gives a null
                // pointer and is skipped. Everything in received can therefore be dereferenced
                // without a check, as waitReceived does.
                if (const OLMessagePtr m = n.object() ? n.object()->result().value<OLMessagePtr>() : nullptr)
                    received.push_back(m);
            },
            &owner);
        f->callManager()->eventCallStatusChange().attachBlock(
            [this](const OLNotification& n) {
                if (const OLCallInfoPtr info = n.object() ? n.object()->result().value<OLCallInfoPtr>() : nullptr)
                    callStatuses.emplace_back(info->callID(), info->callStatus());
            },
            &owner);
        f->conversationManager()->eventConversationListUpdate().attachBlock(
            [this](const OLNotification&) { ++conversationEvents; }, &owner);
        f->greetingManager()->eventGreetingListUpdate().attachBlock([this](const OLNotification&) { ++greetingEvents; },
                                                                    &owner);
    }
    // The cast reaches the concrete manager, whose methods the tests call. It is unchecked, so it
    // relies on the factory handing out exactly this class; greetings() below works the same way.
    static OLConversationManager* conversations()
    {
        return static_cast<OLConversationManager*>(OLFactory::GetInstance()->conversationManager());
    }
    static OLGreetingManager* greetings()
    {
        return static_cast<OLGreetingManager*>(OLFactory::GetInstance()->greetingManager());
    }
    static OLMessageManager* messages() { return OLFactory::GetInstance()->messageManager(); }
    static QString userId() { return OLFactory::GetInstance()->accountManager()->account()->userId(); }
};

Local& local() { return oltest::suiteLocal<Local>(); }

// A second core in a child process, with its data under this core's temporary folder. Each test
// passes a different name, so no child starts on the data another one left behind.
struct Remote : oltest::OlcoreChild {
    explicit Remote(const std::string& name) : OlcoreChild(local().root.path() + "/" + name, local().server) {}
};

// Turns an asynchronous manager call into a blocking one: start receives the callback to hand on,
// and the wait ends when that callback has stored its result. If nothing comes within 15 seconds
// the test is marked failed and a default result is returned, so callers still check successed().
OLAsyncResult await(const std::function<void(const OLAsyncCallback&)>& start)
{
    // Optional rather than a plain result, so that "not called back yet" differs from a result
    // that happens to equal the default.
    std::optional<OLAsyncResult> out;
    start(OLAsyncCallback([&out](const OLAsyncResult& r) { out = r; }));
    EXPECT_TRUE(oltest::waitUntil([&] { return out.has_value(); }, 15000));
    return out.value_or(OLAsyncResult());
}

class CorePeripheryE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp keeps the test body from running, so the tests can use the
        // managers without checking the login again.
        ASSERT_TRUE(l.ready) << l.server.errorLog();
        l.received.clear();
    }
    void TearDown() override { EXPECT_TRUE(l.eventsOnMain); }

    // Searches everything received since SetUp, so a message that came before the call is found
    // too. With several matches the last one wins, because the loop does not stop at the first. On
    // a timeout it returns null without failing the test; the caller has to assert the pointer.
    OLMessagePtr waitReceived(const std::function<bool(const OLMessage&)>& which)
    {
        OLMessagePtr found;
        oltest::waitUntil([&] {
            for (const auto& m : l.received)
                if (which(*m))
                    found = m;
            return found != nullptr;
        });
        return found;
    }
    void sendText(const QString& to, const QString& text)
    {
        OLMessagePtr m;
        const OLAsyncResult r = await([&](const OLAsyncCallback& cb) {
            Local::messages()->asyncSendMessageText(to, 1, text, &m, cb, nullptr);
        });
        // A failed ASSERT returns from sendText only. The calling test is marked failed but
        // carries on with its next line.
        ASSERT_TRUE(r.successed()) << r.error().code();
    }
    // Bound when the fixture is constructed, so the first test to run brings up the server and the
    // login, and the later ones share them.
    Local& l = local();
};

TEST_F(CorePeripheryE2E, ConversationsFollowTextsReadsAndDeletion)
{
    Remote remote("conversations");
    ASSERT_FALSE(remote.userId().empty()) << remote.log();
    // The peer's number is the key for this core's conversations and matches fromId() of its
    // messages. The child's userId() is used where its own output or the test service names the
    // user.
    const QString peer = remote.number();
    const std::string me = Local::userId().toStdString();
    OLConversationManager* conversations = Local::conversations();

    // Here to there first, so that the other side has something unread from this user.
    sendText(peer, QStringLiteral("早上好"));
    // Waiting for delivery fixes the order of the two texts: this user's is there before the child
    // is told to answer, which the check of messageReplied() further down depends on.
    ASSERT_TRUE(remote.waitOut("conversations " + me + ":1")) << remote.log();

    // There to here: notice 419 makes the conversation with one unread message.
    remote.command("text " + me + " 你好");
    // The content is compared as well, because a conversation with this peer alone would not prove
    // that the answer has come: this user has already written to them.
    ASSERT_TRUE(oltest::waitUntil([&] {
        const OLConversationPtr c = conversations->getConversationByFriendId(peer);
        return c && c->messageContent() == QStringLiteral("你好");
    })) << remote.log();
    EXPECT_EQ(conversations->getConversationByFriendId(peer)->messageUnreadCount(), 1);
    EXPECT_EQ(conversations->getConversationByFriendId(peer)->messageType(), 1);

    // The service's list agrees: the last message, one unread, replied (this user wrote first).
    const OLAsyncResult list = await([&](const OLAsyncCallback& cb) { conversations->asyncGetConversationList(cb, nullptr); });
    ASSERT_TRUE(list.successed()) << list.error().code();
    // Looked up again after the fetch, so the checks read the conversation as it stands once the
    // service's list has been taken in.
    const OLConversationPtr listed = conversations->getConversationByFriendId(peer);
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->messageUnreadCount(), 1);
    EXPECT_EQ(listed->messageContent(), QStringLiteral("你好"));
    EXPECT_TRUE(listed->messageReplied());
    EXPECT_FALSE(listed->messageTid().isEmpty());

    // Read here: no unread left here (one event), and the peer hears of it (notice 501).
    const int before = l.conversationEvents;
    ASSERT_TRUE(await([&](const OLAsyncCallback& cb) { conversations->asyncSetConversationRead(peer, cb, nullptr); })
                    .successed());
    EXPECT_EQ(conversations->getConversationByFriendId(peer)->messageUnreadCount(), 0);
    // The event is waited for separately, as the completed call does not promise that the event
    // has already been delivered.
    EXPECT_TRUE(oltest::waitUntil([&] { return l.conversationEvents > before; }));
    EXPECT_TRUE(remote.waitOut("conversations " + me + ":0")) << remote.log();
    // The zero above could be a local change only. Fetching the list again shows that the service
    // also holds the conversation as read.
    ASSERT_TRUE(await([&](const OLAsyncCallback& cb) { conversations->asyncGetConversationList(cb, nullptr); }).successed());
    EXPECT_EQ(conversations->getConversationByFriendId(peer)->messageUnreadCount(), 0);

    // Deleted: gone here and from the service's list; the stored messages with the peer go too.
    ASSERT_TRUE(await([&](const OLAsyncCallback& cb) { conversations->asyncDeleteConversation(peer, cb, nullptr); })
                    .successed());
    EXPECT_EQ(conversations->getConversationByFriendId(peer), nullptr);
    // If the service still had the conversation, this fetch would bring it back and the second
    // lookup would find it.
    ASSERT_TRUE(await([&](const OLAsyncCallback& cb) { conversations->asyncGetConversationList(cb, nullptr); }).successed());
    EXPECT_EQ(conversations->getConversationByFriendId(peer), nullptr);
    remote.stop();
}

TEST_F(CorePeripheryE2E, TheEndOfACallBecomesACallRecordOnBothSides)
{
    Remote remote("calls");
    ASSERT_FALSE(remote.userId().empty()) << remote.log();
    const QString peer = remote.number();
    const std::string me = Local::userId().toStdString();

    // Answered here, hung up there: a voice call answered (10) from the peer here, with its seconds; the caller
    // gets its own record (9).
    l.callStatuses.clear();
    remote.command("call " + me);
    // The call has to be here before it can be answered, so the test waits for status 1 in the
    // recorded pairs before it calls asyncAnswerCall().
    ASSERT_TRUE(oltest::waitUntil([&] {
        return std::any_of(l.callStatuses.begin(), l.callStatuses.end(), [](const auto& s) { return s.second == 1; });
    })) << remote.log();
    OLFactory::GetInstance()->callManager()->asyncAnswerCall();
    // waitLine returns the whole match followed by the groups of the pattern. This pattern has no
    // group, so a hit has size 1 and a timeout gives an empty vector.
    ASSERT_TRUE(remote.waitLine("callstatus \\d+ 4 0").size() == 1) << remote.log();
    remote.command("hangup");
    const OLMessagePtr answered = waitReceived([&](const OLMessage& m) { return m.type() == 10; });
    ASSERT_TRUE(answered) << remote.log();
    EXPECT_EQ(answered->fromId(), peer);
    EXPECT_EQ(answered->toId(), Local::userId());
    // The child hangs up as soon as it sees the call answered, so a length of 0 seconds is valid.
    // The same number also travels as the message's text, hence the comparison with content().
    EXPECT_GE(answered->mediaLength(), 0);
    EXPECT_EQ(answered->mediaLength(), answered->content().toInt());
    // The caller's own record names the caller as its sender.
    EXPECT_FALSE(remote.waitLine("received 1 " + remote.userId() + " 9 ").empty()) << remote.log();
    const OLConversationPtr c = Local::conversations()->getConversationByFriendId(peer);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->messageType(), 10);

    // Not answered: the callee gets a missed call (11).
    const size_t seen = l.callStatuses.size();
    remote.command("call " + me);
    // The search starts behind the entries of the first call. That call's status 1 is still in the
    // vector, and a search from the beginning would succeed at once, before the second call has
    // arrived.
    ASSERT_TRUE(oltest::waitUntil([&] {
        return std::any_of(l.callStatuses.begin() + long(seen), l.callStatuses.end(),
                           [](const auto& s) { return s.second == 1; });
    })) << remote.log();
    remote.command("hangup");
    const OLMessagePtr missed = waitReceived([&](const OLMessage& m) { return m.type() == 11; });
    ASSERT_TRUE(missed) << remote.log();
    EXPECT_EQ(missed->fromId(), peer);
    remote.stop();
}

TEST_F(CorePeripheryE2E, GreetingsArriveAreReadBySenderAndCleared)
{
    Remote remote("greetings");
    ASSERT_FALSE(remote.userId().empty()) << remote.log();
    const QString peer = remote.number();
    OLGreetingManager* greetings = Local::greetings();
    ASSERT_TRUE(await([&](const OLAsyncCallback& cb) { greetings->asyncGetGreetingList(cb, nullptr); }).successed());
    // The checks are relative to what the list already held, so greetings from elsewhere do not
    // disturb them.
    const qsizetype before = greetings->greetingList().size();

    // Two greetings from there arrive as notice 801 and are listed, unread.
    remote.command("greet " + Local::userId().toStdString() + " 你好呀");
    remote.command("greet " + Local::userId().toStdString() + " 在吗");
    ASSERT_TRUE(oltest::waitUntil([&] { return greetings->greetingList().size() == before + 2; })) << remote.log();
    // The two sends run side by side, so either may come first.
    QStringList contents;
    // Relies on new greetings being appended: with 3 entries before, the two new ones are read at
    // indexes 3 and 4.
    for (qsizetype i = before; i < greetings->greetingList().size(); ++i) {
        const OLGreetingPtr g = greetings->greetingList()[i];
        EXPECT_EQ(g->friendId, peer);
        EXPECT_FALSE(g->isRead);
        contents << g->content;
    }
    contents.sort();
    QStringList sent{QStringLiteral("你好呀"), QStringLiteral("在吗")};
    sent.sort();
    EXPECT_EQ(contents, sent);
    EXPECT_TRUE(remote.waitOut("greet ok"));

    // A kind the list does not keep is dropped from the service's list.
    l.server.post("/test/greetings", {{"to", Local::userId().toStdString()}, {"from", remote.userId()},
                                      {"content", "x"}, {"msgType", 3}});
    // Read by sender: both become read here and on the service.
    ASSERT_TRUE(await([&](const OLAsyncCallback& cb) { greetings->asyncSetGreetingsReadByUserId(peer, cb, nullptr); })
                    .successed());
    // Reads as "if it is from the peer, it is read"; greetings from other senders may be in either
    // state.
    for (const OLGreetingPtr& g : greetings->greetingList())
        EXPECT_TRUE(g->friendId != peer || g->isRead);
    ASSERT_TRUE(await([&](const OLAsyncCallback& cb) { greetings->asyncGetGreetingList(cb, nullptr); }).successed());
    // The service was given a third greeting, with msgType 3, so a count of before + 2 rather than
    // before + 3 shows that the fetch left it out.
    ASSERT_EQ(greetings->greetingList().size(), before + 2);
    for (const OLGreetingPtr& g : greetings->greetingList())
        EXPECT_TRUE(g->friendId != peer || g->isRead);

    // Cleared here and on the service.
    ASSERT_TRUE(await([&](const OLAsyncCallback& cb) { greetings->asyncClearGreetings(cb, nullptr); }).successed());
    EXPECT_TRUE(greetings->greetingList().isEmpty());
    // The list is already empty locally; the fetch proves that the service has nothing left to
    // return.
    ASSERT_TRUE(await([&](const OLAsyncCallback& cb) { greetings->asyncGetGreetingList(cb, nullptr); }).successed());
    EXPECT_TRUE(greetings->greetingList().isEmpty());
    remote.stop();
}

TEST_F(CorePeripheryE2E, StickersArriveAsChatMessagesOfType14)
{
    Remote remote("stickers");
    ASSERT_FALSE(remote.userId().empty()) << remote.log();
    const std::string me = Local::userId().toStdString();
    remote.command("sticker " + me + " wave");
    // The sticker itself (its local time whole seconds); the message box's entry for it may come too.
    const OLMessagePtr in =
        waitReceived([](const OLMessage& m) { return m.type() == 14 && m.localTime() % 1000 == 0; });
    ASSERT_TRUE(in) << remote.log();
    EXPECT_EQ(in->content(), "wave");
    EXPECT_EQ(in->fromId(), remote.number());
    EXPECT_EQ(in->toId(), Local::userId());
    EXPECT_GT(in->serverTime(), 0);

    OLMessagePtr sent;
    ASSERT_TRUE(await([&](const OLAsyncCallback& cb) {
                    Local::messages()->asyncSendMessageSurprise(remote.number(), QStringLiteral("hug"), &sent, cb, nullptr);
                }).successed());
    // The pattern contains the tid that the send wrote into sent, so only this very sticker
    // satisfies it, not another message of type 14.
    EXPECT_FALSE(remote.waitLine("received 1 " + me + " 14 " + sent->messageTid().toStdString()).empty()) << remote.log();
    remote.stop();
}

// The child records two seconds of a 440 Hz tone (amplitude 8000) through its recorder and sends them; this
// core downloads the file and plays it while the device is moved to the ear and away.
TEST_F(CorePeripheryE2E, AVoiceMessageRecordedThereIsPlayedHereFollowingTheProximity)
{
    Remote remote("voice");
    ASSERT_FALSE(remote.userId().empty()) << remote.log();
    remote.command("record " + Local::userId().toStdString() + " 2 440");
    // The group captures the message's tid, read as sent[1] below, so that the message awaited
    // here is exactly the one the child reports as sent.
    const std::vector<std::string> sent = remote.waitLine("sent \\S+ (\\S+) 2 0\n");
    ASSERT_FALSE(sent.empty()) << remote.log();
    const QString tid = QString::fromStdString(sent[1]);
    const OLMessagePtr in = waitReceived([&](const OLMessage& m) { return m.type() == 4 && m.messageTid() == tid; });
    ASSERT_TRUE(in) << remote.log();
    EXPECT_EQ(in->fromId(), remote.number());
    EXPECT_EQ(in->mediaLength(), 2);

    const OLAsyncResult got = await([&](const OLAsyncCallback& cb) {
        Local::messages()->asyncDownloadMessageAudio(in->content(), tid, cb);
    });
    ASSERT_TRUE(got.successed()) << got.error().code();
    QFile file(got.result().toString());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Two seconds at 50 frames a second make 100 frames, so the file is 6 + 1300 = 1306 bytes.
    // Each frame covers 20 ms, or 160 samples at 8 kHz, which gives the 16000 samples expected
    // from the decoders below.
    ASSERT_EQ(bytes.size(), qsizetype(6 + 100 * 13)) << "magic and 50 frames of 13 bytes a second";

    // The reference is the child's tone made again here, 16000 samples long, and put through the
    // recorder's own amplify() so that it is compared in amplified form.
    std::vector<int16_t> source = oltest::tone(440, 8000, 16000);
    std::transform(source.begin(), source.end(), source.begin(), AMRRecorder::amplify);
    // Decoding with ffmpeg checks the file independently of AMRPlayer, and the result then serves
    // as the reference for what the player puts out.
    const std::vector<int16_t> ffmpeg = oltest::decodeWithFfmpeg(bytes);
    ASSERT_EQ(ffmpeg.size(), size_t(16000));
    // The bound is looser than the 0.99 used for the player, because AMR is lossy and this
    // compares the tone before coding with the decoded sound. The later check compares two
    // decodings of the same bytes.
    EXPECT_GE(oltest::alignedCorrelation(source, ffmpeg, 400, 800), 0.8);

    // The session, the sensor, the output manager and the delegate are declared before the player,
    // which is handed pointers to them. Destruction runs in reverse, so they outlive it.
    oltest::FakeAudioSession session;
    oltest::SettableProximity proximity;
    AudioOutputMgr outputs(&session, &proximity);
    auto output = std::make_unique<oltest::RecordingAudioOutput>();
    // Taken before the unique_ptr is moved into the player, which owns the output from then on.
    // The samples are read through this pointer after stopPlay(), so the player has to keep the
    // output until it is destroyed itself.
    oltest::RecordingAudioOutput* speaker = output.get();
    struct Over : AMRPlayDelegate {
        int count = 0;
        void playOver() override { ++count; }
    } over;
    AMRPlayer player(&session, std::move(output), &outputs);
    ASSERT_TRUE(player.startPlay(file.fileName(), &over));
    EXPECT_TRUE(session.speakerRoute());
    EXPECT_TRUE(proximity.monitoring());
    // The test drives playback by hand, one step per playNext(), so the sensor changes between two
    // steps while the message is still playing.
    ASSERT_TRUE(speaker->playNext());
    proximity.setNear(true);
    // Checked straight after setNear() without a wait, so the route has to change within that
    // call.
    EXPECT_FALSE(session.speakerRoute()) << "at the ear: the earpiece";
    ASSERT_TRUE(speaker->playNext());
    proximity.setNear(false);
    EXPECT_TRUE(session.speakerRoute()) << "away: the loudspeaker";
    while (speaker->playNext()) {
    }
    // Checked before stopPlay(), so the single playOver() comes from reaching the end of the
    // message and not from the stop.
    EXPECT_EQ(over.count, 1);
    player.stopPlay();
    EXPECT_FALSE(outputs.switchMode());
    EXPECT_FALSE(proximity.monitoring());
    // The full count shows that no samples were dropped or repeated when the route changed twice
    // in mid-play.
    ASSERT_EQ(speaker->played().size(), size_t(16000)) << "two seconds at 8 kHz";
    EXPECT_GE(oltest::alignedCorrelation(ffmpeg, speaker->played(), 40, 800), 0.99);
    remote.stop();
}

using oltest::RecordingScheduler;

TEST_F(CorePeripheryE2E, RemindersAreScheduledAfterAddUpdateAndDelete)
{
    auto* reminders = static_cast<OLRemindManager*>(OLFactory::GetInstance()->remindManager());
    ASSERT_TRUE(reminders);
    RecordingScheduler scheduler;
    reminders->setScheduler(&scheduler);
    OLRemind r;
    r.person = QStringLiteral("奶奶");
    r.title = QStringLiteral("生日");
    // Three days ahead, so the reminder is still due in the future when it is added.
    r.remindTime = QDateTime::currentDateTime().addDays(3).toMSecsSinceEpoch();
    r.remindTypes = OLRemindAtTime;
    r.remindPeriod = OLRemindOnce;
    ASSERT_TRUE(await([&](const OLAsyncCallback& cb) { reminders->AsyncAddRemind(r, cb, nullptr); }).successed());
    // Exactly one entry: the reminder happens once and has a single type, OLRemindAtTime. The
    // alert text is the person and the title with a space between them.
    ASSERT_EQ(scheduler.scheduled.size(), 1u);
    EXPECT_EQ(scheduler.scheduled.front().alertBody, QStringLiteral("奶奶 生日"));

    // A copy of the stored reminder, which carries the Id that the update and the later deletion
    // refer to. The stored one is not touched by the new title until the update goes through.
    OLRemind changed = *reminders->getRemindList().last();
    changed.title = QStringLiteral("寿宴");
    ASSERT_TRUE(await([&](const OLAsyncCallback& cb) { reminders->AsyncUpdateRemind(changed, cb, nullptr); }).successed());
    // Still one entry and not two: after an update the old text must no longer be scheduled beside
    // the new one.
    ASSERT_EQ(scheduler.scheduled.size(), 1u);
    EXPECT_EQ(scheduler.scheduled.front().alertBody, QStringLiteral("奶奶 寿宴"));

    const int cancels = scheduler.cancels;
    ASSERT_TRUE(await([&](const OLAsyncCallback& cb) { reminders->AsyncDeleteRemind(changed.Id, cb, nullptr); }).successed());
    // Compared with the count taken just before, because adding and updating may have cancelled
    // too.
    EXPECT_GT(scheduler.cancels, cancels);
    EXPECT_TRUE(scheduler.scheduled.empty());
    // The manager outlives this test while the scheduler is a local variable, so the pointer is
    // taken back before the scheduler goes out of scope.
    reminders->setScheduler(nullptr);
}

} // namespace
