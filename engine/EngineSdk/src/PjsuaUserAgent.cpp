// EngineUserAgent over pjsua: accounts as "sip:<number>@<SIP server>", credentials from the account
// password digest, MESSAGE to "sip:<number>@<SIP server>", and pjsua's callbacks turned into
// user-agent reports; calls to "sip:<number>@<SIP server>" through pjsua's call layer, whose call
// callbacks become call reports. Reports are made on pjsua's worker thread; the engine frame moves them
// to its event thread.
#include "EngineSdk/PjsuaUserAgent.h"

#include "pjlib/log.h"
#include "pjmedia/media_allow.h"
#include "pjsip/sip_auth.h"
#include "pjsip/sip_errno.h"
#include "pjsip/sip_reg.h"
#include "pjsip/sip_service_hdr.h"
#include "pjsua/pjsua.h"
#include "pjsua-media/video_path.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>

namespace {

constexpr const char* THIS_FILE = "PjsuaUserAgent";

// What on_pager_status2 needs to report on a message, since it reads the number, type and body
// back from here. sendIm allocates one per message. After a successful send it belongs to
// on_pager_status2, which frees it; after a failed send sendIm deletes it.
struct ImContext {
    int local_id = 0;
    std::string to_number, content_type, body;
};

// Gives just the user part, so "sip:1001@host" becomes "1001". A null URI, or one that
// pjsip_uri_as_sip turns into null, gives an empty string.
std::string user_of(const pjsip_uri* uri)
{
    const pjsip_sip_uri* s = uri ? pjsip_uri_as_sip(uri) : nullptr;
    return s ? std::string(s->user) : std::string();
}

// A message's id: its Call-ID followed by its CSeq number.
std::string message_tid(const pjsip_msg* msg)
{
    // A null message, or one that lacks either header, has the empty id; the callers pass that on
    // in their reports.
    if (!msg)
        return {};
    auto* cid = static_cast<const pjsip_cid_hdr*>(pjsip_msg_find_hdr(msg, PJSIP_H_CALL_ID, nullptr));
    auto* cseq = static_cast<const pjsip_cseq_hdr*>(pjsip_msg_find_hdr(msg, PJSIP_H_CSEQ, nullptr));
    if (!cid || !cseq)
        return {};
    // The two parts are joined without a separator: Call-ID "abc" with CSeq 7 gives "abc7".
    return std::string(cid->id) + std::to_string(cseq->cseq);
}

// Copies the header's text unparsed. A null message or a missing header gives an empty string, so
// on_pager_status2 can pass null when no response came.
std::string timestamp_of(const pjsip_msg* msg)
{
    auto* h = msg ? static_cast<const pjsip_generic_string_hdr*>(pjsip_msg_find_hdr_by_name(msg, "Timestamp", nullptr))
                  : nullptr;
    return h ? std::string(h->hvalue) : std::string();
}

class PjsuaUserAgent;
// The callbacks given to pjsua are static functions without an object pointer, so they find the
// agent here. It is atomic because start() and destroy() write it while pjsua's threads may read
// it. It holds one agent, the last one started.
std::atomic<PjsuaUserAgent*> g_ua{nullptr};

class PjsuaUserAgent final : public EngineUserAgent {
public:
    ~PjsuaUserAgent() override { destroy(); }

    // Stores the observer and publishes this agent in g_ua before pjsua is created, so the first
    // callback already finds both. Accounts must be added afterwards, because addAccount uses the
    // SRTP and password settings taken here.
    pj_status_t start(const EngineUaStartParam& param, EngineUserAgentObserver* observer) override
    {
        observer_ = observer;
        g_ua = this;
        use_srtp_ = param.use_srtp;
        plain_password_ = param.plain_password;
        // credentials() later reads this salt back through pjsip_auth_cfg_get. An empty salt
        // leaves the present setting untouched.
        if (!param.password_salt.empty())
            pjsip_auth_cfg_set({param.password_salt});
        // The voice path: the process's media engine (set up once) behind the user agent's media backend.
        MediaEngineOptions media;
        media.audio_device = param.audio_device;
        media.config_dir = param.config_dir;
        mediaengine_set_options(media);
        mediaengine_init();
        // Static, so the address given to pjsua stays valid after start() returns, and a later
        // start() passes the same object.
        static pjsua_video_media_backend media_backend;
        pjsua_set_media_backend(&media_backend);
        pjmedia_vid_stream_opts video;
        video.fec = param.video_fec;
        video.nack = param.video_nack;
        video.pacing = param.video_pacing;
        pjsua_video_set_options(video);
        pj_status_t st = pjsua_create2(1);
        if (st != PJ_SUCCESS)
            return st;
        pjsua_config cfg;
        // With one worker thread, an observer that blocks in a report made on it holds up the SIP
        // handling done there.
        cfg.thread_cnt = 1;
        cfg.use_sip_bin = param.use_sip_bin ? 1 : 0;
        cfg.nameserver = param.name_servers;
        cfg.user_agent = param.user_agent;
        // These are static members; each looks up the agent or its observer through g_ua when it
        // is called.
        cfg.cb.on_reg_state2 = &on_reg_state2;
        cfg.cb.on_pager2 = &on_pager2;
        cfg.cb.on_pager_status2 = &on_pager_status2;
        cfg.cb.on_call_state = &on_call_state;
        cfg.cb.on_incoming_call = &on_incoming_call;
        cfg.cb.on_call_rx_app_info2 = &on_call_rx_app_info2;
        cfg.cb.on_wait_wakeup_timeout = &on_wait_wakeup_timeout;
        cfg.cb.on_call_media_changed_update = &on_call_media_changed_update;
        cfg.cb.on_call_media_changed_update_ok = &on_call_media_changed_update_ok;
        cfg.cb.on_network_indication = &on_network_indication;
        cfg.cb.on_vid_bi_info = &on_vid_bi_info;
        cfg.cb.on_dat_channel_ready = &on_dat_channel_ready;
        cfg.max_calls = 4;
        pjsua_logging_config log;
        // A negative level becomes 0 before the cast; otherwise -1 would turn into the largest
        // unsigned value and let everything through.
        log.level = log.console_level = static_cast<unsigned>(std::max(param.log_level, 0));
        pjsua_media_config media_cfg;
        media_cfg.rx_drop_pct = param.rx_drop_pct;
        media_cfg.turn_username = param.turn_user;
        media_cfg.turn_password = param.turn_password;
        // A list that does not parse is logged and startup goes on.
        if (pjmedia_media_allow_set(param.test_media_allow) != PJ_SUCCESS)
            PJ_LOG(2, (THIS_FILE, "test_media_allow \"%s\" does not parse: not applied", param.test_media_allow.c_str()));
        {
            // The settings are read, changed and written back, so the fields not named here keep
            // their values.
            pjsua_relay_settings rs = pjsua_media_get_relay_settings();
            // A port outside 1 to 65535 falls back to 8080: 443 stays 443, while 0 and 70000 both
            // become 8080.
            rs.relay_port = param.relay_port > 0 && param.relay_port < 65536 ? param.relay_port : 8080;
            // Every value other than 1 is taken as 0; turn_proto below follows the same rule.
            rs.proto = param.relay_proto == 1 ? 1 : 0;
            pjsua_media_set_relay_settings(rs);
            pjsua_ice_settings is = pjsua_media_get_ice_settings();
            is.turn_proto = param.turn_proto == 1 ? 1 : 0;
            pjsua_media_set_ice_settings(is);
        }
        st = pjsua_init(&cfg, &log, &media_cfg);
        if (st != PJ_SUCCESS)
            return st;
        // In standby no SIP transport is created here, yet pjsua is still initialised and started.
        if (!param.standby) {
            pjsua_transport_config tc;
            st = pjsua_transport_create(PJSIP_TRANSPORT_TCP, &tc, nullptr);
            if (st != PJ_SUCCESS) {
                // started_ is still false here, so destroy() would skip pjsua_destroy; the
                // teardown has to happen on this path.
                pjsua_destroy();
                return st;
            }
        }
        // Set before pjsua_start, so that destroy() also tears pjsua down when pjsua_start itself
        // fails.
        started_ = true;
        return pjsua_start();
    }

    // pjsua goes down first, while g_ua and observer_ are still set, so a callback made during the
    // teardown still reaches the observer. The observer must therefore outlive this call. A second
    // call finds started_ false and does not call pjsua_destroy again, which lets the destructor
    // follow an explicit destroy().
    void destroy() override
    {
        if (started_)
            pjsua_destroy();
        started_ = false;
        PjsuaUserAgent* self = this;
        // Clears g_ua only if it still points to this agent, so destroying an old agent does not
        // cut off one started later. The exchange overwrites its first argument on failure, hence
        // the local copy of this.
        g_ua.compare_exchange_strong(self, nullptr);
    }

    // The account number is preferred and the user id stands in when it is empty. Without either,
    // or without a server, the answer is PJ_EINVAL. *acc_id is written only when pjsua accepted
    // the account.
    pj_status_t addAccount(const EngineSdkAccountConfiguration& c, int* acc_id) override
    {
        std::string number = !c.accountNumber.empty() ? c.accountNumber : c.userId;
        if (number.empty() || c.sipServer.empty())
            return PJ_EINVAL;
        pjsua_acc_config cfg;
        cfg.id = "sip:" + number + "@" + c.sipServer;
        cfg.reg_uri = "sip:" + c.sipServer;
        cfg.reg_first_retry_interval = 10;
        cfg.use_srtp = use_srtp_;
        // Done before pjsua_acc_add, so an account whose digest cannot be made is never registered
        // with pjsua.
        pj_status_t st = credentials(c, number, plain_password_, &cfg.cred_info);
        if (st != PJ_SUCCESS)
            return st;
        pjsua_acc_id id = PJSUA_INVALID_ID;
        st = pjsua_acc_add(&cfg, PJ_TRUE, &id);
        if (st == PJ_SUCCESS) {
            // The lock is taken after pjsua_acc_add has returned, so mutex_ is not held while
            // pjsua runs. A registration report that arrives before the entry exists is
            // unaffected, as on_reg_state2 does not read the map.
            std::lock_guard lock(mutex_);
            // sendIm and makeCall receive a bare number and complete the address with this server.
            domains_[id] = c.sipServer;
            *acc_id = id;
        }
        return st;
    }

    pj_status_t delAccount(int acc_id) override
    {
        {
            // The entry goes first, so from here on sendIm and makeCall refuse the account with
            // PJ_EINVAL. The inner scope releases the lock before pjsua is called.
            std::lock_guard lock(mutex_);
            domains_.erase(acc_id);
        }
        return pjsua_acc_del(acc_id);
    }

    pj_status_t forceReg(int acc_id) override { return pjsua_acc_force_reg(acc_id); }

    pj_status_t sendIm(int acc_id, const EngineUaIm& im) override
    {
        std::string domain;
        if (!domain_of(acc_id, &domain))
            return PJ_EINVAL;
        pjsua_msg_data md;
        md.ktrl_flags = im.ktrl_flags;
        // Allocated on the heap because the delivery status arrives after this method has
        // returned. The pointer travels through pjsua as user data and comes back in
        // on_pager_status2.
        auto* ctx = new ImContext{im.local_id, im.to_number, im.content_type, im.body};
        pj_status_t st = pjsua_im_send(acc_id, "sip:" + im.to_number + "@" + domain, im.content_type, im.body, &md, ctx);
        if (st != PJ_SUCCESS)
            delete ctx;
        return st;
    }

    // The caller gets no result: an address that does not parse shows up only in the log.
    void setOutboundProxy(const std::string& uri) override
    {
        if (pjsua_ktrl_set_outbound_proxy(uri) != PJ_SUCCESS)
            PJ_LOG(2, (THIS_FILE, "Outbound proxy %s does not parse", uri.c_str()));
    }
    void setEdgeProxyKnown(bool known) override { pjsua_ktrl_set_edge_proxy_known(known ? 1 : 0); }
    void setUseSipBin(bool on) override { pjsua_ktrl_set_use_sip_bin(on); }
    void setExtTokenHeader(const std::string& value) override { pjsua_ktrl_set_ext_token(value); }
    // Strategy 0 turns ICE on and the relay off, and 1 does the reverse. Any other value leaves
    // both switches as they are, while the server addresses are still replaced.
    void applyMediaSettings(const EngineUaMediaSettings& s) override
    {
        PJ_LOG(4, (THIS_FILE, "media settings: NAT strategy %d", s.nat_strategy));
        // Starting from the current settings keeps the relay port and the protocols chosen in
        // start().
        pjsua_relay_settings rs = pjsua_media_get_relay_settings();
        pjsua_ice_settings is = pjsua_media_get_ice_settings();
        if (s.nat_strategy == 0 || s.nat_strategy == 1) {
            rs.enabled = s.nat_strategy == 1;
            is.enabled = s.nat_strategy == 0;
        }
        rs.relay = s.relay;
        rs.pubaddr_relay = s.pubaddr_relay;
        rs.gslb_server = s.gslb_server;
        is.stun = s.stun;
        is.turn = s.turn;
        pjsua_media_set_relay_settings(rs);
        pjsua_media_set_ice_settings(is);
    }
    // Drops the present transport whether the network came or went, since a connection made on the
    // old network may be dead. A failed release is logged and recovery is still tried. Before
    // start() has succeeded that far, the call does nothing.
    void networkChanged(bool network_up) override
    {
        if (!started_)
            return;
        pj_status_t st = pjsua_release_transport();
        if (st != PJ_SUCCESS)
            PJ_LOG(2, (THIS_FILE, "Transport release failed: %s", pj_strerror(st).c_str()));
        // Recovery below runs for a lost network too, but with DNS switched off first.
        if (!network_up)
            pjsua_switch_dns_off();
        pjsua_recover_transport(); // logs its failure
    }

    // The callee is addressed at the calling account's own server: number "1002" on an account at
    // "example" is called as "sip:1002@example". An account id without a stored server gives
    // PJ_EINVAL.
    pj_status_t makeCall(int acc_id, const EngineUaCall& call, int* call_id) override
    {
        std::string domain;
        if (!domain_of(acc_id, &domain))
            return PJ_EINVAL;
        pjsua_msg_data md;
        md.ktrl_flags = call.ktrl_flags;
        return pjsua_call_make_call(acc_id, "sip:" + call.to_number + "@" + domain, &call.setting, nullptr, &md,
                                    call_id);
    }
    pj_status_t answerCall(int call_id, int code, const pjsua_call_setting* setting) override
    {
        return pjsua_call_answer2(call_id, setting, static_cast<unsigned>(code), {}, nullptr);
    }
    pj_status_t hangupCall(int call_id, int code, const std::string& reason) override
    {
        return pjsua_call_hangup(call_id, static_cast<unsigned>(code), reason, nullptr);
    }
    pj_status_t updateCallMedia(int call_id, const pjsua_call_setting& setting, unsigned options) override
    {
        return pjsua_call_update3(call_id, &setting, options, nullptr);
    }
    // The body is passed with its length, so a zero byte inside does not cut it short here.
    pj_status_t sendAppInfo(int call_id, const std::string& body) override
    {
        return pjsua_call_send_app_info_text(call_id, body.data(), static_cast<unsigned>(body.size()));
    }
    // A caller's session that waits for a wake-up sits in DISCONNECTED, unreported, until its wait ends;
    // hanging it up releases it. The frame drops whatever the release still reports under its Call-ID.
    pj_status_t clearWakeupWait(int call_id, const std::string& reason_header) override
    {
        pjsua_call_info info;
        // Accepts only a call made from this side that is already DISCONNECTED. An incoming or
        // running call gets PJ_EINVALIDOP, so this method cannot hang up a live conversation.
        if (pjsua_call_get_info(call_id, &info) != PJ_SUCCESS || info.role != PJSIP_ROLE_UAC ||
            info.state != PJSIP_INV_STATE_DISCONNECTED)
            return PJ_EINVALIDOP;
        pjsua_msg_data md;
        md.hdr_list.emplace_back("Reason", reason_header);
        // Ending a disconnected session releases it and answers that the session is over.
        pj_status_t st = pjsua_call_hangup(call_id, 487, "Clear Call by wakeup service", &md);
        // PJSIP_ESESSIONTERMINATED is the expected answer here and counts as success; other errors
        // go to the caller unchanged.
        return st == PJSIP_ESESSIONTERMINATED ? PJ_SUCCESS : st;
    }

private:
    // The account's credentials: those given, with the password digest filled in where a digest is
    // asked for and missing; without any, one credential for every realm ("*"): the password's salted digest,
    // or the password itself when plain is set.
    static pj_status_t credentials(const EngineSdkAccountConfiguration& c, const std::string& number, bool plain,
                                   std::vector<pjsip_cred_info>* out)
    {
        // For plain passwords, a copy of the configuration gets one empty credential and goes
        // through this function again. The loop then fills the defaults: for number "1001" that is
        // realm "*", scheme "digest", username "1001" and the account password as data. The list
        // is no longer empty the second time, so the recursion ends there.
        if (c.credentials.empty() && plain && !c.password.empty()) {
            EngineSdkAccountConfiguration with = c;
            with.credentials.emplace_back();  // dataType 0: the password itself
            return credentials(with, number, false, out);
        }
        auto digest_of_password = [&](std::string* data) {
            // Exactly 32 characters are copied by length below, so the buffer needs no terminating
            // zero.
            char d[32];
            pj_status_t st = pjsip_auth_create_password_digest(c.password, d);
            if (st != PJ_SUCCESS)
                PJ_LOG(1, (THIS_FILE, "No password salt is configured: the account cannot authenticate"));
            else
                data->assign(d, sizeof d);
            return st;
        };
        for (const EngineSdkCredential& in : c.credentials) {
            pjsip_cred_info ci;
            ci.realm = in.realm.empty() ? "*" : in.realm;
            ci.scheme = in.scheme.empty() ? "digest" : in.scheme;
            ci.username = in.userName.empty() ? number : in.userName;
            // A digest credential is offered for every realm, overriding in.realm set above. The
            // digest made here takes the password as its input and no realm.
            if (in.dataType == 1) {
                ci.data_type = PJSIP_CRED_DATA_DIGEST;
                ci.realm = "*";
                ci.data = in.digest;
                // A digest supplied with the credential wins; the password is used only when it is
                // missing. If that fails the whole account is refused, unlike the case without
                // credentials below, where a missing salt is tolerated.
                if (ci.data.empty()) {
                    pj_status_t st = digest_of_password(&ci.data);
                    if (st != PJ_SUCCESS)
                        return st;
                }
            } else {
                ci.data_type = PJSIP_CRED_DATA_PLAIN_PASSWD;
                // The credential's own data comes before the account password.
                ci.data = !in.data.empty() ? in.data : c.password;
            }
            out->push_back(ci);
        }
        // Without a password (guest and outside accounts) or without a salt the account has no digest
        // credential and registers with the login token ("P-Ext-Token") alone.
        if (out->empty() && !c.password.empty() && pjsip_auth_cfg_get().password_salt.empty()) {
            // Not an error: the function still returns PJ_SUCCESS with an empty list, and
            // addAccount goes on.
            PJ_LOG(3, (THIS_FILE, "No password salt is configured: the account registers with its token only"));
        } else if (out->empty() && !c.password.empty()) {
            // Reached when no credentials were given but a password and a salt exist.
            pjsip_cred_info ci;
            ci.realm = "*";
            ci.scheme = "digest";
            ci.username = number;
            ci.data_type = PJSIP_CRED_DATA_DIGEST;
            pj_status_t st = digest_of_password(&ci.data);
            if (st != PJ_SUCCESS)
                return st;
            out->push_back(ci);
        }
        return PJ_SUCCESS;
    }

    // Copies the server out under the lock, so the caller can go on using it even if delAccount
    // erases the entry meanwhile. For an unknown id *domain is left untouched.
    bool domain_of(int acc_id, std::string* domain)
    {
        std::lock_guard lock(mutex_);
        auto it = domains_.find(acc_id);
        if (it == domains_.end())
            return false;
        *domain = it->second;
        return true;
    }

    // ---- call callbacks (worker and timer threads, the call's dialog locked) ----
    static EngineUserAgentObserver* observer()
    {
        // g_ua is read once into a local, so the test and the use see the same pointer even if
        // destroy() clears g_ua in between.
        PjsuaUserAgent* ua = g_ua;
        return ua ? ua->observer_ : nullptr;
    }

    static void on_call_state(pjsua_call_id call_id, pjsip_event* e)
    {
        EngineUserAgentObserver* o = observer();
        pjsua_call_info info;
        // The state is fetched by call id, and a call pjsua can no longer describe is not
        // reported.
        if (!o || pjsua_call_get_info(call_id, &info) != PJ_SUCCESS)
            return;
        EngineUaCallState st;
        st.call_id = call_id;
        st.inv_state = info.state;
        st.code = info.last_status;
        st.reason = info.last_status_text;
        st.sip_call_id = info.call_id;
        // True when the change came from a received message in a transaction. A timer, a transport
        // error, a local action or a null event gives false.
        st.peer_final = e && e->type == PJSIP_EVENT_TSX_STATE && e->body.tsx_state.type == PJSIP_EVENT_RX_MSG;
        o->onUaCallState(st);
    }

    // Whether a session description offers a main video line: an "m=video" line with a port whose section
    // is not "a=inactive" (a voice call offers its video line inactive, ready to be opened later).
    static bool offers_video(std::string_view sdp)
    {
        // "m=video " is 8 characters long, so at + 8 is where the port starts, and stepping by 8
        // resumes the search after this match.
        for (size_t at = 0; (at = sdp.find("m=video ", at)) != std::string_view::npos; at += 8) {
            // The match must open a line; the same text in the middle of another line does not
            // count.
            if (at != 0 && sdp[at - 1] != '\n')
                continue;
            // The match guarantees that at + 8 is at most the length of sdp, so substr does not
            // throw; at the very end it gives an empty view, caught below.
            std::string_view port = sdp.substr(at + 8, 2);
            // Port 0 means the stream is not offered. The first digit decides: "m=video 4000
            // RTP/AVP 99" goes on, "m=video 0 RTP/AVP 99" is skipped.
            if (port.empty() || port[0] < '1' || port[0] > '9')
                continue;
            // The section ends at the next media line or at the end of the text, so an
            // "a=inactive" belonging to a later stream does not hide this one.
            const size_t next = sdp.find("\nm=", at);
            const std::string_view section = sdp.substr(at, next == std::string_view::npos ? sdp.npos : next - at);
            if (section.find("\na=inactive") == std::string_view::npos)
                return true;
        }
        return false;
    }

    // Everything about the caller comes from the received INVITE, so without rdata there is no
    // report. A missing header yields an empty string rather than dropping the call.
    static void on_incoming_call(pjsua_acc_id acc_id, pjsua_call_id call_id, pjsip_rx_data* rdata)
    {
        EngineUserAgentObserver* o = observer();
        if (!o || !rdata)
            return;
        EngineUaIncomingCall in;
        in.call_id = call_id;
        in.from_number = rdata->msg_info.from ? user_of(rdata->msg_info.from->uri) : std::string();
        in.to_number = rdata->msg_info.to ? user_of(rdata->msg_info.to->uri) : std::string();
        in.sip_call_id = rdata->msg_info.cid ? std::string(rdata->msg_info.cid->id) : std::string();
        const pjsip_msg_body* body = rdata->msg_info.msg ? rdata->msg_info.msg->body : nullptr;
        // The body is viewed with its explicit length, as it need not end in a zero. Without a
        // body in.video keeps its initial value.
        if (body && body->data && body->len > 0)
            in.video = offers_video(std::string_view(static_cast<const char*>(body->data), body->len));
        in.random_call = rdata->msg_info.msg && pjsip_msg_has_ktrl_flag(rdata->msg_info.msg, "randomcall") == 1;
        o->onUaIncomingCall(acc_id, in);
    }

    // Copies the body by length, because the report outlives pjsua's buffer once it is moved to
    // another thread. A null body is reported as empty.
    static void on_call_rx_app_info2(pjsua_call_id call_id, const char* body, unsigned len)
    {
        if (EngineUserAgentObserver* o = observer())
            o->onUaCallAppInfo(call_id, body ? std::string(body, len) : std::string());
    }

    static void on_wait_wakeup_timeout(const char* local_user, const char* remote_user, const char* sip_call_id)
    {
        // Null names are replaced by empty strings, since building a std::string from a null
        // pointer is undefined.
        if (EngineUserAgentObserver* o = observer())
            o->onUaWaitWakeupTimeout(local_user ? local_user : "", remote_user ? remote_user : "",
                                     sip_call_id ? sip_call_id : "");
    }

    static void on_call_media_changed_update(pjsua_call_id call_id)
    {
        if (EngineUserAgentObserver* o = observer())
            o->onUaCallMediaChanged(call_id, ENGINE_EVENT_MEDIA_CHANGED_UPDATE);
    }

    static void on_call_media_changed_update_ok(pjsua_call_id call_id)
    {
        if (EngineUserAgentObserver* o = observer())
            o->onUaCallMediaChanged(call_id, ENGINE_EVENT_MEDIA_CHANGED_UPDATE_OK);
    }

    static void on_dat_channel_ready(pjsua_call_id call_id, pjmedia_dat_stream*)
    {
        if (EngineUserAgentObserver* o = observer())
            o->onUaDataChannelReady(call_id);
    }

    // Passes on just the decoding frame rate and bit rate; without info there is no report.
    static void on_vid_bi_info(pjsua_call_id call_id, const pjmedia_vid_bi_info* info)
    {
        if (EngineUserAgentObserver* o = observer(); o && info)
            o->onUaVideoRates(call_id, info->fps_decode, info->kbps_decode);
    }

    static void on_network_indication(int level)
    {
        if (EngineUserAgentObserver* o = observer())
            o->onUaNetworkIndication(level);
    }

    // Works out one status code from three sources in turn: the response code, the account's own
    // status when that is not zero, and finally the pj error turned into a SIP status. A plain 200
    // with account status 0 stays 200; with no response and no account status, the error decides.
    static void on_reg_state2(pjsua_acc_id acc_id, pjsua_reg_info* info)
    {
        PjsuaUserAgent* ua = g_ua;
        if (!ua || !ua->observer_)
            return;
        EngineUaRegState st;
        pjsua_acc_info ai;
        st.code = info->cbparam->code;
        if (pjsua_acc_get_info(acc_id, &ai) == PJ_SUCCESS && ai.status)
            st.code = ai.status; // 700 for too many registered contacts
        if (st.code == 0)
            st.code = PJSIP_ERRNO_TO_SIP_STATUS(info->cbparam->status);
        // A failed request has no reason phrase to rely on, so the error's text is used; otherwise
        // the server's phrase is passed on.
        st.reason = info->cbparam->status != PJ_SUCCESS ? pj_strerror(info->cbparam->status)
                                                        : std::string(info->cbparam->reason);
        // Judged by the response code, not by st.code: 200 / 100 is 2 and keeps the expiration,
        // 403 / 100 is 4 and gives 0. A response of 200 therefore keeps its expiration even if the
        // account status replaced the code with 700.
        st.expires = info->cbparam->code / 100 == 2 ? info->cbparam->expiration : 0;
        st.content_type = info->content_type;
        st.body = info->body;
        ua->observer_->onUaRegState(acc_id, st);
    }

    static void on_pager2(pjsua_call_id, const std::string&, const std::string&, const std::string&,
                          const std::string& mime_type, const std::string& body, pjsip_rx_data* rdata,
                          pjsua_acc_id acc_id)
    {
        PjsuaUserAgent* ua = g_ua;
        // The numbers, the message id and the server time are all read from rdata, so a message
        // without it is not reported.
        if (!ua || !ua->observer_ || !rdata)
            return;
        EngineUaIncomingIm im;
        im.from_number = rdata->msg_info.from ? user_of(rdata->msg_info.from->uri) : std::string();
        im.to_number = rdata->msg_info.to ? user_of(rdata->msg_info.to->uri) : std::string();
        im.content_type = mime_type;
        im.body = body;
        im.message_tid = message_tid(rdata->msg_info.msg);
        im.server_time = timestamp_of(rdata->msg_info.msg);
        ua->observer_->onUaIncomingIm(acc_id, im);
    }

    static void on_pager_status2(pjsua_call_id, const std::string&, const std::string&, void* user_data, int status,
                                 const std::string& reason, pjsip_tx_data* tdata, pjsip_rx_data* rdata,
                                 pjsua_acc_id acc_id)
    {
        // Takes ownership before any check, so the context is freed on the early return as well.
        std::unique_ptr<ImContext> ctx(static_cast<ImContext*>(user_data));
        PjsuaUserAgent* ua = g_ua;
        if (!ua || !ua->observer_ || !ctx)
            return;
        EngineUaImStatus st;
        st.local_id = ctx->local_id;
        st.code = status;
        st.reason = reason;
        // The id comes from the request that was sent, the time from the response. Without a
        // response, as after a timeout, the time is empty while the id can still be given.
        st.message_tid = message_tid(tdata ? tdata->msg : nullptr);
        st.server_time = timestamp_of(rdata ? rdata->msg_info.msg : nullptr);
        st.to_number = ctx->to_number;
        st.content_type = ctx->content_type;
        st.body = ctx->body;
        ua->observer_->onUaImStatus(acc_id, st);
    }

    // Not owned: this class never deletes it. It is set in start() and read from pjsua's threads.
    EngineUserAgentObserver* observer_ = nullptr;
    // Tells destroy() and networkChanged() whether there is a pjsua instance to act on.
    bool started_ = false;
    int use_srtp_ = 0; // given at start, before any account
    bool plain_password_ = false; // likewise
    // Guards domains_ and nothing else; it is not held across calls into pjsua.
    std::mutex mutex_;
    std::map<int, std::string> domains_; // account id -> SIP server
};

} // namespace

// Creating the agent touches neither pjsua nor g_ua; both wait for start().
std::unique_ptr<EngineUserAgent> PjsuaUserAgent_Create() { return std::make_unique<PjsuaUserAgent>(); }
