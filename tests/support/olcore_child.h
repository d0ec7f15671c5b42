#pragma once
// Two cores through devserver: this test process's registry logged in as a guest (loginLocalGuest, GuestLocal), and an
// olcore child on its own data root driven through its command file (OlcoreChild). The program is this clone's
// olcore (oltest::olcoreProgram).
#include "child_process.h"
#include "clone_paths.h"
#include "local_core.h"
#include "ol_test_wait.h"
#include "sip_devserver.h"

#include "Base/OLFactory.h"
#include "Helper/OLPersistentHelper.h"
#include "Manager/Model/OLAccount.h"
#include "Manager/Model/OLLoginAccount.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLLoginEnvironment.h"
#include "Manager/Model/OLAccount.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLLoginManager.h"
#include "Manager/SDKManager.h"
#include "Utils/OLAppInfo.h"

#include <QCoreApplication>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace oltest {

// Starts the registry on dataRoot against server and logs in as a guest; true once logged in and the login's
// status event delivered (loginUntilDelivered). At the program's end the engine goes, then removeAtEnd (the
// tests' data roots).
inline bool loginLocalGuest(const SipDevServer& server, const std::string& dataRoot, const std::string& removeAtEnd)
{
    if (!startLocalCore(server.httpPort(), server.discoveryPort(), dataRoot, removeAtEnd))
        return false;
    auto guest = std::make_shared<OLLoginAccount>();
    guest->setLoginType(OLLoginTypeGuest);
    OLLoginManager* login = OLFactory::GetInstance()->loginManager();
    OLError error;
    return loginUntilDelivered(login, [&] { return login->asyncLogin(guest, &error); });
}

// An olcore child logged in as a guest on dir/data (the same dir logs in again as the same guest): its
// output, its command file and its user id once it has logged in.
class OlcoreChild {
public:
    // ARGS with "--passport" log in with that passport (its password in ENV's OLCORE_PASSWORD) in place of a guest.
    OlcoreChild(const std::string& dir, const SipDevServer& server, const std::vector<std::string>& args = {},
                const std::map<std::string, std::string>& env = {})
        : dir_(dir)
    {
        std::filesystem::create_directories(dir_);
        std::ofstream(commands()).flush();
        const bool passport = std::find(args.begin(), args.end(), "--passport") != args.end();
        std::vector<std::string> all = {"--data", dir_ + "/data", "--commands", commands()};
        if (!passport)
            all.push_back("--guest");
        all.insert(all.end(), args.begin(), args.end());
        std::map<std::string, std::string> childEnv{
            {"OL_CONFIG_ADDRESS", "http://127.0.0.1:" + std::to_string(server.httpPort()) + "/config"},
            {"OL_APPINFO_gslbServer", "127.0.0.1:" + std::to_string(server.discoveryPort())},
            {"OL_APPINFO_giftApiBaseAddress", "http://127.0.0.1:" + std::to_string(server.httpPort())}};
        childEnv.insert(env.begin(), env.end());
        process_ = std::make_unique<ChildProcess>(oltest::olcoreProgram(), all, dir_ + "/out", dir_ + "/err", childEnv);
        waitUntil([&] {
            const std::vector<std::string> m = regexGroups(out(), "login 2 (\\d+)");
            if (!m.empty())
                userId_ = m[1];
            return !userId_.empty() || process_->exited();
        }, 30000);
    }
    ~OlcoreChild() { stop(); }
    OlcoreChild(const OlcoreChild&) = delete;
    OlcoreChild& operator=(const OlcoreChild&) = delete;

    // "quit", then the process ends (stopped if it does not).
    void stop()
    {
        if (!process_->exited())
            command("quit");
        process_->stop();
    }
    const std::string& userId() const { return userId_; }
    QString number() const { return QString::fromStdString(userId_); }
    void command(const std::string& line) { std::ofstream(commands(), std::ios::app) << line << "\n"; }
    std::string out() const { return readTextFile(dir_ + "/out"); }
    ChildLog log() const { return ChildLog({dir_ + "/out", dir_ + "/err"}); }
    std::string file(const std::string& name) const { return dir_ + "/" + name; }
    bool waitOut(const std::string& text, int ms = 20000)
    {
        return waitUntil([&] { return out().find(text) != std::string::npos; }, ms);
    }
    // The groups of the first match of pattern in the output once there is one (the whole match first);
    // empty on time-out. With from, only what was printed after the first `from` bytes counts.
    std::vector<std::string> waitLine(const std::string& pattern, int ms = 20000, std::size_t from = 0)
    {
        std::vector<std::string> groups;
        waitUntil([&] {
            const std::string all = out();
            groups = regexGroups(all.substr(std::min(from, all.size())), pattern);
            return !groups.empty();
        }, ms);
        return groups;
    }

private:
    std::string commands() const { return dir_ + "/cmd"; }
    std::string dir_;
    std::string userId_;
    std::unique_ptr<ChildProcess> process_;
};

// The local side of a two-core suite signed in as a guest: a devserver child with SALT, a data root named ROOT, and
// this process's registry logged in on ROOT/local (`ready` once it is). A suite's Local derives from it with its
// own salt and root name.
struct GuestLocal {
    SipDevServer server;
    TempDir root;
    bool ready = false;
    GuestLocal(const char* salt, const char* rootName) : server(salt), root(rootName)
    {
        if (server.isReady() && root.ok())
            ready = loginLocalGuest(server, root.path() + "/local", root.path());
    }
    static QString userId() { return OLFactory::GetInstance()->accountManager()->account()->userId(); }
};

// The local side of a two-core suite (a LOCAL with `root` and `server`) and the olcore child B beside it: one of
// each for the whole test program, made on first use and never destroyed, since the registry and its threads
// outlive every test.
template <class Local>
Local& suiteLocal()
{
    static Local* l = [] {
        auto* made = new Local();
        made->server.removeAtExit();
        if constexpr (requires { { made->root.path() } -> std::convertible_to<std::string>; })
            removeAtExit(made->root.path());
        else
            removeAtExit(made->root.path().toStdString());
        return made;
    }();
    return *l;
}

// CHILD, made once and never destroyed, is ended when the test program exits, before the folders registered before
// it are removed: a child still running would write its caches into its folder after the folder has gone.
template <class Child>
Child* endedAtExit(Child* child)
{
    atExit([child] { child->stop(); });
    return child;
}

template <class Local>
OlcoreChild& suiteChildB()
{
    static auto* b = endedAtExit(new OlcoreChild(suiteLocal<Local>().root.path() + "/b", suiteLocal<Local>().server));
    return *b;
}

} // namespace oltest
