// Pure pieces of the call commands: the user agent's call setting of a call, the reported call states and
// end reasons, and the wake-up notify body.
#include "EngineSdk/EngineCommands.h"
#include "pjsip-ua/sip_inv.h"

#include <json-c/json.h>

namespace enginesdk {

pjsua_call_setting call_setting(const EngineSdkCallConfiguration& call, const EngineSdkEngineConfiguration& engine)
{
    pjsua_call_setting s; // the user agent's defaults
    s.aud_cnt = engine.audioChannelSupported ? 1 : 0;
    s.aud_enabled = engine.audioChannelSupported && call.audioChannelEnabled ? 1 : 0;
    unsigned n = 0;
    auto pair = [&](int role, bool enabled) {
        s.vid[n].role = role;
        s.vid[n].enabled = enabled ? 1 : 0;
        ++n;
    };
    if (engine.mainVideoChannelSupported)
        pair(0, call.mainVideoChannelEnabled);
    if (engine.secondVideoChannelSupported)
        pair(1, call.secondVideoChannelEnabled);
    if (engine.dataChannelSupported)
        pair(2, call.dataChannelEnabled);
    s.vid_cnt = n;
    if (call.reqAutoAnswer >= 1)
        s.req_auto_answer = static_cast<std::uint32_t>(call.reqAutoAnswer);
    s.random_call = call.randomCall == 1 ? 1 : 0;
    return s;
}

int call_state_of(int inv_state, bool outgoing)
{
    switch (inv_state) {
    case PJSIP_INV_STATE_CALLING:
        return outgoing ? ES_CALL_STATE_CALLING : -1;
    case PJSIP_INV_STATE_EARLY:
        return outgoing ? ES_CALL_STATE_RINGBACK : -1;
    case PJSIP_INV_STATE_CONFIRMED:
        return ES_CALL_STATE_CONNECTED;
    case PJSIP_INV_STATE_DISCONNECTED:
        return ES_CALL_STATE_ENDED;
    default:
        return -1;
    }
}

int call_end_reason(const CallEnd& e)
{
    if (e.local_end)
        return ES_CALL_END_NORMAL;
    if (e.wakeup_timeout)
        return ES_CALL_END_TIMEOUT;
    if (e.connected) {
        // A connected call ends normally with a BYE from either side; anything else (the media went
        // silent, a request of the dialog timed out or was refused) is the network's doing.
        return e.code / 100 == 2 || e.code == 0 ? ES_CALL_END_NORMAL : ES_CALL_END_NETWORK_BAD;
    }
    const bool no_answer = e.code == 487 && e.reason == "No Answer";
    if (no_answer) {
        // The callee's 45 s no-answer timer answers 487 "No Answer"; the caller's own 50 s timer, for a
        // callee that rang but never answered, ends the call with the same status locally.
        return !e.outgoing || e.peer_final ? ES_CALL_END_TIMEOUT : ES_CALL_END_NO_RESPONSE;
    }
    if (e.reason.rfind("Media init error", 0) == 0)
        return ES_CALL_END_MEDIA_INIT_FAILED;
    switch (e.code) {
    case 487:
        return e.outgoing ? ES_CALL_END_OTHER : ES_CALL_END_TERMINATED;
    case 480:
        return ES_CALL_END_UNLOGIN;
    case 486:
    case 600:
        return ES_CALL_END_BUSY;
    case 603:
        return ES_CALL_END_DECLINED;
    case 403:
        return ES_CALL_END_FORBIDDEN;
    case 401:
    case 407:
        return ES_CALL_END_CALLER_INVALID;
    case 404:
    case 410:
    case 484:
    case 604:
        return ES_CALL_END_UNREACHABLE;
    case 408:
        return ES_CALL_END_TIMEOUT;
    case 500:
    case 502:
    case 503:
    case 504:
        return ES_CALL_END_UNAVAILABLE;
    default:
        return ES_CALL_END_OTHER;
    }
}

std::string ktrl_notify_call_id(const std::string& body)
{
    constexpr size_t kMaxCallId = 256;
    json_tokener* tok = json_tokener_new();
    if (!tok)
        return {};
    json_object* root = json_tokener_parse_ex(tok, body.data(), static_cast<int>(body.size()));
    // The whole body must be the one object.
    bool whole = root && json_tokener_get_error(tok) == json_tokener_success &&
                 body.find_first_not_of(" \t\r\n", json_tokener_get_parse_end(tok)) == std::string::npos;
    json_tokener_free(tok);
    std::string id;
    json_object* v = nullptr;
    if (whole && json_object_is_type(root, json_type_object) && json_object_object_get_ex(root, "callId", &v) &&
        json_object_is_type(v, json_type_string)) {
        const char* s = json_object_get_string(v);
        size_t n = static_cast<size_t>(json_object_get_string_len(v));
        if (n > 0 && n <= kMaxCallId && std::string_view(s, n).find('\0') == std::string_view::npos)
            id.assign(s, n);
    }
    if (root)
        json_object_put(root);
    return id;
}

} // namespace enginesdk
