// RTCP parser over arbitrary bytes, with a stream that acknowledges commands and accepts timers.
#include "pjlib/log.h"
#include "pjmedia/rtcp.h"

#include <cstddef>
#include <cstdint>

namespace {
struct Stream : pjmedia_rtcp_stream_if {
    bool has_transport() override { return true; }
    pj_status_t send_rtcp(const void*, unsigned) override { return PJ_SUCCESS; }
    bool schedule_timer(unsigned, unsigned) override { return true; }
    void cancel_timer(unsigned) override {}
    void on_rx_nack(pj_uint32_t, const pj_uint16_t* list, unsigned n) override
    {
        for (unsigned i = 0; i < n; ++i)
            sum += list[i];
    }
    unsigned sum = 0;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static bool init = [] {
        pj_log_set_level(0);
        return true;
    }();
    (void)init;
    static pjm::manual_clock clock;
    static Stream stream;
    static pjmedia_rtcp_session ses;
    pjmedia_rtcp_session_setting st;
    st.ssrc = 1;
    pjmedia_rtcp_session_init(&ses, &clock, &stream, st);
    ses.bit_ctrl_on_reports = true;
    // A command in flight, so that acknowledgements find a slot.
    send_rrmc_cmd(&ses, PJMEDIA_RTCP_RRMC_BIT_CTRL, nullptr, nullptr);
    pjmedia_rtcp_parse(&ses, data, unsigned(size));
    clock.advance_ms(100);
    pjmedia_rtcp_on_rrmc_timer(&ses, 0);
    return 0;
}
