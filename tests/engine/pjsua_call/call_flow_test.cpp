// Calls of the user agent against a peer in this process: an endpoint with its own INVITE sessions
// on loopback TCP. The user agent runs without worker threads and both sides run on manual clocks;
// the test thread polls both. Covered: an outgoing call that rings, is answered and is ended by
// either side with the reported states and reasons and the service headers of the INVITE; incoming
// calls with the automatic 183; the default hang-up codes; application and media-control INFO;
// the media-change UPDATE; the refresh UPDATE after the account registers again over a new
// connection; call ids past max_calls.
#include "pjsua/pjsua.h"

#include "pjktrl-util/ktrl_log.h"
#include "pjsip-ua/sip_inv.h"
#include "pjsip/sip_parser.h"
#include "pjsip/sip_service_hdr.h"
#include "pjsip/sip_ua_layer.h"
#include "sipp_process.h"
#include "wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

// The peer's audio line: one of the user agent's codecs; the second variant offers two, so that the
// answer to the user agent's offer keeps both.
const char* kPeerSdp = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                       "m=audio 46000 RTP/AVP 83\r\na=rtpmap:83 opus/16000\r\n";
// Payload type 83 comes first, so it is the codec that TwoCodecsInTheAnswerAreLockedToOne expects
// to be left when the user agent narrows the answer {83, 82} to one.
const char* kPeerSdp2 = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                        "m=audio 46000 RTP/AVP 83 82\r\na=rtpmap:83 opus/16000\r\na=rtpmap:82 opus/8000\r\n";

// A copy of the call's state taken inside the state callback. Tests look at the history
// afterwards, when the call may be gone and pjsua_call_get_info would no longer answer for its id.
struct CallEvent {
    pjsua_call_id id;
    pjsip_inv_state state;
    int last_status;
};

// What the peer does with an INVITE it receives.
enum class PeerAnswer { Answer, Ring, Refuse486 };

struct Flows;
// The library callbacks are plain function pointers without a fixture argument, so they reach the
// running test through this pointer. SetUp sets it before anything can call back, and TearDown
// clears it after both endpoints are destroyed.
Flows* g_fx = nullptr;

// The fixture is both applications at once: the static callbacks of the user agent and of the peer
// write what they see into the members, and the tests poll until the members show what they wait
// for. With no worker threads the callbacks run on the test thread, so the members need no lock.
// The members collect over the whole test; a test with several calls clears the ones it is about
// to compare.
struct Flows : ::testing::Test {
    // Milliseconds, read by the timer heaps through the lambdas set in SetUp. Nothing here
    // advances them, so a timer with a delay does not come due while a test polls; what the tests
    // see is driven by messages.
    pj_int64_t nowUa = 7000000, nowPeer = 7000000;
    int uaPort = 0, peerPort = 0;
    pjsua_acc_id acc = PJSUA_INVALID_ID;
    pjsip_endpoint* peer = nullptr;
    // Registered with the endpoint by address, so it has to live until the endpoint is destroyed;
    // as a member it outlasts TearDown.
    pjsip_module peerApp;
    pj_pool_t* pool = nullptr;
    // The offer or answer given to the next session of the peer. It is allocated from pool, and a
    // test changes the peer's media by pointing this at another parsed description before the call
    // starts.
    pjmedia_sdp_session* peerSdp = nullptr;
    // The session of the peer's latest call, made in peerOnRequest for a received INVITE or in
    // peerInvites for a sent one. peerOnState sets it to null when that session disconnects, so
    // "!peerInv" in a wait means that the peer's side has ended too.
    pjsip_inv_session* peerInv = nullptr;
    pj_time_val peerDeadline{};
    PeerAnswer peerAnswer = PeerAnswer::Answer;
    std::string peerAutoAnswer; // "ReqAutoAnswer" value of the peer's 200, when not empty
    // Initial INVITEs are added by peerOnRequest, requests inside a dialog by peerOnTsx. An entry
    // without flags is the bare method name.
    std::vector<std::string> peerRx;                // "METHOD flag,flag" of requests the peer received
    // Filled by peerOnTsx alone, so an initial INVITE has an entry in peerRx but none here and the
    // indexes of the two do not match. A request without a body adds an empty string.
    std::vector<std::string> peerRxBodies;
    std::vector<std::pair<std::string, int>> peerResponses; // method and code of responses the peer received
    std::vector<std::string> peerResponseText; // "code flags" of every response the peer received
    std::vector<std::string> peerReasons;      // "METHOD code reason" of every response the peer received
    std::vector<std::string> peerInfoAnswers;  // "code Accept-header" of the final answers to the peer's INFO
    std::vector<pjsip_inv_state> peerStates;
    // Stays at the last ended session's code. A test that waits for it to become non-zero has to
    // set it to 0 first.
    int peerCause = 0;
    std::string peerCauseText;
    std::string peerInviteText;
    int peerRegisters = 0;                    // REGISTERs the peer answered as registrar
    pjsip_transport* peerRegConn = nullptr;   // the connection the last one came over
    std::string peerUpdateText;               // the last UPDATE the peer received

    // User agent callbacks and what the application does with an incoming call.
    std::vector<CallEvent> events;
    // Keeps the last incoming call's id. It must be set back to PJSUA_INVALID_ID before the next
    // call, otherwise the wait in peerCalls is satisfied at once by the old id.
    pjsua_call_id incoming = PJSUA_INVALID_ID;
    int incomingAnswer = 0; // 0: nothing, else the code answered from the callback
    pjsua_call_setting answerOpt; // given with that answer when its req_auto_answer is set
    std::vector<std::string> appInfos;
    std::vector<int> mediaControls;
    // Read once, while Flows::SetUp fills the configuration; changing it in a test body has no
    // effect.
    bool infoCallbacks = true;
    int mediaStates = 0;
    std::vector<std::string> infoStatus; // "body status" of the final answers to our INFO requests

    static void onCallState(pjsua_call_id id, pjsip_event*)
    {
        // The callback brings just the id, so the state and status are fetched here. If the call
        // cannot be read, no event is recorded.
        pjsua_call_info ci;
        if (pjsua_call_get_info(id, &ci) == PJ_SUCCESS)
            g_fx->events.push_back({id, ci.state, ci.last_status});
    }
    static void onIncoming(pjsua_acc_id, pjsua_call_id id, pjsip_rx_data*)
    {
        g_fx->incoming = id;
        // The answer is given from inside the callback, before the user agent goes on with the
        // INVITE. That is what lets the tests show how an early 180 or 200 changes the automatic
        // 183.
        if (g_fx->incomingAnswer)
            pjsua_call_answer2(id, g_fx->answerOpt.req_auto_answer ? &g_fx->answerOpt : nullptr,
                               static_cast<unsigned>(g_fx->incomingAnswer), {}, nullptr);
    }
    static void onAppInfo2(pjsua_call_id, const char* body, unsigned len) { g_fx->appInfos.emplace_back(body, len); }
    static void onMediaControl(pjsua_call_id, int op) { g_fx->mediaControls.push_back(op); }
    static void onMediaState(pjsua_call_id) { ++g_fx->mediaStates; }
    static void onInfoStatus(pjsua_call_id, const std::string&, const std::string& body, void* user_data, int status,
                             const std::string&)
    {
        // " mine" is added when the user data comes back as the fixture pointer the test passed
        // in. A request sent with body "{}" and `this`, answered 202, gives "{} 202 mine"; one
        // sent without user data gives the body and code alone.
        g_fx->infoStatus.push_back(body + " " + std::to_string(status) + (user_data == g_fx ? " mine" : ""));
    }

    // ---- the peer ----
    static void peerOnState(pjsip_inv_session* inv, pjsip_event*)
    {
        g_fx->peerStates.push_back(inv->state);
        if (inv->state == PJSIP_INV_STATE_DISCONNECTED) {
            g_fx->peerCause = inv->cause;
            g_fx->peerCauseText = inv->cause_text;
            // The peer can have several sessions, and peerInv names the newest. The end of another
            // one must not clear it, but it still sets peerCause above, which
            // IncomingCallWithoutAFreeSlotIsRefused486 relies on for its own session.
            if (g_fx->peerInv == inv)
                g_fx->peerInv = nullptr;
        }
    }
    // Sorts the transaction changes of the peer's sessions by role: as server it records the
    // request and answers INFO, as client it records the response in the several forms the tests
    // compare.
    static void peerOnTsx(pjsip_inv_session*, pjsip_transaction* tsx, pjsip_event* e)
    {
        // The source is a union, and rdata is its valid member just when a received message caused
        // the change. Changes caused by a timer, a sent message or a transport error carry no
        // message and are left out.
        pjsip_rx_data* rdata = e->body.tsx_state.type == PJSIP_EVENT_RX_MSG ? e->body.tsx_state.src.rdata : nullptr;
        if (!rdata)
            return;
        // TRYING is the state a server transaction enters when its request arrives, so a request
        // is recorded on arrival and not again when its answer moves the transaction on.
        if (tsx->role == PJSIP_ROLE_UAS && tsx->state == PJSIP_TSX_STATE_TRYING) {
            g_fx->peerRx.push_back(describe(rdata));
            if (tsx->method.name == "UPDATE")
                g_fx->peerUpdateText.assign(rdata->msg_info.msg_buf, static_cast<size_t>(rdata->msg_info.len));
            // The answer is 202 and not 200, so the status reported to onInfoStatus can be
            // recognised as the one given here.
            if (tsx->method.name == "INFO")
                pjsip_dlg_respond(pjsip_tsx_get_dlg(tsx), rdata, 202, {});
            const pjsip_msg_body* b = rdata->msg_info.msg->body;
            g_fx->peerRxBodies.push_back(b ? std::string(static_cast<const char*>(b->data), b->len) : std::string());
        }
        else if (tsx->role == PJSIP_ROLE_UAC && tsx->status_code >= 100) {
            // Provisional responses come through here as well, 100 included. The code is taken
            // from the message itself, so the lists show what was on the wire.
            const pjsip_msg* msg = rdata->msg_info.msg;
            g_fx->peerResponses.emplace_back(std::string(tsx->method.name), msg->line.status.code);
            g_fx->peerReasons.push_back(std::string(tsx->method.name) + " " + std::to_string(msg->line.status.code) +
                                        " " + std::string(msg->line.status.reason));
            std::string d = std::to_string(msg->line.status.code);
            // The text is built in a fixed order: code, relay flag, printed header. A 200 with
            // both reads "200 GSLBRelayPath ReqAutoAnswer: 2".
            if (pjsip_msg_has_ktrl_flag(msg, "GSLBRelayPath") == 1)
                d += " GSLBRelayPath";
            if (auto* h = static_cast<pjsip_hdr*>(pjsip_msg_find_hdr_by_name(msg, "ReqAutoAnswer", nullptr))) {
                char buf[64];
                int n = pjsip_hdr_print_on(h, buf, sizeof buf);
                // Printing returns a negative length when the header does not fit the buffer; that
                // counts as empty text instead of becoming a huge size.
                d += " " + std::string(buf, n > 0 ? static_cast<size_t>(n) : 0);
            }
            g_fx->peerResponseText.push_back(d);
            if (tsx->method.name == "INFO" && msg->line.status.code >= 200) {
                auto* h = static_cast<pjsip_hdr*>(pjsip_msg_find_hdr_by_name(msg, "Accept", nullptr));
                char buf[200];
                // Without an Accept header the length is 0 and the buffer is not read, so a plain
                // 200 is stored as "200 " with the trailing space.
                const int n = h ? pjsip_hdr_print_on(h, buf, sizeof buf) : 0;
                g_fx->peerInfoAnswers.push_back(std::to_string(msg->line.status.code) + " " +
                                                std::string(buf, n > 0 ? static_cast<size_t>(n) : 0));
            }
        }
    }
    // Gives the method followed by the service flags the message carries. The flags come in the
    // order of the list below, not in the order of the message, so tests can compare whole strings
    // such as "INVITE AudioCall GSLBRelayPath".
    static std::string describe(pjsip_rx_data* rdata)
    {
        const pjsip_msg* msg = rdata->msg_info.msg;
        std::string d(msg->line.req.method.name);
        for (const char* f : {"ChangedMedia", "AudioCall", "VideoCall", "GSLBRelayPath", "randomcall", "reset_rt"})
            if (pjsip_msg_has_ktrl_flag(msg, f) == 1)
                d += std::string(" ") + f;
        return d;
    }
    // Takes the requests that belong to no session yet. PJ_TRUE tells the endpoint that the
    // request is handled; PJ_FALSE leaves it to the other modules.
    static pj_bool_t peerOnRequest(pjsip_rx_data* rdata)
    {
        Flows* f = g_fx;
        if (rdata->msg_info.msg->line.req.method.id == PJSIP_REGISTER_METHOD) {
            // The peer is the registrar too: 200 with the bindings asked for, for 300 s.
            ++f->peerRegisters;
            // Kept so that a test can break exactly the connection the registration came over.
            // Each REGISTER replaces it.
            f->peerRegConn = rdata->tp_info.transport;
            pjsip_tx_data* t = nullptr;
            EXPECT_EQ(pjsip_endpt_create_response(f->peer, rdata, 200, {}, &t), PJ_SUCCESS);
            // Copies each Contact of the request into the response; the search goes on behind the
            // one just found. The headers are cloned into the response's pool because a header is
            // linked into the list of its own message and cannot be in two lists.
            for (void* h = pjsip_msg_find_hdr(rdata->msg_info.msg, PJSIP_H_CONTACT, nullptr); h;
                 h = pjsip_msg_find_hdr(rdata->msg_info.msg, PJSIP_H_CONTACT, static_cast<pjsip_hdr*>(h)->next))
                pjsip_msg_add_hdr(t->msg, static_cast<pjsip_hdr*>(pjsip_hdr_clone(t->pool, h)));
            pjsip_msg_add_hdr(t->msg, pjsip_parse_hdr(t->pool, "Expires", "300"));
            pjsip_endpt_send_response2(f->peer, rdata, t, nullptr, nullptr);
            pjsip_tx_data_dec_ref(t);
            return PJ_TRUE;
        }
        // An INVITE that already has a dialog is a re-INVITE and belongs to its session, like the
        // other requests of a dialog. Making a second dialog for it here would break the call.
        if (rdata->msg_info.msg->line.req.method.id != PJSIP_INVITE_METHOD || pjsip_rdata_get_dlg(rdata))
            return PJ_FALSE;
        f->peerRx.push_back(describe(rdata));
        // The buffer is copied by its length, so that tests can search the text as received after
        // the message itself has gone.
        f->peerInviteText.assign(rdata->msg_info.msg_buf, static_cast<size_t>(rdata->msg_info.len));
        pjsip_dialog* dlg = nullptr;
        std::string contact = "<sip:bob@127.0.0.1:" + std::to_string(f->peerPort) + ";transport=tcp>";
        EXPECT_EQ(pjsip_dlg_create_uas(pjsip_ua_instance(f->peer), rdata, contact, &dlg), PJ_SUCCESS);
        EXPECT_EQ(pjsip_inv_create_uas(dlg, rdata, f->peerSdp, 0, &f->peerDeadline, &f->peerInv), PJ_SUCCESS);
        pjsip_tx_data* t = nullptr;
        // What is sent for each setting: Refuse486 gives 486 and nothing more, Ring gives 180 and
        // stays there, Answer gives 180 and then 200 from within this same callback.
        const int first = f->peerAnswer == PeerAnswer::Refuse486 ? 486 : 180;
        EXPECT_EQ(pjsip_inv_initial_answer(f->peerInv, rdata, first, {}, nullptr, &t), PJ_SUCCESS);
        pjsip_inv_send_msg(f->peerInv, t);
        // The setting is tested first, so after a 486, when peerOnState may already have cleared
        // peerInv, the session is not touched again.
        if (f->peerAnswer == PeerAnswer::Answer && pjsip_inv_answer(f->peerInv, 200, {}, nullptr, &t) == PJ_SUCCESS) {
            // The header goes onto the finished 200 before it is sent. The 180 above does not
            // carry it, so a value that reaches the call's setting came from the 2xx.
            if (!f->peerAutoAnswer.empty())
                pjsip_msg_add_hdr(t->msg, pjsip_generic_string_hdr_create(t->pool, "ReqAutoAnswer", f->peerAutoAnswer));
            pjsip_inv_send_msg(f->peerInv, t);
        }
        return PJ_TRUE;
    }
    // Ends the peer's current session; peerInv must not be null. Code 0 leaves the choice to the
    // session, and for the confirmed call in the test both sides then report 200.
    void peerHangsUp()
    {
        pjsip_tx_data* t = nullptr;
        ASSERT_EQ(pjsip_inv_end_session(peerInv, 0, {}, &t), PJ_SUCCESS);
        ASSERT_EQ(pjsip_inv_send_msg(peerInv, t), PJ_SUCCESS);
    }

    // Starts the peer first and the user agent second, so that peerPort is known before any call
    // is made. A failed ASSERT ends the set-up early; GoogleTest then skips the test body but
    // still runs TearDown.
    void SetUp() override
    {
        g_fx = this;
        pool = pj_pool_create(nullptr, "call-flows", 4000, 4000, nullptr);
        std::string sdp = kPeerSdp;
        // The parsed description may keep pointing into the text it came from. The text is
        // therefore copied into pool, which lives as long as the result, and not left in the local
        // string.
        ASSERT_EQ(pjmedia_sdp_parse(pool, pj_strdup_sv(pool, sdp).data(), sdp.size(), &peerSdp), PJ_SUCCESS);

        // The peer.
        ASSERT_EQ(pjsip_endpt_create(nullptr, "peer", &peer), PJ_SUCCESS);
        pj_timer_heap_set_clock(pjsip_endpt_get_timer_heap(peer), [this] { return pj_time_val_from_msec(nowPeer); });
        // The modules are set up from the bottom: transactions, then dialogs, then INVITE
        // sessions, each built on the one before. TearDown takes them down in the opposite order.
        ASSERT_EQ(pjsip_tsx_layer_init_module(peer), PJ_SUCCESS);
        ASSERT_EQ(pjsip_ua_init_module(peer), PJ_SUCCESS);
        pjsip_inv_callback icb;
        icb.on_state_changed = &peerOnState;
        icb.on_tsx_state_changed = &peerOnTsx;
        ASSERT_EQ(pjsip_inv_usage_init(peer, &icb), PJ_SUCCESS);
        peerApp.name = "mod-test-peer";
        peerApp.on_rx_request = &peerOnRequest;
        ASSERT_EQ(pjsip_endpt_register_module(peer, &peerApp), PJ_SUCCESS);
        pj_sockaddr_in any;
        // Port 0 lets the system choose a free port; the real number is read back from the
        // listener and goes into the peer's contact and into peerUri.
        pj_sockaddr_in_init(&any, "127.0.0.1", 0);
        pjsip_tpfactory* lis = nullptr;
        ASSERT_EQ(pjsip_tcp_transport_start(peer, any, &lis), PJ_SUCCESS);
        peerPort = lis->local_addr.port;

        // The user agent.
        ASSERT_EQ(pjsua_create2(1), PJ_SUCCESS);
        // The endpoint exists once pjsua_create2 has returned. The clock is replaced before
        // pjsua_init and pjsua_start, so timers started there already count on nowUa.
        pj_timer_heap_set_clock(pjsip_endpt_get_timer_heap(pjsua_get_pjsip_endpt()),
                                [this] { return pj_time_val_from_msec(nowUa); });
        pjsua_config cfg;
        // No worker threads: the user agent handles network events and timers when poll calls
        // pjsua_handle_events, and its callbacks stay on the test thread.
        cfg.thread_cnt = 0;
        // Two slots give the call ids 0 and 1. The tests for refused ids and for a missing free
        // slot depend on this number.
        cfg.max_calls = 2;
        cfg.cb.on_call_state = &onCallState;
        cfg.cb.on_incoming_call = &onIncoming;
        cfg.cb.on_call_media_state = &onMediaState;
        cfg.cb.on_call_info_status = &onInfoStatus;
        // With the flag off both callbacks stay unset, which is the case FlowsWithoutInfoCallbacks
        // tests.
        if (infoCallbacks) {
            cfg.cb.on_call_rx_app_info2 = &onAppInfo2;
            cfg.cb.on_call_media_control = &onMediaControl;
        }
        ASSERT_EQ(pjsua_init(&cfg, nullptr, nullptr), PJ_SUCCESS);
        pjsua_transport_config tc;
        tc.bound_addr = "127.0.0.1";
        // The port is chosen beforehand because the peer needs it in the target of its INVITEs,
        // and the test for the refresh UPDATE compares it with the Contact.
        uaPort = oltest::freePort();
        tc.port = static_cast<unsigned>(uaPort);
        ASSERT_EQ(pjsua_transport_create(PJSIP_TRANSPORT_TCP, &tc, nullptr), PJ_SUCCESS);
        ASSERT_EQ(pjsua_start(), PJ_SUCCESS);
        pjsua_acc_config ac;
        // No reg_uri is set, so this account does not register. That keeps peerRegisters at 0
        // until a test adds an account that does.
        ac.id = "sip:alice@127.0.0.1";
        ASSERT_EQ(pjsua_acc_add(&ac, PJ_TRUE, &acc), PJ_SUCCESS);
    }
    // The user agent goes first, while g_fx and the peer still exist, because calls left open by a
    // test may still report their end through the callbacks. pool is released after the peer's
    // endpoint, since the sessions use peerSdp from it.
    void TearDown() override
    {
        pjsua_destroy();
        // Null when SetUp stopped before the peer's endpoint was made.
        if (peer) {
            pjsip_inv_usage_destroy(peer);
            pjsip_ua_destroy(peer);
            pjsip_tsx_layer_destroy(peer);
            pjsip_endpt_destroy(peer);
        }
        pj_pool_release(pool);
        g_fx = nullptr;
    }

    // One turn of both sides, each waiting about a millisecond at most for events. A message sent
    // by one side may need further turns before the other has handled it.
    void poll()
    {
        pjsua_handle_events(1);
        pj_time_val t{0, 1};
        pjsip_endpt_handle_events(peer, &t);
    }
    bool pumpUntil(const std::function<bool()>& cond) { return oltest::pumpUntil(cond, [&] { poll(); }); }
    std::string peerUri() const { return "sip:bob@127.0.0.1:" + std::to_string(peerPort) + ";transport=tcp"; }
    // Searches the whole history. Call ids are slots and are used again, so a state of an earlier
    // call with the same id also counts until events is cleared.
    bool saw(pjsua_call_id id, pjsip_inv_state s) const
    {
        for (const CallEvent& e : events)
            if (e.id == id && e.state == s)
                return true;
        return false;
    }
    // The newest event of that id, or null when there is none. The pointer goes into events and is
    // invalid as soon as another event is added, so use it before polling again.
    const CallEvent* last(pjsua_call_id id) const
    {
        for (auto it = events.rbegin(); it != events.rend(); ++it)
            if (it->id == id)
                return &*it;
        return nullptr;
    }
    // Compares the whole entry, flags included: "UPDATE" does not match "UPDATE ChangedMedia". A
    // hit therefore also shows that none of the other listed flags was present.
    bool peerSaw(const std::string& what) const
    {
        return std::find(peerRx.begin(), peerRx.end(), what) != peerRx.end();
    }

    // An outgoing call the peer answers; returns its id once confirmed on both sides.
    pjsua_call_id confirmedOutgoing(const pjsua_call_setting* opt = nullptr)
    {
        // EXPECT is used here because ASSERT cannot be used in a function that returns a value. If
        // the call cannot be made the id stays PJSUA_INVALID_ID, so callers check it before going
        // on.
        pjsua_call_id id = PJSUA_INVALID_ID;
        EXPECT_EQ(pjsua_call_make_call(acc, peerUri(), opt, nullptr, nullptr, &id), PJ_SUCCESS);
        // The user agent is confirmed when it has the 200, the peer when the ACK has arrived.
        // Waiting for both keeps a test from sending a request into a dialog that one side has not
        // finished setting up.
        EXPECT_TRUE(pumpUntil([&] { return saw(id, PJSIP_INV_STATE_CONFIRMED) && peerInv &&
                                           peerInv->state == PJSIP_INV_STATE_CONFIRMED; }));
        return id;
    }
    // The peer calls the user agent (with the "P-KTRL-Flag" values given).
    // An INVITE of the peer with the service flags; `sdp`, when given, is its body as it stands (a description
    // that may not parse) in place of the peer's offer.
    void peerInvites(std::vector<const char*> flags, const std::string* sdp = nullptr)
    {
        std::string me = "sip:bob@127.0.0.1:" + std::to_string(peerPort) + ";transport=tcp";
        std::string target = "sip:alice@127.0.0.1:" + std::to_string(uaPort) + ";transport=tcp";
        pjsip_dialog* dlg = nullptr;
        // The user agent's real port is in the target alone; the From and To addresses carry none.
        // The peer's contact names its listening port, so later requests of the dialog can reach
        // it.
        ASSERT_EQ(pjsip_dlg_create_uac(pjsip_ua_instance(peer), "<sip:bob@127.0.0.1>", "<" + me + ">",
                                       "<sip:alice@127.0.0.1>", target, &dlg),
                  PJ_SUCCESS);
        ASSERT_EQ(pjsip_inv_create_uac(dlg, peerSdp, 0, &peerDeadline, &peerInv), PJ_SUCCESS);
        pjsip_tx_data* t = nullptr;
        ASSERT_EQ(pjsip_inv_invite(peerInv, &t), PJ_SUCCESS);
        // Flags and body are changed on the finished message, after the session has built it and
        // before it is sent.
        if (!flags.empty())
            pjsip_msg_add_ktrl_flags(t->pool, t->msg, flags);
        // Just the message is changed. The peer's session still holds peerSdp as its offer, which
        // is how an unreadable description can be sent although the session could not be created
        // from one.
        if (sdp)
            t->msg->body = pjsip_msg_body_create(t->pool, "application", "sdp", pj_strdup_sv(t->pool, *sdp));
        ASSERT_EQ(pjsip_inv_send_msg(peerInv, t), PJ_SUCCESS);
    }
    void peerCalls(std::vector<const char*> flags)
    {
        // Returns when onIncoming has run, and an answer given there has then been asked for as
        // well. The call need not be confirmed yet.
        peerInvites(flags);
        ASSERT_TRUE(pumpUntil([&] { return incoming != PJSUA_INVALID_ID; }));
    }
    // Sends through the dialog, since the session has no call of its own for INFO; the answer
    // shows up in peerOnTsx. It does not poll, so several can be sent in a row before the user
    // agent reads the first. peerInv must not be null.
    void peerInfo(const char* type, const char* sub, const std::string& body)
    {
        pjsip_method info;
        pjsip_method_init_np(&info, "INFO");
        pjsip_tx_data* t = nullptr;
        // A CSeq of -1 lets the dialog assign the next number.
        ASSERT_EQ(pjsip_dlg_create_request(peerInv->dlg, &info, -1, &t), PJ_SUCCESS);
        t->msg->body = pjsip_msg_body_create(t->pool, type, sub, pj_strdup_sv(t->pool, body));
        ASSERT_EQ(pjsip_dlg_send_request(peerInv->dlg, t, -1, nullptr), PJ_SUCCESS);
    }
    // In order of arrival, with 1xx left out. peerResponses runs over all calls of a test, so
    // codes of earlier calls are included unless it was cleared.
    std::vector<int> finalCodes(const std::string& method) const
    {
        std::vector<int> codes;
        for (const auto& [m, code] : peerResponses)
            if (m == method && code >= 200)
                codes.push_back(code);
        return codes;
    }
    // Codes of the provisional and final answers the peer got to its INVITE.
    std::vector<int> inviteAnswers() const
    {
        std::vector<int> codes;
        // A code that repeats directly counts once: 100, 183, 183 becomes {100, 183}. A code that
        // comes back after a different one is kept.
        for (const auto& [m, code] : peerResponses)
            if (m == "INVITE" && (codes.empty() || codes.back() != code))
                codes.push_back(code);
        return codes;
    }
};

} // namespace

TEST_F(Flows, OutgoingCallIsAnsweredAndEndedByEitherSide)
{
    for (bool weHangUp : {true, false}) {
        SCOPED_TRACE(weHangUp ? "we hang up" : "the peer hangs up");
        // The second round gets a freed slot again, possibly with the same id; old events would
        // satisfy its waits at once.
        events.clear();
        peerRx.clear();
        pjsua_call_setting opt;
        pjsua_call_setting_default(&opt);
        opt.aud_enabled = 1;
        // In the first round the peer's 200 carries "ReqAutoAnswer: 3" and the call's setting must
        // read 3. In the second the string is empty, the header is left out and the setting must
        // be 0, so nothing is carried over from the first call.
        peerAutoAnswer = weHangUp ? "3" : "";
        pjsua_call_id id = confirmedOutgoing(&opt);
        ASSERT_NE(id, PJSUA_INVALID_ID);
        EXPECT_TRUE(saw(id, PJSIP_INV_STATE_CALLING));
        EXPECT_TRUE(saw(id, PJSIP_INV_STATE_EARLY));
        EXPECT_TRUE(saw(id, PJSIP_INV_STATE_CONNECTING));
        EXPECT_TRUE(peerSaw("INVITE AudioCall GSLBRelayPath"));
        EXPECT_NE(peerInviteText.find("P-SDK-NetType: nt_unknown"), std::string::npos);
        EXPECT_EQ(pjsua_call_get_count(), 1u);
        pjsua_call_info ci;
        ASSERT_EQ(pjsua_call_get_info(id, &ci), PJ_SUCCESS);
        EXPECT_EQ(ci.role, PJSIP_ROLE_UAC);
        EXPECT_EQ(ci.setting.aud_enabled, 1u);
        EXPECT_EQ(ci.setting.req_auto_answer, weHangUp ? 3u : 0u) << "taken from the 2xx";
        EXPECT_EQ(ci.cancelling, 0);
        EXPECT_NE(ci.remote_target.find("bob@127.0.0.1"), std::string::npos);

        if (weHangUp) {
            ASSERT_EQ(pjsua_call_hangup(id, 0, {}, nullptr), PJ_SUCCESS);
        } else {
            peerHangsUp();
        }
        // Waits for both ends. The side that hangs up and the side that is told do not finish in
        // the same turn, and the checks below read results of both.
        ASSERT_TRUE(pumpUntil([&] { return saw(id, PJSIP_INV_STATE_DISCONNECTED) && !peerInv; }));
        EXPECT_EQ(last(id)->last_status, 200);
        EXPECT_EQ(peerCause, 200);
        EXPECT_FALSE(pjsua_call_is_active(id));
        EXPECT_EQ(pjsua_call_get_count(), 0u);
        // An id in range whose call has ended gives PJSIP_ESESSIONTERMINATED, unlike an id out of
        // range, which gives PJ_EINVAL.
        EXPECT_EQ(pjsua_call_get_info(id, &ci), PJSIP_ESESSIONTERMINATED);
    }
}

TEST_F(Flows, OutgoingCallRefusedOrCancelled)
{
    // Refused by the peer.
    peerAnswer = PeerAnswer::Refuse486;
    pjsua_call_id id = PJSUA_INVALID_ID;
    ASSERT_EQ(pjsua_call_make_call(acc, peerUri(), nullptr, nullptr, nullptr, &id), PJ_SUCCESS);
    ASSERT_TRUE(pumpUntil([&] { return saw(id, PJSIP_INV_STATE_DISCONNECTED); }));
    EXPECT_EQ(last(id)->last_status, 486);

    // Cancelled while ringing: code 0 is 487.
    peerAnswer = PeerAnswer::Ring;
    ASSERT_EQ(pjsua_call_make_call(acc, peerUri(), nullptr, nullptr, nullptr, &id), PJ_SUCCESS);
    // Ringing has to be seen before the hang-up, so that the INVITE has its provisional answer and
    // can be ended with CANCEL.
    ASSERT_TRUE(pumpUntil([&] { return saw(id, PJSIP_INV_STATE_EARLY); }));
    EXPECT_EQ(pjsua_call_send_app_info(id, "{}"), PJ_EIGNORED) << "not sent before the call is confirmed";
    ASSERT_EQ(pjsua_call_hangup(id, 0, {}, nullptr), PJ_SUCCESS);
    ASSERT_TRUE(pumpUntil([&] { return saw(id, PJSIP_INV_STATE_DISCONNECTED) && !peerInv; }));
    EXPECT_EQ(last(id)->last_status, 487);
    EXPECT_EQ(peerCause, 487);
    EXPECT_TRUE(peerSaw("CANCEL"));
}

TEST_F(Flows, IncomingCallsAndTheAutomatic183)
{
    struct Case {
        const char* name;
        std::vector<const char*> flags;
        int appAnswer;
        std::vector<int> answers; // what the peer sees
    };
    // The application's own answer goes out before the automatic one: with 180 the 183 still
    // follows, with 200 it is dropped because the call is already answered. Without the flag
    // nothing but the 100 is expected.
    const Case cases[] = {
        {"earlyMedia, no answer", {"earlyMedia"}, 0, {100, 183}},
        {"earlyMedia, 180 answered", {"earlyMedia"}, 180, {100, 180, 183}},
        {"earlyMedia, 200 answered", {"earlyMedia"}, 200, {100, 200}},
        {"no flag", {}, 0, {100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        // inviteAnswers reads this list, so it must hold the answers of the current call alone.
        peerResponses.clear();
        incoming = PJSUA_INVALID_ID;
        incomingAnswer = c.appAnswer;
        peerCalls(c.flags);
        ASSERT_TRUE(pumpUntil([&] { return inviteAnswers().size() >= c.answers.size(); }));
        EXPECT_EQ(inviteAnswers(), c.answers);
        pjsua_call_info ci;
        ASSERT_EQ(pjsua_call_get_info(incoming, &ci), PJ_SUCCESS);
        EXPECT_EQ(ci.role, PJSIP_ROLE_UAS);
        // The channel flag follows the INVITE: 1 for the three cases with "earlyMedia", 0 for the
        // one without.
        EXPECT_EQ(ci.any_channel, c.flags.empty() ? 0 : 1);
        // Code 0 ends a confirmed call with BYE (200) and an unanswered one with 603.
        const bool answered = c.appAnswer == 200;
        // The 200 was sent from the callback, but the hang-up must wait for the ACK on both sides;
        // this case is to show the end of a confirmed call, with 200 and not 603.
        if (answered) {
            ASSERT_TRUE(pumpUntil([&] { return peerInv && peerInv->state == PJSIP_INV_STATE_CONFIRMED &&
                                               saw(incoming, PJSIP_INV_STATE_CONFIRMED); }));
        }
        ASSERT_EQ(pjsua_call_hangup(incoming, 0, {}, nullptr), PJ_SUCCESS);
        ASSERT_TRUE(pumpUntil([&] { return saw(incoming, PJSIP_INV_STATE_DISCONNECTED) && !peerInv; }));
        EXPECT_EQ(peerCause, answered ? 200 : 603);
    }
}

// The INVITE's transaction answers 100 before the offer is read and the session is made: an offer the
// user agent refuses still gets its 100 first, then the 400 from the call's dialog with the reason.
TEST_F(Flows, AnIncomingInviteGets100BeforeItsOfferIsRead)
{
    struct Case {
        const char* name;
        std::string sdp;
        std::string refusal; // the reason of the 400, empty: the call reaches the application
    };
    // A well-formed session part with no "m=" line. It parses, so it passes the check that the
    // second case fails and is refused for the missing media, with a reason of its own.
    const std::string head = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n";
    const Case cases[] = {
        {"an offer the call takes", kPeerSdp, ""},
        {"an offer that does not parse", "v=0\r\nnot a description\r\n", "Bad SDP in incoming INVITE"},
        {"an offer without a media line", head, "Missing media in SDP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        peerReasons.clear();
        // The refused cases wait for this to change from 0, so the code of the case before must
        // not remain.
        peerCause = 0;
        incoming = PJSUA_INVALID_ID;
        peerInvites({}, &c.sdp);
        if (c.refusal.empty()) {
            ASSERT_TRUE(pumpUntil([&] { return incoming != PJSUA_INVALID_ID && !peerReasons.empty(); }));
            EXPECT_EQ(peerReasons, std::vector<std::string>{"INVITE 100 Trying"});
            ASSERT_EQ(pjsua_call_hangup(incoming, 0, {}, nullptr), PJ_SUCCESS);
            ASSERT_TRUE(pumpUntil([&] { return saw(incoming, PJSIP_INV_STATE_DISCONNECTED) && !peerInv; }));
        } else {
            ASSERT_TRUE(pumpUntil([&] { return peerCause != 0; }));
            // The reason phrase is compared with the code, because both refusals are 400 and the
            // phrase alone tells a parse error from missing media.
            EXPECT_EQ(std::to_string(peerCause) + " " + peerCauseText, "400 " + c.refusal);
            // The 100 came first, and the call never reached the application.
            ASSERT_FALSE(peerReasons.empty());
            EXPECT_EQ(peerReasons.front(), "INVITE 100 Trying");
            EXPECT_EQ(incoming, PJSUA_INVALID_ID);
        }
        // No call of the user agent is left over: a refused INVITE frees its call record.
        EXPECT_TRUE(pumpUntil([] { return pjsua_call_get_count() == 0; }));
    }
}

TEST_F(Flows, InfoRequestsOfTheCall)
{
    pjsua_call_id id = confirmedOutgoing();
    ASSERT_NE(id, PJSUA_INVALID_ID);
    const std::string json = "{\"type\":301,\"info\":{\"devicetype\":1,\"camera\":1,\"facing\":0,\"rotate\":0}}";
    const std::string pause = "<?xml version=\"1.0\" encoding=\"utf-8\" ?><media_control><vc_primitive><to_decoder>"
                              "<pause/></to_decoder></vc_primitive></media_control>";
    // Six requests are sent without polling in between. The answers are compared by position, so
    // the order here must match the list of codes below.
    peerInfo("application", "app_info+json", json);
    peerInfo("application", "media_control+xml", pause);
    // Well-formed XML without a known command: 400, unlike the 415 for a body of another type.
    peerInfo("application", "media_control+xml", "<media_control><unknown/></media_control>");
    peerInfo("application", "media_control+xml",
             "<media_control><vc_primitive><to_encoder><picture_fast_update/></to_encoder></vc_primitive></media_control>");
    // Bodies of types the call does not take: 415 naming the types it takes (RFC 6086 4.2.2).
    peerInfo("application", "dtmf-relay", "Signal=5\r\nDuration=160\r\n");
    peerInfo("text", "plain", "hello");
    ASSERT_TRUE(pumpUntil([&] { return finalCodes("INFO").size() == 6; }));
    EXPECT_EQ(finalCodes("INFO"), (std::vector<int>{200, 200, 400, 200, 415, 415}));
    const std::string accept = "415 Accept: application/app_info+json, application/media_control+xml";
    // The two answers with an Accept header are the last of six. The wait above has made sure that
    // they are there.
    EXPECT_EQ(std::vector<std::string>(peerInfoAnswers.end() - 2, peerInfoAnswers.end()),
              (std::vector<std::string>{accept, accept}));
    EXPECT_EQ(appInfos, std::vector<std::string>{json});
    // Three media_control bodies were sent, but just one reaches the application's callback, with
    // operation 0. The unknown one is refused, and the other accepted one causes no callback.
    EXPECT_EQ(mediaControls, std::vector<int>{0});

    // Ours to the peer, with the final answer reported.
    EXPECT_EQ(pjsua_call_send_app_info(id, "{\"info\":{\"microphone\":1},\"type\":401}\n"), PJ_SUCCESS);
    pjsua_msg_data md;
    md.content_type = "application/app_info+json";
    md.msg_body = "{}";
    // The fixture pointer goes along as user data and has to come back with the final status. The
    // request before it has none, so its entry ends without "mine", and its trailing newline shows
    // that the body is sent unchanged.
    EXPECT_EQ(pjsua_call_send_request(id, "INFO", &md, this), PJ_SUCCESS);
    ASSERT_TRUE(pumpUntil([&] { return infoStatus.size() == 2; }));
    EXPECT_EQ(infoStatus, (std::vector<std::string>{"{\"info\":{\"microphone\":1},\"type\":401}\n 202", "{} 202 mine"}));
    EXPECT_EQ(peerRxBodies.back(), "{}");
}

// The same fixture with the two INFO callbacks left unset: the user agent has to accept the
// requests although nobody takes their content.
struct FlowsWithoutInfoCallbacks : Flows {
    void SetUp() override
    {
        // Must come before the base set-up, which reads it while filling the configuration.
        infoCallbacks = false;
        Flows::SetUp();
    }
};

TEST_F(FlowsWithoutInfoCallbacks, InfoIsAnsweredAnyway)
{
    ASSERT_NE(confirmedOutgoing(), PJSUA_INVALID_ID);
    peerInfo("application", "app_info+json", "{}");
    peerInfo("application", "media_control+xml",
             "<media_control><vc_primitive><to_decoder><resume/></to_decoder></vc_primitive></media_control>");
    ASSERT_TRUE(pumpUntil([&] { return finalCodes("INFO").size() == 2; }));
    EXPECT_EQ(finalCodes("INFO"), (std::vector<int>{200, 200}));
    EXPECT_TRUE(appInfos.empty());
    EXPECT_TRUE(mediaControls.empty());
}

TEST_F(Flows, MediaChangeUpdateCarriesChangedMediaOnlyWithOption1)
{
    pjsua_call_id id = confirmedOutgoing();
    ASSERT_NE(id, PJSUA_INVALID_ID);
    pjsua_call_setting opt;
    pjsua_call_setting_default(&opt);
    opt.aud_enabled = 1;
    ASSERT_EQ(pjsua_call_update3(id, &opt, 1, nullptr), PJ_SUCCESS);
    // Taken before the first poll after the update, so the answer cannot have been counted yet.
    // Waiting for a higher count shows that the exchange has ended; an update during a running one
    // would give PJ_EPENDING.
    const int before = mediaStates;
    ASSERT_TRUE(pumpUntil([&] { return peerSaw("UPDATE ChangedMedia") && mediaStates > before; }));
    // Leaves the second update as the sole entry, so the comparison shows the plain "UPDATE" with
    // no flag left from the first.
    peerRx.clear();
    ASSERT_EQ(pjsua_call_update3(id, &opt, 0, nullptr), PJ_SUCCESS);
    ASSERT_TRUE(pumpUntil([&] { return !peerRx.empty(); }));
    EXPECT_EQ(peerRx, std::vector<std::string>{"UPDATE"});
    pjsua_call_info ci;
    ASSERT_EQ(pjsua_call_get_info(id, &ci), PJ_SUCCESS);
    EXPECT_EQ(ci.setting.aud_enabled, 1u);
}

// Media updates asked for while the call's own UPDATE waits for its answer are kept, not refused: they go
// out as one offer, with the last setting and "ChangedMedia" if any of them asked for it, as soon as the
// answer ends the running exchange (the clocks stand still, so no retry timer sends it).
TEST_F(Flows, MediaUpdatesDuringARunningExchangeGoOutAsOneOfferWhenItEnds)
{
    pjsua_call_id id = confirmedOutgoing();
    ASSERT_NE(id, PJSUA_INVALID_ID);
    peerRx.clear();
    pjsua_call_setting opt;
    pjsua_call_setting_default(&opt);
    opt.aud_enabled = 1;
    // Nothing polls between the three calls, so the answer to the first cannot arrive and the
    // other two are certain to find the exchange still running.
    ASSERT_EQ(pjsua_call_update3(id, &opt, 0, nullptr), PJ_SUCCESS);
    EXPECT_EQ(pjsua_call_update3(id, &opt, 1, nullptr), PJ_EPENDING);
    opt.aud_enabled = 0;
    // The last call asks for no flag and turns audio off. The joined offer takes audio off from
    // here and "ChangedMedia" from the call before, which shows that the setting is replaced while
    // the flag is kept.
    EXPECT_EQ(pjsua_call_update3(id, &opt, 0, nullptr), PJ_EPENDING);
    const int before = mediaStates;
    // Two updates and two media reports: one pair for the first offer, one for the joined offer.
    ASSERT_TRUE(pumpUntil([&] { return peerRx.size() == 2 && mediaStates >= before + 2; }))
        << ::testing::PrintToString(peerRx);
    EXPECT_EQ(peerRx, (std::vector<std::string>{"UPDATE", "UPDATE ChangedMedia"}));
    pjsua_call_info ci;
    ASSERT_EQ(pjsua_call_get_info(id, &ci), PJ_SUCCESS);
    EXPECT_EQ(ci.setting.aud_enabled, 0u);
    // A third UPDATE would come without any event to wait for, so the test gives it some turns to
    // appear.
    for (int i = 0; i < 20; ++i)
        poll();
    EXPECT_EQ(peerRx.size(), 2u) << "nothing more is sent";
}

// The connection that carried an account's registration breaks under a connected call of the account:
// the account registers again over a new connection, then refreshes the call's path with an UPDATE
// that carries only "reset_rt", the account's contact, and the edge proxy (marked "ob") as its first
// Route. The call stays up and ends normally.
TEST_F(Flows, CallsOfAnAccountAreRefreshedAfterItRegistersAgainOverANewConnection)
{
    const std::string edge = "sip:127.0.0.1:" + std::to_string(peerPort) + ";transport=tcp";
    // The proxy and its state are set before the account is added, since its first registration
    // goes out right afterwards.
    ASSERT_EQ(pjsua_ktrl_set_outbound_proxy(edge), PJ_SUCCESS);
    pjsua_ktrl_set_edge_proxy_known(1);
    pjsua_acc_config ac;
    ac.id = "sip:carol@127.0.0.1";
    ac.reg_uri = "sip:127.0.0.1";
    pjsua_acc_id carol = PJSUA_INVALID_ID;
    // Not made the default account, so the call below names it. It is the one account with a
    // registrar, so every REGISTER counted here is its own.
    ASSERT_EQ(pjsua_acc_add(&ac, PJ_FALSE, &carol), PJ_SUCCESS);
    ASSERT_TRUE(pumpUntil([&] { return peerRegisters == 1; }));
    pjsua_call_id id = PJSUA_INVALID_ID;
    ASSERT_EQ(pjsua_call_make_call(carol, peerUri(), nullptr, nullptr, nullptr, &id), PJ_SUCCESS);
    ASSERT_TRUE(pumpUntil([&] { return saw(id, PJSIP_INV_STATE_CONFIRMED) && peerInv &&
                                       peerInv->state == PJSIP_INV_STATE_CONFIRMED; }));
    ASSERT_FALSE(peerSaw("UPDATE reset_rt")) << "a registration over the same connection refreshes nothing";

    ASSERT_NE(peerRegConn, nullptr);
    // Broken from the peer's side, so the user agent learns of it as a closed connection. The
    // pointer is not usable from here until the next REGISTER stores the new connection.
    peerRegConn->destroy();
    ASSERT_TRUE(pumpUntil([&] { return peerRegisters >= 2 && peerSaw("UPDATE reset_rt"); }))
        << peerRegisters << " " << ::testing::PrintToString(peerRx);
    // The account's contact (only the Contact carries its address).
    EXPECT_NE(peerUpdateText.find("<sip:carol@127.0.0.1:" + std::to_string(uaPort) + ";transport=tcp>"),
              std::string::npos) << peerUpdateText;
    const size_t route = peerUpdateText.find("Route: <sip:127.0.0.1:" + std::to_string(peerPort));
    ASSERT_NE(route, std::string::npos) << peerUpdateText;
    // Cuts out the one Route line, so that ";ob" found elsewhere in the message, for example in
    // the Contact, does not count.
    const std::string routeLine = peerUpdateText.substr(route, peerUpdateText.find("\r\n", route) - route);
    EXPECT_NE(routeLine.find(";ob"), std::string::npos) << routeLine;
    EXPECT_EQ(peerUpdateText.find("relocate"), std::string::npos) << peerUpdateText;
    EXPECT_TRUE(finalCodes("UPDATE").empty()); // the peer answered, it did not ask

    // A later registration without a broken connection refreshes nothing more.
    const size_t updates = std::count(peerRx.begin(), peerRx.end(), "UPDATE reset_rt");
    ASSERT_EQ(pjsua_acc_force_reg(carol), PJ_SUCCESS);
    // Exactly 3: the first registration, the one after the break, and this forced one over the
    // connection that still stands.
    ASSERT_TRUE(pumpUntil([&] { return peerRegisters == 3; }));
    for (int i = 0; i < 20; ++i)
        poll();
    EXPECT_EQ(static_cast<size_t>(std::count(peerRx.begin(), peerRx.end(), "UPDATE reset_rt")), updates);

    EXPECT_EQ(pjsua_call_hangup(id, 0, {}, nullptr), PJ_SUCCESS);
    ASSERT_TRUE(pumpUntil([&] { return saw(id, PJSIP_INV_STATE_DISCONNECTED) && !peerInv; }));
    EXPECT_TRUE(peerSaw("BYE"));
    // The shut-down (TearDown) unregisters the still registered account.
}

TEST_F(Flows, CallIdsPastMaxCallsAreRefused)
{
    pjsua_call_id id = confirmedOutgoing();
    // The slot must be 0, so that of the two slots 1 is the one left for the second call below.
    ASSERT_EQ(id, 0);
    pjsua_call_setting opt;
    pjsua_call_setting_default(&opt);
    pjsua_call_info ci;
    // -1 lies below the range and 2 is the first id past max_calls = 2. Each function has to
    // refuse them before it looks up a call.
    for (pjsua_call_id bad : {-1, 2, 63, 64}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(pjsua_call_hangup(bad, 0, {}, nullptr), PJ_EINVAL);
        EXPECT_EQ(pjsua_call_answer(bad, 200, {}, nullptr), PJ_EINVAL);
        EXPECT_EQ(pjsua_call_update3(bad, &opt, 1, nullptr), PJ_EINVAL);
        EXPECT_EQ(pjsua_call_send_app_info(bad, "{}"), PJ_EINVAL);
        EXPECT_EQ(pjsua_call_get_info(bad, &ci), PJ_EINVAL);
        EXPECT_FALSE(pjsua_call_is_active(bad));
    }
    pjsua_call_id second = PJSUA_INVALID_ID, third = PJSUA_INVALID_ID;
    // Both failures come while slot 1 is free. The next call still gets id 1, which shows that a
    // failed attempt keeps no slot.
    EXPECT_EQ(pjsua_call_make_call(acc, "not a uri", nullptr, nullptr, nullptr, &third), PJSIP_EINVALIDREQURI);
    EXPECT_EQ(pjsua_call_make_call(7, peerUri(), nullptr, nullptr, nullptr, &third), PJ_EINVALIDOP);
    // The second slot is free, a third call finds none.
    peerAnswer = PeerAnswer::Ring;
    ASSERT_EQ(pjsua_call_make_call(acc, peerUri(), nullptr, nullptr, nullptr, &second), PJ_SUCCESS);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(pjsua_call_make_call(acc, peerUri(), nullptr, nullptr, nullptr, &third), PJ_ETOOMANY);
}

TEST_F(Flows, TwoCodecsInTheAnswerAreLockedToOne)
{
    std::string two = kPeerSdp2;
    // The new description replaces the one from SetUp before the call starts; the old one stays in
    // pool until TearDown.
    ASSERT_EQ(pjmedia_sdp_parse(pool, pj_strdup_sv(pool, two).data(), two.size(), &peerSdp), PJ_SUCCESS);
    ASSERT_NE(confirmedOutgoing(), PJSUA_INVALID_ID);
    ASSERT_TRUE(pumpUntil([&] { return peerSaw("UPDATE"); }));
    // The offer is the body of the last request inside the dialog, here the UPDATE. The reference
    // stays good because nothing polls after this and so nothing is added to the list.
    const std::string& offer = peerRxBodies.back();
    pjmedia_sdp_session* sdp = nullptr;
    ASSERT_EQ(pjmedia_sdp_parse(pool, pj_strdup_sv(pool, offer).data(), offer.size(), &sdp), PJ_SUCCESS);
    ASSERT_GT(sdp->media_count, 0u);
    const pjmedia_sdp_media* audio = sdp->media[0];
    std::vector<std::string> codecs;
    // telephone-event is not an audio codec and may stay beside the chosen one, so it is skipped.
    // A format without a readable rtpmap counts as a codec; r is read just after the parse has
    // filled it.
    for (unsigned k = 0; k < audio->desc.fmt_count; ++k) {
        const pjmedia_sdp_attr* a = pjmedia_sdp_media_find_attr(audio, "rtpmap", audio->desc.fmt[k]);
        pjmedia_sdp_rtpmap r;
        if (!a || pjmedia_sdp_attr_get_rtpmap(a, &r) != PJ_SUCCESS || r.enc_name != "telephone-event")
            codecs.push_back(std::string(audio->desc.fmt[k]));
    }
    EXPECT_EQ(codecs, std::vector<std::string>{"83"}) << offer;
}

TEST_F(Flows, EventLogLinesOfACallAndTheRotationAtItsEnd)
{
    namespace fs = std::filesystem;
    // The process id keeps test runs at the same time apart. What an earlier run with the same id
    // left is removed first, because a failed ASSERT ends the test before the clean-up at its end.
    fs::path dir = fs::temp_directory_path() / ("pjsua_call_evlog_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    ktrl::EventLog::Options o;
    o.dir = dir.string();
    ASSERT_EQ(ktrl::event_log().open(o), PJ_SUCCESS);
    pjsua_call_id id = confirmedOutgoing();
    ASSERT_NE(id, PJSUA_INVALID_ID);
    ASSERT_EQ(pjsua_call_hangup(id, 0, {}, nullptr), PJ_SUCCESS);
    ASSERT_TRUE(pumpUntil([&] { return saw(id, PJSIP_INV_STATE_DISCONNECTED); }));
    // The call's end has moved the finished log to a file of its own; the lines are read from that
    // file.
    std::vector<std::string> rotated = ktrl::event_log().rotated_files();
    ktrl::event_log().close();
    ASSERT_EQ(rotated.size(), 1u) << "the event log is set aside when the call ends";
    std::ifstream in(rotated[0], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string events = text.str();
    size_t at = 0;
    for (const char* line : {" e $MakeCall$1$0 bob|Making call with acc #0 to sip:bob@", " e $Calling$0$1 call state change to calling",
                             " e $Ringing$0$1 call start ringing", " e $Connecting$0$1 call state change to connecting",
                             " e $Confirmed$0$1 call state change to confirmed", " e $UserHangup$1$1 Call 0 hanging up: code=0..",
                             " e $CallEndReason$0$1 call disconnected code:200 Reason:Normal call clearing",
                             " e $CallDis$0$2 call state change to disconnected"}) {
        // Each search starts where the line before was found, so the lines must appear in this
        // order. When one is missing the position stays, and the lines after it are still checked.
        size_t next = events.find(line, at);
        EXPECT_NE(next, std::string::npos) << line << "\n" << events;
        if (next != std::string::npos)
            at = next;
    }
    fs::remove_all(dir);
}

TEST_F(Flows, AnswerCarriesTheRelayFlagOnlyWithAUsableRelayPath)
{
    struct Case {
        const char* name;
        std::vector<const char*> flags;
        const char* vr;
        const char* answer;
    };
    const Case cases[] = {
        {"marked with a unicast path", {"GSLBRelayPath"}, " 1;1;10.1.2.3", "200 GSLBRelayPath ReqAutoAnswer: 2"},
        {"marked with a multicast path", {"GSLBRelayPath"}, " 1;1;239.1.2.3", "200 ReqAutoAnswer: 2"},
        {"path without the mark", {}, " 1;1;10.1.2.3", "200 ReqAutoAnswer: 2"},
    };
    incomingAnswer = 200;
    answerOpt.req_auto_answer = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A session-level attribute: before the media line.
        const std::string base = kPeerSdp;
        // Splits the description at its first "m=" and puts the attribute between the two parts.
        // After the media line it would belong to the audio line and not to the session.
        std::string sdp = base.substr(0, base.find("m=")) + "a=VR:" + c.vr + "\r\n" + base.substr(base.find("m="));
        ASSERT_EQ(pjmedia_sdp_parse(pool, pj_strdup_sv(pool, sdp).data(), sdp.size(), &peerSdp), PJ_SUCCESS);
        peerResponseText.clear();
        incoming = PJSUA_INVALID_ID;
        peerCalls(c.flags);
        // A first digit of 2 picks the final success answer; the 100 before it must not end the
        // wait.
        ASSERT_TRUE(pumpUntil([&] { return !peerResponseText.empty() && peerResponseText.back()[0] == '2'; }));
        EXPECT_EQ(peerResponseText.back(), c.answer);
        ASSERT_TRUE(pumpUntil([&] { return saw(incoming, PJSIP_INV_STATE_CONFIRMED); }));
        ASSERT_EQ(pjsua_call_hangup(incoming, 0, {}, nullptr), PJ_SUCCESS);
        ASSERT_TRUE(pumpUntil([&] { return saw(incoming, PJSIP_INV_STATE_DISCONNECTED) && !peerInv; }));
    }
}

TEST_F(Flows, IncomingCallWithoutAFreeSlotIsRefused486)
{
    peerAnswer = PeerAnswer::Ring;
    pjsua_call_id a = PJSUA_INVALID_ID, b = PJSUA_INVALID_ID;
    ASSERT_EQ(pjsua_call_make_call(acc, peerUri(), nullptr, nullptr, nullptr, &a), PJ_SUCCESS);
    ASSERT_EQ(pjsua_call_make_call(acc, peerUri(), nullptr, nullptr, nullptr, &b), PJ_SUCCESS);
    // Both slots have to be taken by ringing calls before the third INVITE is sent.
    ASSERT_TRUE(pumpUntil([&] { return saw(a, PJSIP_INV_STATE_EARLY) && saw(b, PJSIP_INV_STATE_EARLY); }));
    std::string me = "sip:bob@127.0.0.1:" + std::to_string(peerPort) + ";transport=tcp";
    std::string target = "sip:alice@127.0.0.1:" + std::to_string(uaPort) + ";transport=tcp";
    pjsip_dialog* dlg = nullptr;
    ASSERT_EQ(pjsip_dlg_create_uac(pjsip_ua_instance(peer), "<sip:bob@127.0.0.1>", "<" + me + ">",
                                   "<sip:alice@127.0.0.1>", target, &dlg),
              PJ_SUCCESS);
    // A local session, so peerInv goes on naming the ringing call. peerOnState still reports this
    // one's end through peerCause.
    pjsip_inv_session* inv = nullptr;
    ASSERT_EQ(pjsip_inv_create_uac(dlg, peerSdp, 0, &peerDeadline, &inv), PJ_SUCCESS);
    pjsip_tx_data* t = nullptr;
    ASSERT_EQ(pjsip_inv_invite(inv, &t), PJ_SUCCESS);
    ASSERT_EQ(pjsip_inv_send_msg(inv, t), PJ_SUCCESS);
    peerCause = 0;
    ASSERT_TRUE(pumpUntil([&] { return peerCause != 0; }));
    EXPECT_EQ(peerCause, 486);
    EXPECT_EQ(incoming, PJSUA_INVALID_ID);
}

// A peer's re-INVITE that adds a line is answered line for line: the answer must carry as many lines as
// the offer, so the call's media set-up has to take in the new line before the answer is built.
TEST_F(Flows, ReofferThatAddsALineIsAnsweredLineForLine)
{
    ASSERT_NE(confirmedOutgoing(), PJSUA_INVALID_ID);
    const pjmedia_sdp_session* current = nullptr;
    ASSERT_EQ(pjmedia_sdp_neg_get_active_local(peerInv->neg, &current), PJ_SUCCESS);
    // The peer's lines as they stand (the version moved on), plus one more video line.
    pjmedia_sdp_session* offer = pjmedia_sdp_session_clone(pool, current);
    ++offer->origin.version;
    const std::string extra = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                              "m=video 46004 RTP/AVP 97\r\na=rtpmap:97 H264/90000\r\n";
    pjmedia_sdp_session* video = nullptr;
    ASSERT_EQ(pjmedia_sdp_parse(pool, pj_strdup_sv(pool, extra).data(), extra.size(), &video), PJ_SUCCESS);
    // The line is shared, not copied; both descriptions come from pool, so it stays valid.
    offer->media[offer->media_count++] = video->media[0];
    const unsigned lines = offer->media_count;

    pjsip_tx_data* t = nullptr;
    ASSERT_EQ(pjsip_inv_reinvite(peerInv, {}, offer, &t), PJ_SUCCESS);
    ASSERT_EQ(pjsip_inv_send_msg(peerInv, t), PJ_SUCCESS);
    // The first INVITE was received by the peer, so the one INVITE answer in its list belongs to
    // the re-INVITE. The negotiation must also be done, or the active remote description would
    // still be the old one.
    ASSERT_TRUE(pumpUntil([&] { return !finalCodes("INVITE").empty() && finalCodes("INVITE").back() == 200 &&
                                       pjmedia_sdp_neg_get_state(peerInv->neg) == PJMEDIA_SDP_NEG_STATE_DONE; }));
    const pjmedia_sdp_session* answer = nullptr;
    // The peer made the offer, so the user agent's answer is the active remote description on this
    // side.
    ASSERT_EQ(pjmedia_sdp_neg_get_active_remote(peerInv->neg, &answer), PJ_SUCCESS);
    EXPECT_EQ(answer->media_count, lines);
    ASSERT_NE(peerInv, nullptr);
    EXPECT_EQ(peerInv->state, PJSIP_INV_STATE_CONFIRMED);
}
