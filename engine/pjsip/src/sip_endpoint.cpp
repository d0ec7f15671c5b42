/*
 * Owns the event loop, timer heap, transport manager and module list of a SIP endpoint, and
 * builds, addresses and sends its messages. A received message goes from the transport manager to
 * onRx, which settles parse errors and unsupported extensions, then offers it to the modules in
 * ascending priority until one takes it. An outgoing message passes the same modules in the
 * opposite order through pjsip_endpt_on_tx. Nothing moves unless pjsip_endpt_handle_events or its
 * counting variant is called again and again, as that runs timers, sockets and name lookups. The
 * module list, the id table and the capability lists share mod_lock, while the resolver has a lock
 * of its own. Requests are created first, then prepared (next hop, Via, transport) and then sent.
 */
#include "pjsip/sip_endpoint.h"
#include "pjsip/sip_bin.h"
#include "pjsip/sip_bin_transport.h"
#include "pjsip/sip_errno.h"
#include "pjsip/sip_parser.h"
#include "pjsip/sip_service_hdr.h"
#include "sip_internal.h"

#include "pjlib/log.h"
#include "pjlib/rand.h"
#include "pjlib/string.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {
constexpr const char* THIS_FILE = "sip_endpoint.c";
}

// The raw pointers are released by pjsip_endpt_destroy, not by the destructor. Members are
// destroyed in reverse order of declaration, so the resolver, which uses io, must stay declared
// after it.
struct pjsip_endpoint {
    char name[32] = {};
    asio::io_context io;
    // Keeps io from running out of work. Without it an idle loop would count as finished, and a
    // timed wait would return at once instead of sleeping.
    asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
    pj_timer_heap_t* timer_heap = nullptr;
    pjsip_tpmgr* tpmgr = nullptr;
    // The resolver of next-hop names (created on first use) and its generation: a lookup that
    // started before the resolver was destroyed answers PJ_ECANCELLED.
    std::mutex resolver_lock;
    std::unique_ptr<asio::ip::udp::resolver> resolver;
    unsigned long resolver_gen = 0;
    // load, start, stop and unload run with this lock held, so a module that calls back from them,
    // say to add a capability, locks it again on the same thread. A plain mutex would deadlock
    // there.
    std::recursive_mutex mod_lock;
    pjsip_module modules; // sentinel, priority order
    // Indexed by the module's id; null marks a free slot.
    pjsip_module* by_id[PJSIP_MAX_MODULE] = {};
    // Tokens of Allow, Accept and Supported (guarded by mod_lock).
    std::vector<std::string> capabilities[3];
};

namespace {

// True for a Via that is held as plain text instead of a parsed Via header. "v" is the compact
// form of the name.
bool isRawVia(const pjsip_hdr* h)
{
    return h->type == PJSIP_H_OTHER && (pj_iequals(h->name, "Via") || pj_iequals(h->name, "v"));
}

// A request with a header that does not parse (kept as text by the transport): 400, when its Call-ID,
// From, To and CSeq parsed and it has a Via. The Vias go back as they were written; the answer goes where
// the top Via says when it parsed, else to the sender.
void refuseUnparsed(pjsip_endpoint* endpt, pjsip_rx_data* rdata)
{
    const pjsip_msg* msg = rdata->msg_info.msg;
    const pjsip_hdr* top = nullptr;
    // The header list is circular with msg->hdr as its sentinel, so the walk ends when it is back
    // there. It covers all Vias, as each of them would be copied into the answer.
    for (const pjsip_hdr* h = msg->hdr.next; h != &msg->hdr; h = h->next) {
        if (h->type != PJSIP_H_VIA && !isRawVia(h))
            continue;
        if (!top)
            top = h;
        if (h->type != PJSIP_H_VIA &&
            static_cast<const pjsip_generic_string_hdr*>(h)->hvalue.find('\0') != std::string_view::npos)
            return;  // nothing with a NUL byte in it is sent back
    }
    // Without a Via there is nothing to tell where the answer goes, and an ACK is never answered.
    if (!top || msg->line.req.method.id == PJSIP_ACK_METHOD)
        return;
    pjsip_response_addr res;
    // The parsed fields may be used for routing here, but only after the check of the message has
    // passed; a failure of either call drops the request without an answer.
    if (top->type == PJSIP_H_VIA) {
        if (pjsip_rdata_check_and_fix(rdata) != PJ_SUCCESS || pjsip_get_response_addr(rdata, &res) != PJ_SUCCESS)
            return;
    } else {
        // With the top Via kept as text there are no received or rport values to read, and a
        // parsed Via further down belongs to another hop. The headers the answer needs are
        // therefore checked by hand, and the address comes from the connection or the packet.
        const auto& mi = rdata->msg_info;
        if (!mi.cid || mi.cid->id.empty() || !mi.from || !mi.to || !mi.cseq)
            return;
        pjsip_transport* tp = rdata->tp_info.transport;
        res.transport = tp;
        // A reliable transport answers on its own connection, so its remote end is the address; a
        // datagram goes back to its source.
        res.addr = PJSIP_TRANSPORT_IS_RELIABLE(tp) ? tp->remote : rdata->pkt_info.src_addr;
    }
    pjsip_tx_data* t = nullptr;
    if (pjsip_endpt_create_response(endpt, rdata, PJSIP_SC_BAD_REQUEST, {}, &t) != PJ_SUCCESS)
        return;
    pjsip_endpt_send_response(endpt, &res, t, nullptr, nullptr);
    pjsip_tx_data_dec_ref(t);
}

// A request other than ACK and CANCEL that requires an extension this endpoint does not list as supported:
// 420 naming those extensions in Unsupported. True when it was refused.
bool refuseUnsupportedRequire(pjsip_endpoint* endpt, pjsip_rx_data* rdata)
{
    const pjsip_msg* msg = rdata->msg_info.msg;
    if (msg->line.req.method.id == PJSIP_ACK_METHOD || msg->line.req.method.id == PJSIP_CANCEL_METHOD)
        return false;
    std::string unsupported;
    {
        std::lock_guard lock(endpt->mod_lock);
        // Slot 2 holds the Supported tokens, as capability_slot assigns them. When it is empty,
        // every required extension is refused.
        const std::vector<std::string>& supported = endpt->capabilities[2];
        // Require may occur more than once, so the search goes on from h->next. With "100rel"
        // supported, "Require: 100rel, foo" and "Require: bar" leave "foo, bar". Case is ignored.
        for (auto* h = static_cast<const pjsip_require_hdr*>(pjsip_msg_find_hdr(msg, PJSIP_H_REQUIRE, nullptr)); h;
             h = static_cast<const pjsip_require_hdr*>(pjsip_msg_find_hdr(msg, PJSIP_H_REQUIRE, h->next)))
            for (unsigned i = 0; i < h->count; ++i)
                if (std::none_of(supported.begin(), supported.end(),
                                 [&](const std::string& s) { return pj_iequals(s, h->values[i]); }))
                    unsupported += (unsupported.empty() ? "" : ", ") + std::string(h->values[i]);
    }
    if (unsupported.empty())
        return false;
    pjsip_tx_data* t = nullptr;
    if (pjsip_endpt_create_response(endpt, rdata, PJSIP_SC_BAD_EXTENSION, {}, &t) == PJ_SUCCESS) {
        // The text is copied into the response's pool because the local string ends with this
        // function.
        pjsip_msg_add_hdr(t->msg, pjsip_generic_string_hdr_create(t->pool, "Unsupported", pj_strdup_sv(t->pool, unsupported)));
        pjsip_endpt_send_response2(endpt, rdata, t, nullptr, nullptr);
        pjsip_tx_data_dec_ref(t);
    }
    // True even when no answer could be built: the request must not reach the modules in either
    // case.
    return true;
}

// The receive callback given to the transport manager. The order of the steps matters: the code
// after the two status checks takes a complete, parsed message for granted, and modules see a
// request only after its Require headers were accepted.
void onRx(pjsip_endpoint* endpt, pj_status_t status, pjsip_rx_data* rdata)
{
    if (status == PJSIP_EINVALIDHDR && rdata->msg_info.msg) {
        refuseUnparsed(endpt, rdata);
        return;
    }
    if (status != PJ_SUCCESS) {
        PJ_LOG(3, (THIS_FILE, "Error processing packet from %s:%d: %s", rdata->pkt_info.src_name,
                   rdata->pkt_info.src_port, pj_strerror(status).c_str()));
        // A request that parsed but lacks required headers gets no answer we could route reliably;
        // it is dropped like any unreadable packet.
        return;
    }
    pjsip_msg* msg = rdata->msg_info.msg;
    // The service's edge says in its answer to a registration whether it takes compressed bodies.
    if (msg->type == PJSIP_RESPONSE_MSG && msg->line.status.code / 100 == 2 && rdata->msg_info.cseq &&
        rdata->msg_info.cseq->method.id == PJSIP_REGISTER_METHOD)
        pjsip_tpmgr_set_deflate_peer(endpt->tpmgr, rdata->pkt_info.src_addr,
                                     pjsip_msg_has_ktrl_flag(msg, "compression") == 1);
    // Comes before the module chain, so a module need not check Require itself.
    if (msg->type == PJSIP_REQUEST_MSG && refuseUnsupportedRequire(endpt, rdata))
        return;
    // The modules are copied under the lock and called without it, so a handler may register or
    // unregister modules without upsetting this walk. A module taken off the list meanwhile is
    // still in the copy, so its object has to outlive a dispatch in progress.
    std::vector<pjsip_module*> chain;
    {
        std::lock_guard lock(endpt->mod_lock);
        for (pjsip_module* m = endpt->modules.next; m != &endpt->modules; m = m->next)
            chain.push_back(m);
    }
    bool handled = false;
    // Lower priority numbers come first. A module without the matching callback is passed over,
    // and the first one to return true ends the walk.
    for (pjsip_module* m : chain) {
        if (msg->type == PJSIP_REQUEST_MSG && m->on_rx_request)
            handled = m->on_rx_request(rdata);
        else if (msg->type == PJSIP_RESPONSE_MSG && m->on_rx_response)
            handled = m->on_rx_response(rdata);
        if (handled)
            break;
    }
    // An OPTIONS request that no module took is answered here with 200 and the endpoint's
    // capabilities, so it never falls through to the 501 below.
    if (!handled && msg->type == PJSIP_REQUEST_MSG && msg->line.req.method.id == PJSIP_OPTIONS_METHOD) {
        pjsip_tx_data* t = nullptr;
        if (pjsip_endpt_create_response(endpt, rdata, 200, {}, &t) == PJ_SUCCESS) {
            pjsip_endpt_add_options_answer_hdrs(endpt, t->pool, t->msg);
            pjsip_endpt_send_response2(endpt, rdata, t, nullptr, nullptr);
            pjsip_tx_data_dec_ref(t);
        }
        return;
    }
    // An unclaimed ACK is left out because ACK gets no answer; an unclaimed response simply ends
    // here.
    if (!handled && msg->type == PJSIP_REQUEST_MSG && msg->line.req.method.id != PJSIP_ACK_METHOD) {
        PJ_LOG(4, (THIS_FILE, "%s from %s:%d was unhandled by any modules", rdata->msg_info.info.c_str(),
                   rdata->pkt_info.src_name, rdata->pkt_info.src_port));
        pjsip_endpt_respond_stateless(endpt, rdata, 501, {});
    }
}

pj_status_t onTx(pjsip_endpoint* endpt, pjsip_tx_data* tdata) { return pjsip_endpt_on_tx(endpt, tdata); }

} // namespace

asio::io_context& pjsip_endpt_io(pjsip_endpoint* endpt) { return endpt->io; }
asio::io_context* pjsip_endpt_get_ioqueue(pjsip_endpoint* endpt) { return endpt ? &endpt->io : nullptr; }

// Walks the list backwards, so the module with the lowest priority number sees an outgoing message
// last, just as it sees a received one first. The first status other than PJ_SUCCESS stops the
// walk and is returned, and the remaining modules are not asked.
pj_status_t pjsip_endpt_on_tx(pjsip_endpoint* endpt, pjsip_tx_data* tdata)
{
    std::vector<pjsip_module*> chain;
    {
        std::lock_guard lock(endpt->mod_lock);
        for (pjsip_module* m = endpt->modules.prev; m != &endpt->modules; m = m->prev)
            chain.push_back(m);
    }
    // Data without a message has no type to choose a callback by, so it passes without the modules
    // seeing it.
    if (!tdata->msg)
        return PJ_SUCCESS;
    for (pjsip_module* m : chain) {
        pj_status_t st = PJ_SUCCESS;
        if (tdata->msg->type == PJSIP_REQUEST_MSG && m->on_tx_request)
            st = m->on_tx_request(tdata);
        else if (tdata->msg->type == PJSIP_RESPONSE_MSG && m->on_tx_response)
            st = m->on_tx_response(tdata);
        if (st != PJ_SUCCESS)
            return st;
    }
    return PJ_SUCCESS;
}

// Builds the endpoint step by step and writes *out only when every step worked. The pool factory
// argument is not used.
pj_status_t pjsip_endpt_create(pj_pool_factory*, const char* name, pjsip_endpoint** out)
{
    pjsip_errno_init();
    auto* e = new (std::nothrow) pjsip_endpoint;
    if (!e)
        return PJ_ENOMEM;
    // The binary codec starts with the endpoint (right after the text parser is ready).
    pj_status_t bin = sip_bin_init(nullptr);
    // A plain delete, not pjsip_endpt_destroy: the module list is not linked yet, and destroy
    // would also call sip_bin_deinit for a codec that did not start.
    if (bin != PJ_SUCCESS) {
        delete e;
        return bin;
    }
    // A longer name is cut to 31 characters and the closing zero.
    std::snprintf(e->name, sizeof e->name, "%s", name ? name : "endpt");
    // Links the sentinel to itself. This has to come before anything that walks the list,
    // pjsip_endpt_destroy on the failure path below included.
    pj_list_init(&e->modules);
    pj_status_t st = pj_timer_heap_create(nullptr, 64, &e->timer_heap);
    // A timer scheduled from another thread (a media transport's readiness, a command) that is due before the
    // sleeping event loop would poll again wakes it.
    if (st == PJ_SUCCESS)
        pj_timer_heap_set_wakeup(e->timer_heap, [e] { asio::post(e->io, [] {}); });
    // The manager is given onRx and onTx, which walk the module list, so it is created after the
    // list is linked.
    if (st == PJ_SUCCESS)
        st = pjsip_tpmgr_create(nullptr, e, &onRx, &onTx, &e->tpmgr);
    if (st != PJ_SUCCESS) {
        pjsip_endpt_destroy(e);
        return st;
    }
    *out = e;
    return PJ_SUCCESS;
}

// The order matters. Modules go first, while transports and timers still exist for their stop and
// unload. The resolver and the transport manager follow, then the handlers they left behind are
// run, and only after that are the timer heap and the endpoint itself freed, as handlers hold the
// endpoint's address.
void pjsip_endpt_destroy(pjsip_endpoint* e)
{
    if (!e)
        return;
    // Modules unload in reverse priority order.
    while (!pj_list_empty(&e->modules)) {
        // The loop ends because each unregister takes the last module off the list. That works as
        // long as nobody changes the id of a registered module, since unregister refuses one whose
        // id and table slot disagree.
        pjsip_module* m = e->modules.prev;
        pjsip_endpt_unregister_module(e, m);
    }
    pjsip_endpt_destroy_resolver(e);
    if (e->tpmgr)
        pjsip_tpmgr_destroy(e->tpmgr);
    e->tpmgr = nullptr;
    e->work.reset();
    e->io.stop();
    // A stopped context runs nothing, so it is restarted before the poll. With the work guard
    // gone, the poll runs what is ready and does not wait.
    e->io.restart();
    e->io.poll(); // let closed sockets finish their handlers
    pj_timer_heap_destroy(e->timer_heap);
    delete e;
    // Pairs with the sip_bin_init of pjsip_endpt_create.
    sip_bin_deinit();
}

const char* pjsip_endpt_name(const pjsip_endpoint* e) { return e->name; }

// Puts a module into the id table and the ordered list. The same object or a second module of the
// same name gives PJ_EEXISTS, and a full table PJ_ETOOMANY, both before any callback of the module
// has run.
pj_status_t pjsip_endpt_register_module(pjsip_endpoint* e, pjsip_module* mod)
{
    std::lock_guard lock(e->mod_lock);
    for (pjsip_module* m = e->modules.next; m != &e->modules; m = m->next)
        if (m == mod || m->name == mod->name)
            return PJ_EEXISTS;
    int id = -1;
    // Takes the lowest free slot, so ids are used again: with 0 and 2 taken, the next module gets
    // 1.
    for (int i = 0; i < PJSIP_MAX_MODULE; ++i)
        if (!e->by_id[i]) {
            id = i;
            break;
        }
    if (id < 0)
        return PJ_ETOOMANY;
    // load and start run before the module is listed, so one that fails never receives a message.
    // During these two calls mod->id is not assigned yet.
    if (mod->load) {
        pj_status_t st = mod->load(e);
        if (st != PJ_SUCCESS)
            return st;
    }
    if (mod->start) {
        pj_status_t st = mod->start();
        if (st != PJ_SUCCESS)
            return st;
    }
    mod->id = id;
    e->by_id[id] = mod;
    pjsip_module* pos = e->modules.next;
    // Stops at the first module with a greater priority. Adding 20 to 10, 20, 30 gives 10, 20, 20,
    // 30 with the new one after the old 20, so equal priorities keep their order of registration.
    while (pos != &e->modules && pos->priority <= mod->priority)
        pos = pos->next;
    pj_list_insert_before(pos, mod);
    PJ_LOG(4, (THIS_FILE, "Module \"%.*s\" registered", static_cast<int>(mod->name.size()), mod->name.data()));
    return PJ_SUCCESS;
}

pj_status_t pjsip_endpt_unregister_module(pjsip_endpoint* e, pjsip_module* mod)
{
    std::lock_guard lock(e->mod_lock);
    // The range test comes first, as the id is then used as an index. Comparing the pointer
    // catches a module that was never registered here but carries an id in use.
    if (mod->id < 0 || mod->id >= PJSIP_MAX_MODULE || e->by_id[mod->id] != mod)
        return PJ_ENOTFOUND;
    if (mod->stop)
        mod->stop();
    if (mod->unload)
        mod->unload();
    pj_list_erase(mod);
    e->by_id[mod->id] = nullptr;
    // Makes a second unregister return PJ_ENOTFOUND and lets the module be registered again.
    mod->id = -1;
    return PJ_SUCCESS;
}

// Compares names exactly, case included. The lock is released on return, so the caller must make
// sure that the module is not unregistered while it uses the pointer.
pjsip_module* pjsip_endpt_find_module_by_name(pjsip_endpoint* e, std::string_view name)
{
    std::lock_guard lock(e->mod_lock);
    for (pjsip_module* m = e->modules.next; m != &e->modules; m = m->next)
        if (m->name == name)
            return m;
    return nullptr;
}

namespace {

// The slot and header name of a capability header type; -1 for the others.
int capability_slot(pjsip_hdr_e htype, const char** name)
{
    // The numbers index the endpoint's capabilities array. refuseUnsupportedRequire reads slot 2
    // and pjsip_endpt_add_options_answer_hdrs slot 0 directly, so a change here has to be made
    // there too.
    switch (htype) {
    case PJSIP_H_ALLOW: *name = "Allow"; return 0;
    case PJSIP_H_ACCEPT: *name = "Accept"; return 1;
    case PJSIP_H_SUPPORTED: *name = "Supported"; return 2;
    default: return -1;
    }
}

} // namespace

// Adds tokens to one of the three lists and skips those already there. The module argument is not
// used, so tokens are not tied to a module and stay when it is unregistered. A count of zero is
// accepted and changes nothing.
pj_status_t pjsip_endpt_add_capability(pjsip_endpoint* e, pjsip_module* mod, pjsip_hdr_e htype, unsigned count,
                                       const std::string_view tags[])
{
    (void)mod;
    const char* name = nullptr;
    const int slot = capability_slot(htype, &name);
    if (!e || slot < 0 || (count && !tags))
        return PJ_EINVAL;
    std::lock_guard lock(e->mod_lock);
    auto& list = e->capabilities[slot];
    // All tokens are checked before the first one is added, so a refused call leaves the list as
    // it was.
    for (unsigned i = 0; i < count; ++i) {
        // A token is one word: anything that could end the header or add another one is refused.
        if (tags[i].empty() || tags[i].find_first_of(" ,\r\n\t") != std::string_view::npos)
            return PJ_EINVAL;
    }
    for (unsigned i = 0; i < count; ++i)
        if (std::find(list.begin(), list.end(), tags[i]) == list.end())
            list.emplace_back(tags[i]);
    return PJ_SUCCESS;
}

// Builds the header anew from the current tokens, joined with ", ", in the caller's pool. Null
// means a bad argument, a header type without a slot, an empty list or a failed parse, so callers
// must test it before adding the header.
pjsip_hdr* pjsip_endpt_get_capability(pjsip_endpoint* e, pj_pool_t* pool, pjsip_hdr_e htype)
{
    const char* name = nullptr;
    const int slot = capability_slot(htype, &name);
    if (!e || !pool || slot < 0)
        return nullptr;
    std::string value;
    {
        std::lock_guard lock(e->mod_lock);
        for (const std::string& t : e->capabilities[slot])
            value += (value.empty() ? "" : ", ") + t;
    }
    if (value.empty())
        return nullptr;
    return static_cast<pjsip_hdr*>(pjsip_parse_hdr(pool, name, pj_strdup_sv(pool, value)));
}

bool pjsip_msg_takes_deflate(const pjsip_msg* msg)
{
    for (auto* h = static_cast<const pjsip_generic_string_hdr*>(pjsip_msg_find_hdr_by_name(msg, "Accept-Encoding", nullptr));
         h; h = static_cast<const pjsip_generic_string_hdr*>(pjsip_msg_find_hdr_by_name(msg, "Accept-Encoding", h->next))) {
        // Only this header kind has the hvalue read below, so the cast is valid for no other.
        if (h->vptr != &pjsip_generic_string_hdr_vptr)
            continue;
        // A list of codings, each maybe with a q value: "gzip;q=0.5, deflate".
        std::string_view v = h->hvalue;
        // For "gzip;q=0.5, deflate" the first round cuts "gzip;q=0.5" down to "gzip", which does
        // not match. The rest, " deflate", is trimmed and matches. When no comma is left, v
        // becomes empty and the loop ends.
        while (!v.empty()) {
            const std::size_t comma = v.find(',');
            std::string_view item = v.substr(0, comma);
            v = comma == std::string_view::npos ? std::string_view{} : v.substr(comma + 1);
            item = item.substr(0, item.find(';'));
            const std::size_t b = item.find_first_not_of(" \t");
            const std::size_t e = item.find_last_not_of(" \t");
            // b is npos for an item of nothing but blanks, as between two commas; such an item is
            // skipped before the positions are used.
            if (b != std::string_view::npos && pj_iequals(item.substr(b, e - b + 1), "deflate"))
                return true;
        }
    }
    return false;
}

void pjsip_endpt_add_options_answer_hdrs(pjsip_endpoint* e, pj_pool_t* pool, pjsip_msg* msg)
{
    std::string allow;
    {
        std::lock_guard lock(e->mod_lock);
        // Works on a copy, so the methods added below appear in this answer but not in the stored
        // list. With INVITE and ACK registered, the header reads "INVITE, ACK, INFO, OPTIONS".
        std::vector<std::string> methods = e->capabilities[0];
        auto add = [&](const char* m) {
            if (std::find(methods.begin(), methods.end(), m) == methods.end())
                methods.emplace_back(m);
        };
        if (std::find(methods.begin(), methods.end(), "INVITE") != methods.end())
            add("INFO"); // the invite sessions take INFO
        add("OPTIONS");
        for (const std::string& m : methods)
            allow += (allow.empty() ? "" : ", ") + m;
    }
    if (auto* h = static_cast<pjsip_hdr*>(pjsip_parse_hdr(pool, "Allow", pj_strdup_sv(pool, allow))))
        pjsip_msg_add_hdr(msg, h);
    // Either header is left out when its list is empty.
    for (pjsip_hdr_e type : {PJSIP_H_ACCEPT, PJSIP_H_SUPPORTED})
        if (pjsip_hdr* h = pjsip_endpt_get_capability(e, pool, type))
            pjsip_msg_add_hdr(msg, h);
    pjsip_msg_add_hdr(msg, pjsip_generic_string_hdr_create(pool, "Accept-Encoding", "deflate"));
}

// One turn of the event loop: due timers, then socket and lookup handlers, then timers again.
// Without max_timeout it does not sleep. It returns PJ_SUCCESS even when nothing happened; count
// tells the difference.
pj_status_t pjsip_endpt_handle_events2(pjsip_endpoint* e, const pj_time_val* max_timeout, unsigned* count)
{
    unsigned n = pj_timer_heap_poll(e->timer_heap, nullptr);
    size_t handled = 0;
    // When a timer has just fired there was work already, so the sockets are polled without
    // sleeping and the caller gets control back soon.
    if (n) {
        handled = e->io.poll();
    } else {
        // Sleeps until the next timer at most; a timer scheduled meanwhile from another thread that is due earlier
        // wakes the loop (the heap's wake-up posts to it).
        const long wait = pj_timer_heap_begin_wait(e->timer_heap, max_timeout ? PJ_TIME_VAL_MSEC(*max_timeout) : 0);
        // A wait of nothing polls: waiting for no time runs no handler at all, which would leave every packet
        // that is already there unread.
        handled = wait > 0 ? e->io.run_one_for(std::chrono::milliseconds(wait)) : e->io.poll();
        // Closes the wait opened above, on the polling path as well.
        pj_timer_heap_end_wait(e->timer_heap);
    }
    // run_one_for runs one handler at most. The poll takes whatever else became ready, so a burst
    // of packets does not need a turn for each.
    if (handled)
        handled += e->io.poll();
    // A context that has stopped returns from every later run at once until it is restarted.
    if (e->io.stopped())
        e->io.restart();
    // Catches the timers that came due during the sleep, which would otherwise wait for the next
    // turn.
    n += pj_timer_heap_poll(e->timer_heap, nullptr);
    // The sum of timers fired and handlers run. The empty handler that wakes the loop counts too,
    // so a count above zero does not prove that a packet came in.
    if (count)
        *count = n + static_cast<unsigned>(handled);
    return PJ_SUCCESS;
}

pj_status_t pjsip_endpt_handle_events(pjsip_endpoint* e, const pj_time_val* max_timeout)
{
    return pjsip_endpt_handle_events2(e, max_timeout, nullptr);
}

pj_timer_heap_t* pjsip_endpt_get_timer_heap(pjsip_endpoint* e) { return e->timer_heap; }
pj_status_t pjsip_endpt_schedule_timer(pjsip_endpoint* e, pj_timer_entry* entry, const pj_time_val* delay)
{
    return pj_timer_heap_schedule(e->timer_heap, entry, delay);
}
void pjsip_endpt_cancel_timer(pjsip_endpoint* e, pj_timer_entry* entry) { pj_timer_heap_cancel(e->timer_heap, entry); }
pjsip_tpmgr* pjsip_endpt_get_tpmgr(pjsip_endpoint* e) { return e->tpmgr; }
// The endpoint argument is not used: the pool does not belong to the endpoint, and destroying the
// endpoint does not release it. The caller does that with pjsip_endpt_release_pool.
pj_pool_t* pjsip_endpt_create_pool(pjsip_endpoint*, const char* name, pj_size_t initial, pj_size_t increment)
{
    return pj_pool_create(nullptr, name, initial, increment, nullptr);
}
void pjsip_endpt_release_pool(pjsip_endpoint*, pj_pool_t* pool) { pj_pool_release(pool); }

// Takes down the transport manager alone; modules, timers and resolver stay. Until
// pjsip_endpt_recover_transport succeeds, creating or preparing a message returns
// PJSIP_ENOTINITIALIZED.
pj_status_t pjsip_endpt_destroy_transport(pjsip_endpoint* e)
{
    PJ_LOG(5, (THIS_FILE, "Destroying endpoint transport "));
    if (e->tpmgr)
        pjsip_tpmgr_destroy(e->tpmgr);
    // The null pointer is what the other functions test, and it keeps pjsip_endpt_destroy from
    // destroying the manager twice.
    e->tpmgr = nullptr;
    PJ_LOG(4, (THIS_FILE, "Transport of Endpoint %p is destroyed", static_cast<void*>(e)));
    return PJ_SUCCESS;
}

// Creates a new manager with the same callbacks, so the registered modules go on receiving
// messages. Does nothing when one is still there.
pj_status_t pjsip_endpt_recover_transport(pjsip_endpoint* e)
{
    PJ_LOG(5, (THIS_FILE, "Recover endpoint transport start"));
    if (e->tpmgr)
        return PJ_SUCCESS;
    pj_status_t st = pjsip_tpmgr_create(nullptr, e, &onRx, &onTx, &e->tpmgr);
    if (st != PJ_SUCCESS) {
        PJ_LOG(4, (THIS_FILE, "Endpoint %p transport recovery failed", static_cast<void*>(e)));
        e->tpmgr = nullptr;
        return st;
    }
    PJ_LOG(4, (THIS_FILE, "Endpoint %p transport recovered end ", static_cast<void*>(e)));
    return PJ_SUCCESS;
}

pj_status_t pjsip_endpt_destroy_resolver(pjsip_endpoint* e)
{
    // The resolver is moved out under the lock but destroyed after it is released, as the lookup
    // handlers take the same lock.
    std::unique_ptr<asio::ip::udp::resolver> old;
    {
        std::lock_guard lock(e->resolver_lock);
        old = std::move(e->resolver);
        // Catches answers that were already queued when the resolver went away. A lookup started
        // at generation 3 finds 4 here and reports PJ_ECANCELLED, even if it had found an address.
        // The next pjsip_endpt_resolve makes a new resolver.
        ++e->resolver_gen;
    }
    old.reset(); // cancels the lookups in progress; their answers say PJ_ECANCELLED
    PJ_LOG(4, (THIS_FILE, "Endpoint %p DNSdestroyed", static_cast<void*>(e)));
    return PJ_SUCCESS;
}

namespace {

// A dotted-decimal IPv4 address (names, "localhost" among them, go to the resolver).
bool isIpv4Literal(std::string_view host, int port, pj_sockaddr_in* addr)
{
    return !pj_iequals(host, "localhost") && pj_sockaddr_in_init(addr, host, port);
}

} // namespace

// A literal address or an unusable target is answered by calling cb before this returns; a name is
// answered later from the event loop. Callers must cope with both. The address passed to cb has a
// meaning only with PJ_SUCCESS.
void pjsip_endpt_resolve(pjsip_endpoint* e, const pjsip_host_info& target, pjsip_resolver_callback cb)
{
    pj_sockaddr_in addr;
    if (isIpv4Literal(target.host, target.port, &addr)) {
        cb(PJ_SUCCESS, addr);
        return;
    }
    if (target.host.empty() || target.port <= 0 || target.port > 65535) {
        cb(PJSIP_ERESOLVE, addr);
        return;
    }
    // Held until the lookup has started, so the generation it captures belongs to this resolver.
    // The handler takes the lock as well, which is no conflict because async_resolve never runs it
    // from within the call.
    std::lock_guard lock(e->resolver_lock);
    if (!e->resolver)
        e->resolver = std::make_unique<asio::ip::udp::resolver>(e->io);
    PJ_LOG(5, (THIS_FILE, "Resolving %s", target.host.c_str()));
    // The system lookup runs on the resolver's own thread; the answer comes through the event loop.
    e->resolver->async_resolve(
        asio::ip::udp::v4(), target.host, std::to_string(target.port), asio::ip::resolver_base::numeric_service,
        [e, gen = e->resolver_gen, host = target.host, cb = std::move(cb)](
            const asio::error_code& ec, const asio::ip::udp::resolver::results_type& results) {
            bool cancelled;
            {
                std::lock_guard l(e->resolver_lock);
                cancelled = gen != e->resolver_gen;
            }
            pj_sockaddr_in found;
            pj_status_t st = PJSIP_ERESOLVE;
            if (cancelled || ec == asio::error::operation_aborted) {
                st = PJ_ECANCELLED;
            } else if (!ec) {
                // Takes the first IPv4 entry. to_uint and port give host byte order, so that is
                // how both fields are stored.
                for (const auto& entry : results) {
                    if (entry.endpoint().address().is_v4()) {
                        found.addr = entry.endpoint().address().to_v4().to_uint();
                        found.port = entry.endpoint().port();
                        st = PJ_SUCCESS;
                        break;
                    }
                }
            }
            if (st == PJ_SUCCESS)
                PJ_LOG(5, (THIS_FILE, "%s resolved to %s", host.c_str(), pj_sockaddr_print(found).c_str()));
            else
                PJ_LOG(3, (THIS_FILE, "Failed to resolve %s: %s", host.c_str(),
                           st == PJ_ECANCELLED ? "resolver destroyed" : ec ? ec.message().c_str() : "no IPv4 address"));
            // Called with the lock released, so the callback may start another lookup.
            cb(st, found);
        });
}

// ---- messages ------------------------------------------------------------------------------------
std::string pjsip_generate_unique(pj_size_t len)
{
    std::string s(len, '0');
    pjsip_create_unique_string(s.data(), len);
    return s;
}

pj_status_t pjsip_endpt_create_tdata(pjsip_endpoint* e, pjsip_tx_data** tdata)
{
    if (!e->tpmgr)
        return PJSIP_ENOTINITIALIZED;
    return pjsip_tx_data_create(e->tpmgr, tdata);
}

namespace {

// Parses "value" of header name into tdata's pool and appends it to the message.
bool addParsed(pjsip_tx_data* t, std::string_view name, std::string_view value)
{
    // The value is copied into the message's own pool, so the text lasts as long as the header
    // made from it.
    return pjsip_parse_hdr_to_list(t->pool, name, pj_strdup_sv(t->pool, value), &t->msg->hdr) != nullptr;
}

} // namespace

// Builds a request whose Via still lacks branch, transport and sent-by;
// pjsip_endpt_prepare_request and pjsip_endpt_prepare_request_to fill them in once the next hop is
// known. On success the caller holds a reference to *out; the error paths release the data and
// leave *out alone.
pj_status_t pjsip_endpt_create_request(pjsip_endpoint* e, const pjsip_method* method, std::string_view target,
                                       std::string_view from, std::string_view to, std::string_view contact,
                                       std::string_view call_id, int cseq, std::string_view content_type,
                                       std::string_view body, pjsip_tx_data** out)
{
    pjsip_tx_data* t = nullptr;
    pj_status_t st = pjsip_endpt_create_tdata(e, &t);
    if (st != PJ_SUCCESS)
        return st;
    pj_pool_t* pool = t->pool;
    t->msg = pjsip_msg_create(pool, PJSIP_REQUEST_MSG);
    pjsip_method_copy(pool, &t->msg->line.req.method, method);
    t->msg->line.req.uri = pjsip_parse_uri(pool, pj_strdup_sv(pool, target));
    if (!t->msg->line.req.uri) {
        pjsip_tx_data_dec_ref(t);
        return PJSIP_EINVALIDREQURI;
    }
    auto* via = pjsip_via_hdr_create(pool);
    // Zero stands for an rport parameter without a value, which asks the peer to answer to the
    // port the request came from (RFC 3581).
    via->rport_param = 0;
    pjsip_msg_add_hdr(t->msg, via);
    pjsip_msg_add_hdr(t->msg, pjsip_max_fwd_hdr_create(pool, 70));
    if (!addParsed(t, "From", from) || !addParsed(t, "To", to) || (!contact.empty() && !addParsed(t, "Contact", contact))) {
        pjsip_tx_data_dec_ref(t);
        return PJSIP_EINVALIDHDR;
    }
    auto* fromHdr = static_cast<pjsip_from_hdr*>(pjsip_msg_find_hdr(t->msg, PJSIP_H_FROM, nullptr));
    // A tag given by the caller is kept, as a request inside a dialog must carry the dialog's own
    // tag.
    if (fromHdr->tag.empty())
        fromHdr->tag = pj_strdup_sv(pool, pjsip_generate_unique());
    auto* cid = pjsip_cid_hdr_create(pool);
    // The view may refer to a temporary string. That lives until the end of this statement, so the
    // copy has to be made in the same one.
    cid->id = pj_strdup_sv(pool, call_id.empty() ? std::string_view(pjsip_generate_unique()) : call_id);
    pjsip_msg_add_hdr(t->msg, cid);
    auto* cs = pjsip_cseq_hdr_create(pool);
    // A negative cseq asks for a random start below 65535; zero is taken as given.
    cs->cseq = cseq >= 0 ? cseq : (pj_rand() % 0xffff);
    pjsip_method_copy(pool, &cs->method, method);
    pjsip_msg_add_hdr(t->msg, cs);
    if (!body.empty()) {
        // "application/sdp" is split into "application" and "sdp". A body whose type has no slash
        // is refused; without a body the type is not looked at.
        size_t slash = content_type.find('/');
        if (slash == std::string_view::npos) {
            pjsip_tx_data_dec_ref(t);
            return PJ_EINVAL;
        }
        t->msg->body = pjsip_msg_body_create(pool, content_type.substr(0, slash), content_type.substr(slash + 1), body);
    }
    *out = t;
    return PJ_SUCCESS;
}

// Builds an answer from the request's own headers. It refuses anything but a request, a code
// outside 100 to 699, and ACK, before any data is allocated. The caller holds a reference to *out
// and gives it back with pjsip_tx_data_dec_ref.
pj_status_t pjsip_endpt_create_response(pjsip_endpoint* e, const pjsip_rx_data* rdata, int st_code,
                                        std::string_view st_text, pjsip_tx_data** out)
{
    const pjsip_msg* req = rdata->msg_info.msg;
    if (!req || req->type != PJSIP_REQUEST_MSG)
        return PJSIP_ENOTREQUESTMSG;
    if (st_code < 100 || st_code > 699)
        return PJSIP_EINVALIDSTATUS;
    if (req->line.req.method.id == PJSIP_ACK_METHOD)
        return PJ_EINVALIDOP; // ACK is never answered
    pjsip_tx_data* t = nullptr;
    pj_status_t st = pjsip_endpt_create_tdata(e, &t);
    if (st != PJ_SUCCESS)
        return st;
    pj_pool_t* pool = t->pool;
    t->msg = pjsip_msg_create(pool, PJSIP_RESPONSE_MSG);
    t->msg->line.status.code = st_code;
    t->msg->line.status.reason = pj_strdup_sv(pool, st_text.empty() ? pjsip_get_status_text(st_code)->view() : st_text);
    // Headers are cloned in the request's order. For the Vias this is essential, since each proxy
    // on the way back takes off the topmost one.
    for (const pjsip_hdr* h = req->hdr.next; h != &req->hdr; h = h->next) {
        // (a Via kept as text, in a request refused for a header that does not parse, goes back as written)
        bool copy = h->type == PJSIP_H_VIA || isRawVia(h) || h->type == PJSIP_H_FROM || h->type == PJSIP_H_TO ||
                    h->type == PJSIP_H_CALL_ID || h->type == PJSIP_H_CSEQ;
        // Record-Route goes back in 1xx and 2xx answers to requests that can create a dialog.
        if (h->type == PJSIP_H_RECORD_ROUTE && st_code < 300 && st_code > 100 &&
            (req->line.req.method.id == PJSIP_INVITE_METHOD || req->line.req.method.name == "SUBSCRIBE"))
            copy = true;
        if (copy)
            pjsip_msg_add_hdr(t->msg, static_cast<pjsip_hdr*>(pjsip_hdr_clone(pool, h)));
    }
    // A route reset or a media change announced by the request is echoed in its answer, once per flag.
    if (auto* flag = static_cast<const pjsip_hdr*>(pjsip_msg_find_hdr_by_name(req, PJSIP_KTRL_FLAG_HDR, nullptr))) {
        for (const char* name : {"reset_rt", "ChangedMedia"})
            if (pjsip_msg_has_ktrl_flag(req, name) == 1)
                pjsip_msg_add_hdr(t->msg, static_cast<pjsip_hdr*>(pjsip_hdr_clone(pool, flag)));
    }
    auto* to = static_cast<pjsip_to_hdr*>(pjsip_msg_find_hdr(t->msg, PJSIP_H_TO, nullptr));
    // A tag already in the request marks an existing dialog and is kept. A 100 gets no tag, as it
    // does not take part in creating a dialog.
    if (to && to->tag.empty() && st_code > 100)
        to->tag = pj_strdup_sv(pool, pjsip_generate_unique());
    t->peer_takes_deflate = pjsip_msg_takes_deflate(req);
    *out = t;
    return PJ_SUCCESS;
}

// Finds where an answer goes. A reliable transport uses its own connection and ignores the address
// in the Via; otherwise the top Via decides. Without a parsed Via, res is left untouched.
pj_status_t pjsip_get_response_addr(const pjsip_rx_data* rdata, pjsip_response_addr* res)
{
    const pjsip_via_hdr* via = rdata->msg_info.via;
    if (!via)
        return PJSIP_EMISSINGHDR;
    pjsip_transport* tp = rdata->tp_info.transport;
    res->transport = nullptr;
    if (PJSIP_TRANSPORT_IS_RELIABLE(tp)) {
        res->transport = tp;
        res->addr = tp->remote;
        return PJ_SUCCESS;
    }
    // RFC 3261 18.2.2 with RFC 3581: received address and rport, else sent-by.
    std::string_view host = !via->recvd_param.empty() ? via->recvd_param : via->sent_by.host;
    // With a sent-by port of 5080, an rport of 40000 gives 40000, no rport gives 5080, and with
    // neither port the default is 5060.
    int port = via->rport_param > 0 ? via->rport_param : (via->sent_by.port ? via->sent_by.port : 5060);
    // A host that does not convert to an address is not looked up; the answer goes to the packet's
    // source instead.
    if (!pj_sockaddr_in_init(&res->addr, host, port)) {
        res->addr = rdata->pkt_info.src_addr;
    }
    res->transport = tp;
    return PJ_SUCCESS;
}

pj_status_t pjsip_endpt_send_response(pjsip_endpoint*, const pjsip_response_addr* res, pjsip_tx_data* tdata,
                                      void* token, pjsip_tp_send_callback cb)
{
    return pjsip_endpt_send_prepared(res->transport, tdata, res->addr, token, cb);
}

// When no address can be derived, the status is returned and cb is not called. The caller keeps
// its reference to tdata either way.
pj_status_t pjsip_endpt_send_response2(pjsip_endpoint* e, const pjsip_rx_data* rdata, pjsip_tx_data* tdata, void* token,
                                       pjsip_tp_send_callback cb)
{
    pjsip_response_addr res;
    pj_status_t st = pjsip_get_response_addr(rdata, &res);
    if (st != PJ_SUCCESS)
        return st;
    return pjsip_endpt_send_response(e, &res, tdata, token, cb);
}

// Creates, sends and releases an answer in one call, with no retransmission and nothing kept for
// later.
pj_status_t pjsip_endpt_respond_stateless(pjsip_endpoint* e, const pjsip_rx_data* rdata, int st_code,
                                          std::string_view st_text)
{
    pjsip_tx_data* t = nullptr;
    pj_status_t st = pjsip_endpt_create_response(e, rdata, st_code, st_text, &t);
    if (st != PJ_SUCCESS)
        return st;
    st = pjsip_endpt_send_response2(e, rdata, t, nullptr, nullptr);
    pjsip_tx_data_dec_ref(t);
    return st;
}

namespace {

// The next hop of a request: the first Route (when it is a loose router) or the Request-URI.
pj_status_t nextHop(const pjsip_msg* msg, pjsip_host_info* hop)
{
    const pjsip_uri* target = msg->line.req.uri;
    if (auto* r = static_cast<const pjsip_route_hdr*>(pjsip_msg_find_hdr(msg, PJSIP_H_ROUTE, nullptr)); r && r->name_addr.uri)
        target = r->name_addr.uri;
    const pjsip_sip_uri* u = pjsip_uri_as_sip(target);
    if (!u)
        return PJSIP_EINVALIDSCHEME;
    // Any transport parameter other than "tcp", a missing one included, leads to UDP.
    hop->type = pj_iequals(u->transport_param, "tcp") ? PJSIP_TRANSPORT_TCP : PJSIP_TRANSPORT_UDP;
    // maddr overrides the host: it names where to send, while the URI itself stays as it is.
    hop->host = std::string(!u->maddr_param.empty() ? u->maddr_param : u->host);
    hop->port = u->port ? u->port : 5060;
    return PJ_SUCCESS;
}

} // namespace

// Fills in the Via and, when the next hop is a literal address, picks the transport too. For a
// host name it returns PJ_EPENDING with hop set and *out_tp untouched; the caller then resolves
// hop and goes on with pjsip_endpt_prepare_request_to, as pjsip_endpt_send_request_stateless does.
pj_status_t pjsip_endpt_prepare_request(pjsip_endpoint* e, pjsip_tx_data* tdata, pjsip_transport** out_tp,
                                        pj_sockaddr_in* out_dst, pjsip_host_info* hop)
{
    if (!e->tpmgr)
        return PJSIP_ENOTINITIALIZED;
    pj_status_t st = nextHop(tdata->msg, hop);
    if (st != PJ_SUCCESS)
        return st;
    auto* via = static_cast<pjsip_via_hdr*>(pjsip_msg_find_hdr(tdata->msg, PJSIP_H_VIA, nullptr));
    if (!via) {
        via = pjsip_via_hdr_create(tdata->pool);
        via->rport_param = 0;
        // Goes in front, because the topmost Via must be the sender's own for answers to come back
        // here.
        pjsip_msg_insert_first_hdr(tdata->msg, via);
    }
    // A branch that is already set stays, so preparing the same request again keeps its
    // transaction. The prefix z9hG4bK marks a branch made by the rules of RFC 3261.
    if (via->branch_param.empty())
        via->branch_param = pj_strdup_sv(tdata->pool, "z9hG4bKPj" + pjsip_generate_unique());
    via->transport = pjsip_transport_get_type_name(hop->type);
    // The Via has changed, so text encoded earlier must not be sent again.
    pjsip_tx_data_invalidate_msg(tdata);
    if (!isIpv4Literal(hop->host, hop->port, out_dst))
        return PJ_EPENDING;
    return pjsip_endpt_prepare_request_to(e, tdata, hop->type, *out_dst, out_tp);
}

// Second half of the preparation, for a known address. sent-by can be written only now, since it
// is the local name of the transport that was acquired.
pj_status_t pjsip_endpt_prepare_request_to(pjsip_endpoint* e, pjsip_tx_data* tdata, pjsip_transport_type_e type,
                                           const pj_sockaddr_in& dst, pjsip_transport** out_tp)
{
    if (!e->tpmgr)
        return PJSIP_ENOTINITIALIZED;
    pjsip_transport* tp = nullptr;
    pj_status_t st = pjsip_tpmgr_acquire_transport(e->tpmgr, type, dst, &tp);
    if (st != PJ_SUCCESS)
        return st;
    auto* via = static_cast<pjsip_via_hdr*>(pjsip_msg_find_hdr(tdata->msg, PJSIP_H_VIA, nullptr));
    if (!via)
        return PJSIP_EMISSINGHDR;
    via->transport = pjsip_transport_get_type_name(type);
    via->sent_by.host = pj_strdup_sv(tdata->pool, tp->local_name.host);
    via->sent_by.port = tp->local_name.port;
    pjsip_tx_data_invalidate_msg(tdata);
    *out_tp = tp;
    return PJ_SUCCESS;
}

// Sends and settles who calls cb. On PJ_EPENDING the transport reports later, so the caller sees
// PJ_SUCCESS. Otherwise cb runs here before the return, with the number of bytes (512 for a
// message of 512 bytes) or the negated status, and the status is returned as well.
pj_status_t pjsip_endpt_send_prepared(pjsip_transport* tp, pjsip_tx_data* tdata, const pj_sockaddr_in& dst,
                                      void* token, pjsip_tp_send_callback cb)
{
    pj_status_t st = pjsip_transport_send(tp, tdata, dst, token, cb);
    if (st == PJ_EPENDING)
        return PJ_SUCCESS;
    if (cb)
        cb(token, tdata, st == PJ_SUCCESS ? static_cast<pj_ssize_t>(tdata->buf.cur - tdata->buf.start) : -st);
    return st;
}

// Sends without a transaction. If preparing fails at once, the status is returned and cb is not
// called. Once a lookup is needed, the result is PJ_SUCCESS and any later failure is reported
// through cb alone.
pj_status_t pjsip_endpt_send_request_stateless(pjsip_endpoint* e, pjsip_tx_data* tdata, void* token,
                                               pjsip_tp_send_callback cb)
{
    pjsip_transport* tp = nullptr;
    pj_sockaddr_in dst;
    pjsip_host_info hop;
    pj_status_t st = pjsip_endpt_prepare_request(e, tdata, &tp, &dst, &hop);
    if (st == PJ_EPENDING) {
        // The request waits for its next hop's address; the answer comes on a worker thread.
        pjsip_tx_data_add_ref(tdata);
        // The callback holds tdata through the reference taken above, so the caller may release
        // its own at once. It copies the transport type because hop ends with this function. For
        // an unusable host or port it runs before pjsip_endpt_resolve returns.
        pjsip_endpt_resolve(e, hop, [e, tdata, token, cb, type = hop.type](pj_status_t rst, const pj_sockaddr_in& addr) {
            pjsip_transport* rtp = nullptr;
            if (rst == PJ_SUCCESS)
                rst = pjsip_endpt_prepare_request_to(e, tdata, type, addr, &rtp);
            if (rst == PJ_SUCCESS)
                pjsip_endpt_send_prepared(rtp, tdata, addr, token, cb);
            else if (cb)
                cb(token, tdata, -rst);
            // Gives back the reference taken before the lookup, on success and failure alike; it
            // comes last because tdata may be freed here.
            pjsip_tx_data_dec_ref(tdata);
        });
        return PJ_SUCCESS;
    }
    if (st != PJ_SUCCESS)
        return st;
    return pjsip_endpt_send_prepared(tp, tdata, dst, token, cb);
}
