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
// the latest call: "call NUMBER", "answer", "hangup", "info TEXT" (application INFO), "txvideo 0|1",
// "data TEXT" (bytes on the call's data channel). --data enables the data channel of the calls placed or
// answered; what arrives on it is printed.
//
// Video calls: --video-source pattern|FILE.y4m sends 352x288 pictures at 20 a second (the synthetic pattern with
// its picture number as a block code, or a 4:2:0 YUV4MPEG2 file, looped) through EngineSdk_MainVideoDataSend
// while a video call is connected; --video-sink FILE.y4m writes the decoded pictures; --loss PCT drops that share
// of the received media packets (the engine JSON's "media_rx_drop_pct"). At each call's end a line
// "video ..." gives the video counters.
//
// Output, one line per event on standard output:
//   registered <number>              | registration failed <reason>
//   sent <local id> to <number>
//   delivered <local id> ok          | delivered <local id> failed <reason>
//   received from <sender> <content type>: <body>
//   call <token> state <state> reason <end reason> remote <number>
//   appinfo <token> <body>
//   data <token> <bytes received on the data channel>
//   wakeup timeout <callee> <Call-ID>
//   video sent <pictures> encoded <n> decoded <n> complete <n> lost <n> rebuilt <n> resent <n> nacks <n>
//         maxpacket <bytes> fecsent <n> pushed <n> rendered <n> unwritten <n>
// Exit status: 0 when every message was delivered, --receive messages arrived and --calls calls ended, 1 on
// failure or time-out, 2 on a usage error.
#include "EngineSdk/EngineSdk.h"
#include "EngineSdk/EngineUserAgent.h"
#include "EngineSdk/PjsuaUserAgent.h"
#include "EngineSdk/EngineConfig.h"
#include "pjmedia-videodev/vid_pattern.h"
#include "pjmedia-videodev/y4m.h"
#include "pjsua-media/video_path.h"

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
#include <thread>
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
                 "  --log-level N            lines of the engine log up to this level (default 3; 4 adds the\n"
                 "                           call layer's steps, which the event log otherwise holds until\n"
                 "                           4 KB of its lines have gathered)\n"
                 "  --send NUMBER=TEXT       send TEXT to NUMBER once registered (repeatable)\n"
                 "  --content-type TYPE      content type of sent messages (default text/plain)\n"
                 "  --receive N              end after N received messages (default: run until\n"
                 "                           interrupted when nothing is sent, else 0)\n"
                 "  --uncounted-sender ID    messages from ID (the service's notice sender) are printed\n"
                 "                           but not counted by --receive\n"
                 "  --timeout SECONDS        give up after this long (default 30; 0 never)\n"
                 "  --call NUMBER            place a call to NUMBER once registered\n"
                 "  --video                  calls placed or answered are video calls\n"
                 "  --data                   calls placed or answered have a data channel\n"
                 "  --answer                 answer incoming calls\n"
                 "  --plain-password         authenticate with the password itself (a registrar holding\n"
                 "                           plain passwords), not with its salted digest\n"
                 "  --hangup-after MS        end each call MS milliseconds after it connects\n"
                 "  --calls N                end after N calls ended\n"
                 "  --commands FILE          read call commands from FILE as it grows\n"
                 "  --audio-in FILE.wav      the calls' microphone: this sound, in real time (then silence)\n"
                 "  --audio-out FILE.wav     the calls' loudspeaker: written to this file\n"
                 "  --video-source SRC       video calls send 'pattern' or the pictures of a 4:2:0 .y4m file\n"
                 "  --video-sink FILE.y4m    the decoded pictures of video calls are written to this file\n"
                 "  --loss PCT               drop PCT %% of the received media packets\n"
                 "  --video-fec 0|1          video packets inside RED with parity packets (engine JSON)\n"
                 "  --video-nack 0|1         lost video packets asked for again (engine JSON)\n"
                 "  --video-pacing 0|1       video packets through the paced sender (engine JSON)\n"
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

// Decoded pictures of the calls' main video (the render thread, under the engine's video lock): written to
// the sink file when one was asked for, counted in any case.
struct VideoSink : EngineSdkMediaMainVideoCallback {
    std::mutex m;
    pjmedia_y4m_writer file;
    bool open = false;
    unsigned received = 0, other_size = 0;

    void onMainVideoChannelDataReceived(const EngineSdkCallInformation&, int pixelFormat, int width, int height,
                                        std::int8_t, const std::uint8_t* data, int length) override
    {
        std::lock_guard l(m);
        ++received;
        if (open && (pixelFormat != 6 || width != 352 || height != 288 || !file.write(data, std::size_t(length)))) {
            if (other_size++ == 0)
                std::fprintf(stderr, "olengine: picture %dx%d format %d (%d bytes) not written\n", width, height,
                             pixelFormat, length);
        }
    }
    void onMainVideoChannelDataReceived2(const EngineSdkCallInformation&, int, int, int, std::int8_t,
                                         const std::uint8_t*, int) override
    {
    }
    void onMainVideoTxChannelStateChange(const EngineSdkCallInformation&) override {}
    void onMainVideoChannelStateChange(const EngineSdkCallInformation&) override {}
    void onRemoteVideoRequest(const EngineSdkCallInformation&, int) override {}
    void onMainVideoEvent(const EngineSdkCallInformation&, int, int) override {}
    void onMainVideoEvent2(const EngineSdkCallInformation&, int, int) override {}
    unsigned count()
    {
        std::lock_guard l(m);
        return received;
    }
    unsigned unwritten()
    {
        std::lock_guard l(m);
        return other_size;
    }
};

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
    bool data = false;
    VideoSink* sink = nullptr;
    EngineSdkCallInformation call;            // the latest call
    std::atomic<unsigned> pushed{0};          // pictures the video source handed over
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
        c.dataChannelEnabled = data;
        c.callCallback = this;
        c.mainVideoCallback = video ? sink : nullptr;
        return c;
    }

    void onEngineStateChange(const EngineSdkEngineInformation&) override {}
    void onCallStateChange(const EngineSdkCallInformation& info) override
    {
        const auto& c = info.callConfiguration;
        std::lock_guard l(m);
        call = info;
        // Printed once the call is stored: a driver that reads the line may answer at once, and the command
        // reader takes the call from here.
        say("call " + std::to_string(c.callLocalToken) + " state " + std::to_string(info.callState) + " reason " +
            std::to_string(info.callEndReason) + " remote " + c.remoteAccountId);
        callLive = info.callState != ES_CALL_STATE_ENDED;
        connected = info.callState == ES_CALL_STATE_CONNECTED;
        if (connected)
            connectedAt = std::chrono::steady_clock::now();
        if (!callLive) {
            ++callsEnded;
            if (video) {
                const pjsua_video_stats v = pjsua_video_get_stats();
                say("video sent " + std::to_string(v.pictures_in) + " encoded " + std::to_string(v.pictures_encoded) +
                    " decoded " + std::to_string(v.pictures_decoded) + " complete " +
                    std::to_string(v.pictures_complete) + " lost " + std::to_string(v.pictures_with_loss) +
                    " rebuilt " + std::to_string(v.fec_rebuilt) + " resent " + std::to_string(v.nack_resent) +
                    " nacks " + std::to_string(v.nacks_sent) + " maxpacket " + std::to_string(v.max_packet) +
                    " fecsent " + std::to_string(v.fec_packets_sent) + " packets " + std::to_string(v.packets_sent) +
                    " received " + std::to_string(v.packets_received) + " pushed " + std::to_string(pushed.load()) +
                    " rendered " + std::to_string(sink ? sink->count() : 0) + " unwritten " +
                    std::to_string(sink ? sink->unwritten() : 0));
            }
        }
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
        else if (cmd == "data")
            EngineSdk_DataChannelSend(token, reinterpret_cast<const std::uint8_t*>(arg.data()), int(arg.size()));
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
    bool plainPassword = false;  // the password itself as the digest credential, for any realm
    bool video = false;
    bool data = false;
    std::string audioIn, audioOut;
    std::string videoSource, videoSink;
    int lossPct = -1;
    int videoFec = -1, videoNack = -1, videoPacing = -1;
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
        if (opt == "--plain-password") {
            o.plainPassword = true;
            continue;
        }
        if (opt == "--data") {
            o.data = true;
            o.engine.dataChannelSupported = 1;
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
        } else if (opt == "--log-level")
            o.engine.logLevel = std::atoi(val.c_str());
        else if (opt == "--user")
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
        else if (opt == "--video-source")
            o.videoSource = val;
        else if (opt == "--video-sink")
            o.videoSink = val;
        else if (opt == "--loss")
            o.lossPct = std::atoi(val.c_str());
        else if (opt == "--video-fec")
            o.videoFec = std::atoi(val.c_str());
        else if (opt == "--video-nack")
            o.videoNack = std::atoi(val.c_str());
        else if (opt == "--video-pacing")
            o.videoPacing = std::atoi(val.c_str());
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

// The account's password from OLENGINE_PASSWORD or the terminal, and with --plain-password the password itself as
// the credential for every realm; false (after saying why) when there is none.
bool readPassword(Options& o)
{
    EngineSdkAccountConfiguration& account = o.account;
    if (const char* pw = std::getenv("OLENGINE_PASSWORD"))
        account.password = pw;
    else
        account.password = promptPassword();
    if (account.password.empty()) {
        std::fprintf(stderr, "olengine: no password (set OLENGINE_PASSWORD)\n");
        return false;
    }
    if (o.plainPassword) {
        EngineSdkCredential plain;  // dataType 0: the password itself, for every realm
        plain.data = account.password;
        account.credentials.push_back(plain);
        account.credentialCount = 1;
    }
    return true;
}

// The counts the run waits for when the command line gave none.
void defaultCounts(Options& o)
{
    const bool callsAsked = !o.callNumber.empty() || o.answer || !o.commandsFile.empty();
    if (o.receive < 0)
        o.receive = o.sends.empty() && !callsAsked ? -1 : 0; // -1: until interrupted
    if (o.calls < 0)
        o.calls = !o.callNumber.empty() ? 1 : 0;
    if (o.calls == 0 && callsAsked && o.sends.empty() && o.callNumber.empty())
        o.receive = -1; // answering or scripted calls without a count: until interrupted
}

// Writes --loss, --video-fec, --video-nack and --video-pacing into the engine's JSON settings before the engine
// reads them. The exit status of a failure (2 usage, 1 the file), or 0.
int writeEngineSettings(const Options& o)
{
    if (o.lossPct < 0 && o.videoFec < 0 && o.videoNack < 0 && o.videoPacing < 0)
        return 0;
    const std::string& path = o.engine.jsonConfigPath;
    if (path.empty()) {
        std::fprintf(stderr, "olengine: --loss, --video-fec, --video-nack and --video-pacing need --config\n");
        return 2;
    }
    EngineSettings settings;
    engine_config_load(path, &settings);
    if (o.lossPct >= 0)
        settings.media_rx_drop_pct = unsigned(std::min(o.lossPct, 100));
    if (o.videoFec >= 0)
        settings.video_fec = o.videoFec ? 1 : 0;
    if (o.videoNack >= 0)
        settings.video_nack = o.videoNack ? 1 : 0;
    if (o.videoPacing >= 0)
        settings.video_pacing = o.videoPacing ? 1 : 0;
    if (engine_config_save(path, settings) != PJ_SUCCESS) {
        std::fprintf(stderr, "olengine: cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}

// Opens the --video-source file and the --video-sink file; false (after saying why) when one cannot be opened.
bool openVideoFiles(const Options& o, pjmedia_y4m_reader& y4m, VideoSink& sink)
{
    if (!o.videoSource.empty() && o.videoSource != "pattern" && !y4m.open(o.videoSource)) {
        std::fprintf(stderr, "olengine: video source %s: %s\n", o.videoSource.c_str(), y4m.error().c_str());
        return false;
    }
    if (!o.videoSink.empty()) {
        if (!sink.file.open(o.videoSink, 352, 288, 20, 1)) {
            std::fprintf(stderr, "olengine: cannot write %s\n", o.videoSink.c_str());
            return false;
        }
        sink.open = true;
    }
    return true;
}

// Sets the media engine up once, first, when --audio-in or --audio-out is given: the file device then wins over
// the JSON's "audio_device".
void setUpAudioFiles(const Options& o)
{
    if (o.audioIn.empty() && o.audioOut.empty())
        return;
    MediaEngineOptions media;
    media.audio_device = "file:" + o.audioIn + "," + o.audioOut;
    if (!o.engine.jsonConfigPath.empty())
        media.config_dir = std::filesystem::path(o.engine.jsonConfigPath).parent_path().string();
    mediaengine_set_options(media);
    mediaengine_init();
}

// The video source's thread: 20 pictures a second while a video call is connected, until `done` or a signal.
void pushVideo(const Options& o, pjmedia_y4m_reader& y4m, Client& client, const std::atomic<bool>& done)
{
    std::vector<std::uint8_t> pic;
    unsigned n = 0;
    auto next = std::chrono::steady_clock::now();
    while (!done && !g_stop) {
        next += std::chrono::milliseconds(50);
        std::this_thread::sleep_until(next);
        EngineSdkCallInformation call;
        {
            std::lock_guard l(client.m);
            if (!client.callLive || !client.connected || !o.video)
                continue;
            call = client.call;
        }
        unsigned w = 352, h = 288;
        if (o.videoSource == "pattern") {
            pic.resize(std::size_t{w} * h * 3 / 2);
            pjmedia_vid_pattern_fill(n++, w, h, pic.data());
        } else {
            if (!y4m.next(pic)) {
                y4m.rewind();
                if (!y4m.next(pic))
                    break;
            }
            w = y4m.width(), h = y4m.height();
        }
        if (EngineSdk_MainVideoDataSend(call, 6, int(w), int(h), 0, pic.data(), int(pic.size())) == 1)
            ++client.pushed;
    }
}

// Sends the --send messages once registered; called and returning with the client's lock held.
void sendMessages(const Options& o, Client& client, std::unique_lock<std::mutex>& l)
{
    const EngineSdkAccountInformation info = client.account;
    l.unlock();
    for (const auto& [number, body] : o.sends) {
        const int id = EngineSdk_SendInstantMessage(info, number.c_str(), o.contentType.c_str(), body.c_str(),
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

// Prints what arrived on the connected call's data channel; with the client's lock held.
void printDataReceived(Client& client)
{
    const std::int64_t token = client.call.callConfiguration.callLocalToken;
    std::uint8_t buf[4096];
    const int n = EngineSdk_DataChannelReceive(token, buf, int(sizeof buf));
    if (n > 0)
        say("data " + std::to_string(token) + " " + std::string(reinterpret_cast<const char*>(buf), std::size_t(n)));
}

// Runs the messages, calls and commands until every count is reached, a registration fails, the time is up or a
// signal came. The exit status.
int run(const Options& o, Client& client)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(o.timeoutS);
    const auto expired = [&] { return o.timeoutS > 0 && std::chrono::steady_clock::now() >= deadline; };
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
            sendMessages(o, client, l);
        }
        if (sent && !o.callNumber.empty() && !placed) {
            placed = true;
            const EngineSdkCallConfiguration c = client.callConfiguration(o.callNumber);
            l.unlock();
            const EngineSdkCallInformation info = EngineSdk_StartCall(c);
            say("calling " + std::to_string(info.callConfiguration.callLocalToken) + " " + o.callNumber);
            l.lock();
        }
        if (client.registered && !o.commandsFile.empty())
            runCommands(o.commandsFile, &commandsRead, client, l);
        if (client.callLive && client.connected && o.hangupAfterMs >= 0 &&
            std::chrono::steady_clock::now() >= client.connectedAt + std::chrono::milliseconds(o.hangupAfterMs)) {
            const std::int64_t token = client.call.callConfiguration.callLocalToken;
            client.connected = false; // once
            l.unlock();
            EngineSdk_EndCall(token, nullptr);
            l.lock();
        }
        if (sent && o.receive >= 0 && client.pending.empty() && client.received >= o.receive &&
            client.callsEnded >= o.calls) {
            rc = client.deliveredFailed == 0 ? 0 : 1;
            break;
        }
        if (client.data && client.callLive && client.connected)
            printDataReceived(client);
        // Signals and the command file do not wake the wait; a short bound keeps both responsive.
        client.cv.wait_for(l, std::chrono::milliseconds(o.commandsFile.empty() && o.hangupAfterMs < 0 ? 100 : 10));
    }
    if (o.receive < 0 && g_stop && !client.failed)
        rc = 0; // listening until interrupted is a normal end
    return rc;
}

int main(int argc, char** argv)
{
    Options o;
    if (!parseOptions(argc, argv, o))
        return 2;
    if (o.account.accountNumber.empty() || (o.engine.gslbServer.empty() && o.engine.edgeProxy.empty())) {
        usage();
        return 2;
    }
    if (!readPassword(o))
        return 2;
    defaultCounts(o);

    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);

    if (const int rc = writeEngineSettings(o); rc != 0)
        return rc;
    pjmedia_y4m_reader y4m;
    VideoSink sink;
    if (!openVideoFiles(o, y4m, sink))
        return 2;

    Client client;
    client.answer = o.answer;
    client.video = o.video;
    client.data = o.data;
    client.sink = &sink;
    client.uncountedSender = o.uncountedSender;
    o.engine.engineCallback = &client;
    o.engine.serverType = EngineSdkServerType_Development;
    o.account.accountCallback = &client;
    EngineSdk_SetUserAgentFactory(&PjsuaUserAgent_Create);
    setUpAudioFiles(o);
    if (EngineSdk_EngineInit(o.engine) != 1) {
        std::fprintf(stderr, "olengine: the engine did not start\n");
        return 1;
    }
    EngineSdk_AccountSet(o.account);

    std::atomic<bool> sourceDone{false};
    std::thread source;
    if (!o.videoSource.empty())
        source = std::thread([&] { pushVideo(o, y4m, client, sourceDone); });

    const int rc = run(o, client);
    sourceDone = true;
    if (source.joinable())
        source.join();
    EngineSdk_EngineDestroy(); // unregisters the account
    return rc;
}
