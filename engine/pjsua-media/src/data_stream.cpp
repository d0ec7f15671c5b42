/*
 * Carries a call's raw data bytes over its media transport, with no framing of its own. Outgoing
 * data is cut into chunks of random size and sent in order, one at a time, while incoming packets
 * wait in a bounded queue until drain takes them. Attaching to a transport hooks up the receive
 * and path callbacks, and closing ends sending for good. One lock (tp_m_) covers the transport and
 * is held for a whole send; another (data_m_) covers the queue and the state callback, so
 * receiving goes on while a send waits.
 */
#include "pjsua-media/data_stream.h"
#include "pjsua-media/voice_path.h"

#include "pjlib/log.h"
#include "pjlib/rand.h"
#include "pjmedia-tbuf/tbuf.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace {
constexpr const char* THIS_FILE = "dat_stream";
constexpr unsigned kBusyWaitMs = 100;
constexpr unsigned kPendingWaitMs = 5000;  // a completion later than this counts as lost

void rx_cb(void* user, void* pkt, pj_ssize_t size) { static_cast<pjmedia_data_stream_impl*>(user)->on_rx(pkt, size); }
// RTCP that reaches this stream is ignored; the data has no use for reports.
void rtcp_cb(void*, void*, pj_ssize_t) {}
void chan_cb(void* user, int type) { static_cast<pjmedia_data_stream_impl*>(user)->on_channel(type); }
} // namespace

pj_status_t pjmedia_data_stream_impl::create(int call_index, std::unique_ptr<pjmedia_data_stream_impl>* out)
{
    if (!out)
        return PJ_EINVAL;
    std::unique_ptr<pjmedia_data_stream_impl> s(new pjmedia_data_stream_impl(call_index));
    s->key_ = op_key_create();
    if (!s->key_)
        return PJ_ENOMEM;
    *out = std::move(s);
    return PJ_SUCCESS;
}

pjmedia_data_stream_impl::~pjmedia_data_stream_impl()
{
    // Must come before the key goes: a sender may still be waiting on the key's semaphore, and
    // close returns only after that send has let go of tp_m_.
    close();
    op_key_destroy(key_);
}

void pjmedia_data_stream_impl::close()
{
    // Set before taking tp_m_, because a running send holds that lock and leaves its waits early
    // only by seeing this flag.
    closing_ = true;
    // The key is null when create failed to get one and the half-made stream is being destroyed.
    if (key_)
        key_->sem.post();  // a sender waiting on a pending send wakes and sees the stream closing
    std::lock_guard l(tp_m_);  // waits for that send to give up
    if (tp_ && attached_)
        tp_->detach(this);
    tp_ = nullptr;
    attached_ = false;
}

pj_status_t pjmedia_data_stream_impl::update_transport(const pjmedia_dat_stream_info& si, pjmedia_transport* tp)
{
    std::lock_guard l(tp_m_);
    if (tp_ && attached_)
        tp_->detach(this);
    attached_ = false;
    if (closing_)
        return PJ_EINVALIDOP;
    tp_ = tp;
    info = si;
    // A null transport just parks the stream: sends then fail with PJ_EINVALIDOP until another
    // update brings one.
    if (!tp)
        return PJ_SUCCESS;
    sockaddr_in rtp = pjsua_media_sockaddr(si.rem_addr), rtcp = pjsua_media_sockaddr(si.rem_rtcp);
    // Bytes the peer sent before this stream was there are part of the data: the transport's held packets too.
    pj_status_t st = tp->attach_taking_held(this, reinterpret_cast<const sockaddr*>(&rtp),
                                            si.rem_rtcp.port ? reinterpret_cast<const sockaddr*>(&rtcp) : nullptr,
                                            sizeof rtp, &rx_cb, &rtcp_cb, &chan_cb);
    attached_ = st == PJ_SUCCESS;
    // The state callback runs here with tp_m_ held, so it must not wait for a thread that is
    // sending or closing.
    if (attached_)
        on_channel(tp->channel_type());  // the path it starts on
    return st;
}

// Blocks until all bytes are accepted or an error ends it. On an error the chunks before it have
// already gone out, and the caller isn't told how many.
pj_status_t pjmedia_data_stream_impl::send(const std::uint8_t* data, std::size_t len)
{
    if (!data && len)
        return PJ_EINVAL;
    std::lock_guard l(tp_m_);
    if (!tp_ || closing_)
        return PJ_EINVALIDOP;
    std::size_t pos = 0;
    while (pos < len) {
        const unsigned span = PJMEDIA_DATA_MAX_CHUNK - PJMEDIA_DATA_MIN_CHUNK + 1;
        // Both bounds are reachable: with a minimum of 100 and a maximum of 200, span is 101 and
        // the remainder 0..100 gives 100..200. The unsigned cast keeps the remainder from being
        // negative. The last chunk is whatever is left and may be below the minimum.
        const std::size_t want = PJMEDIA_DATA_MIN_CHUNK + unsigned(pj_rand()) % span;
        const std::size_t n = std::min(want, len - pos);
        pj_status_t st = tp_->send_rtp_with_opkey(key_, data + pos, n);
        // Busy is retried without limit; only another status or closing ends the loop.
        if (st == PJ_EBUSY) {
            PJ_LOG(4, (THIS_FILE, "Opkey send error status is busy!"));
            ++busy_retries_;
            std::this_thread::sleep_for(std::chrono::milliseconds(kBusyWaitMs));
            if (closing_)
                return PJ_EINVALIDOP;
            continue;  // the same chunk again
        }
        if (st == PJ_EPENDING) {
            if (!key_->sem.wait_for_ms(kPendingWaitMs) || closing_)
                return closing_ ? PJ_EINVALIDOP : PJ_ETIMEDOUT;
        } else if (st != PJ_SUCCESS) {
            // A failed send ends the data at once; the caller decides whether to try again.
            PJ_LOG(3, (THIS_FILE, "Opkey send error status is %d!", st));
            return st;
        }
        pos += n;
    }
    return PJ_SUCCESS;
}

void pjmedia_data_stream_impl::on_rx(const void* pkt, pj_ssize_t size)
{
    if (size < 0) {
        PJ_LOG(3, (THIS_FILE, "Data recv() error!"));
        return;
    }
    PJ_LOG(5, (THIS_FILE, "on rx data, bytes read: %d", int(size)));
    if (size == 0 || !pkt)
        return;
    const auto* p = static_cast<const std::uint8_t*>(pkt);
    std::lock_guard l(data_m_);
    // When full, the newest chunk is dropped and the queued ones stay. The log line comes with the
    // 1st, 101st, 201st drop and so on.
    if (queue_.size() >= PJMEDIA_DATA_QUEUE_LIMIT) {
        if (dropped_++ % 100 == 0)
            PJ_LOG(3, (THIS_FILE, "data queue full (%u chunks): chunk of %d bytes dropped", PJMEDIA_DATA_QUEUE_LIMIT,
                       int(size)));
        return;
    }
    queue_.emplace_back(p, p + size);
}

std::size_t pjmedia_data_stream_impl::drain(std::uint8_t* buf, std::size_t cap)
{
    if (!buf)
        return 0;
    std::lock_guard l(data_m_);
    std::size_t used = 0;
    // Only whole chunks are copied, so a buffer smaller than the first chunk gets 0 although data
    // is queued. used never exceeds cap, so the subtraction can't wrap.
    while (!queue_.empty() && queue_.front().size() <= cap - used) {
        std::memcpy(buf + used, queue_.front().data(), queue_.front().size());
        used += queue_.front().size();
        queue_.pop_front();
    }
    return used;
}

unsigned pjmedia_data_stream_impl::queued() const
{
    std::lock_guard l(data_m_);
    return unsigned(queue_.size());
}

void pjmedia_data_stream_impl::set_state_cb(std::function<void(int)> cb)
{
    std::lock_guard l(data_m_);
    state_cb_ = std::move(cb);
}

void pjmedia_data_stream_impl::on_channel(int type)
{
    // A usable path (private, public or relayed) is state 1, the path's end state 2; others are not told.
    const int state = type >= PJMEIDA_TP_CHANNEL_TYPE_P2P_PRIVATE && type <= PJMEIDA_TP_CHANNEL_TYPE_RELAY ? 1
                      : type == PJMEIDA_TP_CHANNEL_TYPE_END                                            ? 2
                                                                                                       : 0;
    PJ_LOG(4, (THIS_FILE, "data stream state change %d", type));
    if (!state)
        return;
    // Called from a copy with data_m_ released, so the callback may itself drain the queue or
    // replace the callback.
    std::function<void(int)> cb;
    {
        std::lock_guard l(data_m_);
        cb = state_cb_;
    }
    if (cb)
        cb(state);
}
