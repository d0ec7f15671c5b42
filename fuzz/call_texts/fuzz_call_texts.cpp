// Feeds an outside SIP message to the call layer's readers as a call receives it: its decimal service
// headers ("ReqAutoAnswer"), and the message as an INFO request handled in a call (application info,
// media-control documents, key-frame requests; a request without a transaction gets no answer). The
// body, and the whole input, also go to the media-control reader and to the wake-up notify reader.
// Nothing may crash, hang or read past the input.
#include "pjsua_call_ktrl.h"
#include "pjsua_call_rec.h"

#include "EngineSdk/EngineCommands.h"
#include "pjlib/log.h"
#include "pjsip-ua/sip_inv.h"
#include "pjsip/sip_parser.h"
#include "pjsip/sip_transport.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    pj_log_set_level(0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string whole(reinterpret_cast<const char*>(data), size);
    pjsua_detail::parse_media_control(whole);
    enginesdk::ktrl_notify_call_id(whole);

    // An exact copy: reading past the message is caught.
    std::unique_ptr<char[]> text(new char[size ? size : 1]);
    std::memcpy(text.get(), data, size);
    pj::PoolPtr pool = pj::makePool("fuzz-info", 4000, 4000);
    auto rdata = std::make_unique<pjsip_rx_data>();
    rdata->tp_info.pool = pool.get();
    pjsip_msg* msg = pjsip_parse_rdata(text.get(), size, rdata.get());
    if (!msg)
        return 0;
    int value = 0;
    for (const char* name : {"ReqAutoAnswer", "P-SDK-NetType", "Content-Length", "CSeq", "X"})
        pjsua_detail::read_int_header(msg, name, &value);
    if (msg->body) {
        const std::string body(static_cast<const char*>(msg->body->data), msg->body->len);
        pjsua_detail::parse_media_control(body);
        enginesdk::ktrl_notify_call_id(body);
    }
    pjsua_detail::Call call;
    call.index = 0;
    call.in_use = true;
    pjsip_inv_session inv;
    pjsua_detail::handle_rx_info(call, &inv, rdata.get());
    return 0;
}
