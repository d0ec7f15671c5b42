// olcore: the core library from the command line. It starts the registry on its own data folder as the
// application does (settings from resources/AppInfo.json, OL_CONFIG_ADDRESS and OL_APPINFO_<key> override
// them), logs in, and places, answers and ends calls through the call manager; it also drives the
// random-call pool. The password comes from the environment variable OLCORE_PASSWORD, never from the
// command line.
//
//   OL_CONFIG_ADDRESS=http://127.0.0.1:18080/config olcore --data /tmp/a --guest --answer
//   OLCORE_PASSWORD=... olcore --data /tmp/b --passport 13800000000 --call 10001 --video --hangup-after 2000
//
// Options: --call N [--video] places one call once logged in; --answer answers every incoming call
// (--answer-after MS waits that long first); --decline ends every incoming call before the answer;
// --hangup-after MS ends each call MS milliseconds after it connects; --commands FILE is read as it grows,
// one command a line: "call N [video]", "answer", "hangup", "pool enter S", "pool exit", "pool random",
// "pool list N", "quit".
//
// Output, one line per event on standard output:
//   login STATUS USERID                  every login status (USERID empty while unknown)
//   callstatus CALLID STATUS ERRORCODE   every call status (ERRORCODE 0 without an error)
//   network LEVEL                        the network quality of the running call
//   pool enter TYPE | pool exit ok | pool random USERID|none | pool list [USERID...]
//   pool OPERATION error CODE            a pool operation that failed
// Exit status: with nothing asked (no --call, no --commands) it runs until stopped (SIGINT, SIGTERM) and
// ends 0; otherwise 0 once every call placed has ended, every pool operation has answered and "quit" was
// read; 1 when the login fails or the service's configuration does not arrive within 30 s; 2 on a usage error.
#include "Base/OLAsyncCallback.h"
#include "Base/OLEvents.h"
#include "Base/OLFactory.h"
#include "Base/OLLoginStatusChangedArgs.h"
#include "Helper/OLPersistentHelper.h"
#include "Manager/Model/OLBuddy.h"
#include "Manager/Model/OLCallInfo.h"
#include "Manager/Model/OLLoginAccount.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLAppManager.h"
#include "Manager/OLCallManager.h"
#include "Manager/OLLoginEnvironment.h"
#include "Manager/OLLoginManager.h"
#include "Manager/SDKManager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>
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
    Driver(Options o, bool asked) : m_o(std::move(o)), m_asked(asked)
    {
        OLFactory* f = OLFactory::GetInstance();
        f->loginManager()->eventLoginStatuschanged().attachBlock(
            [this](const OLNotification& n) { onLoginStatus(n); }, this);
        f->callManager()->eventCallStatusChange().attachBlock([this](const OLNotification& n) { onCallStatus(n); },
                                                               this);
        f->callManager()->eventNetworkIndication().attachBlock(
            [](const OLNotification& n) {
                const auto args = n.object() ? n.object()->result().value<OLNetworkIndicationArgsPtr>() : nullptr;
                say(QStringLiteral("network %1").arg(args ? args->indication() : 0));
            },
            this);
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
        if (!OLFactory::GetInstance()->loginManager()->asyncLogin(account, &error)) {
            std::fprintf(stderr, "olcore: login not started: %lld\n", static_cast<long long>(error.code()));
            finish(1);
        }
    }

    void finish(int code)
    {
        m_commandTimer.stop();
        OLFactory::GetInstance()->appManager()->applicationWillTerminate();
        QCoreApplication::exit(code);
    }

private:
    static OLCallManager* calls() { return OLFactory::GetInstance()->callManager(); }

    void onLoginStatus(const OLNotification& n)
    {
        const OLAsyncResult r = n.object() ? *n.object() : OLAsyncResult();
        const int status = r.result().value<OLLoginStatusChangedArgs>().newLoginStatus;
        OLAccountManager* accounts = OLFactory::GetInstance()->accountManager();
        const QString userId = accounts && accounts->account() ? accounts->account()->userId() : QString();
        say(QStringLiteral("login %1 %2").arg(status).arg(userId));
        if (status == OLLoginStatusLoggedIn && !m_loggedIn) {
            m_loggedIn = true;
            if (!m_o.callNumber.isEmpty())
                placeCall(m_o.callNumber, m_o.video);
            if (!m_o.commandsFile.isEmpty())
                m_commandTimer.start();
            checkDone();
        } else if (status == OLLoginStatusLoggedOut && !m_loggedIn && !r.successed()) {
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
    static qint64 currentCall()
    {
        return OLFactory::GetInstance()->sdkManager()->currentCall().callConfiguration.callLocalToken;
    }

    void answerIfStill(qint64 id)
    {
        if (currentCall() == id && OLFactory::GetInstance()->sdkManager()->isCalling())
            calls()->asyncAnswerCall();
    }

    void placeCall(const QString& number, bool video)
    {
        OLError error;
        const qint64 id = calls()->asyncMakeCall(number, video, &error);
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

    void runCommand(const QStringList& words)
    {
        const QString cmd = words.value(0);
        if (cmd == QLatin1String("call") && words.size() >= 2)
            placeCall(words[1], words.value(2) == QLatin1String("video"));
        else if (cmd == QLatin1String("answer"))
            calls()->asyncAnswerCall();
        else if (cmd == QLatin1String("hangup"))
            calls()->asyncHangup();
        else if (cmd == QLatin1String("pool") && words.size() >= 2)
            runPool(words);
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

    void checkDone()
    {
        if (!m_asked || !m_loggedIn || !m_placed.isEmpty() || m_poolPending > 0)
            return;
        if (!m_o.commandsFile.isEmpty() && !m_quitRead)
            return;
        finish(0);
    }

    Options m_o;
    bool m_asked = false;
    bool m_loggedIn = false;
    bool m_quitRead = false;
    QSet<qint64> m_placed;   // calls placed that have not ended
    int m_poolPending = 0;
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
    OLFactory::GetInstance()->Initialize();
    Driver driver(o, !o.callNumber.isEmpty() || !o.commandsFile.isEmpty());
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &driver, [&driver] { driver.finish(0); });
    QTimer::singleShot(0, &driver, [&driver] { driver.start(); });
    return app.exec();
}
