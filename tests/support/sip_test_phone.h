#pragma once
// A SIP phone for tests at the level of the engine's SIP base: one endpoint with the transaction layer
// and a TCP listener on loopback, digest credentials, REGISTER through a registrar (401/407 answered
// once per challenge, later REGISTERs pre-authorized with the cached challenge), requests through an outbound proxy (a Route to it), and incoming requests
// answered 200 and recorded. The endpoint's timer heap runs on a manual clock (advance()).
// Events are handled on the test thread by pump()/pumpUntil().
//
//   oltest::SipTestPhone alice("10001", "secret");
//   auto reg = alice.registerAt("127.0.0.1:5060");
//   ASSERT_TRUE(oltest::SipTestPhone::pumpUntil({&alice}, [&] { return reg->done; }));
//   auto msg = alice.send("MESSAGE", "sip:10002@127.0.0.1", "text/plain", "hi", "127.0.0.1:5060");
#include "pjsip/sip_auth.h"
#include "pjsip/sip_dialog.h"
#include "pjsip/sip_service_hdr.h"
#include "pjsip/sip_transaction.h"
#include "wait.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace oltest {

class SipTestPhone {
public:
    struct Outcome {
        bool done = false;
        int code = 0;
        std::string reason;
        std::string timestamp; // "Timestamp" of the final response
        std::string retryAfter; // "Retry-After" of the final response
        std::string callId;
        std::string fromTag;   // the request's
        std::string toTag;     // the final response's
        int challenges = 0;
        std::vector<std::pair<int, std::string>> provisional; // code and reason of each 1xx received
    };
    struct Incoming {
        std::string method;
        std::string fromUser;
        std::string toUser;
        std::string body;
        std::string contentType;
        std::string timestamp;
        std::string callId;
        std::string fromTag, toTag;
        std::string recordRoute; // the first Record-Route URI, when there is one
    };
    // A request of any shape: its Request-URI, its To header as it stands (with the peer's tag inside a
    // dialog); the Call-ID, From tag and CSeq of a dialog (new ones when empty or negative) and more header lines.
    struct Request {
        std::string method, target, to, contentType, body;
        std::string callId, fromTag;
        int cseq = -1;
        std::vector<std::pair<std::string, std::string>> headers;
    };

    // `password` is turned into the account password digest (the salt must be set with
    // pjsip_auth_cfg_set first); `plain` sends it as a plain password instead (other registrars).
    SipTestPhone(std::string user, std::string password, bool plain = false) : user_(std::move(user))
    {
        if (pjsip_endpt_create(nullptr, "test-phone", &endpt_) != PJ_SUCCESS)
            return;
        registry()[endpt_] = this;
        pj_timer_heap_set_clock(pjsip_endpt_get_timer_heap(endpt_), [this] { return pj_time_val_from_msec(nowMs_.load()); });
        pjsip_tsx_layer_init_module(endpt_);
        module_.name = "mod-test-phone";
        module_.priority = PJSIP_MOD_PRIORITY_APPLICATION;
        module_.on_rx_request = &onRequest;
        module_.on_tsx_state = &onTsxState;
        pjsip_endpt_register_module(endpt_, &module_);
        pj_sockaddr_in any;
        pj_sockaddr_in_init(&any, "127.0.0.1", 0);
        pjsip_tpfactory* f = nullptr;
        if (pjsip_tcp_transport_start(endpt_, any, &f) == PJ_SUCCESS)
            port_ = f->local_addr.port;
        pjsip_auth_clt_init(&auth_);
        pjsip_cred_info cred;
        cred.realm = "*";
        cred.username = user_;
        if (plain) {
            cred.data = password;
        } else {
            char digest[32];
            if (pjsip_auth_create_password_digest(password, digest) == PJ_SUCCESS) {
                cred.data_type = PJSIP_CRED_DATA_DIGEST;
                cred.data.assign(digest, sizeof digest);
            }
        }
        pjsip_auth_clt_set_credentials(&auth_, {cred});
    }
    ~SipTestPhone()
    {
        for (auto& [tsx, copy] : ringing_)
            pjsip_rx_data_free_cloned(copy);
        if (!endpt_)
            return;
        pjsip_tsx_layer_destroy(endpt_);
        pjsip_endpt_destroy(endpt_);
        registry().erase(endpt_);
    }
    SipTestPhone(const SipTestPhone&) = delete;
    SipTestPhone& operator=(const SipTestPhone&) = delete;

    bool ok() const { return endpt_ && port_ > 0; }
    const std::string& user() const { return user_; }
    pjsip_endpoint* endpoint() const { return endpt_; }
    std::string contact() const { return "<sip:" + user_ + "@127.0.0.1:" + std::to_string(port_) + ";transport=tcp>"; }
    // Answer to incoming requests (200 by default). 180 holds an INVITE ringing until a CANCEL, which
    // ends it with 487.
    void setAnswer(int code) { answer_ = code; }
    std::vector<Incoming> received()
    {
        std::lock_guard lock(mutex_);
        return received_;
    }
    // Moves the endpoint's clock (timers fire on the next pump).
    void advance(long ms) { nowMs_ += ms; }

    // REGISTER at "host:port" over TCP with Expires; the outcome fills in as events are pumped.
    std::shared_ptr<Outcome> registerAt(const std::string& registrar, int expires = 3600)
    {
        const std::string aor = "<sip:" + user_ + "@127.0.0.1>";
        return sendRequest(pjsip_register_method, "sip:" + registrar + ";transport=tcp", aor, aor, contact(), {}, {},
                           {}, expires);
    }
    // Any other request to `target` through the proxy at "host:port" (a Route header to it).
    std::shared_ptr<Outcome> send(const std::string& method, const std::string& target, const std::string& contentType,
                                  const std::string& body, const std::string& proxy)
    {
        return send(Request{method, target, {}, contentType, body, {}, {}, -1, {}}, proxy);
    }

    std::shared_ptr<Outcome> send(const Request& r, const std::string& proxy)
    {
        auto outcome = std::make_shared<Outcome>();
        pjsip_tx_data* tdata = build(r, proxy, outcome.get());
        if (!tdata) {
            outcome->done = true;
            return outcome;
        }
        start(tdata, outcome);
        return outcome;
    }
    // The same without a transaction (an ACK, or requests whose answers nobody waits for).
    bool sendStateless(const Request& r, const std::string& proxy)
    {
        pjsip_tx_data* tdata = build(r, proxy, nullptr);
        if (!tdata)
            return false;
        const bool sent = pjsip_endpt_send_request_stateless(endpt_, tdata, nullptr, nullptr) == PJ_SUCCESS;
        pjsip_tx_data_dec_ref(tdata); // a transport still sending keeps its own reference
        return sent;
    }

    // A CANCEL of the INVITE whose outcome is given (while it has no final answer).
    std::shared_ptr<Outcome> cancel(const std::shared_ptr<Outcome>& invite)
    {
        auto outcome = std::make_shared<Outcome>();
        for (auto& [tsx, o] : pending_) {
            if (o != invite)
                continue;
            pjsip_tx_data* tdata = nullptr;
            if (pjsip_endpt_create_cancel(endpt_, tsx->last_tx, &tdata) == PJ_SUCCESS) {
                start(tdata, outcome);
                return outcome;
            }
        }
        outcome->done = true;
        return outcome;
    }
    // An ACK (no transaction) to `target` through the proxy at "host:port".
    bool sendAck(const std::string& target, const std::string& proxy)
    {
        pjsip_tx_data* tdata = nullptr;
        const std::string from = "<sip:" + user_ + "@127.0.0.1>;tag=" + pjsip_generate_unique(32).substr(0, 16);
        if (pjsip_endpt_create_request(endpt_, &pjsip_ack_method, target, from, "<" + target + ">", contact(), "", 1,
                                       "", "", &tdata) != PJ_SUCCESS)
            return false;
        addRoute(tdata, proxy);
        const bool sent = pjsip_endpt_send_request_stateless(endpt_, tdata, nullptr, nullptr) == PJ_SUCCESS;
        pjsip_tx_data_dec_ref(tdata); // a transport still sending keeps its own reference
        return sent;
    }

    void pump(long waitMs = 0)
    {
        pj_time_val t{0, waitMs};
        pjsip_endpt_handle_events(endpt_, &t);
    }
    static bool pumpUntil(const std::vector<SipTestPhone*>& phones, const std::function<bool()>& cond,
                          int timeoutMs = 10000)
    {
        return oltest::pumpUntil(
            cond,
            [&] {
                for (SipTestPhone* p : phones)
                    p->pump(2);
            },
            timeoutMs);
    }

private:
    static std::map<pjsip_endpoint*, SipTestPhone*>& registry()
    {
        static std::map<pjsip_endpoint*, SipTestPhone*> r;
        return r;
    }
    static SipTestPhone* of(pjsip_endpoint* e)
    {
        auto it = registry().find(e);
        return it == registry().end() ? nullptr : it->second;
    }

    std::shared_ptr<Outcome> sendRequest(const pjsip_method& method, const std::string& target, const std::string& from,
                                         const std::string& to, const std::string& contact,
                                         const std::string& contentType, const std::string& body,
                                         const std::string& proxy, int expires)
    {
        auto outcome = std::make_shared<Outcome>();
        pjsip_tx_data* tdata = nullptr;
        // A 16-digit hexadecimal tag: the size the binary form packs.
        const std::string fromTagged = from + ";tag=" + pjsip_generate_unique(32).substr(0, 16);
        if (pjsip_endpt_create_request(endpt_, &method, target, fromTagged, to, contact, "", -1, contentType, body, &tdata) !=
            PJ_SUCCESS) {
            outcome->done = true;
            return outcome;
        }
        if (expires >= 0)
            pjsip_msg_add_hdr(tdata->msg, pjsip_expires_hdr_create(tdata->pool, expires));
        if (method.id == PJSIP_REGISTER_METHOD) {
            // Takes compressed bodies, as the engine's registrations say.
            static const char* const kFlags[] = {"compression"};
            pjsip_msg_add_ktrl_flags(tdata->pool, tdata->msg, kFlags);
            // Answers the challenges cached so far (next nonce count).
            pjsip_auth_clt_init_req(&auth_, tdata->pool, tdata->msg);
        }
        addRoute(tdata, proxy);
        if (auto* cid = static_cast<pjsip_cid_hdr*>(pjsip_msg_find_hdr(tdata->msg, PJSIP_H_CALL_ID, nullptr)))
            outcome->callId = std::string(cid->id);
        start(tdata, outcome);
        return outcome;
    }

    pjsip_tx_data* build(const Request& r, const std::string& proxy, Outcome* outcome)
    {
        pjsip_method m;
        methodNames_.push_back(std::make_unique<std::string>(r.method));
        pjsip_method_init_np(&m, *methodNames_.back());
        const std::string tag = r.fromTag.empty() ? pjsip_generate_unique(32).substr(0, 16) : r.fromTag;
        pjsip_tx_data* tdata = nullptr;
        if (pjsip_endpt_create_request(endpt_, &m, r.target, "<sip:" + user_ + "@127.0.0.1>;tag=" + tag,
                                       r.to.empty() ? "<" + r.target + ">" : r.to, contact(), r.callId, r.cseq,
                                       r.contentType, r.body, &tdata) != PJ_SUCCESS)
            return nullptr;
        for (const auto& [name, value] : r.headers)
            pjsip_msg_add_hdr(tdata->msg, pjsip_generic_string_hdr_create(tdata->pool, name, pj_strdup_sv(tdata->pool, value)));
        addRoute(tdata, proxy);
        if (outcome) {
            outcome->fromTag = tag;
            if (auto* cid = static_cast<pjsip_cid_hdr*>(pjsip_msg_find_hdr(tdata->msg, PJSIP_H_CALL_ID, nullptr)))
                outcome->callId = std::string(cid->id);
        }
        return tdata;
    }

    static void addRoute(pjsip_tx_data* tdata, const std::string& proxy)
    {
        if (proxy.empty())
            return;
        auto* route = pjsip_route_hdr_create(tdata->pool);
        route->name_addr.uri = pjsip_parse_uri(tdata->pool, pj_strdup_sv(tdata->pool, "sip:" + proxy + ";transport=tcp;lr"));
        pjsip_msg_insert_first_hdr(tdata->msg, route);
    }

    void start(pjsip_tx_data* tdata, const std::shared_ptr<Outcome>& outcome)
    {
        pjsip_transaction* tsx = nullptr;
        if (pjsip_tsx_create_uac(&module_, tdata, &tsx) != PJ_SUCCESS) {
            outcome->done = true;
            return;
        }
        pending_[tsx] = outcome;
        if (pjsip_tsx_send_msg(tsx, tdata) != PJ_SUCCESS && !outcome->done)
            outcome->done = true;
    }

    static pj_bool_t onRequest(pjsip_rx_data* rdata)
    {
        pjsip_endpoint* e = pjsip_tpmgr_get_endpoint(rdata->tp_info.transport->tpmgr);
        SipTestPhone* self = of(e);
        if (!self)
            return PJ_FALSE;
        const pjsip_msg* msg = rdata->msg_info.msg;
        Incoming in;
        in.method = std::string(msg->line.req.method.name);
        auto user = [](const pjsip_fromto_hdr* h) {
            const pjsip_sip_uri* u = h && h->uri ? pjsip_uri_as_sip(h->uri) : nullptr;
            return u ? std::string(u->user) : std::string();
        };
        in.fromUser = user(rdata->msg_info.from);
        in.toUser = user(rdata->msg_info.to);
        in.callId = rdata->msg_info.cid ? std::string(rdata->msg_info.cid->id) : "";
        in.fromTag = rdata->msg_info.from ? std::string(rdata->msg_info.from->tag) : "";
        in.toTag = rdata->msg_info.to ? std::string(rdata->msg_info.to->tag) : "";
        if (msg->body) {
            in.body.assign(static_cast<const char*>(msg->body->data), msg->body->len);
            in.contentType = std::string(msg->body->content_type.type) + "/" + std::string(msg->body->content_type.subtype);
        }
        if (auto* ts = static_cast<pjsip_generic_string_hdr*>(pjsip_msg_find_hdr_by_name(msg, "Timestamp", nullptr)))
            in.timestamp = std::string(ts->hvalue);
        if (auto* rr = static_cast<pjsip_rr_hdr*>(pjsip_msg_find_hdr(msg, PJSIP_H_RECORD_ROUTE, nullptr)); rr && rr->name_addr.uri) {
            char buf[300];
            int n = pjsip_uri_print(PJSIP_URI_IN_ROUTING_HDR, rr->name_addr.uri, buf, sizeof buf);
            if (n > 0)
                in.recordRoute.assign(buf, static_cast<std::size_t>(n));
        }
        {
            std::lock_guard lock(self->mutex_);
            self->received_.push_back(in);
        }
        if (msg->line.req.method.id == PJSIP_ACK_METHOD)
            return PJ_TRUE;
        pjsip_transaction* held = msg->line.req.method.id == PJSIP_CANCEL_METHOD ? pjsip_tsx_find_cancelled_invite(rdata)
                                                                               : nullptr;
        pjsip_transaction* tsx = nullptr;
        if (pjsip_tsx_create_uas(&self->module_, rdata, &tsx) != PJ_SUCCESS)
            return PJ_TRUE;
        pjsip_tsx_recv_msg(tsx, rdata);
        if (held) {
            auto it = self->ringing_.find(held);
            if (it != self->ringing_.end()) {
                self->respond(e, held, it->second, 487);
                pjsip_rx_data_free_cloned(it->second);
                self->ringing_.erase(it);
            }
            self->respond(e, tsx, rdata, 200);
            return PJ_TRUE;
        }
        const bool ring = msg->line.req.method.id == PJSIP_INVITE_METHOD && self->answer_ == 180;
        self->respond(e, tsx, rdata, ring ? 180 : self->answer_);
        pjsip_rx_data* copy = nullptr;
        if (ring && pjsip_rx_data_clone(rdata, &copy) == PJ_SUCCESS)
            self->ringing_[tsx] = copy;
        return PJ_TRUE;
    }

    void respond(pjsip_endpoint* e, pjsip_transaction* tsx, pjsip_rx_data* rdata, int code)
    {
        pjsip_tx_data* rsp = nullptr;
        if (pjsip_endpt_create_response(e, rdata, code, {}, &rsp) == PJ_SUCCESS) {
            auto* to = static_cast<pjsip_to_hdr*>(pjsip_msg_find_hdr(rsp->msg, PJSIP_H_TO, nullptr));
            if (to && to->tag.size() > 16)
                to->tag = to->tag.substr(0, 16); // the size the binary form packs
            pjsip_tsx_send_msg(tsx, rsp);
        }
    }

    static void onTsxState(pjsip_transaction* tsx, pjsip_event* ev)
    {
        SipTestPhone* self = of(tsx->endpt);
        if (!self || tsx->role != PJSIP_ROLE_UAC)
            return;
        auto it = self->pending_.find(tsx);
        if (it == self->pending_.end())
            return;
        pjsip_rx_data* rdata = ev->body.tsx_state.type == PJSIP_EVENT_RX_MSG ? ev->body.tsx_state.src.rdata : nullptr;
        if (tsx->state == PJSIP_TSX_STATE_PROCEEDING && rdata)
            it->second->provisional.emplace_back(rdata->msg_info.msg->line.status.code,
                                                 std::string(rdata->msg_info.msg->line.status.reason));
        if (tsx->state != PJSIP_TSX_STATE_COMPLETED && tsx->state != PJSIP_TSX_STATE_TERMINATED)
            return;
        std::shared_ptr<Outcome> outcome = it->second;
        self->pending_.erase(it);
        if (outcome->done)
            return;
        const int code = tsx->status_code;
        if ((code == 401 || code == 407) && rdata && outcome->challenges < 2) {
            ++outcome->challenges;
            pjsip_tx_data* retry = nullptr;
            pjsip_msg* msg = nullptr;
            if (pjsip_endpt_create_tdata(self->endpt_, &retry) == PJ_SUCCESS &&
                pjsip_auth_clt_reinit_req(&self->auth_, rdata->msg_info.msg, tsx->last_tx->msg, retry->pool, &msg) ==
                    PJ_SUCCESS) {
                retry->msg = msg;
                self->start(retry, outcome);
                return;
            }
            if (retry)
                pjsip_tx_data_dec_ref(retry);
        }
        outcome->code = code;
        outcome->reason = tsx->status_text;
        if (rdata) {
            if (auto* ts = static_cast<pjsip_generic_string_hdr*>(
                    pjsip_msg_find_hdr_by_name(rdata->msg_info.msg, "Timestamp", nullptr)))
                outcome->timestamp = std::string(ts->hvalue);
            if (auto* ra = pjsip_msg_find_hdr_by_name(rdata->msg_info.msg, "Retry-After", nullptr)) {
                char buf[64];
                const int n = pjsip_hdr_print_on(ra, buf, sizeof buf);
                const std::string line = n > 0 ? std::string(buf, std::size_t(n)) : std::string();
                outcome->retryAfter = line.substr(line.find(':') == std::string::npos ? 0 : line.find(':') + 1);
                outcome->retryAfter.erase(0, outcome->retryAfter.find_first_not_of(' '));
            }
            if (rdata->msg_info.to)
                outcome->toTag = std::string(rdata->msg_info.to->tag);
        }
        outcome->done = true;
    }

    std::string user_;
    pjsip_endpoint* endpt_ = nullptr;
    pjsip_module module_;
    pjsip_auth_clt_sess auth_;
    int port_ = 0;
    int answer_ = 200;
    std::atomic<long long> nowMs_{1000000};
    std::map<pjsip_transaction*, std::shared_ptr<Outcome>> pending_;
    std::map<pjsip_transaction*, pjsip_rx_data*> ringing_; // INVITEs held ringing (copies of their request)
    std::vector<std::unique_ptr<std::string>> methodNames_;
    std::mutex mutex_;
    std::vector<Incoming> received_;
};

} // namespace oltest
