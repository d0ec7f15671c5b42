// olengine: the smallest real user of the EngineSdk API. Starts an engine against a discovery service,
// registers one account, sends the instant messages given with --send and prints the delivery results,
// prints the messages that arrive, and places, answers and ends calls. The password comes from the
// environment variable OLENGINE_PASSWORD or, without it, from a prompt on the terminal; never from the
// command line.
//
//   OLENGINE_PASSWORD=... olengine --gslb 127.0.0.1:7000 --user 1001 --send 1002=hello --receive 1
//   OLENGINE_PASSWORD=... olengine --gslb 127.0.0.1:7000 --user 1002 --answer --hangup-after 2000 --calls 1
//
// Calls: --call NUMBER places one call once registered; --answer answers every incoming call; --calls N
// ends the program after N calls ended. --commands FILE is read as it grows, one command a line, each for
// the latest call: "call NUMBER", "answer", "hangup", "info TEXT" (application INFO), "txvideo 0|1".
//
// Output, one line per event on standard output:
//   registered <number>              | registration failed <reason>
//   sent <local id> to <number>
//   delivered <local id> ok          | delivered <local id> failed <reason>
//   received from <sender> <content type>: <body>
//   call <token> state <state> reason <end reason> remote <number>
//   appinfo <token> <body>
//   wakeup timeout <callee> <Call-ID>
// Exit status: 0 when every message was delivered, --receive messages arrived and --calls calls ended, 1 on
// failure or time-out, 2 on a usage error.
#include "EngineSdk/EngineSdk.h"
#include "EngineSdk/EngineUserAgent.h"
#include "EngineSdk/PjsuaUserAgent.h"
#include "pjsua-media/voice_path.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <set>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

std::atomic<bool> g_stop{false};

void onSignal(int) { g_stop = true; }

void usage()
{
    std::fprintf(stderr,
                 "usage: olengine --user NUMBER (--gslb HOST:PORT | --edge-proxy HOST:PORT) [options]\n"
                 "  --gslb HOST:PORT         discovery service\n"
                 "  --edge-proxy HOST:PORT   edge proxy used when discovery gives up\n"
                 "  --sip-server HOST        domain of the account (default 127.0.0.1)\n"
                 "  --config FILE            engine JSON configuration file\n"
                 "  --log FILE               engine log file (the event log goes to the same folder)\n"
                 "  --send NUMBER=TEXT       send TEXT to NUMBER once registered (repeatable)\n"
                 "  --content-type TYPE      content type of sent messages (default text/plain)\n"
                 "  --receive N              end after N received messages (default: run until\n"
                 "                           interrupted when nothing is sent, else 0)\n"
                 "  --uncounted-sender ID    messages from ID (the service's notice sender) are printed\n"
                 "                           but not counted by --receive\n"
                 "  --timeout SECONDS        give up after this long (default 30; 0 never)\n"
                 "  --call NUMBER            place a call to NUMBER once registered\n"
                 "  --video                  calls placed or answered are video calls\n"
                 "  --answer                 answer incoming calls\n"
                 "  --hangup-after MS        end each call MS milliseconds after it connects\n"
                 "  --calls N                end after N calls ended\n"
                 "  --commands FILE          read call commands from FILE as it grows\n"
                 "  --audio-in FILE.wav      the calls' microphone: this sound, in real time (then silence)\n"
                 "  --audio-out FILE.wav     the calls' loudspeaker: written to this file\n"
                 "The password comes from OLENGINE_PASSWORD or a terminal prompt.\n");
}

// The password without echo from the terminal; empty when there is no terminal.
std::string promptPassword()
{
    if (!isatty(STDIN_FILENO))
        return {};
    std::fprintf(stderr, "password: ");
    termios old{};
    tcgetattr(STDIN_FILENO, &old);
    termios quiet = old;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    std::string pw;
    std::getline(std::cin, pw);
    tcsetattr(STDIN_FILENO, TCSANOW, &old);
    std::fprintf(stderr, "\n");
    return pw;
}

void say(const std::string& line)
{
    static std::mutex m;
    std::lock_guard l(m);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

const char* text(const char* s) { return s ? s : ""; }

// Engine, account and call callbacks; they run on the engine's event thread and hand state to main().
struct Client : EngineSdkEngineCallback, EngineSdkAccountCallback, EngineSdkCallCallback {
    std::mutex m;
    std::condition_variable cv;
    bool registered = false;
    bool failed = false;
    EngineSdkAccountInformation account;
    std::set<int> pending;   // local ids without a delivery result yet
    int deliveredFailed = 0;
    int received = 0;
    std::string uncountedSender; // the service's notices: printed, not counted
    // Calls.
    bool answer = false;
    bool video = false;
    EngineSdkCallInformation call;            // the latest call
    bool callLive = false;
    std::chrono::steady_clock::time_point connectedAt;
    bool connected = false;
    int callsEnded = 0;

    EngineSdkCallConfiguration callConfiguration(const std::string& remote)
    {
        EngineSdkCallConfiguration c;
        c.localAccountId = account.accountConfiguration.accountNumber;
        c.remoteAccountId = remote;
        c.audioChannelEnabled = true;
        c.mainVideoChannelEnabled = video;
        c.callCallback = this;
        return c;
    }

    void onEngineStateChange(const EngineSdkEngineInformation&) override {}
    void onCallStateChange(const EngineSdkCallInformation& info) override
    {
        const auto& c = info.callConfiguration;
        say("call " + std::to_string(c.callLocalToken) + " state " + std::to_string(info.callState) + " reason " +
            std::to_string(info.callEndReason) + " remote " + c.remoteAccountId);
        std::lock_guard l(m);
        call = info;
        callLive = info.callState != ES_CALL_STATE_ENDED;
        connected = info.callState == ES_CALL_STATE_CONNECTED;
        if (connected)
            connectedAt = std::chrono::steady_clock::now();
        if (!callLive)
            ++callsEnded;
        if (info.callState == ES_CALL_STATE_INCOMING && answer) {
            EngineSdkCallConfiguration a = callConfiguration(c.remoteAccountId);
            a.callLocalToken = c.callLocalToken;
            EngineSdk_AnswerCall(a);
        }
        cv.notify_all();
    }
    void onCallAppInfoReceived(const EngineSdkCallInformation& info, const char* body, int length) override
    {
        say("appinfo " + std::to_string(info.callConfiguration.callLocalToken) + " " +
            std::string(body ? body : "", body ? static_cast<size_t>(length) : 0));
    }
    void onNetworkQualityIndication(const EngineSdkCallInformation&, int) override {}
    void onWaitWakeupTimeout(const char*, const char* callee, const char* sipCallId) override
    {
        say(std::string("wakeup timeout ") + text(callee) + " " + text(sipCallId));
    }
    void onWonderfulMomentSaved(const EngineSdkCallInformation&, const char*) override {}
    void onAccountStateChange(const EngineSdkAccountInformation& info) override
    {
        std::lock_guard l(m);
        if (info.accountState == ES_STATE_ON_ACC_REGISTERED) {
            account = info;
            if (!registered)
                say("registered " + info.accountConfiguration.accountNumber);
            registered = true;
        } else if (info.accountState == ES_STATE_ON_ACC_REG_FAILED) {
            say("registration failed " + std::to_string(info.reason));
            if (!registered)
                failed = true;
        }
        cv.notify_all();
    }
    void onInstanceMessageNotify(const EngineSdkAccountInformation&, const char*, const char*, const char*) override {}
    void onInstanceMessageReceived(const EngineSdkAccountInformation&, int, const char*, const char*,
                                   const char* sender, const char*, const char* contentType, const char* body) override
    {
        say(std::string("received from ") + text(sender) + " " + text(contentType) + ": " + text(body));
        std::lock_guard l(m);
        if (uncountedSender.empty() || uncountedSender != text(sender))
            ++received;
        cv.notify_all();
    }
    void onInstanceMessageDeliveredResult(const EngineSdkAccountInformation&, int localId, const char*, const char*,
                                          const char*, const char*, const char*, bool success, const char* reason,
                                          EngineSdkMsgSender) override
    {
        say("delivered " + std::to_string(localId) + (success ? " ok" : std::string(" failed ") + text(reason)));
        std::lock_guard l(m);
        pending.erase(localId);
        if (!success)
            ++deliveredFailed;
        cv.notify_all();
    }
};

// Runs the complete lines added to the command file since the last call (`read` bytes consumed so far);
// called and returning with the client's lock held.
void runCommands(const std::string& path, std::size_t* read, Client& client, std::unique_lock<std::mutex>& l)
{
    std::ifstream f(path, std::ios::binary);
    if (!f)
        return;
    f.seekg(static_cast<std::streamoff>(*read));
    std::string line;
    while (std::getline(f, line)) {
        if (f.eof())
            break; // an unfinished line: read it again next time
        *read += line.size() + 1;
        const std::int64_t token = client.call.callConfiguration.callLocalToken;
        const std::string cmd = line.substr(0, line.find(' '));
        const std::string arg = line.size() > cmd.size() ? line.substr(cmd.size() + 1) : std::string();
        EngineSdkCallConfiguration c = client.callConfiguration(arg);
        EngineSdkCallConfiguration a = client.callConfiguration(client.call.callConfiguration.remoteAccountId);
        a.callLocalToken = token;
        const EngineSdkCallInformation current = client.call;
        l.unlock();
        if (cmd == "call")
            say("calling " + std::to_string(EngineSdk_StartCall(c).callConfiguration.callLocalToken) + " " + arg);
        else if (cmd == "answer")
            EngineSdk_AnswerCall(a);
        else if (cmd == "hangup")
            EngineSdk_EndCall(token, nullptr);
        else if (cmd == "info")
            EngineSdk_SendAppInfo(current, arg.c_str());
        else if (cmd == "mute")
            say("mute " + std::to_string(mediaengine_mute_mic(std::atoi(arg.c_str()))));
        else if (cmd == "txvideo")
            EngineSdk_SetTxVideo(token, std::atoi(arg.c_str()));
        else
            say("unknown command " + cmd);
        l.lock();
    }
}

} // namespace

// The command line.
struct Options {
    EngineSdkEngineConfiguration engine;
    EngineSdkAccountConfiguration account;
    std::vector<std::pair<std::string, std::string>> sends;
    std::string contentType = "text/plain";
    int receive = -1;
    std::string uncountedSender;
    int timeoutS = 30;
    std::string callNumber;
    std::string commandsFile;
    int hangupAfterMs = -1;
    int calls = -1;
    bool answer = false;
    bool video = false;
    std::string audioIn, audioOut;
};

// Reads the options into O; false on a usage error (after printing the usage).
bool parseOptions(int argc, char** argv, Options& o)
{
    o.account.sipServer = "127.0.0.1";
    for (int i = 1; i < argc; ++i) {
        const std::string opt = argv[i];
        if (opt == "--answer" || opt == "--video") {
            (opt == "--answer" ? o.answer : o.video) = true;
            continue;
        }
        if (i + 1 >= argc) {
            usage();
            return false;
        }
        const std::string val = argv[++i];
        if (opt == "--gslb")
            o.engine.gslbServer = val;
        else if (opt == "--edge-proxy")
            o.engine.edgeProxy = val;
        else if (opt == "--sip-server")
            o.account.sipServer = val;
        else if (opt == "--config")
            o.engine.jsonConfigPath = val;
        else if (opt == "--log") {
            o.engine.logFilePath = val;
            o.engine.logToFile = 1;
        } else if (opt == "--user")
            o.account.accountNumber = o.account.userId = val;
        else if (opt == "--content-type")
            o.contentType = val;
        else if (opt == "--receive")
            o.receive = std::atoi(val.c_str());
        else if (opt == "--uncounted-sender")
            o.uncountedSender = val;
        else if (opt == "--timeout")
            o.timeoutS = std::atoi(val.c_str());
        else if (opt == "--call")
            o.callNumber = val;
        else if (opt == "--hangup-after")
            o.hangupAfterMs = std::atoi(val.c_str());
        else if (opt == "--calls")
            o.calls = std::atoi(val.c_str());
        else if (opt == "--audio-in")
            o.audioIn = val;
        else if (opt == "--audio-out")
            o.audioOut = val;
        else if (opt == "--commands")
            o.commandsFile = val;
        else if (opt == "--send") {
            const auto eq = val.find('=');
            if (eq == std::string::npos || eq == 0) {
                usage();
                return false;
            }
            o.sends.emplace_back(val.substr(0, eq), val.substr(eq + 1));
        } else {
            usage();
            return false;
        }
    }
    return true;
}

int main(int argc, char** argv)
{
    Options o;
    if (!parseOptions(argc, argv, o))
        return 2;
    EngineSdkEngineConfiguration& engine = o.engine;
    EngineSdkAccountConfiguration& account = o.account;
    const auto& sends = o.sends;
    const std::string& contentType = o.contentType;
    int& receive = o.receive;
    const int timeoutS = o.timeoutS;
    const std::string& callNumber = o.callNumber;
    const std::string& commandsFile = o.commandsFile;
    const int hangupAfterMs = o.hangupAfterMs;
    int& calls = o.calls;
    const bool answer = o.answer;
    const bool video = o.video;
    if (account.accountNumber.empty() || (engine.gslbServer.empty() && engine.edgeProxy.empty())) {
        usage();
        return 2;
    }
    if (const char* pw = std::getenv("OLENGINE_PASSWORD"))
        account.password = pw;
    else
        account.password = promptPassword();
    if (account.password.empty()) {
        std::fprintf(stderr, "olengine: no password (set OLENGINE_PASSWORD)\n");
        return 2;
    }
    const bool callsAsked = !callNumber.empty() || answer || !commandsFile.empty();
    if (receive < 0)
        receive = sends.empty() && !callsAsked ? -1 : 0; // -1: until interrupted
    if (calls < 0)
        calls = !callNumber.empty() ? 1 : 0;
    if (calls == 0 && callsAsked && sends.empty() && callNumber.empty())
        receive = -1; // answering or scripted calls without a count: until interrupted

    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);

    Client client;
    client.answer = answer;
    client.video = video;
    client.uncountedSender = o.uncountedSender;
    engine.engineCallback = &client;
    engine.serverType = EngineSdkServerType_Development;
    account.accountCallback = &client;
    EngineSdk_SetUserAgentFactory(&PjsuaUserAgent_Create);
    if (!o.audioIn.empty() || !o.audioOut.empty()) {
        // The media engine is set up once, first: the file device then wins over the JSON's "audio_device".
        MediaEngineOptions media;
        media.audio_device = "file:" + o.audioIn + "," + o.audioOut;
        if (!engine.jsonConfigPath.empty())
            media.config_dir = std::filesystem::path(engine.jsonConfigPath).parent_path().string();
        mediaengine_set_options(media);
        mediaengine_init();
    }
    if (EngineSdk_EngineInit(engine) != 1) {
        std::fprintf(stderr, "olengine: the engine did not start\n");
        return 1;
    }
    EngineSdk_AccountSet(account);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutS);
    const auto expired = [&] { return timeoutS > 0 && std::chrono::steady_clock::now() >= deadline; };
    int rc = 1;
    std::unique_lock l(client.m);
    bool sent = false;
    bool placed = false;
    std::size_t commandsRead = 0;
    while (!g_stop && !expired()) {
        if (client.failed)
            break;
        if (client.registered && !sent) {
            sent = true;
            const EngineSdkAccountInformation info = client.account;
            l.unlock();
            for (const auto& [number, body] : sends) {
                const int id = EngineSdk_SendInstantMessage(info, number.c_str(), contentType.c_str(), body.c_str(),
                                                            EngineSdkMsgSender_Application);
                if (id < 0) {
                    say("not sent to " + number);
                    l.lock();
                    ++client.deliveredFailed;
                    l.unlock();
                    continue;
                }
                l.lock();
                client.pending.insert(id);
                l.unlock();
                say("sent " + std::to_string(id) + " to " + number);
            }
            l.lock();
        }
        if (sent && !callNumber.empty() && !placed) {
            placed = true;
            const EngineSdkCallConfiguration c = client.callConfiguration(callNumber);
            l.unlock();
            const EngineSdkCallInformation info = EngineSdk_StartCall(c);
            say("calling " + std::to_string(info.callConfiguration.callLocalToken) + " " + callNumber);
            l.lock();
        }
        if (client.registered && !commandsFile.empty())
            runCommands(commandsFile, &commandsRead, client, l);
        if (client.callLive && client.connected && hangupAfterMs >= 0 &&
            std::chrono::steady_clock::now() >= client.connectedAt + std::chrono::milliseconds(hangupAfterMs)) {
            const std::int64_t token = client.call.callConfiguration.callLocalToken;
            client.connected = false; // once
            l.unlock();
            EngineSdk_EndCall(token, nullptr);
            l.lock();
        }
        if (sent && receive >= 0 && client.pending.empty() && client.received >= receive &&
            client.callsEnded >= calls) {
            rc = client.deliveredFailed == 0 ? 0 : 1;
            break;
        }
        // Signals and the command file do not wake the wait; a short bound keeps both responsive.
        client.cv.wait_for(l, std::chrono::milliseconds(commandsFile.empty() && hangupAfterMs < 0 ? 100 : 10));
    }
    if (receive < 0 && g_stop && !client.failed)
        rc = 0; // listening until interrupted is a normal end
    l.unlock();
    EngineSdk_EngineDestroy(); // unregisters the account
    return rc;
}
