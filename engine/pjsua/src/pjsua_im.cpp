// The pager: MESSAGE out (with the account's credentials for a challenge, the outbound proxies as
// route set, "P-KTRL-Flag" values) and in (handed to on_pager2, then answered 200).
#include "pjsua_internal.h"

#include "pjlib/log.h"
#include "pjsip/sip_service_hdr.h"
#include "pjsip/sip_stateful_util.h"

using namespace pjsua_detail;

namespace {

// Sends and receives SIP MESSAGE requests outside calls. A send builds the request under the
// user-agent lock, adds routes, extra headers and credentials, and attaches a heap record as the
// token of the transaction. im_callback later reads the outcome, answers one authentication
// challenge with the same record, or reports through on_pager_status2 and frees it. An incoming
// MESSAGE gets a server transaction, is copied into plain strings, matched to an account and
// passed to on_pager2, and only then answered.
constexpr const char* THIS_FILE = "pjsua_im.c";
constexpr std::string_view kMessage = "MESSAGE";

// What must survive between sending and the final outcome. pjsua_im_send allocates it and frees it
// if the send fails; otherwise im_callback frees it after reporting. A retry after a challenge
// passes on the same object.
struct ImData {
    pjsua_acc_id acc_id = PJSUA_INVALID_ID;
    std::string to;
    std::string body;
    void* user_data = nullptr;
    bool auth_retried = false;
};

// A null URI, or one that does not print into the 512-byte buffer, gives an empty string.
std::string uri_text(const pjsip_uri* uri)
{
    if (!uri)
        return {};
    char buf[512];
    int n = pjsip_uri_print(PJSIP_URI_IN_FROMTO_HDR, uri, buf, sizeof buf);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

void report(ImData* im, int code, const std::string& reason, pjsip_tx_data* tdata, pjsip_rx_data* rdata)
{
    auto cb = var().cfg.cb.on_pager_status2;
    if (cb)
        cb(PJSUA_INVALID_ID, im->to, im->body, im->user_data, code, reason, tdata, rdata, im->acc_id);
}

void im_callback(void* token, pjsip_event* e)
{
    auto* im = static_cast<ImData*>(token);
    pjsip_transaction* tsx = e->body.tsx_state.tsx;
    // Only a received message brings an rdata. After a timeout or transport error it is null, and
    // the application's status callback gets that null.
    pjsip_rx_data* rdata = e->body.tsx_state.type == PJSIP_EVENT_RX_MSG ? e->body.tsx_state.src.rdata : nullptr;
    int code = tsx->status_code;
    // The retry needs the response, which holds the challenge, and the last request sent, from
    // which the new one is made. auth_retried allows it once: a 401 followed by a 407 reports the
    // 407.
    if ((code == PJSIP_SC_UNAUTHORIZED || code == PJSIP_SC_PROXY_AUTHENTICATION_REQUIRED) && rdata && !im->auth_retried &&
        tsx->last_tx) {
        im->auth_retried = true;
        pjsip_tx_data* tdata = nullptr;
        // Stays PJ_EINVAL when the account has gone meanwhile or no tdata could be made; the
        // challenge code itself is then reported as the outcome.
        pj_status_t st = PJ_EINVAL;
        PJSUA_LOCK();
        if (pjsua_acc_is_valid(im->acc_id) && pjsip_endpt_create_tdata(var().endpt, &tdata) == PJ_SUCCESS) {
            pjsip_msg* req = nullptr;
            st = pjsip_auth_clt_reinit_req(&var().acc[im->acc_id].im_auth, rdata->msg_info.msg, tsx->last_tx->msg,
                                           tdata->pool, &req);
            if (st == PJ_SUCCESS) {
                tdata->msg = req;
                // On success the record belongs to the new transaction, which is why the function
                // returns below without deleting it.
                st = pjsip_endpt_send_request(var().endpt, tdata, 0, im, &im_callback);
            } else {
                pjsip_tx_data_dec_ref(tdata);
            }
        }
        PJSUA_UNLOCK();
        if (st == PJ_SUCCESS)
            return;
        PJ_LOG(3, (THIS_FILE, "Unable to answer the MESSAGE challenge: %s", pj_strerror(st).c_str()));
    }
    report(im, code, tsx->status_text, tsx->last_tx, rdata);
    delete im;
}

} // namespace

// PJ_SUCCESS means only that the request was handed over; the peer's answer arrives later through
// on_pager_status2.
pj_status_t pjsua_im_send(pjsua_acc_id acc_id, const std::string& to, const std::string& mime_type,
                          const std::string& content, const pjsua_msg_data* msg_data, void* user_data)
{
    Data& d = var();
    if (!d.mutex || to.empty())
        return PJ_EINVAL;
    PJSUA_LOCK();
    if (!pjsua_acc_is_valid(acc_id)) {
        PJSUA_UNLOCK();
        return PJ_EINVAL;
    }
    // A reference into the shared account table, so it is used only while the lock is held.
    Account& acc = d.acc[acc_id];
    pjsip_method m;
    pjsip_method_init_np(&m, kMessage);
    pjsip_tx_data* tdata = nullptr;
    pj_status_t st = pjsip_endpt_create_request(d.endpt, &m, to, "<" + acc.cfg.id + ">", "<" + to + ">", "", "", -1,
                                                mime_type, content, &tdata);
    if (st != PJ_SUCCESS) {
        PJSUA_UNLOCK();
        return st;
    }
    pj_pool_t* pool = tdata->pool;
    // The general outbound proxies come first, then the account's own: p1 with account proxies p2
    // and p3 gives Route p1, p2, p3. An entry that does not parse is skipped and the rest still
    // apply.
    std::vector<std::string> routes = outbound_routes();
    for (const std::string& p : acc.cfg.proxy)
        routes.push_back(p);
    for (const std::string& r : routes) {
        pjsip_hdr* h = pjsip_parse_hdr(pool, "Route", pj_strdup_sv(pool, r));
        if (h)
            pjsip_msg_add_hdr(tdata->msg, h);
    }
    // Names, values and flags are copied into the request's pool, because the request can outlive
    // the caller's msg_data.
    if (msg_data) {
        for (const auto& [name, value] : msg_data->hdr_list)
            pjsip_msg_add_hdr(tdata->msg, pjsip_generic_string_hdr_create(pool, pj_strdup_sv(pool, name),
                                                                          pj_strdup_sv(pool, value)));
        if (!msg_data->ktrl_flags.empty()) {
            std::vector<const char*> flags;
            for (const std::string& f : msg_data->ktrl_flags)
                flags.push_back(pj_strdup_sv(pool, f).data());
            pjsip_msg_add_ktrl_flags(pool, tdata->msg, flags);
        }
    }
    pjsip_auth_clt_init_req(&acc.im_auth, pool, tdata->msg);
    auto* im = new ImData;
    im->acc_id = acc_id;
    im->to = to;
    im->body = content;
    im->user_data = user_data;
    st = pjsip_endpt_send_request(d.endpt, tdata, 0, im, &im_callback);
    PJSUA_UNLOCK();
    if (st != PJ_SUCCESS) {
        PJ_LOG(3, (THIS_FILE, "Unable to send MESSAGE: %s", pj_strerror(st).c_str()));
        delete im;
    }
    return st;
}

namespace pjsua_detail {

// PJ_FALSE leaves a request of another method to other handlers; PJ_TRUE claims the MESSAGE, even
// when no response could be built.
pj_bool_t im_on_rx_request(pjsip_rx_data* rdata)
{
    const pjsip_msg* msg = rdata->msg_info.msg;
    if (msg->line.req.method.name != kMessage)
        return PJ_FALSE;
    Data& d = var();
    pjsip_endpoint* endpt = pjsip_tpmgr_get_endpoint(rdata->tp_info.transport->tpmgr);
    pjsip_transaction* tsx = nullptr;
    // A failure here does not stop the delivery: st keeps the error, and the answer then goes out
    // without a transaction.
    pj_status_t st = pjsip_tsx_create_uas(nullptr, rdata, &tsx);
    if (st == PJ_SUCCESS)
        pjsip_tsx_recv_msg(tsx, rdata); // retransmissions meet the transaction from here on
    // A MESSAGE without a body gets 400 and does not reach the application, so msg->body is not
    // null after the early return.
    const int code = msg->body ? 200 : 400;
    auto answer = [&] {
        pjsip_tx_data* resp = nullptr;
        if (pjsip_endpt_create_response(endpt, rdata, code, {}, &resp) != PJ_SUCCESS)
            return;
        if (st == PJ_SUCCESS) {
            pjsip_tsx_send_msg(tsx, resp);
        } else {
            pjsip_endpt_send_response2(endpt, rdata, resp, nullptr, nullptr);
            pjsip_tx_data_dec_ref(resp);
        }
    };
    if (code != 200) {
        answer();
        return PJ_TRUE;
    }
    std::string from = rdata->msg_info.from ? uri_text(rdata->msg_info.from->uri) : std::string();
    std::string to = rdata->msg_info.to ? uri_text(rdata->msg_info.to->uri) : std::string();
    std::string contact;
    if (auto* c = static_cast<pjsip_contact_hdr*>(pjsip_msg_find_hdr(msg, PJSIP_H_CONTACT, nullptr)))
        contact = uri_text(c->uri);
    const pjsip_msg_body* b = msg->body;
    std::string mime = std::string(b->content_type.type) + "/" + std::string(b->content_type.subtype);
    std::string body(static_cast<const char*>(b->data), b->len);

    // The account the MESSAGE is for: the one whose user matches the To user, else the default one.
    pjsua_acc_id acc_id;
    PJSUA_LOCK();
    acc_id = d.default_acc;
    // tu is null without a To header or when its URI is not a SIP one, which leaves the default
    // account. The loop runs on after a match, so if accounts 0 and 2 share the user, 2 is chosen.
    const pjsip_sip_uri* tu = rdata->msg_info.to ? pjsip_uri_as_sip(rdata->msg_info.to->uri) : nullptr;
    for (const Account& a : d.acc)
        if (a.valid && tu && a.user == tu->user)
            acc_id = a.index;
    // Copied under the lock but called after its release, so the application does not run with the
    // user-agent lock taken here. A slow callback delays the 200.
    auto cb = d.cfg.cb.on_pager2;
    PJSUA_UNLOCK();
    // The message goes on to the application before its answer is built and written: the 200 costs the
    // receiver's delivery nothing.
    if (cb)
        cb(PJSUA_INVALID_ID, from, to, contact, mime, body, rdata, acc_id);
    answer();
    return PJ_TRUE;
}

} // namespace pjsua_detail
