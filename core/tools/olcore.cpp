// olcore: the core library from the command line. It starts the session on its own data folder as the
// application does (settings from resources/AppInfo.json, OL_CONFIG_ADDRESS and OL_APPINFO_<key> override
// them), logs in, and places, answers and ends calls through the call manager; it also drives the
// random-call pool, and sends, pages, marks and downloads chat messages through the chat manager. The password
// comes from the environment variable OLCORE_PASSWORD, never from the command line.
//
//   OL_CONFIG_ADDRESS=http://127.0.0.1:18080/config olcore --data /tmp/a --guest --answer
//   OLCORE_PASSWORD=... olcore --data /tmp/b --passport 13800000000 --call 10001 --video --hangup-after 2000
//
// Options: --call N [--video] places one call once logged in; --answer answers every incoming call
// (--answer-after MS waits that long first); --decline ends every incoming call before the answer;
// --hangup-after MS ends each call MS milliseconds after it connects; --commands FILE is read as it grows,
// one command a line: "call N [video] [random]" (random: marked as a random call), "answer", "hangup", "records",
// "pool enter S", "pool exit", "pool random",
// "pool list N", "quit", and the chat commands:
//   text PEER TEXT... | grouptext GROUP TEXT... | sticker PEER CODE
//   picture PEER FILE WIDTH HEIGHT | voice PEER FILE SECONDS | video PEER FILE SECONDS WIDTH HEIGHT FRAMEFILE
//   forward PEER SHAREID POSTROLE TEXT...     a feed post (role 7, 4 or 20) forwarded to a person
//   page PEER ROLE COUNT [LOCATEID older|newer]  a history page (role 1 a person, 2 a group)
//   read PEER ROLE | played FROM TID | delete TID FROM TO TYPE | clear PEER
//   download audio|video URL TID
//   record PEER SECONDS HZ          a voice message recorded from a tone of HZ (the tool's own microphone, fed
//                                   as fast as the recorder takes it) and sent as "voice" does
// and the family feed commands:
//   feed refresh|more [USERID]     the family list (or one relative's own list)
//   feed show                      one "feed post" line per post of the family list
//   feed video SHAREID             the video of that post of the family list downloaded
//   post text TEXT... | post link URL PICTUREURL TEXT... | post pictures WIDTH HEIGHT FILE...
//   post video FILE SECONDS WIDTH HEIGHT FRAMEFILE TEXT...
//   comment OBJECTID [@USERID] TEXT... | praise AUTHORID OBJECTID | unpraise OBJECTID | delete SHAREID
//   greet PEER TEXT...                        a greeting
//   convread PEER                             the conversation with PEER marked read
//   alias NAME                                the own alias ("alias ok", or "alias error CODE REASON")
// PEER of picture and voice may be "gp_GROUP" for a group. Relatives and the black list:
//   relate PEER CODE | confirm PEER CODE | unrelate PEER   ask PEER to be a relative, confirm their request, end it
//   modconfirm PEER                    accept the relation names PEER asked for
//   buddies | stored PEER                   the relatives list; how many messages with PEER the store holds
//   black add PEER | black remove PEER | black list
// Groups:
//   group create NAME [LMTGENDER [LMTAREA [DESCRIPTION...]]] | group mine | group recommend [AREA [GENDER]]
//   group show | group join ID | group decide ID USERID 1|2|3 | group delete ID | group users ID
//   group detail ID | group check
// The group quiz:
//   quiz preview GROUP | quiz question GROUP | quiz answer GROUP QID QTIME ANSWER | quiz fast QID QTIME
//   quiz urank | quiz grank GROUP | quiz devote GROUP | quiz records GROUP | quiz detail GROUP QID QTIME
// Member points:
//   points list [COUNT] | points more COUNT | points code | points submit CODE
// Flowers and gifts:
//   flower send PEER | flower contest PEER OBJECTID CATEGORY COUNT | flower counts PEER... | flower received
//   flower sent | flower mine CATEGORY | flower post OBJECTID CATEGORY
//   gift catalogue [COUNT] | gift send PEER,PEER... GIFTID TITLE CONTENT | gift mine [LASTID] | gift sent
//   gift receive ID | gift delete ID | gift check | gift recommend | gift carousel
// The anonymous feed (CHANNEL 0 newest, 1 own, 2 hot, 3 by hour; SPEC "-" for no topic):
//   anony list [CHANNEL] | anony show [CHANNEL] | anony post SPEC 0|1 TEXT... | anony picture WIDTH HEIGHT FILE...
//   anony video FILE SECONDS WIDTH HEIGHT FRAMEFILE TEXT... | anony forward SHAREID TEXT...
//   anony comment OBJECTID [@USERID:FLOOR] TEXT... | anony praise AUTHORID OBJECTID | anony delete SHAREID
//   anony report share|comment AUTHORID ID | anony block AUTHORID | anony blockcomment AUTHORID | anony unread
// The contests (ROLE 4 baby show, 20 hot mom):
//   contest list ROLE CHANNEL | contest show ROLE CHANNEL | contest voting ROLE
//   contest vote AUTHORID OBJECTID ROLE | contest comment ROLE OBJECTID TEXT... | contest flower ROLE OBJECTID COUNT
//
// Output, one line per event on standard output:
//   login STATUS USERID                  every login status (USERID empty while unknown)
//   callstatus CALLID STATUS ERRORCODE   every call status (ERRORCODE 0 without an error)
//   callrecord PEER in|out answered|missed|refused voice|video TALKSECONDS, then "records end"   on "records"
//   network LEVEL                        the network quality of the running call
//   pool enter TYPE | pool exit ok | pool random USERID|none | pool list [USERID...]
//   pool OPERATION error CODE            a pool operation that failed
//   sent LOCALID TID STATUS ERRORCODE    the end of a send (STATUS 2 sent, 3 failed; LOCALID "-" when the
//                                        send was refused before a record existed)
//   received ROLE FROM TYPE TID          every "ol.event.messagereceived"
//   page TID...                          a history page, in the order given | page error CODE
//   read|played|delete|clear ok          a mark or deletion done | OPERATION error CODE
//   download PATH                        a downloaded file | download error CODE
//   feed list|page SHAREID...            a refreshed list | a further page | feed error CODE
//   feed post SHAREID OBJECTID USERID TYPE COMMENTS PRAISETOTAL PRAISED PUSHERS COMMENTIDS PICTURES
//                                        (PUSHERS and COMMENTIDS joined by ",", "-" when none; PICTURES the
//                                        post's count of pictures)
//   feed video PATH                      the downloaded video of a post | feed video error CODE
//   feed update | feed own               the family lists changed | the own list changed
//   post TYPE TID STATE ERRORCODE        a post's end (STATE 2 done, 3 failed)
//   comment TID ERRORCODE | praise|unpraise|delete ok|error CODE
//   notice 900 new | notice 1100 COMMENTID TID   a relative's new post | a relative's comment
//   unread N                             the unread count of the new-comment list after a change
//   relate|confirm|modconfirm|unrelate ok | OPERATION error CODE
//   buddies [ID:RELATIONTYPE...]         the relatives list in order | stored N
//   buddyready 1|0 CODE                  every end of a list sync | buddyupdate  the list gained or lost people
//   boxnew TYPE FRIENDID RELATIONTYPE    every message-box entry that arrived by notice
//   black add|remove|list [ID...]        the black list after the operation | black OPERATION error CODE
//   greet|convread ok | OPERATION error CODE
//   conversations [PEER:UNREAD...]       every change of the conversation list, in its order
//   group OPERATION RESULT | group OPERATION ok | group OPERATION error CODE   a group operation's answer
//                                        (groups as ID:STATE:MYSTATE:MYROLE:COUNT, members as ID:STATUS:ROLE,
//                                        check as SCORE FREEZEN, create as ID STATE)
//   grouplist [ID:STATE:MYSTATE:MYROLE:COUNT...]  every "ol.event.grouplistupdate": my groups
//   groupmember ID COUNT | groupmember -  every "ol.event.groupmemeberstatuschanged"
//   quiz OPERATION RESULT | quiz OPERATION error CODE   a quiz operation's answer: preview THIS NEXT CURRENT
//                                        GROUPSCORE GROUPRANK QID; question QID THIS WAIT TYPE OPTION...;
//                                        answer ISRIGHT GETSCORE USERSCORE GROUPSCORE; fast USERID:ANSWER...;
//                                        urank|grank|devote OWNRANK:OWNSCORE ID:RANK:SCORE...;
//                                        records QID:QTIME:USERID,USERID...; detail QID ANSWER USERID:ANSWER:GETSCORE...
//   event anony.user|anony.common|anony.new | event anony.realtime COMMENTID TID | event anony.unread N
//   event contest.common | event contest.realtime COMMENTID TID
//   anony list|page SHAREID... | anony OPERATION ok|error CODE | anony post|picture|video|forward TID STATE ERRORCODE
//   anony comment TID FLOOR ERRORCODE
//   anony record SHAREID OBJECTID USERID ALIAS BALIAS TYPE STATUS COMMENTCOUNT SPEC TEXT   (a line per cached post)
//   anony floor OBJECTID COMMENTID TID FLOOR TYPE     (a line per comment of the shown posts)
//   contest list SHAREID... | contest record SHAREID OBJECTID USERID VOTES PRAISED FLOWERS | contest voting OBJECTID...
//   contest vote TOTAL | contest OPERATION ok|error CODE
//   points list|more TOTAL ID:TYPE:SCORE... | points code CODE | points submit ok | points OPERATION error CODE
//                                        (list and more: the cached entries of known type after the page)
//   flower OPERATION RESULT | flower OPERATION error CODE [MESSAGE]   a flower operation's answer: send and
//                                        contest RECEIVEDCOUNT TODAY; counts USERID:TOTAL:TOUSER:TODAY...;
//                                        received|sent|mine|post TODAY FRIENDID:TYPE:TOTAL:TODAYTOFRIEND...
//   flower received                      every "ol.event.flowerreceived"
//   gift OPERATION RESULT | gift OPERATION error CODE   a gift operation's answer: catalogue, recommend and
//                                        carousel GIFTID...; mine|sent USERGIFTID:GIFTID:FROM:TO:STATUS...;
//                                        check 1|0; send, receive and delete ok
//   gift new | gift mylist N             every "ol.event.newgiftreceived" | every "ol.event.mygiftlistupdate"
// Exit status: with nothing asked (no --call, no --commands) it runs until stopped (SIGINT, SIGTERM) and
// ends 0; otherwise 0 once every call placed has ended, every pool operation has answered and "quit" was
// read; 1 when the login fails or the service's configuration does not arrive within 30 s; 2 on a usage error.
#include "Base/OLAsyncCallback.h"
#include "Base/OLCall.h"
#include "Base/OLEvents.h"
#include "Session/OLSession.h"
#include "Base/OLLoginStatusChangedArgs.h"
#include "Helper/OLPersistentHelper.h"
#include "Manager/Model/OLBuddy.h"
#include "Manager/Model/OLCallInfo.h"
#include "Manager/Model/OLLoginAccount.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLAppManager.h"
#include "Manager/OLBlackListManager.h"
#include "Manager/OLBuddyManager.h"
#include "Manager/OLMessageInfoManager.h"
#include "Helper/OLMessageDBHelper.h"
#include "Manager/OLCallManager.h"
#include "Manager/OLConversationManager.h"
#include "Manager/OLGreetingManager.h"
#include "Manager/OLGroupGameManager.h"
#include "Manager/OLGroupManager.h"
#include "Manager/OLMemberPointsManager.h"
#include "Manager/OLFlowerManager.h"
#include "Manager/OLGiftManager.h"
#include "Manager/OLLoginEnvironment.h"
#include "Manager/OLLoginManager.h"
#include "Manager/OLMessageManager.h"
#include "Manager/OLMessageBoardManager.h"
#include "Manager/OLShareManager.h"
#include "Manager/OLAnonyShareManger.h"
#include "Manager/OLBabyShareManger.h"
#include "Manager/Model/OLBabyShareList.h"
#include "Manager/Model/OLShare.h"
#include "Manager/SDKManager.h"
#include "EngineSdk/EngineSdk.h"
#include "Media/AMRRecorder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &c, 1);
}

void say(const QString& line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

template <typename T>
bool is(const QVariant& v)
{
    return v.metaType() == QMetaType::fromType<T>();
}

// The result's list of T, each item as FORMAT prints it, joined by blanks.
template <typename T, typename Format>
QString eachOf(const OLAsyncResult& r, Format format)
{
    QStringList out;
    for (const T& item : r.result().value<QList<T>>())
        out << format(item);
    return out.join(QLatin1Char(' '));
}

// A command of one family ("flower send PEER"): its operation word, the name its answer lines begin with
// ("flower send") and how many words it has, the family's own included.
struct FamilyCommand {
    QString op;
    QString name;
    int n = 0;
};

// The command when WORDS begin with FAMILY and hold at least minWords words; none otherwise.
std::optional<FamilyCommand> familyCommand(const QStringList& words, QLatin1String family, int minWords = 2)
{
    if (words.value(0) != family || words.size() < minWords)
        return std::nullopt;
    return FamilyCommand{words[1], QString(family) + QLatin1Char(' ') + words[1], int(words.size())};
}

// A microphone that hears a tone: feed() fills one buffer after another and hands each to the recorder on the
// calling thread, until the tone's samples are used up.
class ToneInput : public OLAudioInputQueue {
public:
    ToneInput(double hz, size_t samples) : m_hz(hz), m_total(samples) {}
    bool start(size_t bufferBytes, int, FilledHandler onFilled) override
    {
        m_bufferSamples = bufferBytes / sizeof(int16_t);
        m_handler = std::move(onFilled);
        return true;
    }
    void stop() override { m_handler = nullptr; }
    bool peakLevel(float* level) const override
    {
        *level = 0.5f;
        return true;
    }
    // Hands over the next buffer; false when stopped or the tone is over.
    bool feed()
    {
        if (!m_handler || m_at >= m_total)
            return false;
        std::vector<int16_t> buf(m_bufferSamples);
        for (int16_t& v : buf) {
            v = m_at < m_total ? int16_t(std::lround(8000 * std::sin(2 * M_PI * m_hz * double(m_at) / OLVoiceSampleRate)))
                               : int16_t(0);
            ++m_at;
        }
        m_handler(buf.data(), buf.size());
        return true;
    }

private:
    double m_hz;
    size_t m_total;
    size_t m_at = 0;
    size_t m_bufferSamples = 0;
    FilledHandler m_handler;
};

void usage()
{
    std::fprintf(stderr,
                 "usage: olcore --data DIR (--guest | --passport P) [options]\n"
                 "  --call N            call N once logged in\n"
                 "  --video             the call placed with --call is a video call\n"
                 "  --answer            answer incoming calls\n"
                 "  --answer-after MS   answer MS milliseconds after the call rings\n"
                 "  --decline           end incoming calls before the answer\n"
                 "  --hangup-after MS   end each call MS milliseconds after it connects\n"
                 "  --commands FILE     read commands from FILE as it grows\n"
                 "The password of --passport comes from OLCORE_PASSWORD.\n");
}

struct Options {
    QString data, passport, callNumber, commandsFile;
    bool guest = false, video = false, answer = false, decline = false;
    int answerAfterMs = -1, hangupAfterMs = -1;
};

bool parseOptions(const QStringList& args, Options& o)
{
    for (int i = 1; i < args.size(); ++i) {
        const QString& opt = args[i];
        if (opt == QLatin1String("--guest")) {
            o.guest = true;
        } else if (opt == QLatin1String("--video")) {
            o.video = true;
        } else if (opt == QLatin1String("--answer")) {
            o.answer = true;
        } else if (opt == QLatin1String("--decline")) {
            o.decline = true;
        } else if (i + 1 < args.size()) {
            const QString val = args[++i];
            bool number = true;
            if (opt == QLatin1String("--data"))
                o.data = val;
            else if (opt == QLatin1String("--passport"))
                o.passport = val;
            else if (opt == QLatin1String("--call"))
                o.callNumber = val;
            else if (opt == QLatin1String("--commands"))
                o.commandsFile = val;
            else if (opt == QLatin1String("--answer-after"))
                o.answerAfterMs = val.toInt(&number);
            else if (opt == QLatin1String("--hangup-after"))
                o.hangupAfterMs = val.toInt(&number);
            else
                return false;
            if (!number)
                return false;
        } else {
            return false;
        }
    }
    if (o.answerAfterMs >= 0)
        o.answer = true;
    return !o.data.isEmpty() && (o.guest != !o.passport.isEmpty()) && !(o.answer && o.decline);
}

// The program's work on the main thread: login, calls, commands, pool, and when to end.
class Driver : public QObject {
public:
    Driver(Options o, bool asked, const OLSessionManagers& managers) : m_o(std::move(o)), m_asked(asked), m_m(managers)
    {
        m_m.login->eventLoginStatuschanged().attachBlock(
            [this](const OLNotification& n) { onLoginStatus(n); }, this);
        m_m.calls->eventCallStatusChange().attachBlock([this](const OLNotification& n) { onCallStatus(n); },
                                                               this);
        m_m.calls->eventNetworkIndication().attachBlock(
            [](const OLNotification& n) {
                const auto args = n.object() ? n.object()->result().value<OLNetworkIndicationArgsPtr>() : nullptr;
                say(QStringLiteral("network %1").arg(args ? args->indication() : 0));
            },
            this);
        m_m.messages->eventMessageReceived().attachBlock(
            [](const OLNotification& n) {
                const OLMessagePtr m = n.object() ? n.object()->result().value<OLMessagePtr>() : nullptr;
                if (m)
                    say(QStringLiteral("received %1 %2 %3 %4").arg(m->role()).arg(m->fromId()).arg(m->type()).arg(m->messageTid()));
            },
            this);
        OLShareManager* shares = m_m.shares;
        shares->eventShareCommonUpdate().attachBlock([](const OLNotification&) { say(QStringLiteral("feed update")); }, this);
        shares->eventShareUserUpdate().attachBlock([](const OLNotification&) { say(QStringLiteral("feed own")); }, this);
        shares->eventShareCommonNew().attachBlock([](const OLNotification&) { say(QStringLiteral("notice 900 new")); }, this);
        shares->eventRealTimeCommentUpdate().attachBlock(
            [](const OLNotification& n) {
                if (const OLCommentPtr c = n.object() ? n.object()->result().value<OLCommentPtr>() : nullptr)
                    say(QStringLiteral("notice 1100 %1 %2").arg(c->commentId(), c->tid()));
            },
            this);
        shares->eventUnReadCountChanged().attachBlock(
            [shares](const OLNotification&) { say(QStringLiteral("unread %1").arg(shares->countUnreadRealTimeComment())); }, this);
        OLAnonyShareManger* anony = m_m.anony;
        anony->eventShareUserUpdate().attachBlock([](const OLNotification&) { say(QStringLiteral("event anony.user")); }, this);
        anony->eventShareCommonUpdate().attachBlock([](const OLNotification&) { say(QStringLiteral("event anony.common")); }, this);
        anony->eventShareCommonNew().attachBlock([](const OLNotification&) { say(QStringLiteral("event anony.new")); }, this);
        anony->eventRealTimeCommentUpdate().attachBlock(
            [](const OLNotification& n) {
                const OLCommentPtr c = n.object() ? n.object()->result().value<OLCommentPtr>() : nullptr;
                if (c)
                    say(QStringLiteral("event anony.realtime %1 %2").arg(c->commentId(), c->tid()));
            },
            this);
        anony->eventUnReadCountChanged().attachBlock(
            [anony](const OLNotification&) { say(QStringLiteral("event anony.unread %1").arg(anony->countUnreadRealTimeComment())); }, this);
        OLBabyShareManger* contests = m_m.contests;
        contests->eventShareCommonUpdate().attachBlock([](const OLNotification&) { say(QStringLiteral("event contest.common")); }, this);
        contests->eventRealTimeCommentUpdate().attachBlock(
            [](const OLNotification& n) {
                const OLCommentPtr c = n.object() ? n.object()->result().value<OLCommentPtr>() : nullptr;
                if (c)
                    say(QStringLiteral("event contest.realtime %1 %2").arg(c->commentId(), c->tid()));
            },
            this);
        m_m.buddies->eventNormalBuddyListReady().attachBlock(
            [](const OLNotification& n) {
                const bool ok = n.object() && n.object()->successed();
                say(QStringLiteral("buddyready %1 %2").arg(ok ? 1 : 0).arg(ok ? 0 : n.object() ? n.object()->error().code() : 0));
            },
            this);
        m_m.buddies->eventBuddyListUpdate().attachBlock([](const OLNotification&) { say(QStringLiteral("buddyupdate")); },
                                                              this);
        m_m.box->eventMessageInfoNew().attachBlock(
            [](const OLNotification& n) {
                const OLMessageInfoPtr e = n.object() ? n.object()->result().value<OLMessageInfoPtr>() : nullptr;
                if (e)
                    say(QStringLiteral("boxnew %1 %2 %3").arg(e->type).arg(e->friendId).arg(e->relationType));
            },
            this);
        if (OLConversationManagerDelegate* conversations = m_m.conversations)
            conversations->eventConversationListUpdate().attachBlock(
                [conversations](const OLNotification&) {
                    QStringList items;
                    for (const OLConversationPtr& c : conversations->conversationList())
                        items << QStringLiteral("%1:%2").arg(c->friendId()).arg(c->messageUnreadCount());
                    say(QStringLiteral("conversations %1").arg(items.join(QLatin1Char(' '))).trimmed());
                },
                this);
        if (OLMessageBoardManager* board = m_m.board) {
            board->eventBoardMessageUpdate().attachBlock(
                [](const OLNotification& n) { say(QStringLiteral("board update %1").arg(n.object() ? n.object()->result().toString() : QString())); }, this);
            board->eventBoardMessageNew().attachBlock([](const OLNotification&) { say(QStringLiteral("board new")); }, this);
        }
        if (OLFlowerManager* flowers = m_m.flowers)
            flowers->eventFlowerReceived().attachBlock([](const OLNotification&) { say(QStringLiteral("flower received")); }, this);
        if (OLGiftManager* gifts = m_m.gifts) {
            gifts->eventNewGiftReceived().attachBlock([](const OLNotification&) { say(QStringLiteral("gift new")); }, this);
            gifts->eventMyGiftListUpdate().attachBlock(
                [gifts](const OLNotification&) { say(QStringLiteral("gift mylist %1").arg(gifts->myGiftList().size())); }, this);
        }
        if (OLGroupManager* groups = m_m.groups) {
            groups->eventGroupListUpdate().attachBlock(
                [groups](const OLNotification&) { say(QStringLiteral("grouplist %1").arg(groupItems(groups->getMyGroupsList())).trimmed()); },
                this);
            groups->eventGroupMemberStatusChanged().attachBlock(
                [](const OLNotification& n) {
                    const OLGroupPtr g = n.object() ? n.object()->result().value<OLGroupPtr>() : nullptr;
                    say(g ? QStringLiteral("groupmember %1 %2").arg(g->Id()).arg(g->userCount()) : QStringLiteral("groupmember -"));
                },
                this);
        }
        m_commandTimer.setInterval(20);
        connect(&m_commandTimer, &QTimer::timeout, this, [this] { readCommands(); });
    }

    // Logs in once the service's configuration has named the login address; gives up after 30 s without.
    void start()
    {
        if (OLLoginEnvironment::endpointAddress(QStringLiteral("Login")).isEmpty()) {
            if (!m_configWait.isValid())
                m_configWait.start();
            if (m_configWait.hasExpired(30000)) {
                std::fprintf(stderr, "olcore: the service's configuration did not arrive (OL_CONFIG_ADDRESS)\n");
                finish(1);
                return;
            }
            QTimer::singleShot(50, this, [this] { start(); });
            return;
        }
        OLLoginAccountPtr account;
        if (m_o.guest) {
            account = std::make_shared<OLLoginAccount>();
            account->setLoginType(OLLoginTypeGuest);
        } else {
            account = OLLoginAccount::initWithPassport(m_o.passport, qEnvironmentVariable("OLCORE_PASSWORD"));
        }
        OLError error;
        if (!m_m.login->asyncLogin(account, &error)) {
            std::fprintf(stderr, "olcore: login not started: %lld\n", static_cast<long long>(error.code()));
            finish(1);
        }
    }

    void finish(int code)
    {
        m_commandTimer.stop();
        m_m.app->applicationWillTerminate();
        QCoreApplication::exit(code);
    }

private:
    OLCallManager* calls() const { return m_m.calls; }

    void onLoginStatus(const OLNotification& n)
    {
        const OLAsyncResult r = n.object() ? *n.object() : OLAsyncResult();
        const OLLoginStatus status = loginStatusOf(&r, true).value_or(OLLoginStatusChangedArgs()).newLoginStatus;
        OLAccountManager* accounts = m_m.accounts;
        const QString userId = accounts && accounts->account() ? accounts->account()->userId() : QString();
        say(QStringLiteral("login %1 %2").arg(OLLoginStatusNumber(status)).arg(userId));
        if (status == OLLoginStatus::LoggedIn && !m_loggedIn) {
            m_loggedIn = true;
            if (!m_o.callNumber.isEmpty())
                placeCall(m_o.callNumber, m_o.video);
            if (!m_o.commandsFile.isEmpty())
                m_commandTimer.start();
            checkDone();
        } else if (status == OLLoginStatus::LoggedOut && !m_loggedIn && !r.successed()) {
            std::fprintf(stderr, "olcore: login failed: %lld\n", static_cast<long long>(r.error().code()));
            finish(1);
        }
    }

    void onCallStatus(const OLNotification& n)
    {
        const OLAsyncResult r = n.object() ? *n.object() : OLAsyncResult();
        const OLCallInfoPtr info = r.result().value<OLCallInfoPtr>();
        if (!info)
            return;
        const int status = info->callStatus();
        say(QStringLiteral("callstatus %1 %2 %3").arg(info->callID()).arg(status).arg(r.successed() ? 0 : r.error().code()));
        const qint64 id = info->callID();
        if (status == 1 && m_o.decline) {
            calls()->asyncHangup();
        } else if (status == 1 && m_o.answer) {
            if (m_o.answerAfterMs > 0)
                QTimer::singleShot(m_o.answerAfterMs, this, [this, id] { answerIfStill(id); });
            else
                calls()->asyncAnswerCall();
        } else if (status == 4 && m_o.hangupAfterMs >= 0) {
            QTimer::singleShot(m_o.hangupAfterMs, this, [this, id] {
                if (currentCall() == id)
                    calls()->asyncHangup();
            });
        }
        if (status >= 5 && m_placed.remove(id))
            checkDone();
    }

    // The call the bridge holds now.
    qint64 currentCall() const
    {
        return m_m.sdk->currentCall().callConfiguration.callLocalToken;
    }

    void answerIfStill(qint64 id)
    {
        if (currentCall() == id && m_m.sdk->isCalling())
            calls()->asyncAnswerCall();
    }

    void placeCall(const QString& number, bool video, bool random = false)
    {
        OLError error;
        const qint64 id = random ? calls()->asyncMakeRandomCall(number, video, &error) : calls()->asyncMakeCall(number, video, &error);
        if (id < 0)
            say(QStringLiteral("callstatus -1 0 %1").arg(error.code()));
        else
            m_placed.insert(id);
    }

    // Runs the complete lines added to the command file since the last read.
    void readCommands()
    {
        QFile f(m_o.commandsFile);
        if (!f.open(QIODevice::ReadOnly) || !f.seek(m_commandsRead))
            return;
        const QByteArray more = f.readAll();
        qsizetype at = 0;
        for (qsizetype end; (end = more.indexOf('\n', at)) >= 0; at = end + 1)
            runCommand(QString::fromUtf8(more.mid(at, end - at)).trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts));
        m_commandsRead += at;
        checkDone();
    }

    // The kept call records, oldest first, then "records end".
    void sayCallRecords()
    {
        static const char* const outcomes[] = {"answered", "missed", "refused"};
        for (const OLCallRecord& r : calls()->callRecords())
            say(QStringLiteral("callrecord %1 %2 %3 %4 %5")
                    .arg(r.peer(), r.isOutgoing() ? QStringLiteral("out") : QStringLiteral("in"),
                         QLatin1String(outcomes[r.outcome()]), r.isVideo() ? QStringLiteral("video") : QStringLiteral("voice"))
                    .arg(r.talkSeconds()));
        say(QStringLiteral("records end"));
    }

    void runCommand(const QStringList& words)
    {
        const QString cmd = words.value(0);
        if (cmd == QLatin1String("call") && words.size() >= 2)
            placeCall(words[1], words.contains(QLatin1String("video")), words.contains(QLatin1String("random")));
        else if (cmd == QLatin1String("answer"))
            calls()->asyncAnswerCall();
        else if (cmd == QLatin1String("hangup"))
            calls()->asyncHangup();
        else if (cmd == QLatin1String("records"))
            sayCallRecords();
        else if (cmd == QLatin1String("pool") && words.size() >= 2)
            runPool(words);
        else if (runChat(words) || runRelatives(words))
            ;
        else if (runFeed(words) || runGroups(words) || runQuiz(words) || runPoints(words) || runFlowers(words)
                 || runGifts(words) || runAnony(words) || runContest(words))
            ;
        else if (cmd == QLatin1String("quit"))
            m_quitRead = true;
        else if (!cmd.isEmpty())
            std::fprintf(stderr, "olcore: unknown command %s\n", qPrintable(words.join(QLatin1Char(' '))));
    }

    void runPool(const QStringList& words)
    {
        const QString op = words[1];
        // Each pool answer prints one line; a failure prints its code.
        auto answered = [this, op](std::function<QString(const OLAsyncResult&)> show) {
            ++m_poolPending;
            return OLAsyncCallback([this, op, show](const OLAsyncResult& r) {
                say(r.successed() ? QStringLiteral("pool %1 %2").arg(op, show(r)).trimmed()
                                  : QStringLiteral("pool %1 error %2").arg(op).arg(r.error().code()));
                --m_poolPending;
                checkDone();
            });
        };
        OLError error;
        bool sent = false;
        if (op == QLatin1String("enter")) {
            sent = calls()->asyncEnterRandomCallState(
                words.value(2).toInt(), answered([](const OLAsyncResult& r) { return QString::number(r.result().toBool() ? 1 : 0); }),
                &error);
        } else if (op == QLatin1String("exit")) {
            sent = calls()->asyncExitRandomCallState(answered([](const OLAsyncResult&) { return QStringLiteral("ok"); }), &error);
        } else if (op == QLatin1String("random")) {
            sent = calls()->asyncRandomCall(answered([](const OLAsyncResult& r) {
                                                const OLBuddyPtr b = r.result().value<OLBuddyPtr>();
                                                return b ? b->friendId() : QStringLiteral("none");
                                            }),
                                            &error);
        } else if (op == QLatin1String("list")) {
            sent = calls()->asyncGetRandomCallMobiles(
                words.value(2).toInt(), answered([](const OLAsyncResult& r) { return r.result().toStringList().join(QLatin1Char(' ')); }),
                &error);
        } else {
            std::fprintf(stderr, "olcore: unknown pool operation %s\n", qPrintable(op));
            return;
        }
        if (!sent) {
            --m_poolPending; // the callback is never answered
            say(QStringLiteral("pool %1 error %2").arg(op).arg(error.code()));
        }
    }

    OLMessageManager* messages() const { return m_m.messages; }

    // A send's end: one "sent" line once the record is sent or failed. The record comes through the
    // out-parameter (or, for forwards, the result); progress reports (state 1) are not the end.
    struct Send {
        std::shared_ptr<OLMessagePtr> record = std::make_shared<OLMessagePtr>();
        OLAsyncCallback callback;
    };
    Send newSend()
    {
        Send s;
        ++m_chatPending;
        s.callback = OLAsyncCallback([this, record = s.record](const OLAsyncResult& r) {
            const QVariant v = r.result();
            OLMessagePtr m = *record;
            if (is<OLUploadingPictureResult>(v)) {
                if (v.value<OLUploadingPictureResult>().state == 1)
                    return;
            } else if (is<OLUploadingVideoResult>(v)) {
                if (v.value<OLUploadingVideoResult>().state == 1)
                    return;
            } else if (!m) {
                m = v.value<OLMessagePtr>();
            }
            say(QStringLiteral("sent %1 %2 %3 %4")
                    .arg(m && !m->localId().isEmpty() ? m->localId() : QStringLiteral("-"),
                         m && !m->messageTid().isEmpty() ? m->messageTid() : QStringLiteral("-"))
                    .arg(m ? m->sendStatus() : 3)
                    .arg(r.successed() ? 0 : r.error().code()));
            --m_chatPending;
            checkDone();
        });
        return s;
    }
    // A send that handed out no record was refused at once and never calls back.
    void refusedUnlessStarted(const Send& s, const OLError& error)
    {
        if (*s.record)
            return;
        --m_chatPending;
        say(QStringLiteral("sent - - 3 %1").arg(error.code()));
    }
    // One line when a mark, deletion, page or download answers: "OP ok", "OP error CODE" or what show gives. With
    // withReason a refusal also prints the service's text after the code.
    OLAsyncCallback answered(const QString& op, std::function<QString(const OLAsyncResult&)> show = {}, bool withReason = false)
    {
        ++m_chatPending;
        return OLAsyncCallback([this, op, show, withReason](const OLAsyncResult& r) {
            const QVariant v = r.result();
            if (is<OLDownloadingVideoResult>(v) && v.value<OLDownloadingVideoResult>().state == 1)
                return;
            const QString refused = QStringLiteral("%1 error %2").arg(op).arg(r.error().code());
            say(!r.successed() ? (withReason ? QStringLiteral("%1 %2").arg(refused, r.error().message()).trimmed() : refused)
                               : show ? QStringLiteral("%1 %2").arg(op, show(r)).trimmed()
                                      : QStringLiteral("%1 ok").arg(op));
            --m_chatPending;
            checkDone();
        });
    }
    // An operation refused before sending never calls back: its line "NAME error CODE" is printed here and the answer
    // its callback was counted for is no longer awaited.
    void refused(const QString& name, bool sent, const OLError& error)
    {
        if (sent)
            return;
        --m_chatPending;
        say(QStringLiteral("%1 error %2").arg(name).arg(error.code()));
    }

    // The chat commands; false when words is none of them (or lacks its arguments).
    bool runChat(const QStringList& words)
    {
        const QString cmd = words.value(0);
        const int n = int(words.size());
        // "gp_ID" names a group.
        const QString target = words.value(1);
        const bool group = target.startsWith(QLatin1String("gp_"));
        const QString peer = group ? target.mid(3) : target;
        const int role = group ? 2 : 1;
        auto rest = [&words](int from) { return words.mid(from).join(QLatin1Char(' ')); };
        OLError error;
        if ((cmd == QLatin1String("text") || cmd == QLatin1String("grouptext")) && n >= 3) {
            const Send s = newSend();
            messages()->asyncSendMessageText(words[1], cmd == QLatin1String("grouptext") ? 2 : 1, rest(2), s.record.get(),
                                             s.callback, &error);
            refusedUnlessStarted(s, error);
        } else if (cmd == QLatin1String("sticker") && n >= 3) {
            const Send s = newSend();
            messages()->asyncSendMessageSurprise(words[1], words[2], s.record.get(), s.callback, &error);
            refusedUnlessStarted(s, error);
        } else if (cmd == QLatin1String("picture") && n >= 5) {
            const Send s = newSend();
            messages()->asyncSendMessagePicture(peer, role, words[2], words[3].toInt(), words[4].toInt(), s.record.get(),
                                                s.callback, &error);
            refusedUnlessStarted(s, error);
        } else if (cmd == QLatin1String("voice") && n >= 4) {
            const Send s = newSend();
            messages()->asyncSendMessageAudio(peer, role, words[2], words[3].toInt(), s.record.get(), s.callback, &error);
            refusedUnlessStarted(s, error);
        } else if (cmd == QLatin1String("record") && n >= 4) {
            const int seconds = words[2].toInt();
            const QString file = OLPersistentHelper::dataRoot() + QStringLiteral("/recorded-%1.amr").arg(++m_recordings);
            auto input = std::make_unique<ToneInput>(words[3].toDouble(), size_t(std::max(seconds, 0)) * OLVoiceSampleRate);
            ToneInput* mic = input.get();
            AMRRecorder recorder(nullptr, std::move(input));
            if (seconds <= 0 || !recorder.startRecord(file)) {
                say(QStringLiteral("record error %1").arg(file));
                return true;
            }
            while (mic->feed()) {
            }
            recorder.stopRecord();
            const Send s = newSend();
            messages()->asyncSendMessageAudio(peer, role, file, int(recorder.getDuration()), s.record.get(), s.callback,
                                              &error);
            refusedUnlessStarted(s, error);
        } else if (cmd == QLatin1String("video") && n >= 7) {
            const Send s = newSend();
            messages()->asyncSendMessageVideo(words[1], words[2], words[3].toInt(), words[4].toInt(), words[5].toInt(),
                                              words[6], s.record.get(), s.callback, &error);
            refusedUnlessStarted(s, error);
        } else if (cmd == QLatin1String("forward") && n >= 5) {
            auto share = std::make_shared<OLShare>();
            share->setShareId(words[2]);
            share->setRole(words[3].toInt());
            share->setType(1);
            share->setContent(rest(4));
            messages()->asyncSendMessageShare(words[1], 1, QVariant::fromValue(share), newSend().callback);
        } else if (cmd == QLatin1String("page") && n >= 4) {
            const bool locate = n >= 5;
            messages()->asyncGetMessages(words[1], words[2].toInt(), locate ? words[4] : QString(), 0, words[3].toInt(),
                                         !locate || words.value(5) != QLatin1String("older"), false,
                                         answered(QStringLiteral("page"), [](const OLAsyncResult& r) {
                                             QStringList tids;
                                             for (const OLMessagePtr& m : r.result().value<OLMessageList>())
                                                 tids << m->messageTid();
                                             return tids.join(QLatin1Char(' '));
                                         }));
        } else if (cmd == QLatin1String("read") && n >= 3) {
            messages()->asyncSetMessagesRead(words[1], words[2].toInt(), answered(cmd));
        } else if (cmd == QLatin1String("played") && n >= 3) {
            OLAccountManager* accounts = m_m.accounts;
            const QString me = accounts && accounts->account() ? accounts->account()->userId() : QString();
            messages()->asyncSetMessageAudioPlayed(words[1], me, 1, words[2], answered(cmd));
        } else if (cmd == QLatin1String("delete") && n >= 5) {
            messages()->asyncDeleteMessage(words[1], words[2], words[3], words.value(4).toInt(), answered(cmd));
        } else if (cmd == QLatin1String("clear") && n >= 2) {
            messages()->asyncClearMessages(words[1], answered(cmd));
        } else if (cmd == QLatin1String("greet") && n >= 3) {
            ol::call(m_m.greetings, &OLGreetingManagerDelegate::asyncGreet, words[1], rest(2),
                     answered(cmd), &error);
        } else if (cmd == QLatin1String("alias") && n >= 2 && m_m.accounts) {
            refused(cmd, m_m.accounts->asyncModifyAccountAlias(rest(1), answered(cmd, {}, true), &error), error);
        } else if (cmd == QLatin1String("convread") && n >= 2) {
            ol::call(m_m.conversations, &OLConversationManagerDelegate::asyncSetConversationRead,
                     words[1], answered(cmd), &error);
        } else if (cmd == QLatin1String("download") && n >= 4 && words[1] == QLatin1String("audio")) {
            messages()->asyncDownloadMessageAudio(words[2], words[3], answered(cmd, [](const OLAsyncResult& r) {
                                                      return r.result().toString();
                                                  }));
        } else if (cmd == QLatin1String("download") && n >= 4 && words[1] == QLatin1String("video")) {
            messages()->asyncDownloadMessageVideo(words[2], words[3], answered(cmd, [](const OLAsyncResult& r) {
                                                      return r.result().value<OLDownloadingVideoResult>().filePath;
                                                  }));
        } else {
            return false;
        }
        return true;
    }

    OLShareManager* shares() const { return m_m.shares; }

    static QString joined(const QStringList& list) { return list.isEmpty() ? QStringLiteral("-") : list.join(QLatin1Char(',')); }

    static void showPost(const OLSharePtr& s)
    {
        QStringList pushers, comments;
        if (s->praise())
            for (const auto& p : s->praise()->pusherList())
                pushers << p->userId();
        for (const auto& c : s->commentList())
            comments << (c->commentId().isEmpty() ? QStringLiteral("?") : c->commentId());
        say(QStringLiteral("feed post %1 %2 %3 %4 %5 %6 %7 %8 %9")
                .arg(s->shareId(), s->objectId(), s->userId())
                .arg(s->type())
                .arg(s->commentCount())
                .arg(s->praise() ? s->praise()->total() : 0)
                .arg(s->praise() && s->praise()->praised() ? 1 : 0)
                .arg(joined(pushers), joined(comments))
            + QStringLiteral(" %1").arg(s->pictures().size()));
    }

    // The feed commands; false when words is none of them (or lacks its arguments).
    bool runFeed(const QStringList& words)
    {
        const QString cmd = words.value(0);
        const int n = int(words.size());
        auto rest = [&words](int from) { return words.mid(from).join(QLatin1Char(' ')); };
        // One line when a post ends (progress reports skipped).
        auto posted = [this](const QString& type) {
            ++m_chatPending;
            return OLAsyncCallback([this, type](const OLAsyncResult& r) {
                OLSharePtr s = r.result().value<OLSharePtr>();
                int state = r.successed() ? 2 : 3;
                if (is<OLAddingShareResultPtr>(r.result())) {
                    const OLAddingShareResultPtr a = r.result().value<OLAddingShareResultPtr>();
                    if (a->state == 1 || a->state == 0)
                        return;
                    s = a->share;
                    state = a->state;
                }
                say(QStringLiteral("post %1 %2 %3 %4").arg(type, s && !s->tid().isEmpty() ? s->tid() : QStringLiteral("-")).arg(state).arg(r.successed() ? 0 : r.error().code()));
                --m_chatPending;
                checkDone();
            });
        };
        OLError error;
        if (cmd == QLatin1String("feed") && n >= 2 && (words[1] == QLatin1String("refresh") || words[1] == QLatin1String("more"))) {
            const bool refresh = words[1] == QLatin1String("refresh");
            OLChannelPara para = n >= 3 ? OLChannelPara::initWith(0, 1, words[2]) : OLChannelPara::initWithFamily(0);
            const OLAsyncCallback cb = answered(QStringLiteral("feed"), [refresh](const OLAsyncResult& r) {
                QStringList ids;
                for (const auto& s : r.result().value<QList<OLSharePtr>>())
                    ids << s->shareId();
                return QStringLiteral("%1 %2").arg(refresh ? QStringLiteral("list") : QStringLiteral("page"), ids.join(QLatin1Char(' ')));
            });
            if (refresh)
                shares()->asyncGetShareListChannelRefresh(20, para, cb, &error);
            else
                shares()->asyncGetShareListChannelMore(20, para, cb, &error);
        } else if (cmd == QLatin1String("feed") && words.value(1) == QLatin1String("show")) {
            for (const auto& s : shares()->getShareListCommon())
                showPost(s);
            say(QStringLiteral("feed shown"));
        } else if (cmd == QLatin1String("feed") && n >= 3 && words[1] == QLatin1String("video")) {
            QString url;
            for (const auto& s : shares()->getShareListCommon())
                if (s->shareId() == words[2])
                    url = s->videoUrl();
            refused(QStringLiteral("feed video"),
                    shares()->asyncDownloadShareVideo(url, answered(QStringLiteral("feed video"), [](const OLAsyncResult& r) {
                                                          return r.result().value<OLDownloadingVideoResult>().filePath;
                                                      }),
                                                      &error),
                    error);
        } else if (cmd == QLatin1String("post") && n >= 3 && words[1] == QLatin1String("text")) {
            refused(QStringLiteral("post text"), shares()->asyncAddShareText(rest(2), false, posted(QStringLiteral("text")), &error), error);
        } else if (cmd == QLatin1String("post") && n >= 5 && words[1] == QLatin1String("link")) {
            refused(QStringLiteral("post link"), shares()->asyncAddShareLink(words[2], words[3], rest(4), posted(QStringLiteral("link")), &error), error);
        } else if (cmd == QLatin1String("post") && n >= 5 && words[1] == QLatin1String("pictures")) {
            refused(QStringLiteral("post pictures"),
                    shares()->asyncAddSharePictures(0, QString(), words.mid(4), words[2].toInt(), words[3].toInt(), false, false,
                                                    posted(QStringLiteral("pictures")), &error),
                    error);
        } else if (cmd == QLatin1String("post") && n >= 7 && words[1] == QLatin1String("video")) {
            refused(QStringLiteral("post video"),
                    shares()->asyncAddShareVideo(rest(7), words[2], words[3].toInt(), words[4].toInt(), words[5].toInt(), words[6],
                                                 false, posted(QStringLiteral("video")), &error),
                    error);
        } else if (cmd == QLatin1String("comment") && n >= 3) {
            const bool to = words[2].startsWith(QLatin1Char('@'));
            ++m_chatPending;
            const bool sent = shares()->asyncAddComment(
                words[1], to ? words[2].mid(1) : QString(), QString(), QString(), 2, rest(to ? 3 : 2),
                OLAsyncCallback([this](const OLAsyncResult& r) {
                    const OLCommentPtr c = r.result().value<OLCommentPtr>();
                    say(QStringLiteral("comment %1 %2").arg(c ? c->tid() : QStringLiteral("-")).arg(r.successed() ? 0 : r.error().code()));
                    --m_chatPending;
                    checkDone();
                }),
                &error);
            refused(QStringLiteral("comment"), sent, error);
        } else if (cmd == QLatin1String("board") && n >= 3) {
            OLMessageBoardManager* board = m_m.board;
            const QString& what = words[1];
            if (what == QLatin1String("refresh")) {
                board->asyncGetBoardMessageListRefresh(words[2], 20, answered(QStringLiteral("board"), [](const OLAsyncResult& r) {
                    return QStringLiteral("list %1").arg(r.result().value<QList<OLSharePtr>>().size());
                }), &error);
            } else if (what == QLatin1String("show")) {
                // One line per message: id, object id, tid, then the comments' ids.
                for (const OLSharePtr& m : board->getBoardMessageList(words[2])) {
                    QStringList comments;
                    for (const OLCommentPtr& c : m->commentList())
                        comments << QStringLiteral("%1/%2").arg(c->commentId().isEmpty() ? QStringLiteral("-") : c->commentId(), c->tid());
                    say(QStringLiteral("board message %1 %2 %3 %4").arg(m->shareId(), m->objectId(), m->tid(), comments.join(QLatin1Char(','))));
                }
                say(QStringLiteral("board shown"));
            } else if (what == QLatin1String("text") && n >= 4) {
                board->asyncAddBoardMessageText(words[2], rest(3), answered(QStringLiteral("board text"), [](const OLAsyncResult& r) {
                    const OLSharePtr m = r.result().value<OLSharePtr>();
                    return m ? m->tid() : QStringLiteral("-");
                }), &error);
            } else if (what == QLatin1String("video") && n >= 8) {
                ++m_chatPending;
                refused(QStringLiteral("board video"),
                        board->asyncAddBoardMessageVideo(words[2], rest(8), words[3], words[4].toInt(), words[5].toInt(),
                                                         words[6].toInt(), words[7], OLAsyncCallback([this](const OLAsyncResult& r) {
                            const auto adding = r.result().value<OLAddingShareResultPtr>();
                            if (adding && adding->state == 1 && r.successed())
                                return;
                            say(QStringLiteral("board video %1 %2").arg(adding ? adding->share->tid() : QStringLiteral("-")).arg(adding ? adding->state : -1));
                            --m_chatPending;
                            checkDone();
                        }), &error),
                        error);
            } else if (what == QLatin1String("delete")) {
                refused(QStringLiteral("board delete"),
                        board->asyncDeleteBoardMessage(words[2], answered(QStringLiteral("board delete")), &error), error);
            } else if (what == QLatin1String("comment") && n >= 4) {
                board->asyncAddBoardMessageComment(words[2], QString(), QString(), QString(), 2, rest(3),
                                                   answered(QStringLiteral("board comment"), [](const OLAsyncResult& r) {
                    const OLCommentPtr c = r.result().value<OLCommentPtr>();
                    return c ? c->tid() : QStringLiteral("-");
                }), &error);
            } else {
                return false;
            }
        } else if (cmd == QLatin1String("praise") && n >= 3) {
            shares()->asyncPraiseShare(words[1], words[2], answered(cmd), &error);
        } else if (cmd == QLatin1String("unpraise") && n >= 2) {
            shares()->asyncCancelPraiseShare(words[1], answered(cmd), &error);
        } else if (cmd == QLatin1String("delete") && n == 2) {
            shares()->asyncDeleteShare(words[1], answered(cmd), &error);
        } else {
            return false;
        }
        return true;
    }

    // One item per group: ID:STATE:MYSTATE:MYROLE:COUNT.
    static QString groupItems(const OLGroupList& groups)
    {
        QStringList out;
        for (const OLGroupPtr& g : groups)
            out << QStringLiteral("%1:%2:%3:%4:%5").arg(g->Id()).arg(g->state()).arg(g->myState()).arg(g->myRole()).arg(g->userCount());
        return out.join(QLatin1Char(' '));
    }

    // The group commands; false when words is none of them.
    bool runGroups(const QStringList& words)
    {
        const std::optional<FamilyCommand> command = familyCommand(words, QLatin1String("group"));
        if (!command)
            return false;
        OLGroupManager* groups = m_m.groups;
        const auto& [op, name, n] = *command;
        auto list = [](const OLAsyncResult& r) { return groupItems(r.result().value<OLGroupList>()); };
        if (op == QLatin1String("create") && n >= 3) {
            auto g = std::make_shared<OLGroup>();
            g->setName(words[2]);
            g->setContent(words.mid(5).join(QLatin1Char(' ')));
            g->setGenderForbid(n > 3 ? words[3].toInt() : -1);
            g->setAreaForbid(n > 4 ? words[4] : QString());
            groups->AsyncCreateGroup(g, answered(name, [](const OLAsyncResult& r) {
                const OLGroupPtr c = r.result().value<OLGroupPtr>();
                return c ? QStringLiteral("%1 %2").arg(c->Id()).arg(c->state()) : QStringLiteral("-");
            }));
        } else if (op == QLatin1String("mine")) {
            groups->AsyncGetMyGroupListRefresh(1000, answered(name, list));
        } else if (op == QLatin1String("recommend")) {
            groups->AsyncGetCommentGroupListRefresh(n > 2 ? words[2] : QString(), QString(), QString(),
                                                    n > 3 ? words[3].toInt() : -1, 20, answered(name, list));
        } else if (op == QLatin1String("show")) {
            say(QStringLiteral("group show %1").arg(groupItems(groups->getMyGroupsList())).trimmed());
        } else if (op == QLatin1String("join") && n >= 3) {
            groups->AsyncJoinGroup(words[2], answered(name));
        } else if (op == QLatin1String("decide") && n >= 5) {
            groups->AsyncGroupOperate(words[2], words[3], words[4].toInt(), answered(name));
        } else if (op == QLatin1String("delete") && n >= 3) {
            groups->AsyncDeleteGroup(words[2], answered(name));
        } else if (op == QLatin1String("users") && n >= 3) {
            groups->AsyncGetGroupUsers(words[2], answered(name, [](const OLAsyncResult& r) {
                QStringList out;
                for (const OLBuddyPtr& b : r.result().value<QList<OLBuddyPtr>>())
                    out << QStringLiteral("%1:%2:%3").arg(b->friendId()).arg(b->groupState()).arg(b->groupRole());
                return out.join(QLatin1Char(' '));
            }));
        } else if (op == QLatin1String("detail") && n >= 3) {
            groups->AsyncGetDetail(words[2], answered(name, [](const OLAsyncResult& r) {
                const OLGroupPtr g = r.result().value<OLGroupPtr>();
                return g ? groupItems({g}) : QStringLiteral("-");
            }));
        } else if (op == QLatin1String("check")) {
            groups->AsyncCheckScore(answered(name, [](const OLAsyncResult& r) {
                const QVariantMap m = r.result().toMap();
                return QStringLiteral("%1 %2").arg(m.value(QStringLiteral("score")).toInt()).arg(m.value(QStringLiteral("freezen")).toInt());
            }));
        } else {
            return false;
        }
        return true;
    }

    OLAnonyShareManger* anony() const { return m_m.anony; }
    OLBabyShareManger* contests() const { return m_m.contests; }
    static QString orDash(const QString& s) { return s.isEmpty() ? QStringLiteral("-") : s; }

    // One "anony record" line per cached post of the channel, one "anony floor" line per comment.
    void showAnony(qint64 channel) const
    {
        for (const OLSharePtr& s : anony()->getShareListChannel(OLChannelPara::initWithAnony(channel, -1))) {
            say(QStringLiteral("anony record %1 %2 %3 %4 %5 %6 %7 %8 %9 %10")
                    .arg(orDash(s->shareId()), orDash(s->objectId()), orDash(s->userId()), orDash(s->alias()))
                    .arg(s->bUseAliasName() ? 1 : 0)
                    .arg(s->type())
                    .arg(s->status())
                    .arg(s->commentCount())
                    .arg(orDash(s->spec()), s->content()));
            for (const OLCommentPtr& c : s->commentList())
                say(QStringLiteral("anony floor %1 %2 %3 %4 %5")
                        .arg(s->objectId(), orDash(c->commentId()), orDash(c->tid()), orDash(c->rows()))
                        .arg(c->type()));
        }
        say(QStringLiteral("anony shown"));
    }

    // The anonymous feed's commands; false when words is none of them.
    bool runAnony(const QStringList& words)
    {
        const std::optional<FamilyCommand> command = familyCommand(words, QLatin1String("anony"));
        if (!command)
            return false;
        const auto& [op, name, n] = *command;
        auto rest = [&words](int from) { return words.mid(from).join(QLatin1Char(' ')); };
        // One line when a post ends (progress reports counted, not shown).
        auto posted = [this, name = command->name]() {
            ++m_chatPending;
            return OLAsyncCallback([this, name](const OLAsyncResult& r) {
                OLSharePtr s = r.result().value<OLSharePtr>();
                int state = r.successed() ? 2 : 3;
                if (is<OLAddingShareResultPtr>(r.result())) {
                    const OLAddingShareResultPtr a = r.result().value<OLAddingShareResultPtr>();
                    if (a->state < 2 && r.successed()) {
                        say(QStringLiteral("%1 progress %2").arg(name).arg(double(a->progress)));
                        return;
                    }
                    s = a->share;
                    state = a->state;
                }
                say(QStringLiteral("%1 %2 %3 %4").arg(name, s ? orDash(s->tid()) : QStringLiteral("-")).arg(state).arg(r.successed() ? 0 : r.error().code()));
                --m_chatPending;
                checkDone();
            });
        };
        OLError error;
        bool sent = true;
        if ((op == QLatin1String("list") || op == QLatin1String("more"))) {
            const qint64 channel = n > 2 ? words[2].toLongLong() : 0;
            const bool refresh = op == QLatin1String("list");
            const OLAsyncCallback cb = answered(QStringLiteral("anony"), [refresh](const OLAsyncResult& r) {
                QStringList ids;
                for (const auto& s : r.result().value<QList<OLSharePtr>>())
                    ids << s->shareId();
                return QStringLiteral("%1 %2").arg(refresh ? QStringLiteral("list") : QStringLiteral("page"), ids.join(QLatin1Char(' ')));
            });
            if (refresh)
                anony()->asyncGetShareListChannelRefresh(20, OLChannelPara::initWithAnony(channel, -1), cb);
            else
                anony()->asyncGetShareListChannelMore(20, OLChannelPara::initWithAnony(channel, -1), cb);
        } else if (op == QLatin1String("show")) {
            showAnony(n > 2 ? words[2].toLongLong() : 0);
        } else if (op == QLatin1String("unread")) {
            say(QStringLiteral("anony unread %1").arg(anony()->countUnreadRealTimeComment()));
        } else if (op == QLatin1String("post") && n >= 5) {
            const QString spec = words[2] == QLatin1String("-") ? QString() : words[2];
            sent = anony()->asyncAddShareText(rest(4), spec, words[3] == QLatin1String("1"), posted(), &error);
        } else if (op == QLatin1String("picture") && n >= 5) {
            sent = anony()->asyncAddSharePictures(QString(), QString(), words.mid(4), words[2].toInt(), words[3].toInt(), false,
                                                  true, posted(), &error);
        } else if (op == QLatin1String("video") && n >= 7) {
            sent = anony()->asyncAddShareVideo(rest(7), QString(), words[2], words[3].toInt(), words[4].toInt(), words[5].toInt(),
                                               words[6], false, true, posted(), &error);
        } else if (op == QLatin1String("forward") && n >= 4) {
            sent = anony()->asyncAddShareForward(anony()->getShareByShareId(words[2]), rest(3), true, posted(), &error);
        } else if (op == QLatin1String("comment") && n >= 4) {
            const bool to = words[3].startsWith(QLatin1Char('@'));
            const QStringList target = to ? words[3].mid(1).split(QLatin1Char(':')) : QStringList();
            ++m_chatPending;
            sent = anony()->asyncAddComment(words[2], target.value(0), QString(), QString(), 7, target.value(1), rest(to ? 4 : 3),
                                            true, false, OLAsyncCallback([this](const OLAsyncResult& r) {
                const OLCommentPtr c = r.result().value<OLCommentPtr>();
                say(QStringLiteral("anony comment %1 %2 %3").arg(c ? orDash(c->tid()) : QStringLiteral("-"),
                                                               c ? orDash(c->rows()) : QStringLiteral("-")).arg(r.successed() ? 0 : r.error().code()));
                --m_chatPending;
                checkDone();
            }), &error);
        } else if (op == QLatin1String("praise") && n >= 4) {
            sent = anony()->asyncPraiseShare(words[2], words[3], 7, answered(name), &error);
        } else if (op == QLatin1String("delete") && n >= 3) {
            sent = anony()->asyncDeleteShare(words[2], answered(name), &error);
        } else if (op == QLatin1String("report") && n >= 5) {
            sent = words[2] == QLatin1String("comment") ? anony()->asyncReportComment(words[3], words[4], 999, answered(name), &error)
                                                        : anony()->asyncReportShare(words[3], words[4], 999, answered(name), &error);
        } else if (op == QLatin1String("block") && n >= 3) {
            sent = anony()->asyncBlockShare(words[2], answered(name), &error);
        } else if (op == QLatin1String("blockcomment") && n >= 3) {
            sent = anony()->asyncBlockComment(words[2], answered(name), &error);
        } else {
            return false;
        }
        refused(name, sent, error);
        return true;
    }

    // The contests' commands; false when words is none of them.
    bool runContest(const QStringList& words)
    {
        const std::optional<FamilyCommand> command = familyCommand(words, QLatin1String("contest"), 3);
        if (!command)
            return false;
        const auto& [op, name, n] = *command;
        const int role = words[2].toInt();
        OLError error;
        bool sent = true;
        if (op == QLatin1String("list") && n >= 4) {
            sent = contests()->asyncGetShareListChannelRefresh(20, OLChannelPara::initWith(role, words[3].toLongLong()),
                                                               answered(QStringLiteral("contest"), [](const OLAsyncResult& r) {
                QStringList ids;
                for (const auto& s : r.result().value<QList<OLSharePtr>>())
                    ids << s->shareId();
                return QStringLiteral("list %1").arg(ids.join(QLatin1Char(' ')));
            }), &error);
        } else if (op == QLatin1String("show") && n >= 4) {
            for (const OLSharePtr& s : contests()->getShareListChannel(OLChannelPara::initWith(role, words[3].toLongLong())))
                say(QStringLiteral("contest record %1 %2 %3 %4 %5 %6")
                        .arg(s->shareId(), s->objectId(), s->userId())
                        .arg(s->praise() ? s->praise()->total() : 0)
                        .arg(s->praise() && s->praise()->praised() ? 1 : 0)
                        .arg(s->flowerCount()));
            say(QStringLiteral("contest shown"));
            return true;
        } else if (op == QLatin1String("voting")) {
            QStringList ids;
            for (const OLSharePtr& s : contests()->getShareListVoting(OLChannelPara::initWith(role, 0)))
                ids << s->objectId();
            say(QStringLiteral("contest voting %1").arg(ids.join(QLatin1Char(' '))).trimmed());
            return true;
        } else if (op == QLatin1String("vote") && n >= 5) {
            sent = contests()->asyncPraiseShare(words[2], words[3], words[4].toInt(), answered(name, [](const OLAsyncResult& r) {
                const OLPraisePtr p = r.result().value<OLPraisePtr>();
                return QString::number(p ? p->total() : -1);
            }), &error);
        } else if ((op == QLatin1String("comment") || op == QLatin1String("flower")) && n >= 5) {
            auto share = contests()->getShareListChannel(OLChannelPara::initWith(role, 0));
            OLSharePtr target;
            for (const auto& s : share)
                if (s->objectId() == words[3])
                    target = s;
            if (op == QLatin1String("flower")) {
                sent = contests()->asyncSendFlower(target, words[4].toInt(),
                                                   answered(name, [](const OLAsyncResult&) { return QStringLiteral("ok"); }), &error);
            } else {
                sent = contests()->asyncAddComment(target, nullptr, words.mid(4).join(QLatin1Char(' ')), false, false,
                                                   answered(name, [](const OLAsyncResult& r) {
                    const OLCommentPtr c = r.result().value<OLCommentPtr>();
                    return c ? orDash(c->tid()) : QStringLiteral("-");
                }), &error);
            }
        } else {
            return false;
        }
        refused(name, sent, error);
        return true;
    }

    // The member points commands; false when words is none of them.
    bool runPoints(const QStringList& words)
    {
        const std::optional<FamilyCommand> command = familyCommand(words, QLatin1String("points"));
        if (!command)
            return false;
        OLMemberPointsManager* points = m_m.points;
        const auto& [op, name, n] = *command;
        auto cached = [points](const OLAsyncResult&) {
            QStringList out{QString::number(points->totalScore())};
            for (const OLMemberPointPtr& p : points->memberPointsList())
                out << QStringLiteral("%1:%2:%3").arg(p->memberPointId()).arg(p->type()).arg(p->score());
            return out.join(QLatin1Char(' '));
        };
        const QString own = OLPersistentHelper::currentUserId();
        if (op == QLatin1String("list")) {
            points->asyncGetMemberPointsList(own, n > 2 ? words[2].toInt() : 20, answered(name, cached));
        } else if (op == QLatin1String("more") && n > 2) {
            points->asyncGetMemberPointsMoreList(own, words[2].toInt(), answered(name, cached));
        } else if (op == QLatin1String("code")) {
            points->asyncRequestInviteCode(answered(name, [](const OLAsyncResult& r) { return r.result().toString(); }));
        } else if (op == QLatin1String("submit") && n > 2) {
            points->asyncSubmitInviteCode(words[2], answered(name));
        } else {
            return false;
        }
        return true;
    }

    // The flower commands; false when words is none of them.
    bool runFlowers(const QStringList& words)
    {
        const std::optional<FamilyCommand> command = familyCommand(words, QLatin1String("flower"));
        if (!command)
            return false;
        OLFlowerManager* flowers = m_m.flowers;
        const auto& [op, name, n] = *command;
        // Refusals carry the service's text: it is printed after the code.
        auto answer = [this, name = command->name](std::function<QString(const OLAsyncResult&)> show) {
            return answered(name, show, true);
        };
        auto sent = [flowers](const OLAsyncResult& r) {
            return QStringLiteral("%1 %2").arg(r.result().toLongLong()).arg(flowers->getTodaySendFlowerTotalCount());
        };
        auto list = [flowers](const OLAsyncResult& r) {
            return QStringLiteral("%1 %2")
                .arg(flowers->getTodaySendFlowerTotalCount())
                .arg(eachOf<OLFlowerPtr>(r, [](const OLFlowerPtr& f) {
                    return QStringLiteral("%1:%2:%3:%4").arg(f->friendId()).arg(f->type()).arg(f->totalCount()).arg(f->todaySendToFriendCount());
                }))
                .trimmed();
        };
        // A post as the flower requests name it: its author, object id and category.
        auto post = [](const QString& userId, const QString& objectId, const QString& category) {
            auto share = std::make_shared<OLShare>();
            share->setUserId(userId);
            share->setObjectId(objectId);
            share->setCategory(category.toInt());
            return share;
        };
        if (op == QLatin1String("send") && n >= 3) {
            flowers->asyncSendFlower(words[2], answer(sent));
        } else if (op == QLatin1String("contest") && n >= 6) {
            flowers->asyncSendFlowerCount(post(words[2], words[3], words[4]), words[5].toInt(), answer(sent));
        } else if (op == QLatin1String("counts") && n >= 3) {
            flowers->asyncGetUserFlowerCount(words.mid(2), answer([](const OLAsyncResult& r) {
                return eachOf<OLFlowerCountPtr>(r, [](const OLFlowerCountPtr& c) {
                    return QStringLiteral("%1:%2:%3:%4").arg(c->userId()).arg(c->total()).arg(c->sendCountToUser()).arg(c->sendCountTotal());
                });
            }));
        } else if (op == QLatin1String("received")) {
            flowers->asyncGetReceivedFlowerList(answer(list));
        } else if (op == QLatin1String("sent")) {
            flowers->asyncGetSendFlowerList(answer(list));
        } else if (op == QLatin1String("mine") && n >= 3) {
            flowers->asyncGetMySendFlowerList(words[2].toInt(), answer(list));
        } else if (op == QLatin1String("post") && n >= 4) {
            flowers->asyncGetReviceFlowerRefresh(post(QString(), words[2], words[3]), OLFlowerManager::kPostFlowersPage, answer(list));
        } else {
            return false;
        }
        return true;
    }

    // The gift commands; false when words is none of them.
    bool runGifts(const QStringList& words)
    {
        const std::optional<FamilyCommand> command = familyCommand(words, QLatin1String("gift"));
        if (!command)
            return false;
        OLGiftManager* gifts = m_m.gifts;
        const auto& [op, name, n] = *command;
        auto catalogue = [](const OLAsyncResult& r) {
            return eachOf<OLGiftPtr>(r, [](const OLGiftPtr& g) { return QString::number(g->giftId()); });
        };
        auto userGifts = [](const OLAsyncResult& r) {
            return eachOf<OLUserGiftPtr>(r, [](const OLUserGiftPtr& g) {
                return QStringLiteral("%1:%2:%3:%4:%5")
                    .arg(g->userGiftId())
                    .arg(g->gift()->giftId())
                    .arg(g->fromUserId(), g->toUserId())
                    .arg(g->userGiftStatus());
            });
        };
        if (op == QLatin1String("catalogue")) {
            gifts->asyncGetGiftList(n >= 3 ? words[2].toInt() : 20, answered(name, catalogue));
        } else if (op == QLatin1String("recommend")) {
            gifts->asyncGetRecommendGiftList(20, answered(name, catalogue));
        } else if (op == QLatin1String("carousel")) {
            gifts->asyncGetTurnGiftList(20, answered(name, catalogue));
        } else if (op == QLatin1String("send") && n >= 6) {
            gifts->asyncSendGift(words[2].split(QLatin1Char(',')), words[3].toInt(), words[4], words.mid(5).join(QLatin1Char(' ')),
                                 answered(name));
        } else if (op == QLatin1String("mine")) {
            gifts->asyncGetMyGiftList(20, -1, words.value(2), answered(name, userGifts));
        } else if (op == QLatin1String("sent")) {
            gifts->asyncGetSendGiftList(20, -1, QString(), answered(name, userGifts));
        } else if (op == QLatin1String("receive") && n >= 3) {
            gifts->asyncReceiveGift(words[2].toLongLong(), answered(name));
        } else if (op == QLatin1String("delete") && n >= 3) {
            gifts->asyncDeleteGift(words[2].toLongLong(), answered(name));
        } else if (op == QLatin1String("check")) {
            gifts->asyncCheckNewGift(answered(name, [](const OLAsyncResult& r) { return QString::number(r.result().toBool() ? 1 : 0); }));
        } else {
            return false;
        }
        return true;
    }

    // The quiz commands; false when words is none of them.
    bool runQuiz(const QStringList& words)
    {
        const std::optional<FamilyCommand> command = familyCommand(words, QLatin1String("quiz"));
        if (!command)
            return false;
        OLGroupGameManager* quiz = m_m.groupGames;
        const auto& [op, name, n] = *command;
        auto scores = [](const OLQesScorePtr& own, const QList<OLQesScorePtr>& list, const QStringList& ids) {
            QStringList out{own ? QStringLiteral("%1:%2").arg(own->rank).arg(own->score) : QStringLiteral("-")};
            for (qsizetype i = 0; i < list.size() && i < ids.size(); ++i)
                out << QStringLiteral("%1:%2:%3").arg(ids[i]).arg(list[i]->rank).arg(list[i]->score);
            return out.join(QLatin1Char(' '));
        };
        auto userIds = [](const QList<OLBuddyPtr>& users) {
            QStringList ids;
            for (const OLBuddyPtr& b : users)
                ids << b->friendId();
            return ids;
        };
        if (op == QLatin1String("preview") && n >= 3) {
            auto g = m_m.groups->findGroupbyId(words[2]);
            if (!g) {
                g = std::make_shared<OLGroup>();
                g->setId(words[2]);
            }
            quiz->AsyncQesPreView(g, answered(name, [](const OLAsyncResult& r) {
                const OLQuestionPtr q = r.result().value<OLQuestionPtr>();
                return QStringLiteral("%1 %2 %3 %4 %5 %6").arg(q->thisTime()).arg(q->next()).arg(q->current())
                    .arg(q->groupScore()).arg(q->groupRank()).arg(q->Id());
            }));
        } else if (op == QLatin1String("question") && n >= 3) {
            quiz->AsyncQesGetQuestion(words[2], answered(name, [](const OLAsyncResult& r) {
                const OLQuestionPtr q = r.result().value<OLQuestionPtr>();
                QStringList out{q->Id(), QString::number(q->thisTime()), QString::number(q->waitMs()), QString::number(q->type())};
                for (const OLQuestionItemPtr& item : q->items())
                    out << item->option();
                return out.join(QLatin1Char(' '));
            }));
        } else if (op == QLatin1String("answer") && n >= 6) {
            quiz->AsyncQesAnswer(words[2], words[3], words[4].toLongLong(), words.mid(5).join(QLatin1Char(' ')),
                                 answered(name, [](const OLAsyncResult& r) {
                const OLQesAnswerPtr a = r.result().value<OLQesAnswerPtr>();
                return QStringLiteral("%1 %2 %3 %4").arg(int(a->isRight())).arg(int(a->getScore())).arg(a->userScore()).arg(a->groupScore());
            }));
        } else if (op == QLatin1String("fast") && n >= 4) {
            quiz->AsyncQesGetFast(words[2], words[3].toLongLong(), answered(name, [](const OLAsyncResult& r) {
                const OLQuestionPtr q = r.result().value<OLQuestionPtr>();
                QStringList out;
                for (qsizetype i = 0; i < q->users().size(); ++i)
                    out << QStringLiteral("%1:%2").arg(q->users()[i]->friendId(), q->userAnswers()[i]->answer());
                return out.join(QLatin1Char(' '));
            }));
        } else if (op == QLatin1String("urank")) {
            quiz->AsyncGetQesRankPersonRefresh(answered(name, [scores, userIds](const OLAsyncResult& r) {
                const OLQesRankPersonPtr p = r.result().value<OLQesRankPersonPtr>();
                return scores(p->myScore, p->scoreList, userIds(p->userList));
            }));
        } else if (op == QLatin1String("grank") && n >= 3) {
            quiz->AsyncGetQesRankGroupRefresh(words[2], answered(name, [scores](const OLAsyncResult& r) {
                const OLQesRankGroupPtr p = r.result().value<OLQesRankGroupPtr>();
                QStringList ids;
                for (const OLGroupPtr& g : p->groupList)
                    ids << g->Id();
                return scores(p->groupScore, p->scoreList, ids);
            }));
        } else if (op == QLatin1String("devote") && n >= 3) {
            quiz->AsyncGetQesRankDevoteRefresh(words[2], answered(name, [scores, userIds](const OLAsyncResult& r) {
                const OLQesRankDevotePtr p = r.result().value<OLQesRankDevotePtr>();
                return scores(p->myScore, p->scoreList, userIds(p->userList));
            }));
        } else if (op == QLatin1String("records") && n >= 3) {
            quiz->AsyncGetQesRecordRefresh(words[2], answered(name, [userIds](const OLAsyncResult& r) {
                QStringList out;
                for (const OLQuestionPtr& q : r.result().value<OLQesRecordsPtr>()->questionList)
                    out << QStringLiteral("%1:%2:%3").arg(q->Id()).arg(q->thisTime()).arg(userIds(q->users()).join(QLatin1Char(',')));
                return out.join(QLatin1Char(' '));
            }));
        } else if (op == QLatin1String("detail") && n >= 5) {
            quiz->AsyncGetQesDetail(words[2], words[3], words[4].toLongLong(), answered(name, [](const OLAsyncResult& r) {
                const OLQuestionPtr q = r.result().value<OLQuestionPtr>();
                QStringList out{q->Id(), q->answer().isEmpty() ? QStringLiteral("-") : q->answer()};
                for (qsizetype i = 0; i < q->users().size() && i < q->userAnswers().size(); ++i)
                    out << QStringLiteral("%1:%2:%3").arg(q->users()[i]->friendId(), q->userAnswers()[i]->answer())
                               .arg(int(q->userAnswers()[i]->getScore()));
                return out.join(QLatin1Char(' '));
            }));
        } else {
            return false;
        }
        return true;
    }

    static QString buddyIds(const QList<OLBuddyPtr>& list, bool withType)
    {
        QStringList out;
        for (const OLBuddyPtr& b : list)
            out << (withType ? QStringLiteral("%1:%2").arg(b->friendId()).arg(b->relationType()) : b->friendId());
        return out.join(QLatin1Char(' '));
    }

    // The relatives and black-list commands; false when words is none of them.
    bool runRelatives(const QStringList& words)
    {
        OLBuddyManager* buddies = m_m.buddies;
        OLBlackListManager* black = m_m.blackList;
        const QString cmd = words.value(0);
        const QString peer = words.value(1);
        const int n = int(words.size());
        OLError error;
        if (cmd == QLatin1String("relate") && n >= 3) {
            refused(cmd, buddies->asyncRelationRequest(peer, words[2], QString(), answered(cmd), &error), error);
        } else if (cmd == QLatin1String("confirm") && n >= 3) {
            refused(cmd, buddies->asyncRelationConfirm(peer, words[2], QString(), answered(cmd), &error), error);
        } else if (cmd == QLatin1String("modconfirm") && n >= 2) {
            // Accepts the relation names the peer asked for (a changed relation).
            refused(cmd, buddies->asyncRelModifyConfirm(peer, QString(), QString(), answered(cmd), &error), error);
        } else if (cmd == QLatin1String("unrelate") && n >= 2) {
            refused(cmd, buddies->asyncDeleteBuddy(peer, answered(cmd), &error), error);
        } else if (cmd == QLatin1String("buddies")) {
            say(QStringLiteral("buddies %1").arg(buddyIds(buddies->buddyList(), true)).trimmed());
        } else if (cmd == QLatin1String("stored") && n >= 2) {
            OLMessageDBHelper::getInstance()->asyncGetMessagesDB(peer, 1, QString(), 0, 1000, false, true,
                                                                 answered(cmd, [](const OLAsyncResult& r) {
                                                                     return QString::number(r.result().value<OLMessageList>().size());
                                                                 }));
        } else if (cmd == QLatin1String("black") && n >= 2) {
            const QString op = QStringLiteral("black ") + words[1];
            auto show = [black](const OLAsyncResult&) { return buddyIds(black->getBlackList(), false); };
            if (words[1] == QLatin1String("list"))
                say(QStringLiteral("%1 %2").arg(op, buddyIds(black->getBlackList(), false)).trimmed());
            else if (words[1] == QLatin1String("add") && n >= 3)
                refused(op, black->asyncAddBuddy(buddies->findOrCreateBuddyExt(words[2], false), answered(op, show), &error),
                        error);
            else if (words[1] == QLatin1String("remove") && n >= 3)
                refused(op, black->asyncRemoveBuddy(buddies->findOrCreateBuddyExt(words[2], false), answered(op, show), &error),
                        error);
            else
                return false;
        } else {
            return false;
        }
        return true;
    }

    void checkDone()
    {
        if (!m_asked || !m_loggedIn || !m_placed.isEmpty() || m_poolPending > 0 || m_chatPending > 0)
            return;
        if (!m_o.commandsFile.isEmpty() && !m_quitRead)
            return;
        finish(0);
    }

    Options m_o;
    bool m_asked = false;
    const OLSessionManagers m_m; // what the session built
    bool m_loggedIn = false;
    bool m_quitRead = false;
    QSet<qint64> m_placed;   // calls placed that have not ended
    int m_poolPending = 0;
    int m_chatPending = 0;  // sends, pages, marks and downloads not yet answered
    int m_recordings = 0;   // voice messages recorded, naming their files
    qint64 m_commandsRead = 0;
    QTimer m_commandTimer;
    QElapsedTimer m_configWait;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Options o;
    if (!parseOptions(app.arguments(), o)) {
        usage();
        return 2;
    }
    if (!o.guest && qEnvironmentVariable("OLCORE_PASSWORD").isEmpty()) {
        std::fprintf(stderr, "olcore: no password (set OLCORE_PASSWORD)\n");
        return 2;
    }
    // SIGINT and SIGTERM end the program through the event loop, so the engine is shut down.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
        return 1;
    QSocketNotifier signalNotifier(g_signalPipe[0], QSocketNotifier::Read);
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);

    OLPersistentHelper::setDataRoot(o.data);
    OLSession* session = OLSession::start();
    if (!session)
        return 1;
    Driver driver(o, !o.callNumber.isEmpty() || !o.commandsFile.isEmpty(), session->managers());
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &driver, [&driver] { driver.finish(0); });
    QTimer::singleShot(0, &driver, [&driver] { driver.start(); });
    return app.exec();
}
