#pragma once
// Video ports, the tee, the event thread, the port clock and the virtual video device.
//
// A capture port takes the device's pictures (the virtual device: what the application pushes), keeps the
// newest one and, on its event thread, fits it into the encoder canvas, converts it to the encoder's format and
// puts it into its client port (the capture tee). A render port's clock takes decoded pictures from its
// client port (the stream's decoding port) and puts them to the device (the virtual device: the application's
// render callback). The tee hands one picture to several ports with at most one conversion per distinct
// destination format and size.
//
// Threads and locks: the virtual device's lock is taken before a port's lock, never after; the tee's lock is
// held while it puts a picture into its destinations, so removing a destination waits for a put in progress.
// Each port's clock or event thread is joined before the port goes.
#include "pjmedia-videodev/converter.h"
#include "pjmedia-videodev/vid_frame.h"
#include "pjmedia/engine_clock.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// ---- event thread ---------------------------------------------------------------------------------------
// Runs its job once per post (at most 32 posts pending) on its own thread until stopped.
class pjmedia_event_thread {
public:
    explicit pjmedia_event_thread(std::function<void()> job) : job_(std::move(job)) {}
    ~pjmedia_event_thread() { stop(); }
    pj_status_t start();
    pj_status_t post();
    // Sets the quit flag, wakes the thread and joins it.
    pj_status_t stop();

private:
    void run();
    std::function<void()> job_;
    std::mutex m_;
    std::condition_variable cv_;
    unsigned pending_ = 0;
    bool quit_ = false;
    std::thread thread_;
};
// The operations on a missing thread answer PJ_EINVAL (70004).
pj_status_t pjmedia_event_thread_start(pjmedia_event_thread* et);
pj_status_t pjmedia_event_thread_post(pjmedia_event_thread* et);
pj_status_t pjmedia_event_thread_stop(pjmedia_event_thread* et);

// ---- clock ----------------------------------------------------------------------------------------------
// Calls its tick every interval on its own thread.
class pjmedia_clock {
public:
    pjmedia_clock(unsigned interval_us, std::function<void()> tick) : interval_us_(interval_us), tick_(std::move(tick)) {}
    ~pjmedia_clock() { stop_fast(); }
    pj_status_t start();
    // Stops the clock: a tick in progress finishes and the thread is joined before this returns, so nothing
    // the tick uses goes while it runs.
    pj_status_t stop_fast();
    void set_interval_us(unsigned us) { interval_us_ = us ? us : 1; }
    bool running() const { return running_; }
    bool in_tick() const { return in_tick_; }

private:
    void run();
    std::atomic<unsigned> interval_us_;
    std::function<void()> tick_;
    std::atomic<bool> running_{false}, in_tick_{false};
    std::mutex m_;
    std::condition_variable cv_;
    bool quit_ = false;
    std::thread thread_;
};
pj_status_t pjmedia_clock_stop_fast(pjmedia_clock* clock);

// ---- ports ------------------------------------------------------------------------------------------------
enum pjmedia_vid_port_dir { PJMEDIA_VID_PORT_DIR_CAPTURE = 1, PJMEDIA_VID_PORT_DIR_RENDER = 2 };

struct pjmedia_vid_port_cfg {
    int dir = PJMEDIA_VID_PORT_DIR_RENDER;
    pj_uint32_t fmt_id = PJMEDIA_VID_FMT_I420;  // the device's format
    unsigned width = 352, height = 288;
    unsigned fps_num = 20, fps_den = 1;
    bool event_thread = true;  // capture ports: pictures are put from the port's event thread
};

// Render statistics of a port.
struct pjmedia_vid_port_render_stat {
    double avg_fps = 0;
    double avg_area = 0;
    unsigned low_fps_episodes = 0;
    unsigned low_fps_seconds = 0;
    unsigned rendered = 0;
};

class pjmedia_vid_port_impl {
public:
    explicit pjmedia_vid_port_impl(const pjmedia_vid_port_cfg& param);
    ~pjmedia_vid_port_impl();
    pjmedia_vid_port_impl(const pjmedia_vid_port_impl&) = delete;
    pjmedia_vid_port_impl& operator=(const pjmedia_vid_port_impl&) = delete;

    void connect(pjmedia_frame_port* client);
    void disconnect() { connect(nullptr); }
    pj_status_t start();
    pj_status_t stop_fast();
    // 0, or PJ_EINVALIDOP + ... (70011, busy) when a put in progress did not end within 10 x 120 ms.
    pj_status_t pause();
    pj_status_t resume();
    bool is_running() const { return running_; }
    bool has_event_thread() const { return event_ != nullptr; }
    int dir() const { return param_.dir; }

    // Encoder canvas: pictures are fitted into canvas_w x canvas_h (unless fixed) and converted to fmt.
    void set_enc_canvas(unsigned canvas_w, unsigned canvas_h, bool fixed, pj_uint32_t fmt, bool crop);
    void set_target(unsigned w, unsigned h);
    void set_max_render_size(unsigned w, unsigned h);
    // Pictures rendered by this port belong to this call.
    void set_call_index(int call_index) { call_index_ = call_index; }
    // Called with the call index once, at the first rendered picture.
    void set_first_render_cb(std::function<void()> cb) { first_render_cb_ = std::move(cb); }
    void destroy_converter();
    pjmedia_vid_port_render_stat render_stat() const;

    // Device side: a picture from the capture device (any thread).
    void on_device_frame(const pjmedia_frame& frame);
    // One render tick (the clock's; tests call it directly).
    void render_tick();
    // One capture step (the event thread's job; tests call it directly).
    void capture_tick();
    // The size the last captured picture was fitted to, and how often the fitting changed it.
    void fitted_size(unsigned* w, unsigned* h) const;

private:
    void count_render(const pjmedia_frame& f);

    pjmedia_vid_port_cfg param_;
    mutable std::mutex m_;  // the port frame, the canvas, the client
    pjmedia_frame_port* client_ = nullptr;
    pjmedia_frame frame_;   // the newest captured picture
    bool new_frame_ = false;
    pjmedia_frame out_;     // the capture output / the render input, touched by one thread at a time
    pjmedia_frame dev_;     // the render output in the device's format
    std::unique_ptr<pjmedia_converter> conv_;
    bool conv_destroyed_ = false;
    // canvas
    bool canvas_set_ = false, fixed_ = false, crop_ = false;
    pj_uint32_t target_fmt_ = PJMEDIA_VID_FMT_I420;
    unsigned canvas_w_ = 0, canvas_h_ = 0, target_w_ = 0, target_h_ = 0;
    unsigned last_cap_w_ = 0, last_cap_h_ = 0, fit_w_ = 0, fit_h_ = 0;
    bool pending_size_change_ = false;
    unsigned max_w_ = 0, max_h_ = 0;
    std::atomic<int> call_index_{-1};
    std::function<void()> first_render_cb_;
    bool first_render_done_ = false;
    bool first_capture_done_ = false;
    // running state
    std::atomic<bool> running_{false}, pause_req_{false}, in_tick_{false};
    std::unique_ptr<pjmedia_clock> clock_;
    std::unique_ptr<pjmedia_event_thread> event_;
    // render statistics
    pj_int64_t win_start_ms_ = 0;
    unsigned win_frames_ = 0;
    pjmedia_vid_port_render_stat stat_;
    unsigned samples_ = 0;
    bool low_ = false;
};

// ---- tee ----------------------------------------------------------------------------------------------------
class pjmedia_vid_tee_impl : public pjmedia_frame_port {
public:
    explicit pjmedia_vid_tee_impl(unsigned max_dst) : max_dst_(max_dst) {}
    // option bit 2: the destination gets its own copy of a converted picture.
    pj_status_t add_dst(pjmedia_frame_port* port, unsigned option);
    pj_status_t remove_dst(pjmedia_frame_port* port);
    void destroy_converters();
    pj_status_t put_frame(const pjmedia_frame& frame) override;
    unsigned conversions() const { return conversions_; }

private:
    struct dst {
        pjmedia_frame_port* port;
        unsigned option;
        std::unique_ptr<pjmedia_converter> conv;
        pjmedia_frame buf, copy;
        bool served = false;
    };
    std::mutex m_;
    unsigned max_dst_;
    std::vector<std::unique_ptr<dst>> dst_;
    std::atomic<unsigned> conversions_{0};
};

// ---- virtual video device -------------------------------------------------------------------------------
// One device, "Virtual video device", capture and render, format I420 352 x 288 at 25 fps. Its capture side
// is the application's source: pushed pictures go to every started capture port on it. Its render side hands
// each rendered picture to the application's render callback.
using pjmedia_vid_render_cb = std::function<void(const pjmedia_frame& frame)>;

class virtual_vid {
public:
    static virtual_vid& instance();
    // An application picture: PJ_EINVAL (70004) when the format code is unknown or size is not the byte count of
    // a width x height picture of it (4:2:0 formats need even sizes); PJ_ENOTFOUND when no capture port takes it.
    pj_status_t push(int app_code, unsigned width, unsigned height, unsigned rotation, const std::uint8_t* data,
                     std::size_t size);
    void set_render_cb(pjmedia_vid_render_cb cb);
    void render(const pjmedia_frame& frame);
    void attach_capture(pjmedia_vid_port_impl* port);
    void detach_capture(pjmedia_vid_port_impl* port);
    unsigned refused() const { return refused_; }

private:
    // Two leaf locks: pushes may come under the application's send lock, which the render callback takes.
    std::mutex capture_m_;  // the capture list
    std::vector<pjmedia_vid_port_impl*> capture_;
    std::mutex render_m_;   // the render callback
    pjmedia_vid_render_cb render_cb_;
    std::atomic<unsigned> refused_{0};
};
