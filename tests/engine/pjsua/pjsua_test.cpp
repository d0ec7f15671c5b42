// The user agent against an in-process registrar and proxy on loopback, with the endpoint's clock
// injected and no worker threads (the test polls): registration gated by the edge proxy, forced
// re-registration, the registrar's refusals (700 for too many contacts), MESSAGE both ways with
// "P-Ext-Token" and "P-KTRL-Flag", and logs that never carry the token or a body.
#include "pjsua/pjsua.h"

#include "pjlib/log.h"
#include "pjktrl-util/ktrl_control.h"
#include "pjktrl-util/ktrl_log.h"
#include "pjktrl-util/port_scanner.h"
#include "pjsip/sip_parser.h"
#include "pjsip/sip_reg.h"
#include "ua_phone_pump.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Guards both forms of the captured log below.
std::mutex g_log_mutex;
std::string g_log;
std::vector<std::string> g_log_lines; // one entry per log call
// Keeps each log call twice: joined in g_log for searches, and as a separate entry for the test
// that measures the size of single entries.
void captureLog(int, const char* data, int len)
{
    std::lock_guard lock(g_log_mutex);
    g_log.append(data, static_cast<size_t>(len));
    g_log_lines.emplace_back(data, static_cast<size_t>(len));
}
// Searches everything logged since SetUp cleared the text, so a match does not tell in which phase
// of the test the line was written.
bool logHas(const std::string& s)
{
    std::lock_guard lock(g_log_mutex);
    return g_log.find(s) != std::string::npos;
}

struct Answer {
    int code = 200;
    // Zero or more header lines, each written as "Name: value" with one space after the colon and
    // ended by \r\n. onRequest cuts them at exactly these places.
    std::string headers;
    std::string body; // text/plain
    // The request is kept unanswered, which lets a test run the user agent into a time-out; the
    // other fields are then not used.
    bool hold = false;
};

struct RegReport {
    int code;
    pj_status_t status;
    std::string content_type, body;
};
struct ImStatus {
    int code;
    // Stays empty when the final status came without a response, as in a local time-out.
    std::string timestamp;
    void* user_data;
};
struct ImIn {
    std::string from, to, mime, body;
    pjsua_acc_id acc;
};

struct Ua;
// The callbacks are static functions, so they reach the running fixture through this pointer. It
// is set from SetUp to the end of TearDown.
Ua* g_fx = nullptr;

// Holds both ends of the connection in one thread: the user agent under test and a second endpoint
// acting as registrar and proxy. Neither moves unless the test polls, so a test scripts
// regAnswers, triggers something, pumps until the recorded result appears and then checks it.
// Nothing needs a lock except the captured log.
struct Ua : ::testing::Test {
    // The time seen by the user agent's timers. It stands still until a test adds to it, so
    // time-outs and refreshes happen only when asked for.
    pj_int64_t nowMs = 7000000;
    pjsip_endpoint* server = nullptr;
    pjsip_module mod;
    int serverPort = 0;
    // Answers for coming REGISTERs, used from the front. When it is empty, a REGISTER gets 200
    // with "Expires: 300".
    std::deque<Answer> regAnswers;
    std::vector<std::string> registers, messages;
    std::vector<int> registerPorts; // the proxy's port each REGISTER arrived on
    // Replaced on each REGISTER, so after a reconnect it is the newest connection.
    pjsip_transport* uaConn = nullptr; // the connection the UA registered over
    std::vector<RegReport> regs;
    std::vector<ImStatus> imStatus;
    std::vector<ImIn> imIn;
    // Clones of unanswered requests, owned by the fixture and freed in TearDown.
    std::vector<pjsip_rx_data*> held;

    static pj_bool_t onRequest(pjsip_rx_data* rdata)
    {
        Ua* f = g_fx;
        // The raw packet is copied because the receive buffer is used again after the callback
        // returns.
        std::string text(rdata->msg_info.msg_buf, static_cast<size_t>(rdata->msg_info.len));
        std::string_view method = rdata->msg_info.msg->line.req.method.name;
        Answer a;
        if (method == "REGISTER") {
            f->registers.push_back(text);
            f->registerPorts.push_back(rdata->tp_info.transport->local_addr.port);
            f->uaConn = rdata->tp_info.transport;
            if (!f->regAnswers.empty()) {
                a = f->regAnswers.front();
                f->regAnswers.pop_front();
            } else {
                a.headers = "Expires: 300\r\n";
            }
        } else if (method == "MESSAGE") {
            f->messages.push_back(text);
            a.headers = "Timestamp: 1700000000123\r\n";
        } else {
            return PJ_FALSE;
        }
        if (a.hold) {
            // A received message is valid only during the callback, so a clone is kept. Returning
            // PJ_TRUE claims the request, so nothing else answers it.
            pjsip_rx_data* copy = nullptr;
            pjsip_rx_data_clone(rdata, &copy);
            f->held.push_back(copy);
            return PJ_TRUE;
        }
        pjsip_tx_data* t = nullptr;
        EXPECT_EQ(pjsip_endpt_create_response(f->server, rdata, a.code, {}, &t), PJ_SUCCESS);
        std::string_view rest = a.headers;
        // Takes one header line per round. For "Expires: 300\r\n" the colon is at 7, so the name
        // is the first 7 characters and the value starts at 9, giving "300". Both are copied into
        // the response's pool so that they live as long as the header.
        while (!rest.empty()) {
            size_t eol = rest.find("\r\n");
            std::string_view line = rest.substr(0, eol);
            rest.remove_prefix(eol + 2);
            size_t colon = line.find(':');
            pjsip_msg_add_hdr(t->msg, pjsip_parse_hdr(t->pool, pj_strdup_sv(t->pool, line.substr(0, colon)),
                                                      pj_strdup_sv(t->pool, line.substr(colon + 2))));
        }
        // A successful answer returns the request's contacts, as a registrar lists its bindings;
        // refusals carry none.
        if (method == "REGISTER" && a.code == 200)
            for (void* h = pjsip_msg_find_hdr(rdata->msg_info.msg, PJSIP_H_CONTACT, nullptr); h;
                 h = pjsip_msg_find_hdr(rdata->msg_info.msg, PJSIP_H_CONTACT, static_cast<pjsip_hdr*>(h)->next))
                pjsip_msg_add_hdr(t->msg, static_cast<pjsip_hdr*>(pjsip_hdr_clone(t->pool, h)));
        if (!a.body.empty())
            t->msg->body = pjsip_msg_body_create(t->pool, "text", "plain", a.body);
        pjsip_endpt_send_response2(f->server, rdata, t, nullptr, nullptr);
        pjsip_tx_data_dec_ref(t);
        return PJ_TRUE;
    }

    static void onRegState(pjsua_acc_id, pjsua_reg_info* info)
    {
        g_fx->regs.push_back({info->cbparam->code, info->cbparam->status, info->content_type, info->body});
    }
    static void onPagerStatus(pjsua_call_id, const std::string&, const std::string&, void* user_data, int status,
                              const std::string&, pjsip_tx_data*, pjsip_rx_data* rdata, pjsua_acc_id)
    {
        std::string ts;
        // There is no received message when the status was produced locally, so the Timestamp is
        // read only if one exists.
        if (rdata)
            if (auto* h = static_cast<pjsip_generic_string_hdr*>(
                    pjsip_msg_find_hdr_by_name(rdata->msg_info.msg, "Timestamp", nullptr)))
                ts = std::string(h->hvalue);
        g_fx->imStatus.push_back({status, ts, user_data});
    }
    static void onPager(pjsua_call_id, const std::string& from, const std::string& to, const std::string&,
                        const std::string& mime, const std::string& body, pjsip_rx_data*, pjsua_acc_id acc)
    {
        g_fx->imIn.push_back({from, to, mime, body, acc});
    }

    void SetUp() override
    {
        g_fx = this;
        {
            std::lock_guard lock(g_log_mutex);
            g_log.clear();
            g_log_lines.clear();
        }
        pj_log_set_log_func(&captureLog);
        mod.name = "mod-test-proxy";
        mod.on_rx_request = &onRequest;
        ASSERT_EQ(pjsip_endpt_create(nullptr, "proxy", &server), PJ_SUCCESS);
        ASSERT_EQ(pjsip_endpt_register_module(server, &mod), PJ_SUCCESS);
        pj_sockaddr_in any;
        pj_sockaddr_in_init(&any, "127.0.0.1", 0);
        pjsip_tpfactory* lis = nullptr;
        ASSERT_EQ(pjsip_tcp_transport_start(server, any, &lis), PJ_SUCCESS);
        serverPort = lis->local_addr.port;

        ASSERT_EQ(pjsua_create2(1), PJ_SUCCESS);
        // The clock is replaced as soon as pjsua_create2 has made the endpoint, and before
        // pjsua_init and pjsua_start, so that no timer of theirs is set by real time. Only the
        // user agent's heap is changed; the server endpoint keeps its own clock.
        pj_timer_heap_set_clock(pjsip_endpt_get_timer_heap(pjsua_get_pjsip_endpt()), [this] {
            return pj_time_val_from_msec(nowMs);
        });
        pjsua_config cfg;
        // With no worker threads, the callbacks run inside pjsua_handle_events on the test's
        // thread, and the recorded vectors need no lock.
        cfg.thread_cnt = 0;
        cfg.cb.on_reg_state2 = &onRegState;
        cfg.cb.on_pager_status2 = &onPagerStatus;
        cfg.cb.on_pager2 = &onPager;
        ASSERT_EQ(pjsua_init(&cfg, nullptr, nullptr), PJ_SUCCESS);
        pjsua_transport_config tc;
        tc.bound_addr = "127.0.0.1";
        ASSERT_EQ(pjsua_transport_create(PJSIP_TRANSPORT_TCP, &tc, nullptr), PJ_SUCCESS);
        ASSERT_EQ(pjsua_start(), PJ_SUCCESS);
    }
    void TearDown() override
    {
        // Accounts go first, so that the shut-down has no unregistration to wait for.
        for (pjsua_acc_id i = 0; i < PJSUA_MAX_ACC; ++i)
            if (pjsua_acc_is_valid(i))
                pjsua_acc_del(i);
        // The user agent is destroyed while the server still exists, and the held clones are freed
        // before the endpoint that received them. The log hook and g_fx are released last because
        // shutting down can still log and call back.
        pjsua_destroy();
        for (pjsip_rx_data* r : held)
            pjsip_rx_data_free_cloned(r);
        pjsip_endpt_destroy(server);
        pj_log_set_log_func(nullptr);
        g_fx = nullptr;
    }
    std::string proxyUri() const { return "sip:127.0.0.1:" + std::to_string(serverPort) + ";transport=tcp"; }
    // Asks for registration at once, but nothing is sent while the edge proxy is unknown. Tests
    // therefore add the account first, call edgeKnown() and then force the registration. An empty
    // reg_uri gives an account without a registrar.
    pjsua_acc_id addAccount(const std::string& reg_uri = "sip:example.com", unsigned unreg_timeout = 4000)
    {
        pjsua_acc_config c;
        c.id = "sip:1001@example.com";
        c.reg_uri = reg_uri;
        c.unreg_timeout = unreg_timeout;
        c.reg_retry_interval = 300; // failures retry minutes later: never within a test
        // The realm "*" lets the credential answer a challenge from any realm.
        c.cred_info = {{"*", "digest", "1001", PJSIP_CRED_DATA_PLAIN_PASSWD, "pw"}};
        pjsua_acc_id id = PJSUA_INVALID_ID;
        EXPECT_EQ(pjsua_acc_add(&c, PJ_TRUE, &id), PJ_SUCCESS);
        return id;
    }
    // Sets the route and then opens the gate; both are needed before a REGISTER can leave. An
    // ASSERT failing here leaves only this helper, not the calling test.
    void edgeKnown()
    {
        ASSERT_EQ(pjsua_ktrl_set_outbound_proxy(proxyUri()), PJ_SUCCESS);
        pjsua_ktrl_set_edge_proxy_known(1);
    }
    // Polls the user agent and the server in turn, since each needs the other to make progress and
    // both live on this thread. Real time passes here, but nowMs does not.
    bool pumpUntil(const std::function<bool()>& cond)
    {
        return oltest::pumpUntil(cond, [&] {
            pjsua_handle_events(2);
            pj_time_val t{0, 2};
            pjsip_endpt_handle_events(server, &t);
        });
    }
    // Gives both sides a fixed 20 short rounds without a condition. It is for showing that
    // something does not happen, where there is no event to wait for.
    void settle()
    {
        for (int i = 0; i < 20; ++i) {
            pjsua_handle_events(1);
            pj_time_val t{0, 1};
            pjsip_endpt_handle_events(server, &t);
        }
    }
    // Forces a registration and waits for its report. The answer goes to the back of regAnswers,
    // so answers left from before would be used first. Waiting for growth over the old count, not
    // for a fixed number, lets a test call it repeatedly.
    bool registered(pjsua_acc_id id)
    {
        regAnswers.push_back({200, "Expires: 300\r\n", "welcome"});
        size_t before = regs.size();
        return pjsua_acc_force_reg(id) == PJ_SUCCESS && pumpUntil([&] { return regs.size() > before; }) &&
               regs.back().code == 200;
    }
    // The user agent's connection to the in-test proxy, or null.
    pjsip_transport* uaConnection()
    {
        pjsip_tpmgr* mgr = pjsip_endpt_get_tpmgr(pjsua_get_pjsip_endpt());
        pj_sockaddr_in proxy;
        pj_sockaddr_in_init(&proxy, "127.0.0.1", serverPort);
        pjsip_transport* tp = nullptr;
        // The count is checked first because acquiring a transport may open a new connection when
        // there is none to reuse.
        return mgr && pjsip_tpmgr_get_transport_count(mgr) > 0 &&
                       pjsip_tpmgr_acquire_transport(mgr, PJSIP_TRANSPORT_TCP, proxy, &tp) == PJ_SUCCESS
                   ? tp
                   : nullptr;
    }
};

} // namespace

TEST_F(Ua, RegistrationWaitsForTheEdgeProxyThenFollowsTheForcedRegistration)
{
    pjsua_acc_id id = addAccount();
    ASSERT_NE(id, PJSUA_INVALID_ID);
    EXPECT_TRUE(logHas("added but not call reg since edge proxy is not got"));
    // Asking for registration succeeds although nothing is sent. The log shows which condition
    // held it back: first no outbound proxy, then a proxy that is set but not yet announced as
    // known.
    EXPECT_EQ(pjsua_acc_set_registration(id, PJ_TRUE), PJ_SUCCESS);
    EXPECT_TRUE(logHas("In pjsua_acc_set_registration outbound_proxy_cnt is zero"));
    ASSERT_EQ(pjsua_ktrl_set_outbound_proxy(proxyUri()), PJ_SUCCESS);
    EXPECT_EQ(pjsua_acc_set_registration(id, PJ_TRUE), PJ_SUCCESS);
    EXPECT_TRUE(logHas("In pjsua_acc_set_registration outbound_proxy index 0 is " + proxyUri()));
    // Lets a wrongly sent REGISTER reach the server before the check that none did.
    settle();
    EXPECT_TRUE(registers.empty());

    pjsua_ktrl_set_edge_proxy_known(1);
    regAnswers.push_back({200, "Expires: 300\r\n", "{\"k\":1}"});
    ASSERT_EQ(pjsua_acc_force_reg(id), PJ_SUCCESS);
    ASSERT_TRUE(pumpUntil([&] { return regs.size() == 1; }));
    EXPECT_EQ(regs[0].code, 200);
    EXPECT_EQ(regs[0].content_type, "text/plain");
    EXPECT_EQ(regs[0].body, "{\"k\":1}");
    ASSERT_EQ(registers.size(), 1u);
    // The configured proxy URI appears as a loose route, with ";lr" added by the user agent.
    EXPECT_NE(registers[0].find("Route: <" + proxyUri() + ";lr>"), std::string::npos) << registers[0];
    EXPECT_NE(registers[0].find("P-SDK-NetType:"), std::string::npos);
    pjsua_acc_info info;
    ASSERT_EQ(pjsua_acc_get_info(id, &info), PJ_SUCCESS);
    EXPECT_EQ(info.expires, 300);
    EXPECT_EQ(info.status, 200);
}

TEST_F(Ua, ForceRegWithoutRegistrarIsRefused)
{
    pjsua_acc_id id = addAccount("");
    EXPECT_EQ(pjsua_acc_force_reg(id), PJ_EINVAL);
    // Pins the number behind the name, so a change of the status numbering fails here.
    EXPECT_EQ(PJ_EINVAL, 70004);
    // No account with id 7 was added, and an unknown id gets the same status as a missing
    // registrar.
    EXPECT_EQ(pjsua_acc_force_reg(7), PJ_EINVAL);
}

TEST_F(Ua, RegistrarRefusalsKeepTheirStatusExceptTooManyContacts)
{
    struct Case {
        const char* name;
        Answer answer;
        // The status expected in the account information. It differs from the response code in the
        // first row only: the callback still reports 503, while the account shows 700 because of
        // the P-Registrar-Error text.
        int status;
    } cases[] = {
        {"too many", {503, "P-Registrar-Error: Too many registered contacts (limit 5)\r\n", "", false}, 700},
        {"other 503", {503, "P-Registrar-Error: Overloaded\r\n", "", false}, 503},
        {"forbidden", {403, "", "", false}, 403},
    };
    pjsua_acc_id id = addAccount();
    edgeKnown();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One account serves all rows, so the reports are cleared and the size of 1 below means
        // this row's answer. No retry of an earlier row can interfere, as the clock stands still.
        regs.clear();
        regAnswers = {c.answer};
        ASSERT_EQ(pjsua_acc_force_reg(id), PJ_SUCCESS);
        ASSERT_TRUE(pumpUntil([&] { return regs.size() == 1; }));
        EXPECT_EQ(regs[0].code, c.answer.code);
        pjsua_acc_info info;
        ASSERT_EQ(pjsua_acc_get_info(id, &info), PJ_SUCCESS);
        EXPECT_EQ(info.status, c.status);
        EXPECT_EQ(info.expires, 0);
    }
    EXPECT_TRUE(logHas("Registrar failed: Too many registered contacts"));
    EXPECT_FALSE(logHas("try re-REG by another port later")) << "refusals start no port scan";
}

TEST_F(Ua, MessagesBothWaysWithTokenAndFlagsAndNoSecretsInTheLog)
{
    pjsua_acc_id id = addAccount();
    edgeKnown();
    ASSERT_TRUE(registered(id));
    // Set after the registration, so the MESSAGE is the request whose token and body must stay out
    // of the log.
    pjsua_ktrl_set_ext_token("r=\"svc\", t=\"tok-SECRET-123\"");

    pjsua_msg_data md;
    md.ktrl_flags = {"MsgInSession"};
    // Only the address matters: it is passed as user data and must come back unchanged in the
    // status callback.
    int tag = 42;
    ASSERT_EQ(pjsua_im_send(id, "sip:2002@example.com", "text/html-fragment-1.0", "hello BODY-SECRET", &md, &tag),
              PJ_SUCCESS);
    ASSERT_TRUE(pumpUntil([&] { return imStatus.size() == 1; }));
    EXPECT_EQ(imStatus[0].code, 200);
    EXPECT_EQ(imStatus[0].timestamp, "1700000000123");
    EXPECT_EQ(imStatus[0].user_data, &tag);
    ASSERT_EQ(messages.size(), 1u);
    const std::string& m = messages[0];
    EXPECT_NE(m.find("P-Ext-Token: r=\"svc\", t=\"tok-SECRET-123\""), std::string::npos) << m;
    EXPECT_NE(m.find("P-KTRL-Flag: MsgInSession"), std::string::npos);
    EXPECT_NE(m.find("Route: <" + proxyUri() + ";lr>"), std::string::npos);
    EXPECT_NE(m.find("hello BODY-SECRET"), std::string::npos);

    // The proxy hands a MESSAGE to the UA over the connection it registered on.
    ASSERT_NE(uaConn, nullptr);
    pjsip_method msgMethod;
    pjsip_method_init_np(&msgMethod, "MESSAGE");
    pjsip_tx_data* t = nullptr;
    ASSERT_EQ(pjsip_endpt_create_request(server, &msgMethod, "sip:1001@example.com", "<sip:2002@example.com>",
                                         "<sip:1001@example.com>", "", "", 5, "text/plain", "hi back BODY-SECRET", &t),
              PJ_SUCCESS);
    // Sending directly on the connection skips the normal completion of the Via, so its transport,
    // sender and branch are set here.
    auto* via = static_cast<pjsip_via_hdr*>(pjsip_msg_find_hdr(t->msg, PJSIP_H_VIA, nullptr));
    via->transport = "TCP";
    via->sent_by = uaConn->local_name;
    via->branch_param = pj_strdup_sv(t->pool, "z9hG4bK" + pjsip_generate_unique());
    pj_status_t sent = pjsip_transport_send(uaConn, t, uaConn->remote, nullptr, nullptr);
    // PJ_EPENDING means the data is queued and will be sent while pumping, so it is no failure.
    ASSERT_TRUE(sent == PJ_SUCCESS || sent == PJ_EPENDING) << sent;
    pjsip_tx_data_dec_ref(t);
    ASSERT_TRUE(pumpUntil([&] { return imIn.size() == 1; }));
    EXPECT_EQ(imIn[0].body, "hi back BODY-SECRET");
    EXPECT_EQ(imIn[0].mime, "text/plain");
    EXPECT_EQ(imIn[0].from, "<sip:2002@example.com>");
    EXPECT_EQ(imIn[0].acc, id);
    // These two checks show that traffic was logged in both directions; without them the absence
    // of the secrets below would prove nothing.
    EXPECT_TRUE(logHas("RX "));
    EXPECT_TRUE(logHas("TX SIP general"));
    EXPECT_FALSE(logHas("tok-SECRET-123"));
    EXPECT_FALSE(logHas("BODY-SECRET"));
}

TEST_F(Ua, TimedOutRegisterMovesToAnotherOpenPortOfTheEdgeProxy)
{
    pj_sockaddr_in any;
    pj_sockaddr_in_init(&any, "127.0.0.1", 0);
    // A second listener of the same server, so whichever port the user agent chooses, onRequest
    // receives the REGISTER and notes the port in registerPorts.
    pjsip_tpfactory* second = nullptr;
    ASSERT_EQ(pjsip_tcp_transport_start(server, any, &second), PJ_SUCCESS);
    int otherPort = second->local_addr.port;
    // Limits the scan to the one port known to be open, which makes its result predictable.
    port_scanner_set_gen_ports({static_cast<std::uint16_t>(otherPort)});

    pjsua_acc_id id = addAccount();
    edgeKnown();
    // The held REGISTER stays unanswered, so once the clock jumps 30 seconds the user agent
    // reports 408 by itself.
    regAnswers = {{200, "", "", true}};
    ASSERT_EQ(pjsua_acc_force_reg(id), PJ_SUCCESS);
    ASSERT_TRUE(pumpUntil([&] { return held.size() == 1; }));
    nowMs += 30000;
    ASSERT_TRUE(pumpUntil([&] { return regs.size() == 1; }));
    EXPECT_EQ(regs[0].code, 408);
    EXPECT_TRUE(logHas("acc_id:0, try re-REG by another port later"));

    std::string moved = "sip:127.0.0.1:" + std::to_string(otherPort) + ";transport=tcp";
    ASSERT_TRUE(pumpUntil([&] { return pjsua_ktrl_outbound_proxies().at(0) == moved; }));
    EXPECT_TRUE(logHas("port scanner detect new port:" + std::to_string(otherPort) +
                       ", previous port: " + std::to_string(serverPort)));
    // The accounts register again a second later, through the new route.
    settle();
    // The route has changed, but the clock has not moved since, so the new REGISTER is still
    // waiting for its timer. Adding 1000 ms releases it.
    EXPECT_EQ(registers.size(), 1u);
    nowMs += 1000;
    ASSERT_TRUE(pumpUntil([&] { return regs.size() == 2; }));
    EXPECT_EQ(regs[1].code, 200);
    EXPECT_EQ(registerPorts.back(), otherPort);
    EXPECT_NE(registers.back().find("Route: <" + moved + ";lr>"), std::string::npos);
    // The port list outlives the fixture, so it is emptied for the tests that follow.
    port_scanner_set_gen_ports({});
}

TEST_F(Ua, BinaryFormLogsNoMessageTextButTheEventLogKeepsItsSummary)
{
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("pjsua_evlog_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    ktrl::EventLog::Options opt;
    opt.dir = dir.string();
    ASSERT_EQ(ktrl::event_log().open(opt), PJ_SUCCESS);

    // Switched on before the account registers, so the REGISTER and its answer are both in binary
    // form. The switch is not part of the fixture and is put back below.
    pjsua_ktrl_set_use_sip_bin(true);
    pjsua_acc_id id = addAccount();
    edgeKnown();
    ASSERT_TRUE(registered(id));
    // Flushed and closed before the file is read, so that both summaries are in it.
    ktrl::event_log().flush();
    ktrl::event_log().close();
    pjsua_ktrl_set_use_sip_bin(false);

    EXPECT_TRUE(logHas("TX SIP binary "));
    EXPECT_TRUE(logHas("RX "));
    EXPECT_FALSE(logHas("RX 0 bytes")) << "a binary packet is logged with its size";
    EXPECT_FALSE(logHas("--start msg--"));
    EXPECT_FALSE(logHas("P-SDK-Capability")) << "no message text while the binary form is on";
    std::ifstream in(dir / "event.log", std::ios::binary);
    std::stringstream ev;
    ev << in.rdbuf();
    std::string events = ev.str();
    // The " w " line belongs to the REGISTER sent and the " r " line to the response received;
    // both must be there although the engine log has no message text.
    EXPECT_NE(events.find(" w REGISTER info:"), std::string::npos) << events;
    EXPECT_NE(events.find(" r REGISTER (Response code 200/reason:OK) info:"), std::string::npos) << events;
    EXPECT_NE(events.find("sip:1001@example.com"), std::string::npos) << "From and To are in the summary";
    EXPECT_NE(events.find("|transport type:TCP|"), std::string::npos);
    fs::remove_all(dir);
}

// The message logger makes its lines only for a log that takes them: the engine log's message text from
// level 4, the event log's summary while the event log is open. Either way the message goes out whole.
struct LoggedMessages {
    bool eventLogOpen;
    int engineLevel;
};
// Joins the Ua fixture with a parameter, so SetUp, TearDown and the helpers stay the same for each
// row.
struct UaLogs : Ua, ::testing::WithParamInterface<LoggedMessages> {};

TEST_P(UaLogs, MessageLinesAndSummariesAreMadeForTheLogsThatTakeThem)
{
    namespace fs = std::filesystem;
    const LoggedMessages row = GetParam();
    fs::path dir = fs::temp_directory_path() / ("pjsua_msglog_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    ktrl::EventLog::Options opt;
    opt.dir = dir.string();
    if (row.eventLogOpen) {
        ASSERT_EQ(ktrl::event_log().open(opt), PJ_SUCCESS);
    }
    // The level is process-wide. It is restored before the first ASSERT on the result, so a failed
    // registration does not leave it changed for other tests.
    const int level = pj_log_get_level();
    pj_log_set_level(row.engineLevel);

    pjsua_acc_id id = addAccount();
    edgeKnown();
    const bool ok = registered(id);
    pj_log_set_level(level);
    ktrl::event_log().flush();
    ktrl::event_log().close();
    ASSERT_TRUE(ok);
    ASSERT_FALSE(registers.empty());
    // rfind with position 0 matches only at the start, so this tests for a prefix.
    EXPECT_EQ(registers.back().rfind("REGISTER sip:example.com SIP/2.0\r\n", 0), 0u) << "the message went out whole";

    // Comparing two booleans checks both directions: at level 5 the text must be there, at level 3
    // it must be missing.
    EXPECT_EQ(logHas("TX SIP general "), row.engineLevel >= 4);
    EXPECT_EQ(logHas("REGISTER sip:example.com SIP/2.0"), row.engineLevel >= 4);
    // With the event log closed the freshly made folder has no such file. The stream then fails to
    // open, events stays empty and the searches find nothing, as those rows expect.
    std::ifstream in(dir / "event.log", std::ios::binary);
    std::stringstream ev;
    ev << in.rdbuf();
    const std::string events = ev.str();
    EXPECT_EQ(events.find(" w REGISTER info:") != std::string::npos, row.eventLogOpen) << events;
    EXPECT_EQ(events.find(" r REGISTER (Response code 200/reason:OK) info:") != std::string::npos, row.eventLogOpen)
        << events;
    fs::remove_all(dir);
}

// Covers the four combinations of event log and level; 3 and 5 lie on either side of the limit of
// 4.
INSTANTIATE_TEST_SUITE_P(Ua, UaLogs,
                         ::testing::Values(LoggedMessages{true, 3}, LoggedMessages{true, 5}, LoggedMessages{false, 3},
                                           LoggedMessages{false, 5}));

TEST_F(Ua, ClosedConnectionRegistersAgainOverANewOne)
{
    pjsua_acc_id id = addAccount();
    edgeKnown();
    ASSERT_TRUE(registered(id));
    ASSERT_NE(uaConn, nullptr);
    // This is the server's end of the connection. Destroying it closes the socket, and the user
    // agent has to notice that by itself.
    pjsip_transport* first = uaConn;
    // The edge goes away under the registration (as after a silent connection is closed).
    first->destroy();
    // The test neither forces a registration nor moves the clock, so the second REGISTER is the
    // user agent's own reaction. It gets the default 200, as regAnswers is empty by now.
    ASSERT_TRUE(pumpUntil([&] { return registers.size() == 2; }));
    ASSERT_TRUE(pumpUntil([&] { return regs.size() == 2; }));
    EXPECT_EQ(regs.back().code, 200);
    EXPECT_TRUE(logHas("registering again"));
}

TEST(UaStart, BadNameServerStopsTheStartAndDestroysTheUserAgent)
{
    // Held for the whole test, which is why the hook below appends without locking. Installing
    // captureLog or calling logHas here would lock the same mutex again and deadlock.
    std::lock_guard lock(g_log_mutex);
    ASSERT_EQ(pjsua_create2(1), PJ_SUCCESS);
    pjsua_config cfg;
    cfg.thread_cnt = 0;
    // A host name where an address is needed, which makes pjsua_init fail.
    cfg.nameserver = {"dns.example"};
    pj_log_set_log_func([](int, const char* data, int len) { g_log.append(data, static_cast<size_t>(len)); });
    g_log.clear();
    EXPECT_EQ(pjsua_init(&cfg, nullptr, nullptr), PJ_EINVAL);
    pj_log_set_log_func(nullptr);
    EXPECT_NE(g_log.find("Error setting nameserver"), std::string::npos);
    EXPECT_NE(g_log.find("version info:2.7.1,==pjsua_init"), std::string::npos);
    // The failed pjsua_init has already taken the user agent down, so the test goes straight to a
    // new pjsua_create2 without destroying first.
    EXPECT_EQ(pjsua_get_state(), PJSUA_STATE_NULL);
    EXPECT_EQ(pjsua_get_pjsip_endpt(), nullptr);
    // A new start works.
    EXPECT_EQ(pjsua_create2(1), PJ_SUCCESS);
    EXPECT_EQ(pjsua_destroy(), PJ_SUCCESS);
}

TEST_F(Ua, SentMessageTextIsLoggedIn400CharacterPieces)
{
    pjsua_acc_id id = addAccount();
    edgeKnown();
    ASSERT_TRUE(registered(id));
    {
        // Drops the entries of the registration, so the first "TX SIP general" found below belongs
        // to the MESSAGE.
        std::lock_guard lock(g_log_mutex);
        g_log_lines.clear();
    }
    pjsua_msg_data md;
    // 900 characters of padding push the message past 800, which needs at least two full pieces of
    // 400 and a remainder.
    md.hdr_list = {{"X-Pad", std::string(900, 'x')}};
    ASSERT_EQ(pjsua_im_send(id, "sip:2002@example.com", "text/plain", "hi", &md, nullptr), PJ_SUCCESS);
    ASSERT_TRUE(pumpUntil([&] { return imStatus.size() == 1; }));
    ASSERT_EQ(messages.size(), 1u);

    std::vector<std::string> lines;
    {
        std::lock_guard lock(g_log_mutex);
        lines = g_log_lines;
    }
    size_t start = 0;
    while (start < lines.size() && lines[start].find("TX SIP general") == std::string::npos)
        ++start;
    ASSERT_LT(start, lines.size());
    EXPECT_NE(lines[start].find("--start msg--"), std::string::npos);
    std::vector<size_t> pieces;
    size_t prefix = 0;
    size_t i = start + 1;
    // Collects the entry sizes between the start and end markers. Entries that do not name
    // pjsua_core.c come from other log calls in between and are not pieces.
    for (; i < lines.size() && lines[i].find("--end msg--") == std::string::npos; ++i)
        if (lines[i].find("pjsua_core.c") != std::string::npos)
            pieces.push_back(lines[i].size());
    ASSERT_LT(i, lines.size());
    // The marker's position in its line is the length of the prefix in front of the text, and the
    // piece lines are taken to have a prefix of the same length.
    prefix = lines[i].find("--end msg--");
    // Each entry: the line's prefix, the piece, the piece's own line end and the writer's.
    ASSERT_GE(pieces.size(), 3u);
    // For a prefix of 30 characters, a full piece makes an entry of 432: 30, then 400 of text,
    // then two line ends. The last piece is left out here because it may be shorter, from 1 to
    // 400.
    for (size_t k = 0; k + 1 < pieces.size(); ++k)
        EXPECT_EQ(pieces[k] - prefix - 2, 400u) << k;
    EXPECT_LE(pieces.back() - prefix - 2, 400u);
    EXPECT_GT(pieces.back() - prefix - 2, 0u);
}

TEST_F(Ua, KeepAliveSetterReachesEveryTcpListenerAndConnection)
{
    pjsua_acc_id id = addAccount();
    edgeKnown();
    ASSERT_TRUE(registered(id));
    // Checks that the setter walks through listeners and connections, judged by its log lines. The
    // interval on a connection itself is checked in the recovery test further down.
    pjsua_ktrl_apply_tcp_ka(30);
    EXPECT_TRUE(logHas("[ktrl] pjsua_ktrl_apply_tcp_ka to 30 start"));
    EXPECT_TRUE(logHas(" Traverse listeners:"));
    EXPECT_TRUE(logHas(" Traverse transports:"));
    EXPECT_TRUE(logHas("[ktrl] pjsua_ktrl_apply_tcp_ka to 30 end"));
}

// The waits of a transport release, stepped on the manual clock: each step the user agent sleeps is
// recorded; the registrar answers the unregistration or holds it.
TEST_F(Ua, TransportReleaseWaitsForUnregistrationsInStepsAndTopsUpToOneSecond)
{
    // 60 steps of 50 ms are the full 3000 ms time-out. That is already over one second, so nothing
    // is added.
    std::vector<unsigned> steps50(60, 50u);
    // 6 steps of 50 ms use up the 300 ms time-out, and a last sleep of 700 brings the total to
    // 1000. In the same way an answer after the first step gives 50 and 950, and with nothing
    // registered it is a single 1000.
    std::vector<unsigned> short300(6, 50u);
    short300.push_back(700);
    struct Case {
        const char* name;
        bool registered;
        unsigned unreg_timeout;
        bool hold;
        std::vector<unsigned> steps;
    } cases[] = {
        {"answered at once", true, 4000, false, {50, 950}},
        {"unanswered, 3 s time-out", true, 3000, true, steps50},
        {"unanswered, 300 ms time-out", true, 300, true, short300},
        {"nothing registered", false, 4000, false, {1000}},
    };
    edgeKnown();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pjsua_acc_id id = addAccount("sip:example.com", c.unreg_timeout);
        if (c.registered) {
            ASSERT_TRUE(registered(id));
        }
        size_t regsBefore = regs.size(), registersBefore = registers.size(), heldBefore = held.size();
        regAnswers = {{200, "", "", c.hold}};
        std::vector<unsigned> slept;
        // pjsua_release_transport blocks the only thread, so this replacement for its sleep has to
        // advance the clock and poll the network. Polling in the first step is enough: it runs
        // until the answer is reported or, for a held request, until the server has it. Later
        // steps only let time pass.
        pjsua_set_busy_sleep([&](unsigned ms) {
            slept.push_back(ms);
            nowMs += ms;
            if (c.registered && slept.size() == 1) // the registrar gets the unregistration (and answers it)
                pumpUntil([&] {
                    return registers.size() > registersBefore && (c.hold ? held.size() > heldBefore : regs.size() > regsBefore);
                });
        });
        ASSERT_EQ(pjsua_release_transport(), PJ_SUCCESS);
        EXPECT_EQ(slept, c.steps);
        if (c.registered) {
            ASSERT_EQ(registers.size(), registersBefore + 1);
            // A Contact with expires=0 is what makes this REGISTER an unregistration.
            EXPECT_NE(registers.back().find("expires=0"), std::string::npos) << registers.back();
        }
        // Release removes the transport manager altogether, so it must be recovered before the
        // next row can connect.
        EXPECT_EQ(pjsip_endpt_get_tpmgr(pjsua_get_pjsip_endpt()), nullptr);
        ASSERT_EQ(pjsua_recover_transport(), PJ_SUCCESS);
        // The replacement refers to variables of this round, so it is removed before they go out
        // of scope.
        pjsua_set_busy_sleep(nullptr);
        ASSERT_EQ(pjsua_acc_del(id), PJ_SUCCESS);
    }
}

TEST_F(Ua, RecoveredTransportRegistersAgainOnlyWhenAskedAndKeepsTheKeepAliveInterval)
{
    pjsua_acc_id id = addAccount();
    edgeKnown();
    ASSERT_TRUE(registered(id));
    pjsua_ktrl_apply_tcp_ka(30);
    // Replaces the queue, so the unregistration gets a plain 200 without an Expires header.
    regAnswers = {{200, "", ""}};
    size_t regsBefore = regs.size();
    pjsua_set_busy_sleep([&](unsigned ms) {
        nowMs += ms;
        pumpUntil([&] { return regs.size() > regsBefore; });
    });
    ASSERT_EQ(pjsua_release_transport(), PJ_SUCCESS);
    ASSERT_EQ(regs.size(), regsBefore + 1);
    EXPECT_EQ(regs.back().code, 200) << "the registrar took the unregistration";
    ASSERT_EQ(pjsua_recover_transport(), PJ_SUCCESS);
    ASSERT_NE(pjsip_endpt_get_tpmgr(pjsua_get_pjsip_endpt()), nullptr);
    // Recovery makes the manager again but opens no connection; that waits for the next request.
    EXPECT_EQ(pjsip_tpmgr_get_transport_count(pjsip_endpt_get_tpmgr(pjsua_get_pjsip_endpt())), 0u);

    // No retry or refresh timer survived: an hour passes without a REGISTER.
    size_t sent = registers.size();
    // An hour is far beyond both the 300-second registration and the 300-second retry interval, so
    // a timer left over from either would fire here.
    nowMs += 3600 * 1000;
    settle();
    EXPECT_EQ(registers.size(), sent);
    pjsua_acc_info info;
    ASSERT_EQ(pjsua_acc_get_info(id, &info), PJ_SUCCESS);
    EXPECT_EQ(info.expires, 0);

    // Discovery's forced registration goes out over a new connection with the engine's keep-alive.
    ASSERT_TRUE(registered(id));
    EXPECT_EQ(registers.size(), sent + 1);
    pjsip_transport* conn = uaConnection();
    ASSERT_NE(conn, nullptr);
    // The interval was set on the old transport before the release, so finding 30 on the new
    // connection shows that it was remembered.
    EXPECT_EQ(pjsip_tcp_transport_get_ka_info(conn).interval, 30);
}

TEST_F(Ua, DnsOffFailsLookupsInProgressWithTheResolverStatus)
{
    pjsip_endpoint* e = pjsua_get_pjsip_endpt();
    // Stands for "no answer yet"; the lookup's callback overwrites it with the real status.
    pj_status_t answer = -1;
    pjsip_host_info target;
    target.type = PJSIP_TRANSPORT_TCP;
    target.host = "localhost"; // a name, so the lookup is asynchronous (from the hosts file)
    pjsip_endpt_resolve(e, target, [&](pj_status_t st, const pj_sockaddr_in&) { answer = st; });
    // Nothing is polled between starting the lookup and this call, so the lookup is still
    // unanswered when DNS goes off and must end as cancelled.
    ASSERT_EQ(pjsua_switch_dns_off(), PJ_SUCCESS);
    ASSERT_TRUE(pumpUntil([&] { return answer != -1; }));
    EXPECT_EQ(answer, PJ_ECANCELLED);
    EXPECT_TRUE(logHas("DNSdestroyed"));
}

// A call ringing at a peer when the network changes is cancelled before the transport goes.
TEST_F(Ua, TransportReleaseEndsTheCalls)
{
    oltest::SipTestPhone bob("2002", "pw", true);
    ASSERT_TRUE(bob.ok());
    // 180 without a final answer keeps the call ringing, so it is still unanswered when the
    // transport is released.
    bob.setAnswer(180);
    pjsua_acc_id id = addAccount();
    // The contact has the form "<sip:...>". Starting at 1 and taking two characters less than its
    // size drops both brackets.
    std::string bobUri = bob.contact().substr(1, bob.contact().size() - 2); // without the angle brackets
    pjsua_call_id call = PJSUA_INVALID_ID;
    ASSERT_EQ(pjsua_call_make_call(id, bobUri, nullptr, nullptr, nullptr, &call), PJ_SUCCESS);
    auto pumpAll = [&](const std::function<bool()>& cond) { return uatest::pumpUntil(bob, cond); };
    auto bobGot = [&](const std::string& method) {
        for (const auto& in : bob.received())
            if (in.method == method)
                return true;
        return false;
    };
    pjsua_call_info info;
    // Waits for the early state, meaning that bob's 180 has arrived. SIP lets a client send CANCEL
    // only after a provisional response.
    ASSERT_TRUE(pumpAll([&] {
        return pjsua_call_get_info(call, &info) == PJ_SUCCESS && info.state == PJSIP_INV_STATE_EARLY;
    }));
    // The release waits inside this sleep, so the CANCEL and its answers are exchanged here, until
    // no call is left.
    pjsua_set_busy_sleep([&](unsigned ms) {
        nowMs += ms;
        pumpAll([&] { return pjsua_call_get_count() == 0; });
    });
    ASSERT_EQ(pjsua_release_transport(), PJ_SUCCESS);
    EXPECT_TRUE(bobGot("CANCEL"));
    EXPECT_EQ(pjsua_call_get_count(), 0u);
    EXPECT_TRUE(logHas("Hangup all calls.."));
}
