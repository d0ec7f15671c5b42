#pragma once
// The data channel of a call's pseudo line: application bytes go out through the line's media transport in
// chunks of 100 to 1000 bytes (the size drawn at random per chunk, so that the data does not show a fixed
// packet size), with the transport's operation-key send; received chunks are queued, at most 2000 of them
// (more are dropped and counted), until the reader drains them.
//
// Threads: send runs on the caller's thread and may wait there (a busy transport is tried again after
// 100 ms, a pending send is waited for); received chunks arrive on the transport's receive thread; drain on
// the reader's. The queue has its own lock ("dataBuf"), a leaf; the transport is attached, moved and
// detached by the user agent's media update, never while a send is in progress on the same stream.
#include "pjsua/pjsua_media_backend.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

struct op_key;

inline constexpr unsigned PJMEDIA_DATA_QUEUE_LIMIT = 2000;
inline constexpr unsigned PJMEDIA_DATA_MIN_CHUNK = 100;
inline constexpr unsigned PJMEDIA_DATA_MAX_CHUNK = 1000;

class pjmedia_data_stream_impl final : public pjmedia_dat_stream {
public:
    // PJ_ENOMEM when the operation key cannot be made.
    static pj_status_t create(int call_index, std::unique_ptr<pjmedia_data_stream_impl>* out);
    ~pjmedia_data_stream_impl() override;
    pjmedia_data_stream_impl(const pjmedia_data_stream_impl&) = delete;
    pjmedia_data_stream_impl& operator=(const pjmedia_data_stream_impl&) = delete;

    // Attaches the stream to tp (detaching it from the transport it had): received packets fill the queue.
    pj_status_t update_transport(const pjmedia_dat_stream_info& si, pjmedia_transport* tp);
    // Sends len bytes in chunks. A failed chunk ends the send at once with the transport's status (the
    // chunks before it are gone); PJ_EINVALIDOP without a transport or once the stream is closing.
    pj_status_t send(const std::uint8_t* data, std::size_t len);
    // Copies queued chunks in order into buf while each fits whole; returns the bytes copied. A chunk that
    // does not fit stays queued (with the ones after it).
    std::size_t drain(std::uint8_t* buf, std::size_t cap);
    // Stops the stream: a send in progress ends (within 100 ms), the transport is detached, nothing more is
    // sent or queued.
    void close();
    // Path changes of the transport: 1 when a path is in use (private, public or relayed), 2 when it ended.
    void set_state_cb(std::function<void(int)> cb);

    unsigned queued() const;
    unsigned dropped() const { return dropped_; }
    unsigned busy_retries() const { return busy_retries_; }
    int call_index() const { return call_index_; }

    // Transport callbacks (receive thread).
    void on_rx(const void* pkt, pj_ssize_t size);
    void on_channel(int type);

private:
    explicit pjmedia_data_stream_impl(int call_index) : call_index_(call_index) {}

    const int call_index_;
    op_key* key_ = nullptr;
    std::mutex tp_m_;  // the transport and its attachment (taken by send, update and destroy)
    pjmedia_transport* tp_ = nullptr;
    bool attached_ = false;
    std::atomic<bool> closing_{false};
    mutable std::mutex data_m_;  // "dataBuf": the queue
    std::deque<std::vector<std::uint8_t>> queue_;
    std::function<void(int)> state_cb_;
    std::atomic<unsigned> dropped_{0}, busy_retries_{0};
};
