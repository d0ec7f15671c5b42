// The chat manager's SIP sends (pending pool, results, refusals, time-out and logout), incoming texts and
// message-box chat messages, the media file names, and the notice routing with its service-sender check.
#include "Base/OLEvents.h"
#include "Manager/OLMessageManager.h"
#include "Manager/OLNoticeManager.h"
#include "Utils/OLServerConfig.h"
#include "fixed_login_state.h"
#include "fixed_own_account.h"
#include "manual_wall_clock.h"
#include "recording_announcer.h"
#include "message_sender.h"
#include "Manager/OLNoticeManager.h"
#include "Manager/OLSurpriseManager.h"
#include "Utils/OLJsonParser.h"
#include "Utils/OLLibUtils.h"
#include "ol_test_wait.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

#include <optional>

namespace {

struct SentMessage {
    QString number, content, type;
};

// A manager whose bridge, clocks and account are the test's.
class ChatManager : public ::testing::Test {
protected:
    void SetUp() override
    {
        sender.send = [this](const QString& n, const QString& c, const QString& t, OLError* error) {
            sent.push_back({n, c, t});
            if (refuse) {
                if (fillRefusal)
                    OLSetError(error, OLMakeError(26000000, QString(), QStringLiteral("refused")));
                return -1;
            }
            return nextNumber++;
        };
        // The service clock starts 500 ms ahead of the device clock below, so a check on a time
        // also shows which of the two clocks the manager read.
        login.serverTimeMs = 1700000000000;
        account.userIdValue = QStringLiteral("100");
        account.mobileValue = QStringLiteral("13800000100");
        account.tokenValue = QStringLiteral("tok");
        manager.setClock(&clock);
        manager.setOwnAccount(&account);
        manager.setSendUsage(&usageLog);
    }
    // The sends reported, as "event:action".
    struct UsageLog final : OLSendUsage {
        QStringList lines;
        void reportUsage(const QString& e, const QString& a) override { lines << e + ":" + a; }
    };

    // The callback keeps only the pointer, so the vector must outlive the send. Each test
    // therefore declares its vectors first and waits for the results before it returns.
    OLAsyncCallback recorder(std::vector<OLAsyncResult>* into)
    {
        return OLAsyncCallback([into](const OLAsyncResult& r) { into->push_back(r); });
    }

    // Builds the report that ends a pending send; the local id is what ties it to the message. The
    // server time of 5 is far from either clock, so a message that took its time from the result
    // would be noticed.
    OLMessageSendResultPtr result(const QString& localId, bool ok, const QString& reason = {})
    {
        auto r = std::make_shared<OLMessageSendResult>();
        r->setLocalId(localId);
        r->setMessageTid(QStringLiteral("call-id-x12"));
        r->setServerTime(5);
        r->setIsSuccess(ok);
        r->setReason(reason);
        return r;
    }

    // The sender and the login state stand above the manager because their addresses go into its
    // constructor: members are built in the order of declaration and destroyed in reverse, so both
    // outlive it.
    oltest::MessageSender sender;
    oltest::FixedLoginState login;
    OLMessageManager manager{{.sender = &sender, .login = &login}};
    std::vector<SentMessage> sent;
    UsageLog usageLog;
    // An alias for the lines inside usageLog, so it has to be declared after that member.
    QStringList& usage = usageLog.lines;
    int nextNumber = 7;
    bool refuse = false, fillRefusal = true;
    // An alias, not a copy: adding to serverNow moves the service clock that the manager sees
    // through the login state.
    qint64& serverNow = login.serverTimeMs;
    // The clock is initialised from deviceNow and so must follow it in the class. Tests move time
    // by changing deviceNow and count on the clock following.
    qint64 deviceNow = 1699999999500;
    const oltest::ManualWallClock clock{deviceNow};
    oltest::FixedOwnAccount account;
};

TEST_F(ChatManager, TextsAndStickersCompleteByTheirOwnResults)
{
    std::vector<OLAsyncResult> first, second, sticker;
    OLMessagePtr a, b, s;
    OLError error;
    // Role 2 addresses a group, and the number handed to the transport gets the "gp_" prefix while
    // the message keeps the bare id: "7" is sent to "gp_7". Role 1 addresses a person.
    manager.asyncSendMessageText("7", 2, "to the group", &a, recorder(&first), &error);
    manager.asyncSendMessageText("55", 1, "to a person", &b, recorder(&second), &error);
    manager.asyncSendMessageSurprise("55", "s01", &s, recorder(&sticker), &error);
    // An assertion rather than an expectation, because the lines below index into sent.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].number, "gp_7");
    EXPECT_EQ(sent[0].type, "text/html-fragment-1.0");
    EXPECT_EQ(a->toId(), "7");
    EXPECT_EQ(a->role(), 2);
    EXPECT_EQ(sent[2].type, "text/x-surprise");
    EXPECT_EQ(s->type(), 14);
    EXPECT_EQ(s->role(), 1);
    // Status 1 means the send still waits for its result. The result turns it into 2 on success or
    // 3 on failure.
    EXPECT_EQ(a->sendStatus(), 1);
    EXPECT_EQ(a->fromId(), "100");
    EXPECT_EQ(manager.pendingSendCount(), 3);

    // Results in another order; one for a number nobody waits for changes nothing.
    manager.processMessageSendResult(result("99", true));
    // Moving the service clock between send and result lets the check on serverTime tell the
    // moment of the result from the moment of the send.
    serverNow += 1000;
    // The reasons differ on purpose. "ERROR_00221" has a text of its own for the user, while "not
    // online" below has none and gives an empty message.
    manager.processMessageSendResult(result(b->localId(), false, "ERROR_00221"));
    manager.processMessageSendResult(result(a->localId(), true));
    manager.processMessageSendResult(result(s->localId(), false, "not online"));
    // The callbacks are waited for rather than expected as soon as processMessageSendResult
    // returns; the checks that index the vectors depend on this.
    ASSERT_TRUE(oltest::waitUntil([&] { return first.size() + second.size() + sticker.size() == 3; }));
    EXPECT_TRUE(first[0].successed());
    EXPECT_EQ(a->sendStatus(), 2);
    EXPECT_EQ(a->messageTid(), "call-id-x12");
    EXPECT_EQ(a->serverTime(), serverNow); // the service clock at the result, not the result's time
    EXPECT_FALSE(second[0].successed());
    EXPECT_EQ(second[0].error().code(), 42000000);
    EXPECT_EQ(second[0].error().message(), QStringLiteral("对方设置了黑名单，不支持此操作！"));
    // A failed send does not take the tid its result carries. It uses its local id instead,
    // whereas the successful one above took "call-id-x12".
    EXPECT_EQ(b->messageTid(), b->localId());
    EXPECT_EQ(b->sendStatus(), 3);
    EXPECT_EQ(sticker[0].error().message(), QString(""));
    EXPECT_EQ(manager.pendingSendCount(), 0);
    // The sticker is reported under TextSend like the texts, and the stray result for "99" adds no
    // line: three sends, three lines.
    EXPECT_EQ(usage, (QStringList{"TextSend:2", "TextSend:1", "TextSend:2"}));
}

TEST_F(ChatManager, RefusalIsSeenByTheReturnedNumber)
{
    refuse = true;
    // The second round passes no error object and the transport fills none, so the return value of
    // -1 is the only sign of refusal. A manager that looked at the error instead would treat that
    // send as accepted.
    for (bool withErrorParameter : {true, false}) {
        SCOPED_TRACE(withErrorParameter);
        fillRefusal = withErrorParameter;
        std::vector<OLAsyncResult> results;
        OLMessagePtr m;
        OLError error;
        manager.asyncSendMessageText("55", 1, "hi", &m, recorder(&results), withErrorParameter ? &error : nullptr);
        // A refusal comes back through the callback as well, so a caller can rely on the callback
        // alone even when it passes no error object.
        ASSERT_TRUE(oltest::waitUntil([&] { return results.size() == 1; }));
        EXPECT_FALSE(results[0].successed());
        EXPECT_EQ(m->sendStatus(), 3);
        // The transport's -1 must not become the local id, or refused messages would share one id.
        // The message still gets an id, and its tid repeats it.
        EXPECT_NE(m->localId(), "-1");
        EXPECT_EQ(m->messageTid(), m->localId());
        EXPECT_EQ(m->serverTime(), serverNow);
        // A refused send may not stay in the pool, where a later time-out would fail it a second
        // time.
        EXPECT_EQ(manager.pendingSendCount(), 0);
        if (withErrorParameter) {
            EXPECT_EQ(error.code(), 26000000);
        }
    }
}

TEST_F(ChatManager, PendingSendsFailAfterTheTimeOutAndAtLogout)
{
    std::vector<OLAsyncResult> old, young, atLogout;
    OLMessagePtr a, b;
    OLError error;
    manager.asyncSendMessageText("55", 1, "old", &a, recorder(&old), &error);
    deviceNow += 30000;
    manager.asyncSendMessageText("55", 1, "young", &b, recorder(&young), &error);
    // Brings the first send to one millisecond short of the time-out and the second to 30001 ms
    // short, so neither may go yet. One more millisecond makes the first exactly as old as the
    // limit, which is enough to expire it.
    deviceNow += OLMessageManager::kPendingTimeoutMs - 30000 - 1;
    manager.expirePendingSends();
    EXPECT_EQ(manager.pendingSendCount(), 2);
    deviceNow += 1;
    manager.expirePendingSends();
    ASSERT_TRUE(oltest::waitUntil([&] { return old.size() == 1; }));
    EXPECT_EQ(old[0].error().code(), 42000000);
    EXPECT_EQ(a->sendStatus(), 3);
    EXPECT_EQ(manager.pendingSendCount(), 1);
    // A late result for the expired send changes nothing.
    manager.processMessageSendResult(result(a->localId(), true));
    EXPECT_EQ(a->sendStatus(), 3);

    // Reset ends what is still waiting by failing it with the same code as a time-out, so the
    // callback of the young send runs instead of being dropped.
    manager.reset();
    ASSERT_TRUE(oltest::waitUntil([&] { return young.size() == 1; }));
    EXPECT_EQ(young[0].error().code(), 42000000);
    EXPECT_EQ(b->sendStatus(), 3);
    EXPECT_EQ(manager.pendingSendCount(), 0);
}

TEST_F(ChatManager, IncomingTextsAndBoxMessages)
{
    std::vector<OLMessagePtr> received;
    // Collects what the manager announces: the notification's result holds the message pointer in
    // a variant.
    OLEventHandler(QLatin1String(OLEventMessageReceived))
        .attachBlock([&](const OLNotification& n) { received.push_back(n.object()->result().value<OLMessagePtr>()); },
                     &manager);
    struct TextCase {
        const char* dest;
        int role;
        const char* toId;
    };
    // "gp_42" loses its prefix and becomes a message to group 42. A bare "gp_" names no group, so
    // it is read as a message to a person, and the receiver is then the own account's id, 100.
    for (const TextCase& c : {TextCase{"gp_42", 2, "42"}, TextCase{"100", 1, "100"}, TextCase{"gp_", 1, "100"}}) {
        SCOPED_TRACE(c.dest);
        received.clear();
        auto notice = std::make_shared<OLOriginalSipNotice>();
        notice->setType("text/html-fragment-1.0");
        notice->setBody("hello");
        notice->setMessageTid("cid77");
        notice->setFromUserId("55");
        notice->setServerTime(1234000);
        notice->setDestId(c.dest);
        manager.processNotificationMessageTextReceived(notice);
        // Waiting for exactly one message works here because each of these cases must announce
        // something.
        ASSERT_TRUE(oltest::waitUntil([&] { return received.size() == 1; }));
        EXPECT_EQ(received[0]->role(), c.role);
        EXPECT_EQ(received[0]->toId(), c.toId);
        EXPECT_EQ(received[0]->serverTime(), 1234000);
        // The local time is the device clock cut to whole seconds: 1699999999500 becomes
        // 1699999999000. The server time, in contrast, comes from the notice unchanged.
        EXPECT_EQ(received[0]->localTime(), deviceNow / 1000 * 1000);
        // Local ids belong to own sends, so an incoming message has none.
        EXPECT_TRUE(received[0]->localId().isNull());
        EXPECT_EQ(received[0]->content(), "hello");
    }

    struct BoxCase {
        const char* name;
        int entryType, type;
        const char* from;
        bool fires;
    };
    // Of the chat entries, 655 for a person and 625 for a group, texts and stickers announce
    // nothing here; they also come in as SIP notices. Own messages are silent too, apart from the
    // call record of type 9.
    const BoxCase boxes[] = {
        {"peer's picture", 655, 2, "55", true},     {"peer's text", 655, 1, "55", false},
        {"peer's sticker", 655, 14, "55", false},   {"group sticker", 625, 14, "55", false},
        {"own picture", 655, 2, "100", false},      {"own call record", 655, 9, "100", true},
        {"group picture", 625, 2, "55", true},      {"other entry type", 600, 2, "55", false},
    };
    for (const BoxCase& c : boxes) {
        SCOPED_TRACE(c.name);
        received.clear();
        auto m = std::make_shared<OLMessage>();
        m->setType(c.type);
        m->setFromId(c.from);
        manager.processMessageInfoNew(c.entryType, m);
        // Some cases expect no event, and waiting for a count of zero would succeed at once.
        // Draining the queue first gives a wrongly posted event the chance to show up.
        oltest::drainEvents();
        EXPECT_EQ(received.size(), c.fires ? 1u : 0u);
    }
}

TEST_F(ChatManager, TrimmingDropsOnlyTheNewestRunOfMessagesInsideTheMargin)
{
    // serverNow less 3 s is the limit: later messages at the end go, the first one not later stops the walk.
    const qint64 limit = serverNow - 3000;
    // In "newest run goes" the walk starts at the end: serverNow + 500 and limit + 1 are later
    // than the limit and go, then the message exactly at the limit ends it. In "a late one before
    // an old one stays" the last message ends the walk immediately, so the late one ahead of it is
    // never reached.
    const struct {
        const char* name;
        std::vector<qint64> times; // oldest first
        int kept;
    } cases[] = {
        {"empty", {}, 0},
        {"all old", {limit - 10, limit - 5}, 2},
        {"exactly at the limit stays", {limit - 10, limit}, 2},
        {"newest run goes", {limit - 10, limit, limit + 1, serverNow + 500}, 2},
        {"a late one before an old one stays", {limit + 100, limit - 1}, 2},
        {"all late", {limit + 1, limit + 2}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OLMessageList list;
        for (qint64 t : c.times) {
            auto m = std::make_shared<OLMessage>();
            m->setServerTime(t);
            list.append(m);
        }
        // Copying the list copies the shared pointers, so comparing addresses afterwards proves
        // that the very same messages stayed at the front in their old order.
        const OLMessageList before = list;
        manager.trimNewestMsg(list);
        ASSERT_EQ(list.size(), c.kept);
        for (int i = 0; i < c.kept; ++i)
            EXPECT_EQ(list[i].get(), before[i].get());
    }
}

// A tid of letters, digits, dot, hyphen and underscore serves as the file name directly; others
// are replaced by their MD5. The names "." and ".." need a rule of their own, since they contain
// permitted characters only.
TEST(ChatMediaFiles, NamesThatCannotLeaveTheFolder)
{
    const struct {
        const char* tid;
        bool plain;
    } cases[] = {{"b3f9-12.a_B", true}, {"..", false}, {".", false}, {"", false},
                 {"../../etc/passwd", false}, {"a/b", false}, {"x y", false}, {"call@host12", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tid);
        const QString name = OLMessageManager::mediaFileName(QString::fromUtf8(c.tid), ".amr");
        EXPECT_EQ(name, (c.plain ? QString::fromUtf8(c.tid) : OLLibUtils::md5OfString(QString::fromUtf8(c.tid))) + ".amr");
    }
}

// Puts a handler behind each notice type and one behind texts, so a test delivers a raw SIP notice
// and then reads in routed and texts where it ended up.
class NoticeRouting : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A value unlike the times in the bodies, so a createAt filled from the service clock is
        // easy to recognise.
        login.serverTimeMs = 424242;
        notices.setLoginState(&login);
        config.setConfig({{QStringLiteral("sip-notice-sender"), QStringLiteral("10000")}});
        notices.setServerConfig(&config);
        // Registering the whole range matters for the negative cases: an empty routed then means
        // that no type was chosen, not that the chosen one lacked a handler.
        for (int type = 0; type <= OLSipNotificationType::Last; ++type)
            notices.setHandler(type, [this](const OLSipNotification& n) { routed.push_back(n); });
        notices.setTextHandler([this](const OLOriginalSipNoticePtr& n) { texts << n->body(); });
    }
    // Tests read routed and texts right after this call without waiting, so the handlers have to
    // run before processOriginalSipNotice returns.
    void deliver(const char* type, const char* from, const char* body)
    {
        auto n = std::make_shared<OLOriginalSipNotice>();
        n->setType(type);
        n->setFromUserId(from);
        n->setBody(QString::fromUtf8(body));
        notices.processOriginalSipNotice(n);
    }
    oltest::FixedLoginState login;
    OLServerConfig config;
    OLNoticeManager notices;
    std::vector<OLSipNotification> routed;
    QStringList texts;
};

TEST_F(NoticeRouting, ContentTypesAndTheServiceSender)
{
    struct Case {
        const char* name;
        const char* type;
        const char* from;
        const char* body;
        int routedType; // -2: nothing routed
        qint64 createAt;
    };
    // The code in the body is mapped to an internal type: 106 gives 4, 200 gives 5 and "502",
    // accepted as digits in a string, gives 22. A body without createAt takes the service clock,
    // 424242. The sender and the exact spelling of the content type are checked as well.
    const Case cases[] = {
        {"box entry from the service", "text/plain", "10000", R"({"noticeType":106,"createAt":5,"extraInfo":{}})", 4, 5},
        {"box entry from a user", "text/plain", "55", R"({"noticeType":106,"extraInfo":{}})", -2, 0},
        {"voice notice as plain", "text/voice", "10000", R"({"noticeType":200})", 5, 424242},
        {"code as digits", "text/plain", "10000", R"({"noticeType":"502"})", 22, 424242},
        {"unmapped code", "text/plain", "10000", R"({"noticeType":201})", -2, 0},
        {"no code", "text/plain", "10000", R"({"senderId":1})", -2, 0},
        {"null code", "text/plain", "10000", R"({"noticeType":null})", -2, 0},
        {"array body", "text/plain", "10000", R"([1,2])", -2, 0},
        {"not JSON", "text/plain", "10000", "noticeType", -2, 0},
        {"other letter case", "Text/Plain", "10000", R"({"noticeType":106})", -2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        routed.clear();
        deliver(c.type, c.from, c.body);
        if (c.routedType == -2) {
            EXPECT_TRUE(routed.empty());
            continue;
        }
        // Stops here on a wrong count, because the checks below index the first element.
        ASSERT_EQ(routed.size(), 1u);
        EXPECT_EQ(routed[0].type(), c.routedType);
        EXPECT_EQ(routed[0].createAt(), c.createAt);
        EXPECT_TRUE(routed[0].isOnline());
    }
    // Without a configured sender no JSON notice is obeyed; texts come from anyone.
    config.setConfig({});
    routed.clear();
    deliver("text/plain", "", R"({"noticeType":106})");
    // The text comes from user 55, who is not the service sender, and still reaches the text
    // handler: the sender check covers JSON notices only.
    deliver("text/html-fragment-1.0", "55", "hi");
    EXPECT_TRUE(routed.empty());
    EXPECT_EQ(texts, QStringList{"hi"});
}

// An incoming sticker is a message of type 14 whose content is the sticker code; a body that is no plain code
// (cut short to nothing, text, a path, a document) is refused and announces nothing.
TEST(IncomingSticker, ACodeIsAMessageAndAnythingElseIsRefused)
{
    OLSurpriseManager manager;
    oltest::FixedOwnAccount account;
    account.userIdValue = QStringLiteral("100");
    account.mobileValue = QStringLiteral("13800000000");
    const qint64 now = 1700000000123;
    // The 123 ms in the start time show that the local time of a sticker is cut to whole seconds,
    // as it is for texts.
    const oltest::ManualWallClock clock(now);
    oltest::RecordingAnnouncer announcer;
    std::vector<OLMessagePtr>& received = announcer.received;
    manager.setOwnAccount(&account);
    manager.setClock(&clock);
    manager.setAnnouncer(&announcer);
    // The body has to be a code from start to end. The trailing newline is a case of its own
    // because in Perl-style patterns "$" also matches just before a final newline, so a pattern
    // ending that way would let "rose\n" pass.
    const struct {
        const char* body;
        bool taken;
    } cases[] = {{"rose", true},     {"s-01_b.2", true}, {"", false},           {"ro se", false},
                 {"../rose", false}, {"名字", false},    {R"({"code":"rose"})", false}, {"rose\n", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        received.clear();
        auto notice = std::make_shared<OLOriginalSipNotice>();
        notice->setType(QLatin1String(OLSipContentTypeSurprise));
        notice->setBody(QString::fromUtf8(c.body));
        notice->setMessageTid(QStringLiteral("cid9"));
        notice->setFromUserId(QStringLiteral("55"));
        notice->setServerTime(1234000);
        // The announcer is called before this returns, so the count can be checked without
        // waiting, for refused bodies too.
        manager.processNotificationMessageSurpriseReceived(notice);
        ASSERT_EQ(received.size(), c.taken ? 1u : 0u);
        if (c.taken) {
            EXPECT_EQ(received[0]->type(), OLMessageType::Surprise);
            EXPECT_EQ(received[0]->content(), QString::fromUtf8(c.body));
            EXPECT_EQ(received[0]->messageTid(), "cid9");
            EXPECT_EQ(received[0]->localTime(), 1700000000000);
        }
    }
}

TEST_F(NoticeRouting, OfflineNotices)
{
    OLJsonParser reply;
    // The bare 5 in the array is not an object and is skipped, which leaves four notices out of
    // five elements. The line break inside the raw string is plain white space to JSON.
    ASSERT_TRUE(reply.parse(R"({"notices":[{"type":101,"senderId":"7"},{"type":0,"friendId":8,"senderId":"9"},
        5,{"type":300},{"type":106,"extraInfo":{"a":1}}]})"));
    // Parsing is static: it needs neither the configured sender nor the login state, and no
    // handler runs.
    const QList<OLSipNotification> list = OLNoticeManager::parseOfflineNotifications(reply);
    ASSERT_EQ(list.size(), 4);
    EXPECT_EQ(list[0].type(), 1);
    EXPECT_EQ(list[0].userId(), "7");
    EXPECT_FALSE(list[0].isOnline());
    // A missing createAt stays 0 here, unlike a live notice, which takes the service clock.
    EXPECT_EQ(list[0].createAt(), 0);
    EXPECT_EQ(list[1].type(), 0);
    // The second notice carries both ids, and friendId wins over senderId; the number 8 is read as
    // text.
    EXPECT_EQ(list[1].userId(), "8");
    EXPECT_EQ(list[2].type(), 8);
    // Offline notices use another mapping than live ones: 106 gives 4 when it arrives live but -1
    // here. The notice is still kept in the list, with its extra data.
    EXPECT_EQ(list[3].type(), -1);
    EXPECT_TRUE(list[3].extra().isObject());
}

} // namespace
