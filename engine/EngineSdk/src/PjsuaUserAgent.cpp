// EngineUserAgent over pjsua: accounts as "sip:<number>@<SIP server>", credentials from the account
// password digest, MESSAGE to "sip:<number>@<SIP server>", and pjsua's callbacks turned into
// user-agent reports. Reports are made on pjsua's worker thread; the engine frame moves them to its
// event thread.
#include "EngineSdk/PjsuaUserAgent.h"

#include "pj/log.h"
#include "pjsip/sip_auth.h"
#include "pjsip/sip_reg.h"
#include "pjsua/pjsua.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>

namespace {

constexpr const char* THIS_FILE = "PjsuaUserAgent";

struct ImContext {
    int local_id = 0;
    std::string to_number, content_type, body;
};

std::string user_of(const pjsip_uri* uri)
{
    const pjsip_sip_uri* s = uri ? pjsip_uri_as_sip(uri) : nullptr;
    return s ? std::string(s->user) : std::string();
}

// A message's id: its Call-ID followed by its CSeq number.
std::string message_tid(const pjsip_msg* msg)
{
    if (!msg)
        return {};
    auto* cid = static_cast<const pjsip_cid_hdr*>(pjsip_msg_find_hdr(msg, PJSIP_H_CALL_ID, nullptr));
    auto* cseq = static_cast<const pjsip_cseq_hdr*>(pjsip_msg_find_hdr(msg, PJSIP_H_CSEQ, nullptr));
    if (!cid || !cseq)
        return {};
    return std::string(cid->id) + std::to_string(cseq->cseq);
}

std::string timestamp_of(const pjsip_msg* msg)
{
    auto* h = msg ? static_cast<const pjsip_generic_string_hdr*>(pjsip_msg_find_hdr_by_name(msg, "Timestamp", nullptr))
                  : nullptr;
    return h ? std::string(h->hvalue) : std::string();
}

class PjsuaUserAgent;
std::atomic<PjsuaUserAgent*> g_ua{nullptr};

class PjsuaUserAgent final : public EngineUserAgent {
public:
    ~PjsuaUserAgent() override { destroy(); }

    pj_status_t start(const EngineUaStartParam& param, EngineUserAgentObserver* observer) override
    {
        observer_ = observer;
        g_ua = this;
        if (!param.password_salt.empty())
            pjsip_auth_cfg_set({param.password_salt});
        pj_status_t st = pjsua_create2(1);
        if (st != PJ_SUCCESS)
            return st;
        pjsua_config cfg;
        cfg.thread_cnt = 1;
        cfg.use_sip_bin = param.use_sip_bin ? 1 : 0;
        cfg.nameserver = param.name_servers;
        cfg.user_agent = param.user_agent;
        cfg.cb.on_reg_state2 = &on_reg_state2;
        cfg.cb.on_pager2 = &on_pager2;
        cfg.cb.on_pager_status2 = &on_pager_status2;
        pjsua_logging_config log;
        log.level = log.console_level = static_cast<unsigned>(std::max(param.log_level, 0));
        st = pjsua_init(&cfg, &log, nullptr);
        if (st != PJ_SUCCESS)
            return st;
        if (!param.standby) {
            pjsua_transport_config tc;
            st = pjsua_transport_create(PJSIP_TRANSPORT_TCP, &tc, nullptr);
            if (st != PJ_SUCCESS) {
                pjsua_destroy();
                return st;
            }
        }
        started_ = true;
        return pjsua_start();
    }

    void destroy() override
    {
        if (started_)
            pjsua_destroy();
        started_ = false;
        PjsuaUserAgent* self = this;
        g_ua.compare_exchange_strong(self, nullptr);
    }

    pj_status_t addAccount(const EngineSdkAccountConfiguration& c, int* acc_id) override
    {
        std::string number = !c.accountNumber.empty() ? c.accountNumber : c.userId;
        if (number.empty() || c.sipServer.empty())
            return PJ_EINVAL;
        pjsua_acc_config cfg;
        cfg.id = "sip:" + number + "@" + c.sipServer;
        cfg.reg_uri = "sip:" + c.sipServer;
        cfg.reg_first_retry_interval = 10;
        pj_status_t st = credentials(c, number, &cfg.cred_info);
        if (st != PJ_SUCCESS)
            return st;
        pjsua_acc_id id = PJSUA_INVALID_ID;
        st = pjsua_acc_add(&cfg, PJ_TRUE, &id);
        if (st == PJ_SUCCESS) {
            std::lock_guard lock(mutex_);
            domains_[id] = c.sipServer;
            *acc_id = id;
        }
        return st;
    }

    pj_status_t delAccount(int acc_id) override
    {
        {
            std::lock_guard lock(mutex_);
            domains_.erase(acc_id);
        }
        return pjsua_acc_del(acc_id);
    }

    pj_status_t forceReg(int acc_id) override { return pjsua_acc_force_reg(acc_id); }

    pj_status_t sendIm(int acc_id, const EngineUaIm& im) override
    {
        std::string domain;
        {
            std::lock_guard lock(mutex_);
            auto it = domains_.find(acc_id);
            if (it == domains_.end())
                return PJ_EINVAL;
            domain = it->second;
        }
        pjsua_msg_data md;
        md.ktrl_flags = im.ktrl_flags;
        auto* ctx = new ImContext{im.local_id, im.to_number, im.content_type, im.body};
        pj_status_t st = pjsua_im_send(acc_id, "sip:" + im.to_number + "@" + domain, im.content_type, im.body, &md, ctx);
        if (st != PJ_SUCCESS)
            delete ctx;
        return st;
    }

    void setOutboundProxy(const std::string& uri) override
    {
        if (pjsua_ktrl_set_outbound_proxy(uri) != PJ_SUCCESS)
            PJ_LOG(2, (THIS_FILE, "Outbound proxy %s does not parse", uri.c_str()));
    }
    void setEdgeProxyKnown(bool known) override { pjsua_ktrl_set_edge_proxy_known(known ? 1 : 0); }
    void setUseSipBin(bool on) override { pjsua_ktrl_set_use_sip_bin(on); }
    void setExtTokenHeader(const std::string& value) override { pjsua_ktrl_set_ext_token(value); }
    void applyMediaSettings(const EngineUaMediaSettings& s) override
    {
        PJ_LOG(4, (THIS_FILE, "media settings: NAT strategy %d (kept for the call layer)", s.nat_strategy));
    }
    void networkChanged(bool network_up) override
    {
        if (!started_)
            return;
        pj_status_t st = pjsua_release_transport();
        if (st != PJ_SUCCESS)
            PJ_LOG(2, (THIS_FILE, "Transport release failed: %s", pj_strerror(st).c_str()));
        if (!network_up)
            pjsua_switch_dns_off();
        pjsua_recover_transport(); // logs its failure
    }

    // Calls wait for the user agent's call layer.
    pj_status_t makeCall(int, const EngineUaCall&, int*) override { return PJ_ENOTSUP; }
    pj_status_t answerCall(int, int, const pjsua_call_setting*) override { return PJ_ENOTSUP; }
    pj_status_t hangupCall(int, int, const std::string&) override { return PJ_ENOTSUP; }
    pj_status_t updateCallMedia(int, const pjsua_call_setting&, unsigned) override { return PJ_ENOTSUP; }
    pj_status_t sendAppInfo(int, const std::string&) override { return PJ_ENOTSUP; }
    pj_status_t clearWakeupWait(int, const std::string&) override { return PJ_ENOTSUP; }

private:
    // The account's credentials: those given, with the password digest filled in where a digest is
    // asked for and missing; without any, one digest credential for every realm ("*").
    static pj_status_t credentials(const EngineSdkAccountConfiguration& c, const std::string& number,
                                   std::vector<pjsip_cred_info>* out)
    {
        auto digest_of_password = [&](std::string* data) {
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
            if (in.dataType == 1) {
                ci.data_type = PJSIP_CRED_DATA_DIGEST;
                ci.realm = "*";
                ci.data = in.digest;
                if (ci.data.empty()) {
                    pj_status_t st = digest_of_password(&ci.data);
                    if (st != PJ_SUCCESS)
                        return st;
                }
            } else {
                ci.data_type = PJSIP_CRED_DATA_PLAIN_PASSWD;
                ci.data = !in.data.empty() ? in.data : c.password;
            }
            out->push_back(ci);
        }
        if (out->empty() && !c.password.empty()) {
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
        st.reason = info->cbparam->status != PJ_SUCCESS ? pj_strerror(info->cbparam->status)
                                                        : std::string(info->cbparam->reason);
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
        std::unique_ptr<ImContext> ctx(static_cast<ImContext*>(user_data));
        PjsuaUserAgent* ua = g_ua;
        if (!ua || !ua->observer_ || !ctx)
            return;
        EngineUaImStatus st;
        st.local_id = ctx->local_id;
        st.code = status;
        st.reason = reason;
        st.message_tid = message_tid(tdata ? tdata->msg : nullptr);
        st.server_time = timestamp_of(rdata ? rdata->msg_info.msg : nullptr);
        st.to_number = ctx->to_number;
        st.content_type = ctx->content_type;
        st.body = ctx->body;
        ua->observer_->onUaImStatus(acc_id, st);
    }

    EngineUserAgentObserver* observer_ = nullptr;
    bool started_ = false;
    std::mutex mutex_;
    std::map<int, std::string> domains_; // account id -> SIP server
};

} // namespace

std::unique_ptr<EngineUserAgent> PjsuaUserAgent_Create() { return std::make_unique<PjsuaUserAgent>(); }
