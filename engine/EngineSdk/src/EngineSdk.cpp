// The engine frame: one process-wide engine whose event thread "engine_sdk_user_interface" runs every
// command and every user-agent report in order, and calls the application's callbacks.
#include "EngineSdk/EngineSdk.h"

#include "EngineSdk/EngineCommands.h"
#include "EngineSdk/EngineConfig.h"
#include "EngineSdk/EngineUserAgent.h"
#include "EngineSdk/PjsuaUserAgent.h"
#include "pjlib/errno.h"
#include "pjlib/log.h"
#include "pjlib/os.h"
#include "pjgslb/gslb_client.h"
#include "pjmedia-bitrate/bitrate.h"
#include "pjsua-media/video_path.h"
#include "pjktrl-util/ktrl_control.h"
#include "pjktrl-util/ktrl_errno.h"
#include "pjktrl-util/ktrl_log.h"
#include "pjktrl-util/log_upload.h"
#include "pjktrl-util/port_check.h"
#include "pjktrl-util/port_scanner.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr const char* kSender = "pj_engine";
constexpr int kGslbMaxFailures = 3;  // more failures than this fall back to the built-in addresses

// ---- helpers ----

const char* opt(const std::string& s) { return s.empty() ? nullptr : s.c_str(); }

// PJLIB expects a thread it did not create to be registered before it uses the library. The public
// functions call this first, since an application may come in on any thread. The descriptor is
// thread_local because the library keeps using that memory for as long as the thread is
// registered; later calls on the same thread find it registered and do nothing.
void register_this_thread()
{
    thread_local pj_thread_desc desc;
    if (!pj_thread_is_registered()) {
        pj_thread_t* t = nullptr;
        pj_thread_register("engine_caller", desc, &t);
    }
}

// ---- main video ---------------------------------------------------------------------------------------
// The connected calls with a main-video callback, by user-agent call id, under "engine_v_snd": the decoded
// pictures of a call reach its callback, and the application's pictures are taken, only while the call is
// in this table. A call leaves it before its end is reported, so no callback of it runs after that report.
struct video_sink {
    // A copy of the call's information, so the render thread can hand it to the callback without
    // touching the call table, which belongs to the event thread.
    EngineSdkCallInformation info;
    EngineSdkMediaMainVideoCallback* cb = nullptr;
};
// Held while a picture callback runs, so removing a call waits for a callback in progress. The
// mutex is not recursive: a picture callback must not call EngineSdk_MainVideoDataSend on the same
// thread, because that takes it again.
std::mutex g_v_snd;  // "engine_v_snd"
std::map<int, video_sink>& video_sinks()
{
    static auto* m = new std::map<int, video_sink>;  // lives as long as the process
    return *m;
}

// Called with each reported state. A connected call with a callback is added or refreshed;
// anything else removes the entry. Removal matches the token or the call id: the token finds a
// call whose user-agent id is already -1, and the id clears an entry left under a number that now
// belongs to another call.
void video_sink_update(int call_id, const EngineSdkCallInformation& info)
{
    std::lock_guard l(g_v_snd);
    auto& sinks = video_sinks();
    if (call_id >= 0 && info.callState == ES_CALL_STATE_CONNECTED && info.callConfiguration.mainVideoCallback)
        sinks[call_id] = video_sink{info, info.callConfiguration.mainVideoCallback};
    else
        for (auto it = sinks.begin(); it != sinks.end();)
            it = it->second.info.callConfiguration.callLocalToken == info.callConfiguration.callLocalToken ||
                         it->first == call_id
                     ? sinks.erase(it)
                     : std::next(it);
}

// Connected calls with a data channel: token -> user-agent call id (updated with each reported state).
std::mutex g_data_calls_m;
// Kept apart from the call table and under its own mutex because application threads read it in
// EngineSdk_DataChannelReceive, while the call table may be touched only on the event thread.
std::map<std::int64_t, int>& data_calls()
{
    static auto* m = new std::map<std::int64_t, int>;  // lives as long as the process
    return *m;
}

// A token is present only while its call is connected with the data channel enabled. Each other
// state erases it, and erasing an absent token does no harm.
void data_call_update(int call_id, const EngineSdkCallInformation& info)
{
    std::lock_guard l(g_data_calls_m);
    const std::int64_t token = info.callConfiguration.callLocalToken;
    if (call_id >= 0 && info.callState == ES_CALL_STATE_CONNECTED && info.callConfiguration.dataChannelEnabled)
        data_calls()[token] = call_id;
    else
        data_calls().erase(token);
}

// Returns -1 for an unknown token, a call that is not connected, or one without a data channel.
// The callers treat these alike.
int data_call_id(std::int64_t token)
{
    std::lock_guard l(g_data_calls_m);
    auto it = data_calls().find(token);
    return it == data_calls().end() ? -1 : it->second;
}

// The render side of the virtual video device (a render port's clock thread).
void on_rendered(const pjmedia_frame& f)
{
    std::lock_guard l(g_v_snd);
    auto it = video_sinks().find(f.call_index);
    // Pictures may arrive for a call that is not in the table, before its connected state was
    // handled or after its end; they are dropped, as is a frame without a buffer.
    if (it == video_sinks().end() || !f.buf)
        return;
    it->second.cb->onMainVideoChannelDataReceived(it->second.info, pjmedia_vid_app_code(f.fmt_id), int(f.width),
                                                  int(f.height), std::int8_t(f.angle), f.buf, int(f.size));
}

} // namespace

namespace enginesdk {

// Values out of range are replaced by a fixed one, not moved to the nearest limit: 8 cores become
// 1, 6000 MHz become 800 and 0 MIPS become 500. The name server is kept only for DNS modes 0 and
// 2, the same two modes for which init() passes it on.
void validate_configuration(EngineSdkEngineConfiguration* cfg)
{
    if (cfg->cpuCores < 1 || cfg->cpuCores > 6)
        cfg->cpuCores = 1;
    if (cfg->cpuMHz < 800 || cfg->cpuMHz > 5000)
        cfg->cpuMHz = 800;
    if (cfg->cpuMips < 1 || cfg->cpuMips > 1000)
        cfg->cpuMips = 500;
    if (cfg->dnsMode != 0 && cfg->dnsMode != 2)
        cfg->dnsServer.clear();
}

// Builds the header value with the realm first: token "abc" and realm "home" give r="home",
// t="abc".
std::string ext_token_value(const std::string& token, const std::string& realm)
{
    return "r=\"" + realm + "\", t=\"" + token + "\"";
}

// Only contexts 1 and 2 add a flag. send_im() passes 0, so messages sent through the public
// function carry none.
std::vector<std::string> im_send_flags(int context)
{
    if (context == 1)
        return {"MsgInSession"};
    if (context == 2)
        return {"MsgInDialog"};
    return {};
}

int sip_net_type(int engine_net_type) { return ktrl_engine_net_type_to_sip(engine_net_type); }

// Turns "edge:5060" into "sip:edge:5060;transport=tcp". An empty result means the text could not
// be parsed; apply_server_info() then leaves the outbound proxy alone.
std::string edge_proxy_uri(const std::string& host_port)
{
    std::string host;
    std::uint16_t port = 0;
    if (!gslb_parse_host_port(host_port, &host, &port))
        return {};
    return "sip:" + host + ":" + std::to_string(port) + ";transport=tcp";
}

} // namespace enginesdk

namespace {

// The event list and its thread.
class EventList {
public:
    // Stopping again after an explicit stop() is harmless, because the thread pointer was already
    // taken out.
    ~EventList() { stop(); }

    // The new thread begins by taking mutex_, so it cannot run an event before thread_ is stored
    // and the lock released.
    pj_status_t start()
    {
        std::lock_guard lock(mutex_);
        stop_ = false;
        return pj_thread_create(nullptr, "engine_sdk_user_interface", &EventList::thread_main, this, 0, 0, &thread_);
    }
    // Runs the events queued before the stop, then ends the thread.
    void stop()
    {
        // The pointer is moved out under the lock, so of two stops at the same time only one ends
        // the thread. The wait itself happens without the lock, because run() needs it to work
        // through the remaining events.
        pj_thread_t* t;
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
            t = thread_;
            thread_ = nullptr;
        }
        cv_.notify_all();
        if (t)
            pj_thread_destroy(t);
        std::lock_guard lock(mutex_);
        events_.clear();
    }
    // Queues the event and returns at once. False means the list was not started or is already
    // stopping, and the event will not run; the public operations turn that into 0 or -1. Events
    // capture their arguments by value, since the caller's are gone by the time they run.
    bool post(std::function<void()> ev)
    {
        {
            std::lock_guard lock(mutex_);
            if (stop_ || !thread_)
                return false;
            events_.push_back(std::move(ev));
        }
        cv_.notify_one();
        return true;
    }
    bool on_event_thread() const { return pj_thread_this() != nullptr && pj_thread_this() == thread_; }

private:
    static int thread_main(void* arg)
    {
        static_cast<EventList*>(arg)->run();
        return 0;
    }
    void run()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            cv_.wait(lock, [this] { return stop_ || !events_.empty(); });
            // The wait ended with nothing queued, so it was the stop that ended it. Testing the
            // queue and not stop_ is what lets events posted before a stop still run.
            if (events_.empty())
                return;
            auto ev = std::move(events_.front());
            events_.pop_front();
            // The handler runs unlocked. It may post further events itself, and other threads can
            // queue theirs while a slow callback is running.
            lock.unlock();
            ev();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> events_;
    bool stop_ = true;
    pj_thread_t* thread_ = nullptr;
};

struct AccountRecord {
    EngineSdkAccountInformation info;
};

class Engine;
// The running engine. A call takes a share of it under the mutex and uses it after the mutex is let go, so a
// destroy on another thread stops the engine at once but frees it only when the last call in progress returns.
std::shared_ptr<Engine> g_engine;
std::mutex g_engine_mutex;  // guards g_engine and the factory
EngineUserAgentFactory g_factory = &PjsuaUserAgent_Create;

// Public operations and user-agent reports only copy their arguments into an event; the handlers
// do the work one at a time on the event thread. That is why calls_, data_waiting_ and
// edge_proxy_known_ have no lock. accounts_ and settings_ are also read by application, discovery
// and log threads and need mutex_. Application callbacks are called without mutex_ held, as they
// may call back into the public functions. New code that touches a call belongs in an event
// handler.
class Engine final : public EngineUserAgentObserver {
public:
    explicit Engine(const EngineSdkEngineConfiguration& cfg) : cfg_(cfg) {}

    int init();
    void destroy();

    // ---- operations (any thread) ----
    int account_set(const EngineSdkAccountConfiguration& cfg)
    {
        // 1 means only that the command was queued. The outcome reaches the application through
        // onAccountStateChange.
        return events_.post([this, cfg] { PJ_Cmd_AccountSet(cfg); }) ? 1 : 0;
    }
    int account_del(const EngineSdkAccountConfiguration& cfg)
    {
        return events_.post([this, cfg] { PJ_Cmd_AccountDel(cfg); }) ? 1 : 0;
    }
    // Returns the positive local id that the delivery result will carry, or -1 when nothing was
    // queued. The account is looked up here for an immediate answer and again in PJ_Cmd_IMSend,
    // because it may be deleted while the event waits.
    int send_im(int acc_id, const char* number, const char* content_type, const char* body, EngineSdkMsgSender sender)
    {
        if (!number || !*number || !body || !*body)
            return -1;
        {
            std::lock_guard lock(mutex_);
            if (!accounts_.count(acc_id))
                return -1;
        }
        // Drawn before posting, since the event needs it. The event thread may deliver a result
        // before this function has returned the id to its caller.
        int local_id = next_im_id();
        EngineUaIm im;
        im.local_id = local_id;
        im.to_number = number;
        im.content_type = content_type ? content_type : "";
        im.body = body;
        if (!events_.post([this, acc_id, im, sender] { PJ_Cmd_IMSend(acc_id, im, sender, 0); }))
            return -1;
        return local_id;
    }
    int update_token(const std::string& token, const std::string& realm)
    {
        return events_.post([this, token, realm] { PJ_Cmd_EngineUpdateTokenHeader(token, realm); }) ? 1 : 0;
    }
    int notify_net_type(int net_type)
    {
        return events_.post([this, net_type] { PJ_Cmd_NetworkResumed(net_type); }) ? 1 : 0;
    }

    // The token is assigned on the calling thread, so the application can name the call before the
    // user agent has seen it. If the event cannot be queued, the returned record already says
    // ENDED and no state callback follows.
    EngineSdkCallInformation start_call(const EngineSdkCallConfiguration& cfg)
    {
        EngineSdkCallInformation info;
        info.callConfiguration = cfg;
        // Must be set before the lambda copies info; the token is the key under which
        // PJ_Cmd_StartCall files the call.
        info.callConfiguration.callLocalToken = ++call_token_;
        info.callState = ES_CALL_STATE_NULL;
        if (!events_.post([this, info] { PJ_Cmd_StartCall(info); })) {
            info.callState = ES_CALL_STATE_ENDED;
            info.callEndReason = ES_CALL_END_UNAVAILABLE;
        }
        return info;
    }
    int answer_call(const EngineSdkCallConfiguration& cfg)
    {
        return events_.post([this, cfg] { PJ_Cmd_AnswerCall(cfg); }) ? 1 : 0;
    }
    // Code 0 leaves the choice of the SIP status to the user agent. EngineSdk_RejectCallBusy
    // passes 486.
    int end_call(std::int64_t token, std::string reason, int code = 0)
    {
        return events_.post([this, token, reason, code] { PJ_Cmd_EndCall(token, reason, code); }) ? 1 : 0;
    }
    int send_app_info(std::int64_t token, std::string body)
    {
        return events_.post([this, token, body] { PJ_Cmd_SendAppInfo(token, body); }) ? 1 : 0;
    }
    int set_tx_video(std::int64_t token, int flag)
    {
        return events_.post([this, token, flag] { PJ_Cmd_SetTxVideo(token, flag); }) ? 1 : 0;
    }
    int data_channel_send(std::int64_t token, std::vector<std::uint8_t> bytes)
    {
        // The lambda is mutable so that the captured bytes can be moved on to the handler; in a
        // const lambda the move would turn into a copy.
        return events_.post([this, token, bytes = std::move(bytes)]() mutable {
                   PJ_Cmd_DataChannelSend(token, std::move(bytes));
               }) ? 1 : 0;
    }

    // ---- user-agent reports (user-agent threads) ----
    void onUaRegState(int acc_id, const EngineUaRegState& st) override
    {
        // Like the reports below, this runs on a user-agent thread and must not touch engine state
        // there. Once the event list has stopped, post() refuses the event and the report is
        // dropped.
        events_.post([this, acc_id, st] { on_reg_state(acc_id, st); });
    }
    void onUaIncomingIm(int acc_id, const EngineUaIncomingIm& im) override
    {
        events_.post([this, acc_id, im] { on_incoming_im(acc_id, im); });
    }
    void onUaImStatus(int acc_id, const EngineUaImStatus& st) override
    {
        events_.post([this, acc_id, st] { on_im_status(acc_id, st); });
    }
    void onUaIncomingCall(int acc_id, const EngineUaIncomingCall& call) override
    {
        events_.post([this, acc_id, call] { on_incoming_call(acc_id, call); });
    }
    void onUaCallState(const EngineUaCallState& st) override
    {
        events_.post([this, st] { on_call_state(st); });
    }
    void onUaCallAppInfo(int call_id, const std::string& body) override
    {
        events_.post([this, call_id, body] { on_call_app_info(call_id, body); });
    }
    void onUaWaitWakeupTimeout(const std::string& local_user, const std::string& remote_user,
                               const std::string& sip_call_id) override
    {
        events_.post([this, local_user, remote_user, sip_call_id] {
            on_wait_wakeup_timeout(local_user, remote_user, sip_call_id);
        });
    }
    void onUaCallMediaChanged(int call_id, int event) override
    {
        events_.post([this, call_id, event] { on_call_media_changed(call_id, event); });
    }
    void onUaNetworkIndication(int level) override
    {
        events_.post([this, level] { on_network_indication(level); });
    }
    void onUaVideoRates(int call_id, int fps, int kbps) override
    {
        events_.post([this, call_id, fps, kbps] { on_video_rates(call_id, fps, kbps); });
    }
    void onUaDataChannelReady(int call_id) override
    {
        events_.post([this, call_id] { on_data_channel_ready(call_id); });
    }

private:
    // ---- command handlers (event thread) ----
    void PJ_Cmd_AccountSet(EngineSdkAccountConfiguration cfg);
    void PJ_Cmd_AccountDel(const EngineSdkAccountConfiguration& cfg);
    void PJ_Cmd_IMSend(int acc_id, EngineUaIm im, EngineSdkMsgSender sender, int context);
    void PJ_Cmd_EngineUpdateTokenHeader(const std::string& token, const std::string& realm);
    void PJ_Cmd_NetworkResumed(int net_type);
    void on_reg_state(int acc_id, const EngineUaRegState& st);
    void on_incoming_im(int acc_id, const EngineUaIncomingIm& im);
    void on_im_status(int acc_id, const EngineUaImStatus& st);
    void report_account(const EngineSdkAccountInformation& info);
    void report_engine(int state, int reason);

    // ---- calls (event thread) ----
    // One call of the call table, named by its local token.
    struct CallRecord {
        EngineSdkCallInformation info;
        int acc_id = -1;
        // Also -1 between filing the record and a successful makeCall().
        int call_id = -1;                  // the user agent's call id; -1 while none
        bool outgoing = false;
        bool local_end = false;            // EngineSdk_EndCall was asked
        // Stays true after the call has ended, because the same status code means different things
        // for an answered and an unanswered call.
        bool connected = false;
        bool wakeup_timeout = false;
        int forced_end_reason = 0;         // a reason the engine chose itself
        // For an outgoing call this is filled by the first state report that carries one; the
        // wake-up handling finds the call by it.
        std::string sip_call_id;
        std::string cleared_sip_call_id;   // a session cleared by a wake-up notify: its reports are dropped
        // The channels last given to the user agent. PJ_Cmd_SetTxVideo changes a copy of it, and a
        // call placed again after a wake-up starts from it.
        pjsua_call_setting setting;
        unsigned video_rate_samples = 0;   // one-second video figures averaged into the call report
    };
    void PJ_Cmd_StartCall(EngineSdkCallInformation info);
    void PJ_Cmd_AnswerCall(const EngineSdkCallConfiguration& cfg);
    void PJ_Cmd_EndCall(std::int64_t token, const std::string& reason, int code = 0);
    void PJ_Cmd_SendAppInfo(std::int64_t token, const std::string& body);
    void PJ_Cmd_SetTxVideo(std::int64_t token, int flag);
    void PJ_Cmd_DataChannelSend(std::int64_t token, std::vector<std::uint8_t> bytes);
    void on_data_channel_ready(int call_id);
    void on_incoming_call(int acc_id, const EngineUaIncomingCall& call);
    void on_call_state(const EngineUaCallState& st);
    void on_call_app_info(int call_id, const std::string& body);
    void on_wait_wakeup_timeout(const std::string& local_user, const std::string& remote_user,
                                const std::string& sip_call_id);
    void on_call_media_changed(int call_id, int event);
    void on_network_indication(int level);
    void on_video_rates(int call_id, int fps, int kbps);
    bool ktrl_notify_json(const std::string& body);
    // Reports the record's state; a call that ended leaves the table.
    void report_call(std::map<std::int64_t, CallRecord>::iterator it);
    void end_call_now(std::map<std::int64_t, CallRecord>::iterator it, int reason);
    std::map<std::int64_t, CallRecord>::iterator find_call(int call_id);
    int account_for_call(const std::string& local_number);

    // ---- discovery ----
    // One discovery round on its own thread; a newer round (network change) supersedes it.
    struct GslbRound {
        Engine* engine = nullptr;
        // The value of gslb_gen_ when the round began. Once the two differ, the round's results no
        // longer count.
        unsigned gen = 0;
        pj_thread_t* thread = nullptr;
        // Set by the round's thread as its last step, so a thread seen as done can be joined
        // without a noticeable wait.
        std::atomic<bool> done{false};
    };
    void pjsua_gslb_session_init();
    void gslb_stop();
    bool gslb_cancelled(unsigned gen);
    static int gslb_thread_main(void* arg);
    void gslb_run(unsigned gen);
    void on_response_server_info(const gslb_server_info_response& rsp, unsigned gen);
    bool on_server_info_failed(pj_status_t status, int failures, unsigned gen);
    void apply_server_info(const gslb_server_info_response& rsp, bool write_back);

    // ---- logs ----
    void on_event_log_rotated(const std::string& path, int flag);

    // A copy of the account's information; false when the engine does not hold the account.
    bool find_account(int acc_id, EngineSdkAccountInformation* out)
    {
        std::lock_guard lock(mutex_);
        auto it = accounts_.find(acc_id);
        if (it == accounts_.end())
            return false;
        *out = it->second.info;
        return true;
    }

    // Ids stay positive, which keeps them distinct from the -1 that send_im() returns for failure.
    int next_im_id()
    {
        int id = ++im_id_;
        if (id <= 0) {  // wrapped: start again at 1
            im_id_ = 1;
            id = 1;
        }
        return id;
    }

    // Not changed after construction, so the discovery and log threads read it without a lock.
    EngineSdkEngineConfiguration cfg_;
    // Created before the event thread starts and released after it has stopped, which lets the
    // handlers use it without a null test.
    std::unique_ptr<EngineUserAgent> ua_;
    EventList events_;
    ktrl::LogUploader uploader_;

    std::mutex mutex_;  // the engine mutex: accounts, settings
    std::map<int, AccountRecord> accounts_;
    EngineSettings settings_;
    std::atomic<int> im_id_{0};
    // Atomic because outgoing calls draw tokens on application threads and incoming ones on the
    // event thread.
    std::atomic<std::int64_t> call_token_{0};
    std::map<std::int64_t, CallRecord> calls_;  // event thread only
    // Bytes for the data channel of a connected call whose data stream is not made yet (the first media
    // update after the answer makes it), by call token; sent in order when the stream is ready. Event thread.
    std::map<std::int64_t, std::deque<std::vector<std::uint8_t>>> data_waiting_;
    // The sum of the sizes of all queued messages. It must change with each message added or
    // removed, otherwise the limit in PJ_Cmd_DataChannelSend drifts.
    std::size_t data_waiting_bytes_ = 0;

    // Discovery session.
    std::mutex gslb_mutex_;
    std::condition_variable gslb_cv_;
    bool gslb_stop_ = false;
    // Raised for each new round. Comparing it is the only way an older round learns that it was
    // replaced, so it is read and changed under gslb_mutex_.
    unsigned gslb_gen_ = 0;
    std::list<std::unique_ptr<GslbRound>> gslb_rounds_;
    bool edge_proxy_known_ = false;  // event thread only
};

// Returns 1 when running and 0 on failure. A failure may leave logs, settings and the event thread
// half set up; the caller then runs destroy(), which copes with each of these stages.
int Engine::init()
{
    // Logs first, so that the start itself is recorded.
    if (cfg_.logToFile && !cfg_.logFilePath.empty()) {
        // A log that cannot be opened is reported but does not stop the engine from starting.
        if (ktrl::engine_log_start({cfg_.logFilePath, false}, cfg_.logLevel) != PJ_SUCCESS)
            PJ_LOG(1, (kSender, "Cannot open the engine log %s", cfg_.logFilePath.c_str()));
        ktrl::EventLog::Options ev;
        ev.dir = std::filesystem::path(cfg_.logFilePath).parent_path().string();
        if (ev.dir.empty())
            ev.dir = ".";
        ev.on_rotated = [this](const std::string& path, int flag) { on_event_log_rotated(path, flag); };
        ktrl::event_log().open(ev);
    }
    ktrl_errno_register();
    gslb_errno_register();
    PJ_LOG(3, (kSender, "Engine start: server type %d, net type %d, DNS mode %d", static_cast<int>(cfg_.serverType),
               cfg_.netType, cfg_.dnsMode));

    // Settings: built-in defaults, then the JSON file, then the record's optional strings.
    if (!cfg_.jsonConfigPath.empty()) {
        pj_status_t st = engine_config_load(cfg_.jsonConfigPath, &settings_);
        // Only a file that was read but refused is renamed. A file that cannot be opened leaves
        // the defaults in force, and nothing is moved.
        if (st == KTRL_EINVAL) {
            // Keep the unreadable file aside instead of writing over it later.
            std::error_code ec;
            std::filesystem::rename(cfg_.jsonConfigPath, cfg_.jsonConfigPath + ".bad", ec);
            PJ_LOG(1, (kSender, "Engine configuration %s is not valid JSON of the expected shape; kept as .bad",
                       cfg_.jsonConfigPath.c_str()));
        } else if (st != PJ_SUCCESS) {
            PJ_LOG(3, (kSender, "No engine configuration at %s; built-in defaults", cfg_.jsonConfigPath.c_str()));
        }
    }
    // A non-empty edge proxy or relay in the record overrides the JSON file. The log server works
    // the other way round: the record's value only fills a gap, because the file may hold a newer
    // one saved from discovery.
    if (!cfg_.edgeProxy.empty())
        settings_.hardcode_edge_proxy = cfg_.edgeProxy;
    if (!cfg_.relayServer.empty())
        settings_.hardcode_relay = cfg_.relayServer;
    if (!cfg_.logServer.empty() && settings_.log_server.empty())
        settings_.log_server = cfg_.logServer;
    if (!settings_.check_ports.empty())
        port_scanner_set_gen_ports(settings_.check_ports);

    {
        // Takes the global mutex, so init() must be called without it held; the mutex is not
        // recursive.
        std::lock_guard lock(g_engine_mutex);
        if (g_factory)
            ua_ = g_factory();
    }
    if (!ua_) {
        PJ_LOG(1, (kSender, "Engine start failed: no SIP user agent"));
        return 0;
    }
    // The event thread has to run before the user agent starts, since the user agent may report
    // from its own threads at once and post() refuses events while there is no thread.
    if (events_.start() != PJ_SUCCESS)
        return 0;
    // The application sees NotRunning first and Running only after the user agent has started.
    events_.post([this] { report_engine(EngineSdkEngineState_NotRunning, 0); });

    pjsua_ktrl_reset();
    pjsua_ktrl_set_net_type(enginesdk::sip_net_type(cfg_.netType));
    EngineUaStartParam param;
    param.use_sip_bin = settings_.use_sip_bin != 0;
    if ((cfg_.dnsMode == 0 || cfg_.dnsMode == 2) && !cfg_.dnsServer.empty())
        param.name_servers.push_back(cfg_.dnsServer);
    param.user_agent = cfg_.userAgent;
    param.instance_id = cfg_.instanceId;
    param.standby = cfg_.engineMode == 1;
    param.password_salt = settings_.password_salt;
    param.plain_password = settings_.password_credential == 1;
    param.log_level = cfg_.logLevel;
    param.audio_device = settings_.audio_device;
    param.rx_drop_pct = settings_.media_rx_drop_pct;
    param.use_srtp = static_cast<int>(settings_.use_srtp);
    param.video_fec = settings_.video_fec != 0;
    param.video_nack = settings_.video_nack != 0;
    param.video_pacing = settings_.video_pacing != 0;
    param.relay_port = settings_.relay_port;
    param.relay_proto = settings_.relay_proto;
    param.test_media_allow = settings_.test_media_allow;
    param.turn_user = settings_.turn_user;
    param.turn_password = settings_.turn_password;
    param.turn_proto = settings_.turn_proto;
    if (!cfg_.jsonConfigPath.empty())
        param.config_dir = std::filesystem::path(cfg_.jsonConfigPath).parent_path().string();
    port_scanner_subsys_init();
    pj_status_t st = ua_->start(param, this);
    if (st != PJ_SUCCESS) {
        PJ_LOG(1, (kSender, "Engine start failed: %s", pj_strerror(st).c_str()));
        port_scanner_subsys_destroy();
        // Posted before the stop, which runs what is queued; the application therefore gets the
        // failure reason before init() returns.
        events_.post([this, st] { report_engine(EngineSdkEngineState_NotRunning, st); });
        events_.stop();
        return 0;
    }
    // Last, because the answer is applied through ua_, which has to be started by then.
    pjsua_gslb_session_init();
    events_.post([this] { report_engine(EngineSdkEngineState_Running, 0); });
    return 1;
}

void Engine::destroy()
{
    // The order matters. Discovery threads post events, so they end first. The events still queued
    // use ua_, so the list is emptied before the user agent goes. Reports made while the user
    // agent shuts down are refused by the stopped list. Joining discovery may take until a query
    // in progress has finished.
    gslb_stop();
    events_.stop();
    // Null when init() failed before the factory produced a user agent.
    if (ua_)
        ua_->destroy();
    ua_.reset();
    {
        // Calls still connected at this point get no ENDED report from the stopped event list, so
        // their entries are cleared by hand. Otherwise an engine started later would find them.
        std::lock_guard l(g_v_snd);
        video_sinks().clear();
    }
    {
        std::lock_guard l(g_data_calls_m);
        data_calls().clear();
    }
    port_check_stop_all();
    port_scanner_subsys_destroy();
    uploader_.stop();
    ktrl::event_log().close();
    PJ_LOG(3, (kSender, "Engine destroyed"));
    // Stopped last, so that the lines of the steps above still reach the log.
    ktrl::engine_log_stop();
}

void Engine::report_engine(int state, int reason)
{
    EngineSdkEngineInformation info;
    info.engineState = state;
    info.reason = reason;
    if (cfg_.engineCallback)
        cfg_.engineCallback->onEngineStateChange(info);
}

void Engine::report_account(const EngineSdkAccountInformation& info)
{
    ktrl_engine_log_write(2, "$AccState$0$1", kSender, "acc %d state %d reason %d",
                          info.accountConfiguration.accountId, info.accountState, info.reason);
    if (cfg_.engineCallback)
        cfg_.engineCallback->onAccountStateChange(info);
}

void Engine::PJ_Cmd_AccountSet(EngineSdkAccountConfiguration cfg)
{
    // One account: a new configuration replaces the one held.
    std::vector<int> old;
    {
        // The ids are copied first. This way accounts_ is not changed while it is being walked,
        // and application threads in send_im() do not wait on mutex_ while the user agent removes
        // an account.
        std::lock_guard lock(mutex_);
        for (const auto& [id, rec] : accounts_)
            old.push_back(id);
    }
    for (int id : old) {
        ua_->delAccount(id);
        std::lock_guard lock(mutex_);
        accounts_.erase(id);
    }
    int acc_id = -1;
    pj_status_t st = ua_->addAccount(cfg, &acc_id);
    PJ_LOG(3, (kSender, "PJ_Cmd_AccountSet passport %s: %s", cfg.userId.c_str(), pj_strerror(st).c_str()));
    EngineSdkAccountInformation info;
    info.accountConfiguration = cfg;
    if (st != PJ_SUCCESS) {
        // The new account is reported as failed and not stored. The previous one has already been
        // removed, so the engine then holds no account.
        info.accountState = ES_STATE_ON_ACC_REG_FAILED;
        info.reason = st;
        report_account(info);
        return;
    }
    info.accountConfiguration.accountId = acc_id;
    info.accountState = ES_STATE_ON_ACC_REGISTERING;
    {
        std::lock_guard lock(mutex_);
        accounts_[acc_id].info = info;
    }
    // The log is tagged with the first credential's user name, or with the account number when
    // there is none.
    std::string number = !cfg.credentials.empty() && !cfg.credentials[0].userName.empty() ? cfg.credentials[0].userName
                                                                                          : cfg.accountNumber;
    ktrl_engine_log_set_no(number.c_str());
    report_account(info);
    // Covers the order "discovery first, account second". In the opposite order the account waits,
    // and apply_server_info() registers it when the edge proxy is known.
    if (edge_proxy_known_)
        ua_->forceReg(acc_id);
}

void Engine::PJ_Cmd_AccountDel(const EngineSdkAccountConfiguration& cfg)
{
    EngineSdkAccountInformation info;
    {
        std::lock_guard lock(mutex_);
        auto it = accounts_.find(cfg.accountId);
        if (it == accounts_.end()) {
            PJ_LOG(2, (kSender, "PJ_Cmd_AccountDel: no account %d", cfg.accountId));
            return;
        }
        info = it->second.info;
        // Removed before the user agent is told, so registration reports that arrive later find no
        // account and are dropped in on_reg_state(). The UNREGISTERED state is reported from here
        // instead, whatever delAccount() returns.
        accounts_.erase(it);
    }
    pj_status_t st = ua_->delAccount(cfg.accountId);
    PJ_LOG(3, (kSender, "PJ_Cmd_AccountDel %d: %s", cfg.accountId, pj_strerror(st).c_str()));
    info.accountState = ES_STATE_ON_ACC_UNREGISTERED;
    info.reason = 0;
    info.regInfoBody.clear();
    info.regInfoContentType.clear();
    report_account(info);
}

void Engine::PJ_Cmd_IMSend(int acc_id, EngineUaIm im, EngineSdkMsgSender sender, int context)
{
    im.ktrl_flags = enginesdk::im_send_flags(context);
    EngineSdkAccountInformation account;
    // A marker for "not found": if find_account() leaves the record alone, the id differs from
    // acc_id and the message fails with KTRL_ENOACCOUNT.
    account.accountConfiguration.accountId = -1;
    find_account(acc_id, &account);
    // The body is never logged.
    PJ_LOG(4, (kSender, "PJ_Cmd_IMSend id %d to %s type %s", im.local_id, im.to_number.c_str(),
               im.content_type.c_str()));
    pj_status_t st = account.accountConfiguration.accountId == acc_id ? ua_->sendIm(acc_id, im) : KTRL_ENOACCOUNT;
    if (st == PJ_SUCCESS)
        return;
    // A request that never left: report the failure under the same local id.
    std::string reason = pj_strerror(st);
    // The message id and server time are null, because both come from an answer and there was
    // none. The application matches the failure by local_id.
    if (account.accountConfiguration.accountCallback)
        account.accountConfiguration.accountCallback->onInstanceMessageDeliveredResult(
            account, im.local_id, nullptr, nullptr, opt(im.to_number), opt(im.content_type), opt(im.body), false,
            reason.c_str(), sender);
}

void Engine::PJ_Cmd_EngineUpdateTokenHeader(const std::string& token, const std::string& realm)
{
    ua_->setExtTokenHeader(enginesdk::ext_token_value(token, realm));
    PJ_LOG(4, (kSender, "P-Ext-Token updated for realm %s", realm.c_str()));
}

void Engine::PJ_Cmd_NetworkResumed(int net_type)
{
    int code = enginesdk::sip_net_type(net_type);
    pjsua_ktrl_set_net_type(code);
    PJ_LOG(3, (kSender, "Network resumed: engine net type %d, SIP net type %d", net_type, code));
    // The old network's connections are of no use: the user agent unregisters over them and makes new
    // transports (no network: its name lookups go too). Then discovery runs again and registration
    // waits for its answer.
    ua_->networkChanged(net_type != EngineSdkNetType_Unknown);
    // From here until discovery answers, a newly set account is not registered through the old
    // network's proxy.
    edge_proxy_known_ = false;
    ua_->setEdgeProxyKnown(false);
    // Starting a round also raises the generation, so an answer to an earlier round that is still
    // queued will not be applied.
    pjsua_gslb_session_init();
}

void Engine::on_reg_state(int acc_id, const EngineUaRegState& st)
{
    EngineSdkAccountInformation info;
    {
        std::lock_guard lock(mutex_);
        auto it = accounts_.find(acc_id);
        if (it == accounts_.end())
            return;  // a late report of a deleted account
        info = it->second.info;
        // A 2xx answer is judged by its expiry: 200 with 3600 means registered, 200 with 0 means
        // unregistered. Any other status, such as 403, is a failed registration and clears the
        // body kept from an earlier answer.
        if (st.code / 100 == 2) {
            info.accountState = st.expires > 0 ? ES_STATE_ON_ACC_REGISTERED : ES_STATE_ON_ACC_UNREGISTERED;
            info.reason = st.code;
            info.regInfoContentType = st.content_type;
            info.regInfoBody = st.body;
        } else {
            info.accountState = ES_STATE_ON_ACC_REG_FAILED;
            info.reason = st.code;
            info.regInfoContentType.clear();
            info.regInfoBody.clear();
        }
        // The stored record is what later message callbacks hand to the application, so it has to
        // follow the latest state.
        it->second.info = info;
    }
    PJ_LOG(3, (kSender, "Account %d registration %d %s", acc_id, st.code, st.reason.c_str()));
    // Called after mutex_ is released. The callback may send a message at once, and send_im()
    // takes that mutex on this same thread.
    report_account(info);
}

void Engine::on_incoming_im(int acc_id, const EngineUaIncomingIm& im)
{
    EngineSdkAccountInformation account;
    if (!find_account(acc_id, &account))
        return;
    PJ_LOG(4, (kSender, "Incoming MESSAGE %s from %s type %s", im.message_tid.c_str(), im.from_number.c_str(),
               im.content_type.c_str()));
    // The engine swallows a wake-up notify only when it belongs to one of its waiting calls.
    // Otherwise it goes on to the application like any other message.
    if (im.content_type == "application/ktrl_notify+json" && ktrl_notify_json(im.body))
        return;
    // The body goes to the application as a C string: one holding a NUL byte would arrive cut short there.
    if (im.body.find('\0') != std::string::npos) {
        PJ_LOG(2, (kSender, "MESSAGE %s from %s refused: its %s body holds a NUL byte", im.message_tid.c_str(),
                   im.from_number.c_str(), im.content_type.c_str()));
        return;
    }
    EngineSdkAccountCallback* cb = account.accountConfiguration.accountCallback;
    if (!cb)
        return;
    // Two callbacks for each message, first the announcement without the body and then the message
    // itself. Empty strings arrive as null pointers through opt().
    cb->onInstanceMessageNotify(account, opt(im.message_tid), opt(im.from_number), opt(im.content_type));
    cb->onInstanceMessageReceived(account, 0, opt(im.message_tid), opt(im.server_time), opt(im.from_number),
                                  opt(im.to_number), opt(im.content_type), opt(im.body));
}

void Engine::on_im_status(int acc_id, const EngineUaImStatus& st)
{
    EngineSdkAccountInformation account;
    if (!find_account(acc_id, &account))
        return;
    // Any 2xx counts as delivered, so 202 is a success like 200.
    bool ok = st.code / 100 == 2;
    PJ_LOG(4, (kSender, "MESSAGE %d delivery %d %s", st.local_id, st.code, st.reason.c_str()));
    if (auto* cb = account.accountConfiguration.accountCallback)
        cb->onInstanceMessageDeliveredResult(account, st.local_id, opt(st.message_tid), opt(st.server_time),
                                             opt(st.to_number), opt(st.content_type), opt(st.body), ok,
                                             opt(st.reason), EngineSdkMsgSender_Application);
}

// ---- calls ----

int Engine::account_for_call(const std::string& local_number)
{
    std::lock_guard lock(mutex_);
    // The local number may be given as the account number or as the user id. An empty number
    // matches no account, not even one whose own fields are empty.
    for (const auto& [id, rec] : accounts_) {
        const auto& c = rec.info.accountConfiguration;
        if (!local_number.empty() && (c.accountNumber == local_number || c.userId == local_number))
            return id;
    }
    // Without a match the account with the lowest id is used, so an unknown local number does not
    // stop the call. -1 is returned only when there is no account.
    return accounts_.empty() ? -1 : accounts_.begin()->first;
}

std::map<std::int64_t, Engine::CallRecord>::iterator Engine::find_call(int call_id)
{
    // Several records may hold -1 while they have no user-agent call; a search for -1 must not
    // pick one of them.
    if (call_id < 0)
        return calls_.end();
    for (auto it = calls_.begin(); it != calls_.end(); ++it)
        if (it->second.call_id == call_id)
            return it;
    return calls_.end();
}

// The common exit for each state the application is told about. The lookup tables are updated
// before the callback, so pictures and data already follow the new state when the application
// hears of it. After an ENDED report the iterator and any reference into the record are invalid,
// and callers must not use them again.
void Engine::report_call(std::map<std::int64_t, CallRecord>::iterator it)
{
    const CallRecord& rec = it->second;
    const EngineSdkCallInformation& info = rec.info;
    video_sink_update(rec.call_id, info);
    data_call_update(rec.call_id, info);
    // Once the token has left the data table, its queued messages can no longer be sent. Their
    // sizes are taken off the total before the queue is erased.
    if (auto w = data_waiting_.find(info.callConfiguration.callLocalToken);
        w != data_waiting_.end() && data_call_id(w->first) < 0) {
        for (const auto& bytes : w->second)
            data_waiting_bytes_ -= bytes.size();
        data_waiting_.erase(w); // the call is over: what waited for its stream goes
    }
    PJ_LOG(3, (kSender, "Call %lld (%d) %s -> %s: state %d, end reason %d",
               static_cast<long long>(info.callConfiguration.callLocalToken), rec.call_id,
               info.callConfiguration.localAccountId.c_str(), info.callConfiguration.remoteAccountId.c_str(),
               info.callState, info.callEndReason));
    if (cfg_.engineCallback)
        cfg_.engineCallback->onCallStateChange(info);
    // Erased only after the callback, because info refers into the record.
    if (info.callState == ES_CALL_STATE_ENDED)
        calls_.erase(it);
}

// Ends a call for which no DISCONNECTED report is expected. It erases the record, so callers
// return straight afterwards.
void Engine::end_call_now(std::map<std::int64_t, CallRecord>::iterator it, int reason)
{
    it->second.info.callState = ES_CALL_STATE_ENDED;
    it->second.info.callEndReason = reason;
    report_call(it);
}

void Engine::PJ_Cmd_StartCall(EngineSdkCallInformation info)
{
    const auto& c = info.callConfiguration;
    // Filed before the checks, so a call that cannot be placed is reported and removed in the same
    // way as one that was.
    auto it = calls_.emplace(c.callLocalToken, CallRecord{}).first;
    CallRecord& rec = it->second;
    rec.info = info;
    rec.outgoing = true;
    rec.setting = enginesdk::call_setting(c, cfg_);
    rec.acc_id = account_for_call(c.localAccountId);
    if (rec.acc_id < 0 || c.remoteAccountId.empty()) {
        PJ_LOG(2, (kSender, "PJ_Cmd_StartCall %lld: %s", static_cast<long long>(c.callLocalToken),
                   rec.acc_id < 0 ? "no account" : "no number to call"));
        // A missing account gives UNAVAILABLE, a missing number UNREACHABLE; the account is tested
        // first when both are missing.
        end_call_now(it, rec.acc_id < 0 ? ES_CALL_END_UNAVAILABLE : ES_CALL_END_UNREACHABLE);
        return;
    }
    EngineUaCall call;
    call.to_number = c.remoteAccountId;
    call.setting = rec.setting;
    int call_id = -1;
    pj_status_t st = ua_->makeCall(rec.acc_id, call, &call_id);
    PJ_LOG(3, (kSender, "PJ_Cmd_StartCall %lld to %s: call %d, %s", static_cast<long long>(c.callLocalToken),
               c.remoteAccountId.c_str(), call_id, pj_strerror(st).c_str()));
    if (st != PJ_SUCCESS) {
        end_call_now(it, ES_CALL_END_UNAVAILABLE);
        return;
    }
    // State reports raised during makeCall() cannot overtake this line: they are queued for the
    // thread that is running here, so on_call_state() finds the id in place.
    rec.call_id = call_id;
}

void Engine::PJ_Cmd_AnswerCall(const EngineSdkCallConfiguration& cfg)
{
    auto it = calls_.find(cfg.callLocalToken);
    // Only an incoming call can be answered. An unknown token is normal when the caller has hung
    // up in the meantime.
    if (it == calls_.end() || it->second.outgoing) {
        PJ_LOG(2, (kSender, "PJ_Cmd_AnswerCall: no incoming call %lld", static_cast<long long>(cfg.callLocalToken)));
        return;
    }
    CallRecord& rec = it->second;
    // The answer's channels and callbacks become the call's; the numbers stay those of the INVITE.
    EngineSdkCallConfiguration c = cfg;
    c.localAccountId = rec.info.callConfiguration.localAccountId;
    c.remoteAccountId = rec.info.callConfiguration.remoteAccountId;
    rec.info.callConfiguration = c;
    rec.setting = enginesdk::call_setting(c, cfg_);
    pj_status_t st = ua_->answerCall(rec.call_id, 200, &rec.setting);
    PJ_LOG(3, (kSender, "PJ_Cmd_AnswerCall %lld (call %d): %s", static_cast<long long>(cfg.callLocalToken),
               rec.call_id, pj_strerror(st).c_str()));
    if (st != PJ_SUCCESS) {
        // Kept for the DISCONNECTED report that the hang-up below brings, so the call ends as
        // UNAVAILABLE whatever status that report holds. If the hang-up fails too, no such report
        // will come and the call is ended here.
        rec.forced_end_reason = ES_CALL_END_UNAVAILABLE;
        if (ua_->hangupCall(rec.call_id, 0, {}) != PJ_SUCCESS)
            end_call_now(it, ES_CALL_END_UNAVAILABLE);
    }
}

void Engine::PJ_Cmd_EndCall(std::int64_t token, const std::string& reason, int code)
{
    auto it = calls_.find(token);
    if (it == calls_.end()) {
        PJ_LOG(3, (kSender, "PJ_Cmd_EndCall: no call %lld", static_cast<long long>(token)));
        return;
    }
    CallRecord& rec = it->second;
    // Set before the hang-up, so that the DISCONNECTED report yields ES_CALL_END_NORMAL whatever
    // its status code. It also keeps a late wake-up notify from placing the call again.
    rec.local_end = true;
    pj_status_t st = ua_->hangupCall(rec.call_id, code, reason);
    PJ_LOG(3, (kSender, "PJ_Cmd_EndCall %lld (call %d): %s", static_cast<long long>(token), rec.call_id,
               pj_strerror(st).c_str()));
    // A call the user agent no longer holds ends here; otherwise its DISCONNECTED report ends it.
    if (st != PJ_SUCCESS)
        end_call_now(it, ES_CALL_END_NORMAL);
}

void Engine::PJ_Cmd_SendAppInfo(std::int64_t token, const std::string& body)
{
    auto it = calls_.find(token);
    // A failure, or a token without a call, is only logged; the application gets no callback for
    // it.
    pj_status_t st = it == calls_.end() ? PJ_ENOTFOUND : ua_->sendAppInfo(it->second.call_id, body);
    // The body is never logged.
    PJ_LOG(4, (kSender, "PJ_Cmd_SendAppInfo %lld: %s", static_cast<long long>(token), pj_strerror(st).c_str()));
}

// What a data channel keeps for streams not made yet, over every call; more is dropped (logged).
constexpr std::size_t kDataWaitingMax = 1 << 20;

void Engine::PJ_Cmd_DataChannelSend(std::int64_t token, std::vector<std::uint8_t> bytes)
{
    const int call_id = data_call_id(token);
    pj_status_t st = PJ_ENOTFOUND;
    auto waiting = data_waiting_.find(token);
    // Sent directly only when nothing waits for this call. Otherwise new bytes would overtake
    // older ones still in the queue.
    if (call_id >= 0 && waiting == data_waiting_.end())
        st = pjsua_data_send(call_id, bytes.data(), bytes.size());
    if (call_id >= 0 && (st == PJ_ENOTFOUND || waiting != data_waiting_.end())) {
        // Connected, but the stream is not there yet (or earlier bytes still wait for it): keep the order.
        if (data_waiting_bytes_ + bytes.size() <= kDataWaitingMax) {
            // The limit counts the waiting bytes of all calls together. It is 1048576, so with
            // 1048000 waiting a message of 576 bytes is still kept and one of 577 is refused with
            // PJ_ETOOMANY.
            data_waiting_bytes_ += bytes.size();
            data_waiting_[token].push_back(std::move(bytes));
            // bytes has been moved from by now, so its size is read from the queued copy.
            PJ_LOG(4, (kSender, "PJ_Cmd_DataChannelSend %lld: %zu bytes wait for the data stream",
                       static_cast<long long>(token), data_waiting_[token].back().size()));
            return;
        }
        st = PJ_ETOOMANY;
    }
    // The bytes are the application's: only their count is logged.
    PJ_LOG(st == PJ_SUCCESS ? 4 : 3, (kSender, "PJ_Cmd_DataChannelSend %lld: %zu bytes: %s",
                                      static_cast<long long>(token), bytes.size(), pj_strerror(st).c_str()));
}

void Engine::on_data_channel_ready(int call_id)
{
    for (auto it = data_waiting_.begin(); it != data_waiting_.end();) {
        // The queues are kept by token while the report names a user-agent call, so each token is
        // translated. A call that is no longer connected gives -1 and is passed over.
        if (data_call_id(it->first) != call_id) {
            ++it;
            continue;
        }
        for (const std::vector<std::uint8_t>& bytes : it->second) {
            // Taken off the total whether or not the send succeeds. A message that fails here is
            // logged and not queued again.
            data_waiting_bytes_ -= bytes.size();
            const pj_status_t st = pjsua_data_send(call_id, bytes.data(), bytes.size());
            PJ_LOG(st == PJ_SUCCESS ? 4 : 3, (kSender, "PJ_Cmd_DataChannelSend %lld: %zu bytes: %s",
                                              static_cast<long long>(it->first), bytes.size(),
                                              pj_strerror(st).c_str()));
        }
        it = data_waiting_.erase(it);
    }
}

void Engine::PJ_Cmd_SetTxVideo(std::int64_t token, int flag)
{
    auto it = calls_.find(token);
    if (it == calls_.end())
        return;
    CallRecord& rec = it->second;
    // Changed on a copy, so the record keeps its old setting when the user agent refuses the
    // update.
    pjsua_call_setting s = rec.setting;
    bool has_main = false;
    for (unsigned i = 0; i < s.vid_cnt && i < PJSUA_MAX_VID_CHANNELS; ++i) {
        if (s.vid[i].role == 0) {
            // A non-zero flag switches the video off: 1 gives enabled 0, and 0 gives enabled 1.
            // Role 0 is the one call_setting() assigns to main video.
            s.vid[i].enabled = flag ? 0 : 1;
            has_main = true;
        }
    }
    if (!has_main) {
        PJ_LOG(3, (kSender, "PJ_Cmd_SetTxVideo %lld: the call has no main video", static_cast<long long>(token)));
        return;
    }
    // While an offer of the call's own (the update after ICE, a relay set-up) waits for its answer, the user
    // agent keeps the switch and sends it when that exchange ends (PJ_EPENDING).
    pj_status_t st = ua_->updateCallMedia(rec.call_id, s, 0);
    PJ_LOG(3, (kSender, "PJ_Cmd_SetTxVideo %lld %d: %s", static_cast<long long>(token), flag, pj_strerror(st).c_str()));
    // PJ_EPENDING counts as accepted. Without storing it, the next switch would start from a
    // setting the user agent has already replaced.
    if (st == PJ_SUCCESS || st == PJ_EPENDING)
        rec.setting = s;
}

void Engine::on_incoming_call(int acc_id, const EngineUaIncomingCall& call)
{
    EngineSdkAccountInformation account;
    if (!find_account(acc_id, &account)) {
        // No record exists yet, so the INVITE is refused with 480 and the application never hears
        // of the call.
        ua_->hangupCall(call.call_id, 480, {});
        return;
    }
    std::int64_t token = ++call_token_;
    CallRecord rec;
    rec.acc_id = acc_id;
    rec.call_id = call.call_id;
    rec.sip_call_id = call.sip_call_id;
    auto& c = rec.info.callConfiguration;
    // Takes the number the caller dialled; the account's own number stands in when the INVITE gave
    // none.
    c.localAccountId = !call.to_number.empty() ? call.to_number : account.accountConfiguration.accountNumber;
    c.remoteAccountId = call.from_number;
    c.audioChannelEnabled = cfg_.audioChannelSupported != 0;
    // Offered only if the peer sent a video line and the engine supports it. Second video and data
    // stay off until the application's answer enables them.
    c.mainVideoChannelEnabled = call.video && cfg_.mainVideoChannelSupported;
    c.randomCall = call.random_call ? 1 : 0;
    c.callLocalToken = token;
    rec.info.callSessionId = call.sip_call_id;
    rec.info.callState = ES_CALL_STATE_INCOMING;
    rec.setting = enginesdk::call_setting(c, cfg_);
    // rec is moved into the table and not used after this. The record has to be there before
    // report_call(), which works on the iterator.
    auto it = calls_.emplace(token, std::move(rec)).first;
    // Rings on behalf of the application, which answers or rejects later. A failed 180 is only
    // logged and the call is still announced.
    pj_status_t st = ua_->answerCall(call.call_id, 180, nullptr);
    if (st != PJ_SUCCESS)
        PJ_LOG(2, (kSender, "Incoming call %d: 180 not sent: %s", call.call_id, pj_strerror(st).c_str()));
    report_call(it);
}

void Engine::on_call_state(const EngineUaCallState& st)
{
    auto it = find_call(st.call_id);
    if (it == calls_.end())
        return; // a call the engine has already ended
    CallRecord& rec = it->second;
    if (!st.sip_call_id.empty()) {
        // The user agent may use the same call id again for the call placed after a wake-up. The
        // Call-ID then tells late reports of the cleared session from those of the new one, whose
        // end would otherwise be reported too early.
        if (st.sip_call_id == rec.cleared_sip_call_id)
            return;
        rec.sip_call_id = st.sip_call_id;
        rec.info.callSessionId = st.sip_call_id;
    }
    int state = enginesdk::call_state_of(st.inv_state, rec.outgoing);
    // Drops states the application has no name for and repeats. A second EARLY report, for
    // example, does not announce the ringback again.
    if (state < 0 || state == rec.info.callState)
        return;
    if (state == ES_CALL_STATE_CONNECTED)
        rec.connected = true;
    if (state == ES_CALL_STATE_ENDED) {
        enginesdk::CallEnd end;
        end.code = st.code;
        end.reason = st.reason;
        end.outgoing = rec.outgoing;
        end.connected = rec.connected;
        end.local_end = rec.local_end;
        end.peer_final = st.peer_final;
        end.wakeup_timeout = rec.wakeup_timeout;
        // A reason the engine chose itself goes first; otherwise the collected facts decide. A 408
        // after the call was connected gives NETWORK_BAD, the same 408 before it gives TIMEOUT.
        rec.info.callEndReason = rec.forced_end_reason ? rec.forced_end_reason : enginesdk::call_end_reason(end);
        PJ_LOG(3, (kSender, "Call %d ended: %d %s", st.call_id, st.code, st.reason.c_str()));
    }
    rec.info.callState = state;
    report_call(it);
}

void Engine::on_call_app_info(int call_id, const std::string& body)
{
    auto it = find_call(call_id);
    if (it == calls_.end())
        return;
    if (auto* cb = it->second.info.callConfiguration.callCallback)
        cb->onCallAppInfoReceived(it->second.info, body.c_str(), static_cast<int>(body.size()));
}

void Engine::on_wait_wakeup_timeout(const std::string& local_user, const std::string& remote_user,
                                    const std::string& sip_call_id)
{
    auto it = calls_.end();
    for (auto i = calls_.begin(); i != calls_.end(); ++i)
        if (i->second.outgoing && i->second.sip_call_id == sip_call_id)
            it = i;
    PJ_LOG(3, (kSender, "Wait for the wake-up of %s ended (call %s)", remote_user.c_str(), sip_call_id.c_str()));
    if (it == calls_.end())
        return;
    // The call is not ended here. The flag makes the DISCONNECTED report that follows come out as
    // TIMEOUT, unless the application had already asked for the end.
    it->second.wakeup_timeout = true;
    if (auto* cb = it->second.info.callConfiguration.callCallback)
        cb->onWaitWakeupTimeout(opt(local_user), opt(remote_user), opt(sip_call_id));
}

void Engine::on_call_media_changed(int call_id, int event)
{
    auto it = find_call(call_id);
    PJ_LOG(3, (kSender, "Call %d: media changed event %d", call_id, event));
    if (it == calls_.end())
        return;
    // The record's mainVideoCallback can be null, for instance on an incoming call that the
    // application has not answered yet, and then nothing is delivered.
    if (auto* cb = it->second.info.callConfiguration.mainVideoCallback)
        cb->onMainVideoEvent(it->second.info, event, 0);
}

// Decoded-picture rate and bit rate of the call's video, averaged over its one-second figures.
void Engine::on_video_rates(int call_id, int fps, int kbps)
{
    auto it = find_call(call_id);
    if (it == calls_.end() || !it->second.connected)
        return;
    CallRecord& rec = it->second;
    EngineSdkCallResultReport& r = rec.info.callResultReport;
    // A running mean that needs no list of samples: each figure moves the average by its distance
    // divided by the count. With 10 and then 20 pictures per second it is 10 after the first and
    // 10 + 10 / 2 = 15 after the second. Nothing is reported here; the averages travel with the
    // call's next state report.
    const unsigned n = ++rec.video_rate_samples;
    r.avgRemoteVideoFps += (fps - r.avgRemoteVideoFps) / n;
    r.avgRemoteVideoBitrate += (kbps - r.avgRemoteVideoBitrate) / long(n);
}

void Engine::on_network_indication(int level)
{
    // The report names no call, so each connected call with a callback receives the level.
    for (auto& [token, rec] : calls_)
        if (rec.connected)
            if (auto* cb = rec.info.callConfiguration.callCallback)
                cb->onNetworkQualityIndication(rec.info, level);
}

// The wake-up service's answer for a callee that was asleep: a MESSAGE "application/ktrl_notify+json"
// naming the Call-ID of our INVITE that it answered 480 "Waiting Wakeup". The waiting session is cleared
// without a report and the call is placed again with "nowakeup", under the same token. False when the
// body does not name one of our calls that still waits.
bool Engine::ktrl_notify_json(const std::string& body)
{
    std::string sip_call_id = enginesdk::ktrl_notify_call_id(body);
    if (sip_call_id.empty()) {
        PJ_LOG(2, (kSender, "ktrl_notify_json: not a wake-up notify"));
        return false;
    }
    auto it = calls_.begin();
    // The call must be ours, carry the named Call-ID and be neither connected nor already being
    // ended by the application. A notify that comes too late therefore starts nothing.
    for (; it != calls_.end(); ++it)
        if (it->second.outgoing && it->second.sip_call_id == sip_call_id && !it->second.connected &&
            !it->second.local_end)
            break;
    if (it == calls_.end()) {
        PJ_LOG(2, (kSender, "ktrl_notify_json: no call %s waits for a wake-up", sip_call_id.c_str()));
        return false;
    }
    CallRecord& rec = it->second;
    // The user agent has the last word on whether the session still waits. If it refuses, the
    // record is unchanged and the message goes on to the application.
    pj_status_t st = ua_->clearWakeupWait(rec.call_id, "SIP;cause=487;text=\"Clear Call by wakeup service\"");
    if (st != PJ_SUCCESS) {
        PJ_LOG(2, (kSender, "ktrl_notify_json: call %s does not wait for a wake-up: %s", sip_call_id.c_str(),
                   pj_strerror(st).c_str()));
        return false;
    }
    EngineUaCall call;
    call.to_number = rec.info.callConfiguration.remoteAccountId;
    call.setting = rec.setting;
    call.ktrl_flags = {"nowakeup"};
    int call_id = -1;
    st = ua_->makeCall(rec.acc_id, call, &call_id);
    PJ_LOG(3, (kSender, "ktrl_notify_json: call %s cleared, placed again as call %d: %s", sip_call_id.c_str(),
               call_id, pj_strerror(st).c_str()));
    // The old Call-ID is remembered so on_call_state() can drop reports of the cleared session.
    // Emptying the current one means a repeated notify with the same Call-ID finds no call and
    // cannot place it twice.
    rec.cleared_sip_call_id = rec.sip_call_id;
    rec.sip_call_id.clear();
    if (st != PJ_SUCCESS) {
        // The old session is gone and no new one exists, so the record must not keep its id when
        // the end is reported.
        rec.call_id = -1;
        end_call_now(it, ES_CALL_END_UNAVAILABLE);
        // True even though the new call failed: the notify was meant for the engine and has been
        // used up.
        return true;
    }
    // The token and the reported state stay as they are, so the application sees one call going on
    // and not a second one starting.
    rec.call_id = call_id;
    return true;
}

// ---- discovery ----

void Engine::pjsua_gslb_session_init()
{
    std::list<std::unique_ptr<GslbRound>> finished;
    {
        std::lock_guard lock(gslb_mutex_);
        // Stopped for good: a network change run from the queue that the destroy drains after gslb_stop() would
        // otherwise start a round that nothing joins, on an engine about to be freed.
        if (gslb_stop_)
            return;
        ++gslb_gen_;
        // Rounds that have ended are joined now; a superseded round still waiting on the network ends on its
        // own (its answer is dropped) and is joined later, so this never blocks the event thread.
        for (auto it = gslb_rounds_.begin(); it != gslb_rounds_.end();) {
            if ((*it)->done) {
                finished.push_back(std::move(*it));
                it = gslb_rounds_.erase(it);
            } else {
                ++it;
            }
        }
        auto round = std::make_unique<GslbRound>();
        round->engine = this;
        round->gen = gslb_gen_;
        // The thread keeps the raw pointer. It remains valid because the list owns the round, and
        // moving the unique_ptr does not move the object. The new thread may ask for gslb_mutex_
        // at once and simply waits until this block ends.
        if (pj_thread_create(nullptr, "DNS_Sync", &Engine::gslb_thread_main, round.get(), 0, 0, &round->thread) ==
            PJ_SUCCESS)
            gslb_rounds_.push_back(std::move(round));
    }
    // Wakes an older round that is sleeping between two attempts; it sees the new generation and
    // ends without waiting for its interval.
    gslb_cv_.notify_all();
    for (auto& r : finished)
        pj_thread_destroy(r->thread);
}

void Engine::gslb_stop()
{
    std::list<std::unique_ptr<GslbRound>> rounds;
    {
        // The rounds are taken out under the lock and joined without it, since each still needs
        // gslb_mutex_ to notice the stop. The flag is not cleared again; a restart builds a new
        // Engine.
        std::lock_guard lock(gslb_mutex_);
        gslb_stop_ = true;
        rounds.swap(gslb_rounds_);
    }
    gslb_cv_.notify_all();
    for (auto& r : rounds)
        pj_thread_destroy(r->thread);
}

// True when the round's answer must no longer be used, because the engine is stopping or a newer
// round has begun.
bool Engine::gslb_cancelled(unsigned gen)
{
    std::lock_guard lock(gslb_mutex_);
    return gslb_stop_ || gen != gslb_gen_;
}

int Engine::gslb_thread_main(void* arg)
{
    auto* round = static_cast<GslbRound*>(arg);
    round->engine->gslb_run(round->gen);
    // Has to be the last access to the round. Once it is seen, the event thread may join this
    // thread and free the object.
    round->done = true;
    return 0;
}

// One round: ask, and on failure wait and ask again, until there is an answer, the fallback is
// taken or the round is cancelled. It works on a copy of the settings, so mutex_ is not held
// during the network wait, and changes made meanwhile count only from the next round.
void Engine::gslb_run(unsigned gen)
{
    EngineSettings s;
    {
        std::lock_guard lock(mutex_);
        s = settings_;
    }
    // The address in the configuration record goes before the one the JSON file holds for the
    // server type.
    std::string address = !cfg_.gslbServer.empty() ? cfg_.gslbServer : engine_config_gslb_server(s, cfg_.serverType);
    gslb_server server;
    // Any text other than "udp", including an empty one, selects TCP.
    server.transport = s.gslb_transport == "udp" ? gslb_transport::udp : gslb_transport::tcp;
    bool have_server = gslb_parse_host_port(address, &server.host, &server.port);
    for (int failures = 0;;) {
        // The status used when the address could not be parsed. Such a round sends no query but
        // still counts failures, so it reaches the built-in addresses in the same way.
        pj_status_t st = PJ_GSLB_EINVAL;
        gslb_msg rsp;
        if (have_server) {
            gslb_msg req;
            gslb_msg_create(&req, GSLB_MSG_SERVER_INFO_REQUEST, 1);
            req.server_info_req.server_type = cfg_.serverType;
            req.server_info_req.net_type = cfg_.netType;
            req.server_info_req.instance_id = cfg_.instanceId;
            req.server_info_req.user_agent = cfg_.userAgent;
            st = gslb_query(server, req, &rsp, s.gslb_timeout_ms);
            // An answer that carries an error result is treated as a failed attempt and tried
            // again.
            if (st == PJ_SUCCESS && rsp.server_info_rsp.result != 0)
                st = PJ_GSLB_ERESULT;
        }
        // The query blocks without a lock, so the round may have been replaced in the meantime.
        // Its result is then neither used nor counted.
        if (gslb_cancelled(gen))
            return;
        if (st == PJ_SUCCESS) {
            on_response_server_info(rsp.server_info_rsp, gen);
            return;
        }
        if (on_server_info_failed(st, ++failures, gen))
            return;
        std::unique_lock lock(gslb_mutex_);
        // True means the round was cancelled while waiting; false means the interval has passed
        // and the next attempt begins.
        if (gslb_cv_.wait_for(lock, std::chrono::milliseconds(s.gslb_retry_ms),
                              [this, gen] { return gslb_stop_ || gen != gslb_gen_; }))
            return;
    }
}

void Engine::on_response_server_info(const gslb_server_info_response& rsp, unsigned gen)
{
    PJ_LOG(3, (kSender, "get server info use_sip_bin : %u", rsp.use_sip_bin));
    // Applied on the event thread, which alone may use edge_proxy_known_. The generation is tested
    // again there, because a network change may have been handled while this event was queued.
    events_.post([this, rsp, gen] {
        if (!gslb_cancelled(gen))
            apply_server_info(rsp, true);
    });
}

bool Engine::on_server_info_failed(pj_status_t status, int failures, unsigned gen)
{
    PJ_LOG(2, (kSender, "Server discovery failed (%d): %s", failures, pj_strerror(status).c_str()));
    // With the limit at 3, the first three failures only lead to another attempt and the fourth
    // takes the fallback. Returning true ends the round.
    if (failures <= kGslbMaxFailures)
        return false;
    gslb_server_info_response fallback;
    {
        std::lock_guard lock(mutex_);
        // Both addresses are needed, and with only one of them the round goes on asking.
        if (settings_.hardcode_edge_proxy.empty() || settings_.hardcode_relay.empty())
            return false;  // nothing built in: keep asking discovery
        fallback.edge_proxy = settings_.hardcode_edge_proxy;
        fallback.relay = settings_.hardcode_relay;
        fallback.nat_strategy = settings_.nat_strategy;
        fallback.log_server = settings_.log_server;
    }
    fallback.use_sip_bin = 1;
    PJ_LOG(3, (kSender,
               "Using hard code edge_proxy IP and relay IP since GSLB reach the max re-try count relay %s edge %s",
               fallback.relay.c_str(), fallback.edge_proxy.c_str()));
    // Passes false for write_back, so taking the fallback does not itself write the configuration
    // file.
    events_.post([this, fallback, gen] {
        if (!gslb_cancelled(gen))
            apply_server_info(fallback, false);
    });
    return true;
}

void Engine::apply_server_info(const gslb_server_info_response& rsp, bool write_back)
{
    std::vector<int> accounts;
    EngineSettings saved;
    {
        std::lock_guard lock(mutex_);
        // An empty field in the answer keeps the value already known, so a partial answer does not
        // erase a working address.
        auto set = [](std::string& field, const std::string& v) {
            if (!v.empty())
                field = v;
        };
        set(settings_.edge_proxy, rsp.edge_proxy);
        set(settings_.stun, rsp.stun);
        set(settings_.turn, rsp.turn);
        set(settings_.relay, rsp.relay);
        set(settings_.pubaddr_relay, rsp.pubaddr_relay);
        set(settings_.log_server, rsp.log_server);
        if (rsp.nat_strategy == 0 || rsp.nat_strategy == 1)
            settings_.nat_strategy = rsp.nat_strategy;
        settings_.use_sip_bin = rsp.use_sip_bin != 0 ? 1 : 0;
        settings_.upload_log = rsp.upload_log;
        // Collected here for the registrations at the end. The list cannot go stale, because
        // accounts are added and removed only on this same thread.
        for (const auto& [id, rec] : accounts_)
            accounts.push_back(id);
        saved = settings_;
    }
    // Works on the copy and without mutex_, since saving waits for the disk and application
    // threads need that mutex.
    if (write_back && !cfg_.jsonConfigPath.empty() && engine_config_save(cfg_.jsonConfigPath, saved) != PJ_SUCCESS)
        PJ_LOG(1, (kSender, "Cannot write the engine configuration %s", cfg_.jsonConfigPath.c_str()));

    ua_->setUseSipBin(saved.use_sip_bin != 0);
    // The discovery server's upload-log flag switches the bitrate controller's periodic status line.
    pjmedia_vid_bitctrl_set_log_enable(saved.upload_log != 0);
    EngineUaMediaSettings media;
    // Passed on as received, not as stored: a value other than 0 or 1 tells the user agent to keep
    // its current choice.
    media.nat_strategy = rsp.nat_strategy;
    media.stun = saved.stun;
    media.turn = saved.turn;
    media.relay = saved.relay;
    media.pubaddr_relay = saved.pubaddr_relay;
    media.gslb_server = !cfg_.gslbServer.empty() ? cfg_.gslbServer : engine_config_gslb_server(saved, cfg_.serverType);
    // Applied before the edge proxy is checked, so relay and STUN changes take effect even when
    // the answer has no usable proxy.
    ua_->applyMediaSettings(media);

    std::string uri = enginesdk::edge_proxy_uri(saved.edge_proxy);
    if (uri.empty()) {
        PJ_LOG(1, (kSender, "Discovery gave no usable edge proxy (\"%s\")", saved.edge_proxy.c_str()));
        return;
    }
    // The proxy is installed before it is declared known, and both happen before any registration,
    // which would otherwise have no route.
    ua_->setOutboundProxy(uri);
    ua_->setEdgeProxyKnown(true);
    edge_proxy_known_ = true;
    ktrl_engine_log_write(2, "$EdgeProxy$0$1", kSender, "edge proxy %s", saved.edge_proxy.c_str());
    for (int id : accounts)
        ua_->forceReg(id);
}

// ---- logs ----

void Engine::on_event_log_rotated(const std::string& path, int /*flag*/)
{
    ktrl_log_upload_param p;
    {
        std::lock_guard lock(mutex_);
        // mutex_ is taken because this can run outside the event thread, while apply_server_info()
        // changes the log server.
        if (!gslb_parse_host_port(settings_.log_server, &p.host, &p.port))
            return;  // no log server known yet: the file waits in the folder
        p.path = settings_.log_upload_path;
    }
    p.file = path;
    p.user_agent = cfg_.userAgent.empty() ? "engine" : cfg_.userAgent;
    // The number is the one that tagged the file's lines (the file name carries it too).
    std::string name = std::filesystem::path(path).stem().string();
    // The number is what follows the last underscore, provided there are at least two:
    // "event_1_alice" gives "alice", while "event_1" has only one and leaves the number unset.
    size_t last = name.rfind('_');
    size_t first = name.find('_');
    if (last != std::string::npos && last != first)
        p.number = name.substr(last + 1);
    // The completion captures nothing of the engine and only writes a log line.
    uploader_.post(p, true, [](const ktrl_log_upload_param& done, pj_status_t st) {
        PJ_LOG(3, (kSender, "event log upload %s: %s", done.file.c_str(), pj_strerror(st).c_str()));
    });
}

// Null before a successful start and after a destroy. Each public call keeps the returned share
// until it is done with the engine.
std::shared_ptr<Engine> engine()
{
    std::lock_guard lock(g_engine_mutex);
    return g_engine;
}

} // namespace

// Takes effect at the next EngineSdk_EngineInit; an engine already running keeps the user agent it
// has.
void EngineSdk_SetUserAgentFactory(EngineUserAgentFactory factory)
{
    std::lock_guard lock(g_engine_mutex);
    g_factory = std::move(factory);
}

int EngineSdk_EngineInit(const EngineSdkEngineConfiguration& configuration)
{
    register_this_thread();
    // Checked and corrected on a copy, so the caller's record stays as it was.
    EngineSdkEngineConfiguration cfg = configuration;
    enginesdk::validate_configuration(&cfg);
    {
        std::lock_guard lock(g_engine_mutex);
        if (g_engine)
            return 1;  // already running
    }
    // Set before the start. Until a call is connected the sink table is empty, and on_rendered()
    // drops what it gets.
    pjsua_video_set_render_cb(&on_rendered);
    // Built without the global mutex, because init() takes it to read the factory.
    auto e = std::make_shared<Engine>(cfg);
    if (!e->init()) {
        // A failed start may have opened logs, started the event thread or created a user agent,
        // so the full shutdown runs here too.
        e->destroy();
        return 0;
    }
    // Published only after a complete start; until then the other public functions find no engine
    // and return their failure value.
    std::lock_guard lock(g_engine_mutex);
    g_engine = std::move(e);
    return 1;
}

void EngineSdk_EngineDestroy()
{
    register_this_thread();
    std::shared_ptr<Engine> e;
    {
        std::lock_guard lock(g_engine_mutex);
        // Taken out under the mutex and stopped without it. New calls find no engine at once and
        // do not have to wait for the shutdown.
        e.swap(g_engine);
    }
    if (e)
        e->destroy();  // calls still holding it find its event list stopped and return 0
}

int EngineSdk_NotifyNetType(int netType)
{
    register_this_thread();
    auto e = engine();
    return e ? e->notify_net_type(netType) : 0;
}

int EngineSdk_AccountSet(const EngineSdkAccountConfiguration& configuration)
{
    register_this_thread();
    auto e = engine();
    return e ? e->account_set(configuration) : 0;
}

int EngineSdk_AccountDel(const EngineSdkAccountConfiguration& configuration)
{
    register_this_thread();
    auto e = engine();
    return e ? e->account_del(configuration) : 0;
}

// Only the account id is taken from the record; the handler looks up the engine's own copy.
// Returns the local id, or -1 when nothing was queued.
int EngineSdk_SendInstantMessage(const EngineSdkAccountInformation& account, const char* number,
                                 const char* contentType, const char* body, EngineSdkMsgSender sender)
{
    register_this_thread();
    auto e = engine();
    return e ? e->send_im(account.accountConfiguration.accountId, number, contentType, body, sender) : -1;
}

int EngineSdk_UpdateTokenHeader(const char* token, const char* realm)
{
    register_this_thread();
    auto e = engine();
    // The null test has to come before the pointers are turned into std::string.
    if (!e || !token || !realm)
        return 0;
    return e->update_token(token, realm);
}

EngineSdkCallInformation EngineSdk_StartCall(const EngineSdkCallConfiguration& configuration)
{
    register_this_thread();
    if (auto e = engine())
        return e->start_call(configuration);
    // Without an engine the call is returned as already ended, with the configuration's own token
    // and no callback, so callers must look at callState.
    EngineSdkCallInformation info;
    info.callConfiguration = configuration;
    info.callState = ES_CALL_STATE_ENDED;
    info.callEndReason = ES_CALL_END_UNAVAILABLE;
    return info;
}

int EngineSdk_AnswerCall(const EngineSdkCallConfiguration& configuration)
{
    register_this_thread();
    auto e = engine();
    return e ? e->answer_call(configuration) : 0;
}

int EngineSdk_EndCall(std::int64_t callLocalToken, const char* reason)
{
    register_this_thread();
    auto e = engine();
    return e ? e->end_call(callLocalToken, reason ? reason : "") : 0;
}

// Queued like any other end of a call, only with status 486 (Busy Here).
int EngineSdk_RejectCallBusy(std::int64_t callLocalToken)
{
    register_this_thread();
    auto e = engine();
    return e ? e->end_call(callLocalToken, "", 486) : 0;
}

int EngineSdk_SendAppInfo(const EngineSdkCallInformation& call, const char* json)
{
    register_this_thread();
    auto e = engine();
    if (!e || !json)
        return 0;
    std::string body;
    // A very long text may fail to allocate while it is copied. That becomes a plain 0, so this
    // exception does not pass from the copy to the application.
    try {
        body = json;
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return e->send_app_info(call.callConfiguration.callLocalToken, std::move(body));
}

// Takes the picture on the caller's thread without going through the event list. Returns 1 when
// the video path accepted it, and 0 for bad arguments or a call that is not connected with a
// main-video callback.
int EngineSdk_MainVideoDataSend(const EngineSdkCallInformation& call, int pixelFormat, int width, int height,
                                std::int8_t rotation, const std::uint8_t* data, int size)
{
    register_this_thread();
    if (!data || size <= 0 || width <= 0 || height <= 0)
        return 0;
    // Held until the picture is handed over, so the call cannot leave the table between the check
    // and the push. The table is keyed by user-agent id, hence the search for the token.
    std::lock_guard l(g_v_snd);
    const std::int64_t token = call.callConfiguration.callLocalToken;
    const auto& sinks = video_sinks();
    if (std::none_of(sinks.begin(), sinks.end(),
                     [&](const auto& s) { return s.second.info.callConfiguration.callLocalToken == token; }))
        return 0;  // not a connected video call
    // Only the two low bits of the rotation are used, so it is always 0 to 3: 5 becomes 1 and -1
    // becomes 3.
    return pjsua_video_push_picture(pixelFormat, unsigned(width), unsigned(height), unsigned(rotation) & 3u, data,
                                    std::size_t(size)) == PJ_SUCCESS
               ? 1
               : 0;
}

// A non-zero flag stops sending the main video and 0 resumes it. 1 as the result means queued, not
// yet switched.
int EngineSdk_SetTxVideo(std::int64_t callLocalToken, int flag)
{
    register_this_thread();
    auto e = engine();
    return e ? e->set_tx_video(callLocalToken, flag) : 0;
}

int EngineSdk_DataChannelSend(std::int64_t callLocalToken, const std::uint8_t* data, int size)
{
    register_this_thread();
    auto e = engine();
    if (!e || !data || size <= 0)
        return 0;
    // The bytes are copied, so the application may reuse its buffer as soon as this returns. 1
    // means queued; whether they were sent appears only in the log.
    return e->data_channel_send(callLocalToken, std::vector<std::uint8_t>(data, data + size));
}

int EngineSdk_DataChannelReceive(std::int64_t callLocalToken, std::uint8_t* buf, int capacity)
{
    register_this_thread();
    // Reads directly on the calling thread. -1 says there is no connected call with a data channel
    // for this token; 0 can also mean an unusable buffer, so -1 is the value that tells a polling
    // reader to stop.
    const int call_id = data_call_id(callLocalToken);
    if (call_id < 0)
        return -1;
    if (!buf || capacity <= 0)
        return 0;
    return int(pjsua_data_drain(call_id, buf, std::size_t(capacity)));
}
