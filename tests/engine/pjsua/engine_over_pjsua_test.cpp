// The engine frame on the real user agent: discovery names a tiny registrar and proxy on loopback (in
// this test, on its own thread), the account registers with the password digest of the salt setting
// (realm "*"), and instant messages go both ways; the delivery result arrives under the local id that
// EngineSdk_SendInstantMessage returned. Once in text form and once in binary form.
#include "engine_recorder.h"
#include "ktrl_fake_gslb.h"
#include "pjsip/sip_auth.h"
#include "pjsip/sip_parser.h"
#include "pjsip/sip_transaction.h"
#include "pjsua/pjsua.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

using ktrltest::waitUntil;

// The fixture writes this salt to engine.json. The proxy's pjsip_auth_create_password_digest call
// takes no salt argument, so its digest matches the engine's only because both run in one process
// under the same digest setting.
constexpr const char* kEngineSalt = "salt-for-tests";
constexpr const char* kPassword = "pw-1001";

// Registrar and proxy: challenges REGISTER (digest over the account password digest) in text form;
// in binary form, which has no challenge headers, it accepts the login token ("P-Ext-Token"). Keeps
// the connection of each registered user and answers MESSAGE to "2002" itself with a "Timestamp".
class MiniProxy {
public:
    // Everything the polling thread touches is set up before the thread starts, so it needs no
    // start signal. Port 0 lets the system pick a free port, and the real one is read back from
    // the listener for the discovery answer.
    MiniProxy()
    {
        // onRequest is a static callback and finds its object through self_, so this must be set
        // before the module is registered. It also means one MiniProxy at a time.
        self_ = this;
        mod_.name = "mod-mini-proxy";
        mod_.on_rx_request = &onRequest;
        pjsip_endpt_create(nullptr, "mini-proxy", &endpt_);
        pjsip_endpt_register_module(endpt_, &mod_);
        pj_sockaddr_in any;
        pj_sockaddr_in_init(&any, "127.0.0.1", 0);
        pjsip_tpfactory* lis = nullptr;
        pjsip_tcp_transport_start(endpt_, any, &lis);
        port_ = lis->local_addr.port;
        thread_ = std::thread([this] {
            while (!stop_) {
                pj_time_val t{0, 5};
                pjsip_endpt_handle_events(endpt_, &t);
                // The queue is swapped out under the lock and run after the lock is released. A
                // job from sendMessage locks mutex_ itself, and std::mutex is not recursive, so
                // running it inside the locked block would deadlock.
                std::deque<std::function<void()>> jobs;
                {
                    std::lock_guard l(mutex_);
                    jobs.swap(jobs_);
                }
                for (auto& j : jobs)
                    j();
            }
        });
    }
    // The thread is joined before the endpoint goes, or it would poll a destroyed endpoint. The
    // wait is short because each poll is given at most 5 ms. self_ is cleared last, since requests
    // may use it until then.
    ~MiniProxy()
    {
        stop_ = true;
        thread_.join();
        pjsip_endpt_destroy(endpt_);
        self_ = nullptr;
    }
    int port() const { return port_; }

    // Sends a MESSAGE from "2002" to the registered user over that user's connection.
    void sendMessage(const std::string& to_user, const std::string& body)
    {
        std::lock_guard l(mutex_);
        // The send is queued rather than done here, so that the endpoint and its connections are
        // used on the polling thread. The strings are captured by value because the job runs after
        // the caller has gone on.
        jobs_.push_back([this, to_user, body] {
            pjsip_transport* conn = nullptr;
            {
                std::lock_guard l(mutex_);
                // For a user who never registered, the index operator adds a null entry, and the
                // check below then drops the message without a report.
                conn = conns_[to_user];
            }
            if (!conn)
                return;
            pjsip_method m;
            pjsip_method_init_np(&m, "MESSAGE");
            pjsip_tx_data* t = nullptr;
            // The 9 is the CSeq number, which the test looks for in the message id the engine
            // reports.
            pjsip_endpt_create_request(endpt_, &m, "sip:" + to_user + "@127.0.0.1", "<sip:2002@127.0.0.1>",
                                       "<sip:" + to_user + "@127.0.0.1>", "", "", 9, "text/html-fragment-1.0", body, &t);
            pjsip_msg_add_hdr(t->msg, pjsip_generic_string_hdr_create(t->pool, "Timestamp", "1700000000999"));
            // The request is handed straight to an existing connection, past the send functions
            // that normally complete the Via, so transport, sender address and branch are filled
            // in by hand. A branch must start with "z9hG4bK" under RFC 3261.
            auto* via = static_cast<pjsip_via_hdr*>(pjsip_msg_find_hdr(t->msg, PJSIP_H_VIA, nullptr));
            via->transport = "TCP";
            via->sent_by = conn->local_name;
            via->branch_param = pj_strdup_sv(t->pool, "z9hG4bK" + pjsip_generate_unique());
            pjsip_transport_send(conn, t, conn->remote, nullptr, nullptr);
            pjsip_tx_data_dec_ref(t);
        });
    }

    // Guards the texts, the counter, the connections and the job queue. The polling thread writes
    // them while the test reads, so a test takes this lock before it looks at the public fields.
    std::mutex mutex_;
    std::vector<std::string> registers, messages; // texts as received
    int authorized = 0;

private:
    // Runs on the polling thread. It picks a status and perhaps one extra header under the lock,
    // then builds and sends the response in one place below. Methods other than REGISTER and
    // MESSAGE return PJ_FALSE, which leaves them to other modules.
    static pj_bool_t onRequest(pjsip_rx_data* rdata)
    {
        MiniProxy* p = self_;
        std::string_view method = rdata->msg_info.msg->line.req.method.name;
        // The message as text (the packet itself may be in binary form).
        std::string text(PJSIP_MAX_PKT_LEN * 2, '\0');
        // Printing the parsed message gives readable text in both forms, so the test can search
        // for a request line even when the packet was binary. A failed print returns a negative
        // length and leaves an empty text.
        pj_ssize_t n = pjsip_msg_print(rdata->msg_info.msg, text.data(), text.size());
        text.resize(n > 0 ? static_cast<size_t>(n) : 0);
        int code = 200;
        std::string extra_name, extra_value;
        if (method == "REGISTER") {
            auto* auth = static_cast<pjsip_authorization_hdr*>(
                pjsip_msg_find_hdr(rdata->msg_info.msg, PJSIP_H_AUTHORIZATION, nullptr));
            bool ok = false;
            if (pjsip_cfg()->use_sip_bin) {
                auto* tok = static_cast<pjsip_generic_string_hdr*>(
                    pjsip_msg_find_hdr_by_name(rdata->msg_info.msg, "P-Ext-Token", nullptr));
                // This is the header made from EngineSdk_UpdateTokenHeader("tok-1", "svc"): the
                // second argument becomes r and the first becomes t.
                ok = tok && tok->hvalue == "r=\"svc\", t=\"tok-1\"";
            } else if (auth) {
                const auto& d = auth->credential.digest;
                char ha1[32];
                pjsip_auth_create_password_digest(kPassword, ha1);
                // The stored secret is already a digest of 32 characters without a terminator,
                // hence the explicit length and the digest credential type. The expected response
                // is then computed from the client's own nonce, count and URI and compared with
                // what it sent.
                pjsip_cred_info cred{"*", "digest", std::string(d.username), PJSIP_CRED_DATA_DIGEST,
                                     std::string(ha1, 32)};
                std::string expect;
                pjsip_auth_create_digest(&expect, d.nonce, d.nc, d.cnonce, d.qop, d.uri, d.realm, cred, "REGISTER");
                ok = expect == d.response;
            }
            std::lock_guard l(p->mutex_);
            p->registers.push_back(text);
            if (!ok) {
                code = 401;
                extra_name = "WWW-Authenticate";
                // The count is taken after the push, so the first refused REGISTER gets nonce
                // "n-1". In text form the engine's first REGISTER has no Authorization, gets this
                // challenge, and the second one is accepted.
                extra_value = "Digest realm=\"svc\", nonce=\"n-" + std::to_string(p->registers.size()) + "\", qop=\"auth\"";
            } else {
                ++p->authorized;
                p->conns_[std::string(pjsip_uri_as_sip(rdata->msg_info.from->uri)->user)] = rdata->tp_info.transport;
            }
        } else if (method == "MESSAGE") {
            std::lock_guard l(p->mutex_);
            p->messages.push_back(text);
            extra_name = "Timestamp";
            extra_value = "1700000000555";
        } else {
            return PJ_FALSE;
        }
        pjsip_tx_data* t = nullptr;
        pjsip_endpt_create_response(p->endpt_, rdata, code, {}, &t);
        if (!extra_name.empty())
            pjsip_msg_add_hdr(t->msg, pjsip_parse_hdr(t->pool, pj_strdup_sv(t->pool, extra_name),
                                                      pj_strdup_sv(t->pool, extra_value)));
        if (method == "REGISTER" && code == 200) {
            // A registrar's 200 lists the bindings it holds, so each Contact of the request is
            // returned. The headers are cloned into the response's pool because the originals are
            // linked into the request's own header list.
            for (void* h = pjsip_msg_find_hdr(rdata->msg_info.msg, PJSIP_H_CONTACT, nullptr); h;
                 h = pjsip_msg_find_hdr(rdata->msg_info.msg, PJSIP_H_CONTACT, static_cast<pjsip_hdr*>(h)->next))
                pjsip_msg_add_hdr(t->msg, static_cast<pjsip_hdr*>(pjsip_hdr_clone(t->pool, h)));
            t->msg->body = pjsip_msg_body_create(t->pool, "application", "json", "{\"online\":1}");
        }
        pjsip_endpt_send_response2(p->endpt_, rdata, t, nullptr, nullptr);
        pjsip_tx_data_dec_ref(t);
        return PJ_TRUE;
    }

    static inline MiniProxy* self_ = nullptr;
    pjsip_endpoint* endpt_ = nullptr;
    pjsip_module mod_;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::deque<std::function<void()>> jobs_;
    std::map<std::string, pjsip_transport*> conns_;
};

// Passes the salt to the shared fixture; the parameter is the use_sip_bin value that discovery
// will announce.
class EngineOverPjsua : public enginetest::EngineTest<unsigned> {
protected:
    EngineOverPjsua() : EngineTest(kEngineSalt) {}
};

} // namespace

TEST_P(EngineOverPjsua, RegistersAfterDiscoveryAndExchangesMessagesBothWays)
{
    // The proxy has to exist before the discovery answer is built, because its port is chosen at
    // run time and goes into edge_proxy.
    MiniProxy proxy;
    gslb_server_info_response answer;
    answer.edge_proxy = "127.0.0.1:" + std::to_string(proxy.port());
    answer.relay = "127.0.0.1:9";
    answer.use_sip_bin = GetParam();
    ktrltest::LoopbackTcpServer gslb(ktrltest::gslb_answer(answer));

    ASSERT_EQ(EngineSdk_EngineInit(config(gslb.port())), 1);
    // The token is set before the account, since in binary form the proxy accepts a REGISTER by
    // this token alone.
    ASSERT_EQ(EngineSdk_UpdateTokenHeader("tok-1", "svc"), 1);

    ASSERT_EQ(EngineSdk_AccountSet(account("1001", kPassword)), 1);
    ASSERT_TRUE(waitUntil([&] { return rec.registered(); }, 10000));
    EngineSdkAccountInformation info = rec.lastAccount();
    EXPECT_EQ(info.regInfoContentType, "application/json");
    EXPECT_EQ(info.regInfoBody, "{\"online\":1}");
    {
        std::lock_guard l(proxy.mutex_);
        EXPECT_EQ(proxy.authorized, 1);
        // Only text form has the challenge round: two REGISTERs, of which the first carries no
        // Authorization and the second raises authorized to 1.
        if (!GetParam()) {
            ASSERT_EQ(proxy.registers.size(), 2u);
            EXPECT_EQ(proxy.registers[0].find("Authorization"), std::string::npos);
        }
    }

    int local_id = EngineSdk_SendInstantMessage(info, "2002", "text/html-fragment-1.0", "hello 2002",
                                                EngineSdkMsgSender_Application);
    ASSERT_GT(local_id, 0);
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard l(rec.m);
        return !rec.delivered.empty();
    }));
    {
        std::lock_guard l(rec.m);
        EXPECT_EQ(rec.delivered[0].local_id, local_id);
        EXPECT_TRUE(rec.delivered[0].success);
        // The value MiniProxy put into the Timestamp header of its 200 to the MESSAGE.
        EXPECT_EQ(rec.delivered[0].time, "1700000000555");
        EXPECT_FALSE(rec.delivered[0].tid.empty());
    }
    {
        std::lock_guard l(proxy.mutex_);
        ASSERT_EQ(proxy.messages.size(), 1u);
        EXPECT_NE(proxy.messages[0].find("hello 2002"), std::string::npos);
        EXPECT_NE(proxy.messages[0].find("MESSAGE sip:2002@127.0.0.1 SIP/2.0"), std::string::npos);
    }

    proxy.sendMessage("1001", "hello 1001");
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard l(rec.m);
        return !rec.received.empty();
    }));
    std::lock_guard l(rec.m);
    // An entry is "sender|type|body|time|tid". Cutting at the last bar leaves out the message id,
    // which is not a fixed text, and the rest can be compared whole.
    EXPECT_EQ(rec.received[0].substr(0, rec.received[0].rfind('|')),
              "2002|text/html-fragment-1.0|hello 1001|1700000000999");
    EXPECT_NE(rec.received[0].substr(rec.received[0].rfind('|') + 1).find("9"), std::string::npos)
        << "the message id ends with the CSeq number";
}

INSTANTIATE_TEST_SUITE_P(Forms, EngineOverPjsua, ::testing::Values(0u, 1u),
                         [](const auto& info) { return info.param ? std::string("Binary") : std::string("Text"); });
