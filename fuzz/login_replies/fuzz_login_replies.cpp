// Feeds outside bytes to the client's login and account replies. Input: the body answering the login request,
// a zero byte, the body answering the account detail request.
// The login: the real login manager of the registry fetches the configuration from a server in this process (which names that server's
// own login address), posts the passport login there and is answered with the input as the body; the reply is
// read (OLReadReply with the login's server codes) and taken by cbLogin: token and user id, the server clock,
// the stored login account, the account manager's merge of the reply. The engine is the engine frame over the
// tests' fake user agent (no sockets) and the login manager is given no SIP step, so an accepted reply leaves
// the login at status 1 and the login's time-out (a clock of this target's) ends it.
// The account detail: the account manager's request, its answer merged into the own account (mergeOwnAccount).
// Every login and request ends (failed, or accepted and timed out), an accepted login names its user and is
// stored, an own account with a user id reads back from its store as merged, and nothing may crash.
#include "Base/OLFactory.h"
#include "Session/OLSession.h"
#include "Helper/OLPersistentHelper.h"
#include "Manager/Model/OLLoginAccount.h"
#include "Manager/Model/OLAccount.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLAppManager.h"
#include "Manager/OLLoginClock.h"
#include "Manager/OLLoginEnvironment.h"
#include "Manager/OLLoginManager.h"
#include "Manager/OLLoginStore.h"
#include "Utils/OLAppInfo.h"
#include "client_fuzz.h"
#include "answer_server.h"
#include "core_test_engine.h"

#include <QDir>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>

namespace {

class FuzzClock : public OLLoginClock {
public:
    qint64 nowMs() const override { return 1'700'000'000'000; }
    void startSecondTimer(std::function<void()>) override {}
    void stopSecondTimer() override {}
    void startLogoutTimer(int, std::function<void()> fire) override { timeout = std::move(fire); }
    void stopLogoutTimer() override { timeout = nullptr; }
    std::function<void()> timeout;
};

oltest::AnswerServer* g_server = nullptr;
FuzzClock* g_clock = nullptr;
QByteArray g_loginBody, g_detailBody;
int g_loginsAnswered = 0;

const QString kNoUser = QStringLiteral("no-user-yet");

void check(bool ok)
{
    if (!ok)
        std::abort();
}

OLLoginManager* login() { return OLFactory::GetInstance()->loginManager(); }
OLAccountManager* accounts() { return OLFactory::GetInstance()->accountManager(); }

void takeLoginAnswer()
{
    OLPersistentHelper::setCurrentUserId(kNoUser);
    const int answeredBefore = g_loginsAnswered;
    OLError error;
    check(login()->asyncLogin(OLLoginAccount::initWithPassport(QStringLiteral("13800000000"), QStringLiteral("secret")),
                              &error));
    // Failed (back to the status before), or accepted: cbLogin set the user of the reply.
    check(olfuzz::pumpUntil([&] {
        return g_loginsAnswered > answeredBefore
               && (login()->currentLoginStatus() != OLLoginStatus::LoggingIn
                   || OLPersistentHelper::currentUserId() != kNoUser);
    }));
    if (login()->currentLoginStatus() == OLLoginStatus::LoggingIn) {
        check(!login()->token().isEmpty() && !OLPersistentHelper::currentUserId().isEmpty());
        check(login()->loadLoginAccount() != nullptr); // the accepted login is stored and reads back
        check(g_clock->timeout != nullptr);            // and still has its time-out
        g_clock->timeout();
    }
    check(login()->currentLoginStatus() != OLLoginStatus::LoggingIn);
}

void takeAccountDetail()
{
    // The own account's folder is the user's of the last accepted login (or none).
    bool done = false;
    OLError error;
    if (!accounts()->asyncGetAccountDetail(OLAsyncCallback([&](const OLAsyncResult&) { done = true; }), &error))
        return;
    check(olfuzz::pumpUntil([&] { return done; }));
    const OLAccountPtr own = accounts()->account();
    if (!own || own->userId().isEmpty() || OLPersistentHelper::currentUserId() == kNoUser)
        return;
    const std::shared_ptr<OLAccount> stored = OLAccountStore::load(own->userId());
    check(stored && stored->userId() == own->userId() && stored->name() == own->name()
          && stored->signature() == own->signature() && stored->mobile() == own->mobile());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    olfuzz::startClient(argc, argv);
    OLPersistentHelper::setDataRoot(QDir::homePath());
    g_server = new oltest::AnswerServer;
    const QByteArray config = "{\"version\": 1, \"config\": {\"http-server\": \"127.0.0.1:"
                              + QByteArray::number(g_server->port()) + "\", \"Login\": \"/login\",\n"
                              "\"AccountDetail\": \"/detail\"}}";
    g_server->answer = [config](const QByteArray& request) {
        if (request.startsWith("GET /config"))
            return oltest::AnswerServer::ok(config);
        if (request.startsWith("POST /login")) {
            ++g_loginsAnswered;
            return oltest::AnswerServer::ok(g_loginBody);
        }
        if (request.startsWith("POST /detail"))
            return oltest::AnswerServer::ok(g_detailBody);
        return QByteArray("HTTP/1.1 404 Not Found\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
    };
    OLAppInfo::setValueForTesting(QString::fromLatin1(OLAppInfoConfigAddress),
                                  QStringLiteral("http://127.0.0.1:%1/config").arg(g_server->port()));
    static oltest::CoreTestEngine engine(OLPersistentHelper::persistentPath());
    // The registry's log manager installs its crash handler; the fuzzer's own (which saves the input) stays.
    const int fatal[] = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};
    struct sigaction before[std::size(fatal)];
    for (size_t i = 0; i < std::size(fatal); ++i)
        sigaction(fatal[i], nullptr, &before[i]);
    OLSession::start();
    for (size_t i = 0; i < std::size(fatal); ++i)
        sigaction(fatal[i], &before[i], nullptr);
    OLFactory::GetInstance()->appManager()->setNetworkStatusForTesting(2);
    auto clock = std::make_unique<FuzzClock>();
    g_clock = clock.get();
    login()->setClock(std::move(clock));
    login()->setSdkManager(nullptr);
    OLLogManager::GetInstance()->setConsoleEnabled(false);
    OLLogManager::GetInstance()->setLevel(1000);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype zero = input.indexOf('\0');
    g_loginBody = input.left(zero < 0 ? input.size() : zero);
    g_detailBody = zero < 0 ? QByteArray() : input.mid(zero + 1);
    takeLoginAnswer();
    takeAccountDetail();
    return 0;
}
