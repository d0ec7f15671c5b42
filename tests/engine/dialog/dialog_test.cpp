// Dialogs between two endpoints on loopback (caller A, callee B): creation on both sides, early and
// established states, in-dialog requests with their CSeq, remote-target refresh, 481 for an unknown
// dialog and 500 for an old CSeq, CANCEL routed to the INVITE's dialog, destruction when the last
// session and transaction are gone, the callee's dialog made with its 100 Trying ahead (and refused after
// it); and, without a network, the route-set rules (Record-Route order,
// freezing, the "reset_rt" rebuild and mark) and the account route set of relocating requests.
#include "pjsip/sip_dialog.h"
#include "pjsip/sip_parser.h"
#include "pjsip/sip_ua_layer.h"
#include "sip_endpoint_pair.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

struct Seen {
    char side; // 'A' or 'B'
    std::string what; // "req INFO", "rsp 200 INVITE", ...
};

struct DialogPair;
DialogPair* g_fx = nullptr;

std::string text(std::string_view v) { return std::string(v); }

struct DialogPair : ::testing::Test, oltest::SipEndpointPair {
    pj_int64_t nowMs = 5000000;
    pjsip_user_agent* uaA = nullptr;
    pjsip_user_agent* uaB = nullptr;
    pjsip_module usageA, usageB, appB;
    std::vector<Seen> seen;
    pjsip_dialog* dlgA = nullptr;
    pjsip_dialog* dlgB = nullptr;
    pjsip_transaction* inviteTsxB = nullptr;
    bool answerInvite = true;
    pjsip_tx_data* inviteTdata = nullptr;
    // How the callee makes its dialog: with the 100 ahead (pjsip_dlg_create_uas_trying) or not, and with which
    // Contact (empty: its own address).
    bool calleeTrying = false;
    std::string calleeContact;
    pj_status_t calleeCreated = PJ_SUCCESS;
    bool calleeTsxAfterRefusal = false;
    // Every answer to the INVITE reaching the caller, in order, before its transaction takes it.
    struct Answer {
        int code;
        bool toTagged;
        std::string callId, branch;
        pj_int32_t cseq;
    };
    std::vector<Answer> answersA;
    pjsip_module watchA;

    static char sideOf(pjsip_endpoint* e) { return e == g_fx->a ? 'A' : 'B'; }
    static pjsip_endpoint* endptOf(pjsip_rx_data* rdata) { return pjsip_tpmgr_get_endpoint(rdata->tp_info.transport->tpmgr); }

    // The usage on both sides: records requests and final responses, answers requests with 200.
    static pj_bool_t usageRx(pjsip_rx_data* rdata)
    {
        // As an endpoint module it also sees requests outside dialogs: those are not its own.
        pjsip_dialog* dlg = pjsip_rdata_get_dlg(rdata);
        if (!dlg)
            return PJ_FALSE;
        char side = sideOf(endptOf(rdata));
        const pjsip_method& m = rdata->msg_info.msg->line.req.method;
        g_fx->seen.push_back({side, "req " + text(m.name)});
        if (m.id == PJSIP_ACK_METHOD)
            return PJ_TRUE;
        if (m.id == PJSIP_CANCEL_METHOD) {
            EXPECT_EQ(pjsip_dlg_respond(dlg, rdata, 200, {}), PJ_SUCCESS);
            pjsip_tx_data* t = nullptr;
            EXPECT_EQ(pjsip_dlg_create_response(dlg, g_fx->inviteRdata, 487, {}, &t), PJ_SUCCESS);
            if (t)
                pjsip_dlg_send_response(dlg, g_fx->inviteTsxB, t);
            return PJ_TRUE;
        }
        if (m.name == "NOTHANDLED")
            return PJ_FALSE;
        EXPECT_EQ(pjsip_dlg_respond(dlg, rdata, 200, {}), PJ_SUCCESS);
        return PJ_TRUE;
    }
    static void usageTsx(pjsip_transaction* tsx, pjsip_event* e)
    {
        if (tsx->role != PJSIP_ROLE_UAC || e->body.tsx_state.type != PJSIP_EVENT_RX_MSG)
            return;
        char side = sideOf(tsx->endpt);
        g_fx->seen.push_back({side, "rsp " + std::to_string(tsx->status_code) + " " + text(tsx->method.name)});
        pjsip_dialog* dlg = pjsip_tsx_get_dlg(tsx);
        // The caller acknowledges a 2xx to its INVITE.
        if (tsx->method.id == PJSIP_INVITE_METHOD && tsx->status_code / 100 == 2 && dlg) {
            pjsip_tx_data* ack = nullptr;
            EXPECT_EQ(pjsip_dlg_create_request(dlg, &pjsip_ack_method, tsx->cseq, &ack), PJ_SUCCESS);
            EXPECT_EQ(pjsip_dlg_send_request(dlg, ack, -1, nullptr), PJ_SUCCESS);
        }
    }
    pjsip_rx_data* inviteRdata = nullptr;
    // The callee application: a new INVITE creates the dialog, rings, and (optionally) answers.
    static pj_bool_t appRx(pjsip_rx_data* rdata)
    {
        if (rdata->msg_info.msg->line.req.method.id != PJSIP_INVITE_METHOD)
            return PJ_FALSE;
        DialogPair* f = g_fx;
        std::string contact = f->calleeContact.empty() ? "<sip:bob@127.0.0.1:" + std::to_string(f->portB) + ">"
                                                       : f->calleeContact;
        f->calleeCreated = f->calleeTrying ? pjsip_dlg_create_uas_trying(f->uaB, rdata, contact, &f->dlgB)
                                           : pjsip_dlg_create_uas(f->uaB, rdata, contact, &f->dlgB);
        if (f->calleeCreated != PJ_SUCCESS) {
            // Not answered yet when no transaction was made: the application answers as it does (stateless).
            f->calleeTsxAfterRefusal = pjsip_rdata_get_tsx(rdata) != nullptr;
            if (!f->calleeTsxAfterRefusal)
                pjsip_endpt_respond_stateless(endptOf(rdata), rdata, PJSIP_SC_INTERNAL_SERVER_ERROR, {});
            return PJ_TRUE;
        }
        pjsip_dlg_inc_lock(f->dlgB);
        pjsip_dlg_add_usage(f->dlgB, &f->usageB, nullptr);
        pjsip_dlg_inc_session(f->dlgB, &f->usageB);
        f->inviteTsxB = pjsip_rdata_get_tsx(rdata);
        f->inviteRdata = rdata;
        EXPECT_EQ(pjsip_dlg_respond(f->dlgB, rdata, 180, {}), PJ_SUCCESS);
        EXPECT_EQ(f->dlgB->state, PJSIP_DIALOG_STATE_EARLY);
        if (f->answerInvite) {
            EXPECT_EQ(pjsip_dlg_respond(f->dlgB, rdata, 200, {}), PJ_SUCCESS);
            EXPECT_EQ(f->dlgB->state, PJSIP_DIALOG_STATE_ESTABLISHED);
        } else {
            // Keep the INVITE for the 487 after a CANCEL.
            pjsip_rx_data_clone(rdata, &f->inviteRdata);
        }
        pjsip_dlg_dec_lock(f->dlgB);
        return PJ_TRUE;
    }

    void SetUp() override
    {
        g_fx = this;
        for (auto* m : {&usageA, &usageB}) {
            m->name = m == &usageA ? "mod-test-usage-a" : "mod-test-usage-b";
            m->priority = PJSIP_MOD_PRIORITY_DIALOG_USAGE;
            m->on_rx_request = &usageRx;
            m->on_tsx_state = &usageTsx;
        }
        appB.name = "mod-test-app";
        appB.on_rx_request = &appRx;
        watchA.name = "mod-test-watch-a";
        watchA.priority = PJSIP_MOD_PRIORITY_TRANSPORT_LAYER + 1;
        watchA.on_rx_response = [](pjsip_rx_data* rdata) -> pj_bool_t {
            if (rdata->msg_info.cseq && rdata->msg_info.cseq->method.id == PJSIP_INVITE_METHOD)
                g_fx->answersA.push_back({rdata->msg_info.msg->line.status.code, !rdata->msg_info.to->tag.empty(),
                                          text(rdata->msg_info.cid->id), text(rdata->msg_info.via->branch_param),
                                          rdata->msg_info.cseq->cseq});
            return PJ_FALSE;
        };
        ASSERT_EQ(createPair("dlg-test", &nowMs, &nowMs), PJ_SUCCESS);
        uaA = pjsip_ua_instance(a);
        uaB = pjsip_ua_instance(b);
        ASSERT_EQ(pjsip_endpt_register_module(a, &usageA), PJ_SUCCESS);
        ASSERT_EQ(pjsip_endpt_register_module(b, &usageB), PJ_SUCCESS);
        ASSERT_EQ(pjsip_endpt_register_module(b, &appB), PJ_SUCCESS);
        ASSERT_EQ(pjsip_endpt_register_module(a, &watchA), PJ_SUCCESS);
    }
    void TearDown() override
    {
        if (inviteRdata && !answerInvite)
            pjsip_rx_data_free_cloned(inviteRdata);
        if (inviteTdata)
            pjsip_tx_data_dec_ref(inviteTdata);
        destroyPair();
        g_fx = nullptr;
    }
    void advance(long ms)
    {
        nowMs += ms;
        pollPair(0);
    }
    bool saw(char side, const std::string& what) const
    {
        for (const Seen& s : seen)
            if (s.side == side && s.what == what)
                return true;
        return false;
    }
    std::string uriB() const { return "sip:bob@127.0.0.1:" + std::to_string(portB); }
    std::string uriA() const { return "sip:alice@127.0.0.1:" + std::to_string(portA); }

    void startCall()
    {
        ASSERT_EQ(pjsip_dlg_create_uac(uaA, "<" + uriA() + ">", "<" + uriA() + ">", "<" + uriB() + ">", uriB(), &dlgA),
                  PJ_SUCCESS);
        pjsip_dlg_inc_lock(dlgA);
        pjsip_dlg_add_usage(dlgA, &usageA, nullptr);
        pjsip_dlg_inc_session(dlgA, &usageA);
        pjsip_tx_data* inv = nullptr;
        ASSERT_EQ(pjsip_dlg_create_request(dlgA, &pjsip_invite_method, -1, &inv), PJ_SUCCESS);
        pjsip_tx_data_add_ref(inv);
        inviteTdata = inv;
        ASSERT_EQ(pjsip_dlg_send_request(dlgA, inv, -1, nullptr), PJ_SUCCESS);
        pjsip_dlg_dec_lock(dlgA);
    }
    pj_status_t sendInDialog(pjsip_dialog* dlg, std::string_view method, pjsip_tx_data** keep = nullptr)
    {
        pjsip_method m;
        pjsip_method_init_np(&m, method);
        pjsip_tx_data* t = nullptr;
        pj_status_t st = pjsip_dlg_create_request(dlg, &m, -1, &t);
        if (st != PJ_SUCCESS)
            return st;
        if (keep)
            *keep = t;
        return pjsip_dlg_send_request(dlg, t, -1, nullptr);
    }
};

} // namespace

TEST_F(DialogPair, CallerAndCalleeEstablishAndExchangeRequests)
{
    startCall();
    ASSERT_TRUE(pumpUntil([&] { return saw('B', "req ACK"); }));
    EXPECT_TRUE(saw('A', "rsp 180 INVITE"));
    EXPECT_TRUE(saw('A', "rsp 200 INVITE"));
    ASSERT_NE(dlgB, nullptr);
    EXPECT_EQ(dlgA->state, PJSIP_DIALOG_STATE_ESTABLISHED);
    EXPECT_EQ(dlgB->state, PJSIP_DIALOG_STATE_ESTABLISHED);
    // Both sides agree on the identity; each side's remote tag is the other's local tag.
    EXPECT_EQ(dlgA->call_id->id, dlgB->call_id->id);
    EXPECT_EQ(dlgA->remote.tag, dlgB->local.tag);
    EXPECT_EQ(dlgB->remote.tag, dlgA->local.tag);
    // The caller's target is the callee's Contact.
    EXPECT_EQ(pjsip_uri_as_sip(dlgA->target)->user, "bob");
    EXPECT_EQ(pjsip_uri_as_sip(dlgA->target)->port, portB);

    // Requests in both directions; the callee counts the caller's CSeq up.
    pj_int32_t before = dlgA->local.cseq;
    ASSERT_EQ(sendInDialog(dlgA, "INFO"), PJ_SUCCESS);
    ASSERT_TRUE(pumpUntil([&] { return saw('A', "rsp 200 INFO"); }));
    EXPECT_EQ(dlgA->local.cseq, before + 1);
    EXPECT_EQ(dlgB->remote.cseq, before + 1);
    ASSERT_EQ(sendInDialog(dlgB, "INFO"), PJ_SUCCESS);
    ASSERT_TRUE(pumpUntil([&] { return saw('B', "rsp 200 INFO"); }));
    EXPECT_TRUE(saw('A', "req INFO"));

    // A request that no usage takes is answered 500 by the dialog.
    ASSERT_EQ(sendInDialog(dlgA, "NOTHANDLED"), PJ_SUCCESS);
    ASSERT_TRUE(pumpUntil([&] { return saw('A', "rsp 500 NOTHANDLED"); }));
}

// The callee's dialog made with the 100 ahead or without it, and one whose local Contact does not parse: the
// answers the caller gets in order, and the 100 being the INVITE's own (its Via branch, Call-ID and CSeq, To
// without a tag) where it is sent.
struct CalleeCreation {
    const char* name;
    bool trying;
    bool badContact;
    std::vector<int> answers;
    pj_status_t created;
    bool tsxAfterRefusal; // the refusal went on the transaction made ahead
};

struct CalleeCreations : DialogPair, ::testing::WithParamInterface<CalleeCreation> {};

TEST_P(CalleeCreations, AnswersReachTheCallerInOrder)
{
    const CalleeCreation& row = GetParam();
    calleeTrying = row.trying;
    if (row.badContact)
        calleeContact = "<sip:bob@";
    startCall();
    const int last = row.answers.back();
    ASSERT_TRUE(pumpUntil([&] { return !answersA.empty() && answersA.back().code == last; }));
    if (last == 200) {
        ASSERT_TRUE(pumpUntil([&] { return saw('B', "req ACK"); }));
    }
    for (int i = 0; i < 5; ++i) // a second answer sent with the first would be read by now
        pollPair(0);
    std::vector<int> codes;
    for (const Answer& a : answersA)
        codes.push_back(a.code);
    EXPECT_EQ(codes, row.answers);
    EXPECT_EQ(calleeCreated, row.created);
    EXPECT_EQ(calleeTsxAfterRefusal, row.tsxAfterRefusal);
    const pjsip_msg* invite = inviteTdata->msg;
    const auto* via = static_cast<const pjsip_via_hdr*>(pjsip_msg_find_hdr(invite, PJSIP_H_VIA, nullptr));
    const auto* cid = static_cast<const pjsip_cid_hdr*>(pjsip_msg_find_hdr(invite, PJSIP_H_CALL_ID, nullptr));
    const auto* cseq = static_cast<const pjsip_cseq_hdr*>(pjsip_msg_find_hdr(invite, PJSIP_H_CSEQ, nullptr));
    for (const Answer& a : answersA) {
        EXPECT_EQ(a.branch, text(via->branch_param)) << a.code;
        EXPECT_EQ(a.callId, text(cid->id)) << a.code;
        EXPECT_EQ(a.cseq, cseq->cseq) << a.code;
        EXPECT_EQ(a.toTagged, a.code > 100) << a.code;
    }
    if (row.created == PJ_SUCCESS) {
        ASSERT_NE(dlgB, nullptr);
        EXPECT_EQ(dlgB->state, PJSIP_DIALOG_STATE_ESTABLISHED);
        EXPECT_EQ(dlgA->remote.tag, dlgB->local.tag);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, CalleeCreations,
    ::testing::Values(CalleeCreation{"Plain", false, false, {180, 200}, PJ_SUCCESS, false},
                      CalleeCreation{"TryingAhead", true, false, {100, 180, 200}, PJ_SUCCESS, false},
                      CalleeCreation{"PlainBadContact", false, true, {500}, PJSIP_EINVALIDURI, false},
                      CalleeCreation{"TryingAheadBadContact", true, true, {100, 500}, PJSIP_EINVALIDURI, true}),
    [](const ::testing::TestParamInfo<CalleeCreation>& info) { return std::string(info.param.name); });

TEST_F(DialogPair, TargetRefreshAndOutOfOrderCseq)
{
    startCall();
    ASSERT_TRUE(pumpUntil([&] { return saw('B', "req ACK"); }));
    // The caller moves: an UPDATE with a new Contact refreshes the callee's remote target.
    dlgA->local.contact = static_cast<pjsip_contact_hdr*>(
        pjsip_parse_hdr(dlgA->pool, "Contact", pj_strdup_sv(dlgA->pool, "<sip:alice@127.0.0.1:" + std::to_string(portA) + ";moved>")));
    ASSERT_EQ(sendInDialog(dlgA, "UPDATE"), PJ_SUCCESS);
    ASSERT_TRUE(pumpUntil([&] { return saw('A', "rsp 200 UPDATE"); }));
    ASSERT_NE(pjsip_param_find(&pjsip_uri_as_sip(dlgB->target)->other_param, "moved"), nullptr);
    // INFO is not a target refresh: the target stays.
    dlgA->local.contact = static_cast<pjsip_contact_hdr*>(pjsip_parse_hdr(dlgA->pool, "Contact", "<sip:elsewhere@127.0.0.1>"));
    ASSERT_EQ(sendInDialog(dlgA, "INFO"), PJ_SUCCESS);
    ASSERT_TRUE(pumpUntil([&] { return saw('A', "rsp 200 INFO"); }));
    EXPECT_EQ(pjsip_uri_as_sip(dlgB->target)->user, "alice");

    // A request whose CSeq is not above the last one is refused with 500.
    pjsip_method info;
    pjsip_method_init_np(&info, "INFO");
    pjsip_tx_data* t = nullptr;
    ASSERT_EQ(pjsip_dlg_create_request(dlgA, &info, dlgA->local.cseq - 1, &t), PJ_SUCCESS);
    seen.clear();
    ASSERT_EQ(pjsip_dlg_send_request(dlgA, t, -1, nullptr), PJ_SUCCESS);
    ASSERT_TRUE(pumpUntil([&] { return saw('A', "rsp 500 INFO"); }));
    EXPECT_FALSE(saw('B', "req INFO"));
}

TEST_F(DialogPair, UnknownDialogGets481)
{
    startCall();
    ASSERT_TRUE(pumpUntil([&] { return saw('B', "req ACK"); }));
    // The callee forgets the dialog: the caller's next request finds none.
    pjsip_ua_unregister_dlg(uaB, dlgB);
    ASSERT_EQ(sendInDialog(dlgA, "INFO"), PJ_SUCCESS);
    ASSERT_TRUE(pumpUntil([&] { return saw('A', "rsp 481 INFO"); }));
    pjsip_ua_register_dlg(uaB, dlgB);
}

TEST_F(DialogPair, CancelReachesTheInviteDialogAndDialogsEnd)
{
    answerInvite = false;
    startCall();
    ASSERT_TRUE(pumpUntil([&] { return saw('A', "rsp 180 INVITE"); }));
    EXPECT_EQ(dlgA->state, PJSIP_DIALOG_STATE_EARLY);
    EXPECT_EQ(dlgB->state, PJSIP_DIALOG_STATE_EARLY);
    pjsip_tx_data* cancel = nullptr;
    ASSERT_EQ(pjsip_endpt_create_cancel(a, inviteTdata, &cancel), PJ_SUCCESS);
    ASSERT_EQ(pjsip_dlg_send_request(dlgA, cancel, -1, nullptr), PJ_SUCCESS);
    ASSERT_TRUE(pumpUntil([&] { return saw('A', "rsp 200 CANCEL") && saw('A', "rsp 487 INVITE"); }));
    EXPECT_TRUE(saw('B', "req CANCEL"));
    EXPECT_EQ(dlgA->state, PJSIP_DIALOG_STATE_EARLY); // a failed INVITE leaves the state to the usage

    // Sessions end; the dialogs go once their transactions are gone.
    pjsip_dlg_dec_session(dlgA, &usageA);
    pjsip_dlg_dec_session(dlgB, &usageB);
    for (int i = 0; i < 40 && (pjsip_ua_get_dlg_count(uaA) || pjsip_ua_get_dlg_count(uaB)); ++i)
        advance(1000);
    EXPECT_EQ(pjsip_ua_get_dlg_count(uaA), 0u);
    EXPECT_EQ(pjsip_ua_get_dlg_count(uaB), 0u);
    dlgA = dlgB = nullptr;
}

// ---- route sets without a network ------------------------------------------------------------------
namespace {

struct RouteCase {
    const char* name;
    bool frozen;      // the route set was frozen before
    bool mark;        // the reset mark was set before
    const char* msg;  // the received message (responses unless it starts with a method)
    const char* expectRoutes; // host of each Route, in order, joined by ","
    bool expectFrozen;
    bool expectMark;
};

std::string routesOf(const pjsip_dialog* dlg)
{
    std::string out;
    for (const pjsip_hdr* h = dlg->route_set.next; h != &dlg->route_set; h = h->next) {
        auto* r = static_cast<const pjsip_route_hdr*>(h);
        if (!out.empty())
            out += ",";
        out += text(pjsip_uri_as_sip(r->name_addr.uri)->host);
    }
    return out;
}

std::string response(int code, const char* method, const char* extra)
{
    return "SIP/2.0 " + std::to_string(code) +
           " X\r\nVia: SIP/2.0/UDP 127.0.0.1;branch=z9hG4bK1\r\nFrom: <sip:a@x>;tag=1\r\nTo: <sip:b@y>;tag=2\r\n"
           "Call-ID: c1\r\nCSeq: 5 " +
           method + "\r\n" + extra + "Content-Length: 0\r\n\r\n";
}
std::string request(const char* method, const char* extra)
{
    return std::string(method) +
           " sip:a@x SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1;branch=z9hG4bK2\r\nFrom: <sip:b@y>;tag=2\r\nTo: <sip:a@x>;tag=1\r\n"
           "Call-ID: c1\r\nCSeq: 9 " +
           method + "\r\n" + extra + "Content-Length: 0\r\n\r\n";
}

const char* kRR = "Record-Route: <sip:p1;lr>\r\nRecord-Route: <sip:p2;lr>\r\nRecord-Route: <sip:p3;lr>\r\n";
const char* kRRReset = "Record-Route: <sip:p1;lr>\r\nRecord-Route: <sip:p2;lr>\r\nRecord-Route: <sip:p3;lr>\r\n"
                       "P-KTRL-Flag: reset_rt\r\n";

// An endpoint with the user-agent layer and no transport: dialogs built and fed by hand.
struct LoneUa {
    pjsip_endpoint* e = nullptr;
    pjsip_user_agent* ua = nullptr;
    LoneUa()
    {
        EXPECT_EQ(pjsip_endpt_create(nullptr, "lone-ua", &e), PJ_SUCCESS);
        EXPECT_EQ(pjsip_ua_init_module(e, &ua), PJ_SUCCESS);
    }
    ~LoneUa()
    {
        pjsip_ua_destroy(e);
        pjsip_endpt_destroy(e);
    }
};

} // namespace

class RouteSetRules : public ::testing::TestWithParam<RouteCase> {};

TEST_P(RouteSetRules, UpdatesFromReceivedMessages)
{
    const RouteCase& c = GetParam();
    LoneUa lone;
    pjsip_dialog* dlg = nullptr;
    ASSERT_EQ(pjsip_dlg_create_uac(lone.ua, "<sip:a@x>", "", "<sip:b@y>", "", &dlg), PJ_SUCCESS);
    // The route set before: the single entry "old".
    auto* old = static_cast<pjsip_route_hdr*>(pjsip_parse_hdr(dlg->pool, "Route", "<sip:old;lr>"));
    pj_list_push_back(static_cast<pjsip_hdr*>(&dlg->route_set), static_cast<pjsip_hdr*>(old));
    dlg->route_set_frozen = c.frozen;
    dlg->reset_rt = c.mark;
    std::string raw = c.msg;
    pj_pool_t* pool = pj_pool_create(nullptr, "msg", 4000, 4000, nullptr);
    pjsip_msg* msg = pjsip_parse_msg(pool, raw.data(), raw.size(), nullptr);
    ASSERT_NE(msg, nullptr);
    pjsip_dlg_update_route_set(dlg, msg);
    EXPECT_EQ(routesOf(dlg), c.expectRoutes);
    EXPECT_EQ(dlg->route_set_frozen, c.expectFrozen);
    EXPECT_EQ(dlg->reset_rt, c.expectMark);
    pj_pool_release(pool);
    pjsip_dlg_terminate(dlg);
}

const std::string kInvite200 = response(200, "INVITE", kRR);
const std::string kInvite180 = response(180, "INVITE", kRR);
const std::string kInvite486 = response(486, "INVITE", kRR);
const std::string kUpdate200 = response(200, "UPDATE", kRR);
const std::string kUpdate200Reset = response(200, "UPDATE", kRRReset);
const std::string kInvite200Reset = response(200, "INVITE", kRRReset);
const std::string kUpdateReq = request("UPDATE", kRR);
const std::string kUpdateReqReset = request("UPDATE", kRRReset);

INSTANTIATE_TEST_SUITE_P(
    Table, RouteSetRules,
    ::testing::Values(
        RouteCase{"Invite2xxReversesAndFreezes", false, false, kInvite200.c_str(), "p3,p2,p1", true, false},
        RouteCase{"Invite1xxReversesWithoutFreezing", false, false, kInvite180.c_str(), "p3,p2,p1", false, false},
        RouteCase{"FailureIsIgnored", false, false, kInvite486.c_str(), "old", false, false},
        RouteCase{"FrozenSetIsKept", true, false, kInvite200.c_str(), "old", true, false},
        RouteCase{"Update2xxLeavesRouteSet", false, false, kUpdate200.c_str(), "old", false, false},
        RouteCase{"ResetUpdate2xxRebuildsFrozenSetNeverFreezesSetsMark", true, false, kUpdate200Reset.c_str(),
                  "p3,p2,p1", true, true},
        RouteCase{"ResetInvite2xxFreezesAndSetsMark", false, false, kInvite200Reset.c_str(), "p3,p2,p1", true, true},
        RouteCase{"MarkKeepsFirstHopAndAddsAllButLastReversed", false, true, kInvite200.c_str(), "old,p2,p1", true,
                  false},
        RouteCase{"MarkLeavesNonInviteResponse", false, true, kUpdate200.c_str(), "old", false, true},
        RouteCase{"ResetRequestReplacesFrozenSetInOrder", true, false, kUpdateReqReset.c_str(), "p1,p2,p3", true,
                  false},
        RouteCase{"RequestWithoutResetKeepsFrozenSet", true, false, kUpdateReq.c_str(), "old", true, false},
        RouteCase{"RequestRebuildsUnfrozenSetInOrder", false, false, kUpdateReq.c_str(), "p1,p2,p3", false, false}),
    [](const ::testing::TestParamInfo<RouteCase>& i) { return std::string(i.param.name); });

TEST(DialogRequests, RelocateRequestRoutesThroughTheAccountRouteSet)
{
    LoneUa lone;
    pjsip_dialog* dlg = nullptr;
    ASSERT_EQ(pjsip_dlg_create_uac(lone.ua, "<sip:a@x>", "<sip:a@10.0.0.1>", "<sip:b@y>", "sip:b@10.0.0.2", &dlg), PJ_SUCCESS);
    pj_pool_t* pool = pj_pool_create(nullptr, "routes", 2000, 2000, nullptr);
    pjsip_route_hdr dialogRoutes, accRoutes;
    pj_list_init(&dialogRoutes);
    pj_list_init(&accRoutes);
    pj_list_push_back(static_cast<pjsip_hdr*>(&dialogRoutes), pjsip_parse_hdr(pool, "Route", "<sip:dlgproxy;lr>"));
    pj_list_push_back(static_cast<pjsip_hdr*>(&accRoutes), pjsip_parse_hdr(pool, "Route", "<sip:edge1;lr>"));
    pj_list_push_back(static_cast<pjsip_hdr*>(&accRoutes), pjsip_parse_hdr(pool, "Route", "<sip:edge2;lr>"));
    ASSERT_EQ(pjsip_dlg_set_route_set(dlg, &dialogRoutes), PJ_SUCCESS);
    ASSERT_EQ(pjsip_dlg_set_acc_route_set(dlg, &accRoutes), PJ_SUCCESS);
    ASSERT_EQ(pjsip_dlg_set_acc_route_set(dlg, nullptr), PJ_SUCCESS); // none given: kept
    pjsip_method update;
    pjsip_method_init_np(&update, "UPDATE");
    auto routeHosts = [](const pjsip_msg* m) {
        std::string out;
        for (auto* r = static_cast<const pjsip_route_hdr*>(pjsip_msg_find_hdr(m, PJSIP_H_ROUTE, nullptr)); r;
             r = static_cast<const pjsip_route_hdr*>(pjsip_msg_find_hdr(m, PJSIP_H_ROUTE, r->next)))
            out += (out.empty() ? "" : ",") + text(pjsip_uri_as_sip(r->name_addr.uri)->host);
        return out;
    };
    pjsip_tx_data* normal = nullptr;
    pjsip_tx_data* reloc = nullptr;
    ASSERT_EQ(pjsip_dlg_create_request(dlg, &update, -1, &normal), PJ_SUCCESS);
    ASSERT_EQ(pjsip_dlg_create_relocate_request(dlg, &update, -1, &reloc), PJ_SUCCESS);
    EXPECT_EQ(routeHosts(normal->msg), "dlgproxy");
    EXPECT_EQ(routeHosts(reloc->msg), "edge1,edge2");
    // CSeq -1 is the local CSeq + 1; the UPDATE carries the dialog's Contact and tags.
    auto* cs = static_cast<pjsip_cseq_hdr*>(pjsip_msg_find_hdr(reloc->msg, PJSIP_H_CSEQ, nullptr));
    EXPECT_EQ(cs->cseq, dlg->local.cseq + 1);
    EXPECT_NE(pjsip_msg_find_hdr(reloc->msg, PJSIP_H_CONTACT, nullptr), nullptr);
    auto* from = static_cast<pjsip_from_hdr*>(pjsip_msg_find_hdr(reloc->msg, PJSIP_H_FROM, nullptr));
    EXPECT_EQ(from->tag, dlg->local.tag);
    EXPECT_EQ(pjsip_uri_as_sip(reloc->msg->line.req.uri)->host, "10.0.0.2");
    pjsip_tx_data_dec_ref(normal);
    pjsip_tx_data_dec_ref(reloc);
    pj_pool_release(pool);
    pjsip_dlg_terminate(dlg);
    EXPECT_EQ(pjsip_ua_get_dlg_count(lone.ua), 0u);
}
