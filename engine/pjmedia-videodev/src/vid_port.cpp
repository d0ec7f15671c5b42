/*
 * Carries pictures between the virtual video device, the ports and their clients. Application
 * pictures enter through virtual_vid::push(), are stored in each attached capture port, and are
 * converted and passed to the client on that port's event thread. Render ports work the other way:
 * a clock thread pulls a picture from the client, converts it if needed and gives it to the render
 * callback. The tee spreads one picture over several ports and shares conversions between them.
 * The ticks let go of the port's lock before calling the client, so a client must stay alive until
 * the tick in progress has ended.
 */
#include "pjmedia-videodev/vid_port.h"

#include "pjlib/log.h"
#include "pjlib/os.h"
#include "pjmedia-codec/vid_codec_util.h"

#include <algorithm>
#include <chrono>

namespace {
constexpr const char* THIS_FILE = "vid_port";

// Threads of this library are known to the base library by name.
void register_thread(const char* name)
{
    // Thread storage keeps the descriptor alive as long as the thread, which pj_thread_register()
    // needs; an ordinary local would be gone after this call.
    thread_local pj_thread_desc desc{};
    pj_thread_t* t = nullptr;
    if (!pj_thread_is_registered())
        pj_thread_register(name, desc, &t);
}
} // namespace

// ---- event thread ---------------------------------------------------------------------------------------
pj_status_t pjmedia_event_thread::start()
{
    std::lock_guard l(m_);
    if (thread_.joinable())
        return PJ_SUCCESS;
    // Cleared before the thread exists, or a restarted thread would see the old request and leave
    // at once. pending_ is kept, so posts made while the thread was stopped still run.
    quit_ = false;
    try {
        thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        PJ_LOG(2, (THIS_FILE, "[event-thread-sem] create job thread failed: %d", PJ_ENOMEM));
        return PJ_ENOMEM;
    }
    return PJ_SUCCESS;
}

pj_status_t pjmedia_event_thread::post()
{
    std::lock_guard l(m_);
    // At most 32 jobs wait; further posts are dropped yet still report success. The capture port
    // loses nothing by it, since it stores just the newest picture.
    if (pending_ < 32)
        ++pending_;
    cv_.notify_one();
    return PJ_SUCCESS;
}

// The request is set under the lock so that the waiting thread cannot miss it, but the join
// happens after the lock is released, because run() needs the lock to wake up. Called from the job
// itself, it skips the join, as a thread cannot join itself.
pj_status_t pjmedia_event_thread::stop()
{
    {
        std::lock_guard l(m_);
        quit_ = true;
        cv_.notify_one();
    }
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
    return PJ_SUCCESS;
}

void pjmedia_event_thread::run()
{
    register_thread("event-thread");
    std::unique_lock l(m_);
    for (;;) {
        cv_.wait(l, [this] { return quit_ || pending_ > 0; });
        // Quit is tested before the counter, so jobs still waiting at a stop are not run.
        if (quit_) {
            PJ_LOG(5, (THIS_FILE, "event thread quit"));
            return;
        }
        --pending_;
        // The job runs without the lock, so post() and stop() can get in while it works.
        l.unlock();
        job_();
        l.lock();
    }
}

pj_status_t pjmedia_event_thread_start(pjmedia_event_thread* et) { return et ? et->start() : PJ_EINVAL; }
pj_status_t pjmedia_event_thread_post(pjmedia_event_thread* et) { return et ? et->post() : PJ_EINVAL; }
pj_status_t pjmedia_event_thread_stop(pjmedia_event_thread* et) { return et ? et->stop() : PJ_EINVAL; }

// ---- clock ----------------------------------------------------------------------------------------------
pj_status_t pjmedia_clock::start()
{
    std::lock_guard l(m_);
    if (thread_.joinable())
        return PJ_SUCCESS;
    // Reset before the thread starts, so a clock that was stopped can be started again.
    quit_ = false;
    running_ = true;
    thread_ = std::thread([this] { run(); });
    return PJ_SUCCESS;
}

pj_status_t pjmedia_clock::stop_fast()
{
    {
        std::lock_guard l(m_);
        running_ = false;
        quit_ = true;
        cv_.notify_all();
    }
    // The thread ends at its next look at the quit request; a tick in progress runs to its end first.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
    return PJ_SUCCESS;
}

void pjmedia_clock::run()
{
    register_thread("vid_clock");
    auto next = std::chrono::steady_clock::now();
    std::unique_lock l(m_);
    while (!quit_) {
        // Deadlines add up from the previous deadline, not from the end of the tick, so tick time
        // does not slow the rate. After a 100 ms tick at a 33 ms interval the next deadlines are
        // already past, and ticks follow without a pause until the clock has caught up. The
        // interval is read anew each round, so a change takes effect with the next deadline.
        next += std::chrono::microseconds(interval_us_.load());
        const auto now = std::chrono::steady_clock::now();
        if (next < now - std::chrono::milliseconds(200))
            next = now;  // far behind (a long tick): start again from now
        // True means quit was requested; reaching the deadline without a request gives false and
        // leads to a tick.
        if (cv_.wait_until(l, next, [this] { return quit_; }))
            break;
        in_tick_ = true;
        l.unlock();
        tick_();
        l.lock();
        in_tick_ = false;
    }
}

pj_status_t pjmedia_clock_stop_fast(pjmedia_clock* clock) { return clock ? clock->stop_fast() : PJ_EINVAL; }

// ---- ports ------------------------------------------------------------------------------------------------
pjmedia_vid_port_impl::pjmedia_vid_port_impl(const pjmedia_vid_port_cfg& param)
    : param_(param), conv_(std::make_unique<pjmedia_converter>())
{
    const char* dir = param.dir == PJMEDIA_VID_PORT_DIR_CAPTURE ? "capture" : "render";
    PJ_LOG(4, (THIS_FILE, "Opening device %s for %s: format=%08x, size=%ux%u @%u:%u fps", "Virtual video device", dir,
               param.fmt_id, param.width, param.height, param.fps_num, param.fps_den));
    // The fallback also keeps a zero out of the division for the clock interval below.
    if (param_.fps_num == 0 || param_.fps_den == 0)
        param_.fps_num = 20, param_.fps_den = 1;
    if (param.dir == PJMEDIA_VID_PORT_DIR_CAPTURE) {
        event_ = std::make_unique<pjmedia_event_thread>([this] { capture_tick(); });
    } else {
        // The render clock runs at one and a half times the frame rate, so that it keeps up with a sender
        // slightly faster than the nominal rate.
        const unsigned us = unsigned(1000000ull * param_.fps_den * 2 / (param_.fps_num * 3ull));
        clock_ = std::make_unique<pjmedia_clock>(us, [this] { render_tick(); });
    }
}

pjmedia_vid_port_impl::~pjmedia_vid_port_impl()
{
    PJ_LOG(4, (THIS_FILE, "Closing %s..", param_.dir == PJMEDIA_VID_PORT_DIR_CAPTURE ? "capture" : "render"));
    // The threads call back into this object, so they have to be joined before its members are
    // destroyed. Stopping an event thread that is already stopped does nothing more.
    stop_fast();
    if (event_)
        event_->stop();
}

// The client is not owned, and null disconnects it. A tick may have picked up the old pointer just
// before the change, so the old client must outlive that tick.
void pjmedia_vid_port_impl::connect(pjmedia_frame_port* client)
{
    std::lock_guard l(m_);
    client_ = client;
}

pj_status_t pjmedia_vid_port_impl::start()
{
    pause_req_ = false;
    // Set before the device can deliver, because capture_tick() drops its turn while this is
    // false.
    running_ = true;
    if (param_.dir == PJMEDIA_VID_PORT_DIR_CAPTURE) {
        pj_status_t st = event_->start();
        if (st != PJ_SUCCESS) {
            running_ = false;
            return st;
        }
        // Attached last, when the event thread is ready to take posts.
        virtual_vid::instance().attach_capture(this);
        return PJ_SUCCESS;
    }
    return clock_->start();
}

pj_status_t pjmedia_vid_port_impl::stop_fast()
{
    running_ = false;
    if (param_.dir == PJMEDIA_VID_PORT_DIR_CAPTURE) {
        // After this no push reaches the port; a capture step in progress ends before the event thread joins.
        virtual_vid::instance().detach_capture(this);
        if (event_)
            event_->stop();
        return PJ_SUCCESS;
    }
    return clock_ ? clock_->stop_fast() : PJ_SUCCESS;
}

// Waits up to 10 x 120 ms = 1.2 s for a tick in progress. If the tick takes longer an error comes
// back, but the request stays set and later ticks do nothing until resume(). The threads
// themselves keep running.
pj_status_t pjmedia_vid_port_impl::pause()
{
    pause_req_ = true;
    for (int i = 0; i < 10 && in_tick_; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
    return in_tick_ ? PJ_ERRNO_START_STATUS + 11 : PJ_SUCCESS;
}

pj_status_t pjmedia_vid_port_impl::resume()
{
    pause_req_ = false;
    return PJ_SUCCESS;
}

// A zero width or height removes the canvas; pictures then keep their own size, rounded down to
// even, and go out as I420. With fixed set, the output has exactly the canvas size; otherwise it
// is fitted to the canvas for each new capture size.
void pjmedia_vid_port_impl::set_enc_canvas(unsigned canvas_w, unsigned canvas_h, bool fixed, pj_uint32_t fmt, bool crop)
{
    std::lock_guard l(m_);
    canvas_set_ = canvas_w && canvas_h;
    canvas_w_ = canvas_w;
    canvas_h_ = canvas_h;
    fixed_ = fixed;
    target_fmt_ = fmt;
    crop_ = crop;
    target_w_ = canvas_w;
    target_h_ = canvas_h;
    last_cap_w_ = last_cap_h_ = 0;  // fit the next picture again
}

// Limited by the canvas and reset by set_enc_canvas(), so it has to be called after that one;
// without a canvas the target stays 0.
void pjmedia_vid_port_impl::set_target(unsigned w, unsigned h)
{
    std::lock_guard l(m_);
    target_w_ = std::min(canvas_w_, w);
    target_h_ = std::min(canvas_h_, h);
}

// A zero in either value switches the limit off.
void pjmedia_vid_port_impl::set_max_render_size(unsigned w, unsigned h)
{
    std::lock_guard l(m_);
    max_w_ = w;
    max_h_ = h;
}

// Sets a flag rather than freeing the converter: render_tick() then shows pictures in the format
// the client delivers, while capture_tick() goes on converting.
void pjmedia_vid_port_impl::destroy_converter()
{
    std::lock_guard l(m_);
    conv_destroyed_ = true;
}

// Both values are 0 until the first picture has been handled; either pointer may be null.
void pjmedia_vid_port_impl::fitted_size(unsigned* w, unsigned* h) const
{
    std::lock_guard l(m_);
    if (w)
        *w = fit_w_;
    if (h)
        *h = fit_h_;
}

// Runs on the pushing thread. An encoded picture reaches the client right here with m_ held,
// unlike the ticks, which call it unlocked.
void pjmedia_vid_port_impl::on_device_frame(const pjmedia_frame& f)
{
    if (pjmedia_vid_fmt_is_encoded(f.fmt_id)) {
        // already encoded: straight to the client
        std::lock_guard l(m_);
        if (client_ && !pause_req_)
            client_->put_frame(f);
        return;
    }
    {
        std::lock_guard l(m_);
        // The pixels are copied because f merely points at the application's memory. There is one
        // slot: a picture that arrives before the last was taken replaces it, so a slow client
        // loses pictures instead of falling behind.
        std::uint8_t* b = frame_.reserve(f.size);
        std::copy(f.buf, f.buf + f.size, b);
        const std::uint8_t* keep = frame_.buf;
        frame_.copy_attrs(f);
        frame_.buf = keep;
        new_frame_ = true;
    }
    if (event_)
        event_->post();
}

void pjmedia_vid_port_impl::capture_tick()
{
    // Raised before pause_req_ is read; the other way round, pause() could report success while a
    // tick had just passed the test. Every return has to lower it again, or pause() would wait its
    // full time and fail.
    in_tick_ = true;
    if (pause_req_ || !running_) {
        in_tick_ = false;
        return;
    }
    pjmedia_frame_port* client = nullptr;
    {
        std::lock_guard l(m_);
        // Several posts can stand for one stored picture, since newer ones replace it; the surplus
        // ticks end here.
        if (!new_frame_ || !client_) {
            in_tick_ = false;
            return;
        }
        new_frame_ = false;
        client = client_;
        unsigned w = frame_.width, h = frame_.height;
        if (canvas_set_ && !fixed_) {
            // The fit depends on the captured size and the canvas, so it is worked out again when
            // the captured size changes or set_enc_canvas() has reset the remembered one.
            if (w != last_cap_w_ || h != last_cap_h_) {
                unsigned fw = w, fh = h;
                pjmedia_clamp_canvas_size(w, h, canvas_w_, canvas_h_, &fw, &fh);
                fw &= ~1u;
                fh &= ~1u;
                if (fw != fit_w_ || fh != fit_h_) {
                    // The first fit has nothing to differ from and is not reported as a change.
                    if (fit_w_ || fit_h_)
                        pending_size_change_ = true;
                    fit_w_ = fw;
                    fit_h_ = fh;
                }
                last_cap_w_ = w;
                last_cap_h_ = h;
            }
        } else if (canvas_set_) {
            fit_w_ = canvas_w_;
            fit_h_ = canvas_h_;
        } else {
            fit_w_ = w & ~1u;
            fit_h_ = h & ~1u;
        }
        PJ_LOG(6, (THIS_FILE, "[si-ktrl] [calculate_resolution] canvas(%ux%u) target(%ux%u) -> cap(%ux%u) xy(%ux%u)",
                   canvas_w_, canvas_h_, target_w_, target_h_, w, h, fit_w_, fit_h_));
        out_.fmt_id = canvas_set_ ? target_fmt_ : PJMEDIA_VID_FMT_I420;
        out_.width = fit_w_;
        out_.height = fit_h_;
        out_.vis_width = out_.vis_height = 0;
        // convert() can set this flag but does not clear it, so an old value would otherwise stay.
        out_.size_changed = false;
        // The lock is held during the conversion because on_device_frame() may overwrite frame_ at
        // any moment. out_ needs no such care: it is touched by the port's own thread.
        const pj_status_t st = conv_->convert(frame_, out_);
        if (st != PJ_SUCCESS) {
            PJ_LOG(3, (THIS_FILE, "capture picture not converted: %d", st));
            in_tick_ = false;
            return;
        }
        // convert() fills in the pixels, size and type; rotation and side data have to be carried
        // over by hand, and the time is that of this step.
        out_.angle = frame_.angle;
        std::copy(frame_.side, frame_.side + sizeof frame_.side, out_.side);
        out_.side_present = frame_.side_present;
        out_.timestamp = pj_uint64_t(pjm::system_clock().now_ms());
        // Cleared after a successful conversion, so a failed one does not lose the news of the
        // change.
        if (pending_size_change_) {
            out_.size_changed = true;
            pending_size_change_ = false;
        }
    }
    // Called after the lock is released, so a slow client does not hold up push().
    client->put_frame(out_);
    if (!first_capture_done_) {
        first_capture_done_ = true;
        PJ_LOG(4, (THIS_FILE, "[ulvoCamera] 3 Present the 1st capture frame"));
    }
    in_tick_ = false;
}

void pjmedia_vid_port_impl::render_tick()
{
    in_tick_ = true;
    if (pause_req_) {
        in_tick_ = false;
        return;
    }
    pjmedia_frame_port* client;
    {
        std::lock_guard l(m_);
        client = client_;
    }
    if (!client) {
        in_tick_ = false;
        return;
    }
    // Cleared first, so that a client which delivers nothing is recognised below and the last
    // picture is not shown again.
    out_.type = PJMEDIA_FRAME_TYPE_NONE;
    out_.size = 0;
    client->get_frame(out_);
    if (out_.type != PJMEDIA_FRAME_TYPE_VIDEO || out_.size == 0) {
        in_tick_ = false;
        return;
    }
    const pjmedia_frame* shown = &out_;
    {
        std::lock_guard l(m_);
        // Pictures larger than the maximum render size are cut to it.
        if (max_w_ && max_h_ && (out_.width > max_w_ || out_.height > max_h_)) {
            // The picture is cropped from its top-left corner, not scaled: 1280x720 with a maximum
            // of 641x480 shows 640x480. The even size suits 4:2:0 formats.
            out_.vis_width = std::min(out_.width, max_w_) & ~1u;
            out_.vis_height = std::min(out_.height, max_h_) & ~1u;
        }
        const bool cut = out_.vis_width && (out_.vis_width != out_.width || out_.vis_height != out_.height);
        // The destination has the size of the visible area, so this changes the format or crops
        // but does not scale.
        if ((out_.fmt_id != param_.fmt_id || cut) && !conv_destroyed_) {
            dev_.fmt_id = param_.fmt_id;
            dev_.width = cut ? out_.vis_width : out_.width;
            dev_.height = cut ? out_.vis_height : out_.height;
            const pj_status_t st = conv_->convert(out_, dev_);
            if (st != PJ_SUCCESS) {
                PJ_LOG(2, (THIS_FILE, "[no-video] convert_frame failed:%d. id(%08x) wh(%ux%u) size(%zu)", st,
                           out_.fmt_id, out_.width, out_.height, out_.size));
                in_tick_ = false;
                return;
            }
            // copy_attrs() overwrites size, dimensions and format with those of the unconverted
            // picture, so the converted values are saved and put back. The visible size is cleared
            // because the crop has already been made.
            const std::uint8_t* keep = dev_.buf;
            const std::size_t size = dev_.size;
            const unsigned w = dev_.width, h = dev_.height;
            dev_.copy_attrs(out_);
            dev_.buf = keep, dev_.size = size, dev_.width = w, dev_.height = h, dev_.fmt_id = param_.fmt_id;
            dev_.vis_width = dev_.vis_height = 0;
            shown = &dev_;
        }
    }
    pjmedia_frame f;  // a view of the shown picture: its buffer stays where it is
    f.copy_attrs(*shown);
    f.buf = shown->buf;
    f.call_index = call_index_;
    virtual_vid::instance().render(f);
    if (!first_render_done_) {
        first_render_done_ = true;
        if (first_render_cb_)
            first_render_cb_();
    }
    count_render(f);
    in_tick_ = false;
}

// Frames per second over windows of at least 11 pictures and more than a second; running averages of the
// rate and of the picture area; episodes below 3 frames a second.
void pjmedia_vid_port_impl::count_render(const pjmedia_frame& f)
{
    const pj_int64_t now = pjm::system_clock().now_ms();
    std::lock_guard l(m_);
    ++stat_.rendered;
    // A window opens with its first picture, so idle time before it does not count.
    if (win_frames_ == 0)
        win_start_ms_ = now;
    ++win_frames_;
    const pj_int64_t span = now - win_start_ms_;
    if (win_frames_ < 11 || span <= 1000)
        return;
    // Pictures minus one gives the intervals: 11 pictures over 1100 ms are 10 x 1000 / 1100 = 9.1
    // a second.
    const double fps = (win_frames_ - 1) * 1000.0 / double(span);
    // When the counter wraps to 0 the averages start over, which also avoids a division by zero.
    if (++samples_ == 0) {
        samples_ = 1;
        stat_.avg_fps = stat_.avg_area = 0;
    }
    // Running mean without a stored sum: windows of 10 and then 20 give 10, then 10 + (20 - 10) /
    // 2 = 15.
    stat_.avg_fps += (fps - stat_.avg_fps) / samples_;
    stat_.avg_area += (double(f.width) * f.height - stat_.avg_area) / samples_;
    if (fps < 3) {
        // Slow windows in a row form one episode; a window at 3 or more ends it. The seconds are
        // cut to whole ones, so 5900 ms adds 5.
        if (!low_)
            ++stat_.low_fps_episodes;
        low_ = true;
        stat_.low_fps_seconds += unsigned(span / 1000);
    } else {
        low_ = false;
    }
    win_frames_ = 0;
}

pjmedia_vid_port_render_stat pjmedia_vid_port_impl::render_stat() const
{
    std::lock_guard l(m_);
    return stat_;
}

// ---- tee ----------------------------------------------------------------------------------------------------
pj_status_t pjmedia_vid_tee_impl::add_dst(pjmedia_frame_port* port, unsigned option)
{
    if (!port)
        return PJ_EINVAL;
    std::lock_guard l(m_);
    if (dst_.size() >= max_dst_)
        return PJ_ETOOMANY;
    auto d = std::make_unique<dst>();
    d->port = port;
    d->option = option;
    d->conv = std::make_unique<pjmedia_converter>();
    dst_.push_back(std::move(d));
    return PJ_SUCCESS;
}

// put_frame() holds the same lock throughout, so after this returns no delivery is running. A port
// added twice loses its first entry alone.
pj_status_t pjmedia_vid_tee_impl::remove_dst(pjmedia_frame_port* port)
{
    std::lock_guard l(m_);
    auto it = std::find_if(dst_.begin(), dst_.end(), [&](const auto& d) { return d->port == port; });
    if (it == dst_.end())
        return PJ_ENOTFOUND;
    dst_.erase(it);
    return PJ_SUCCESS;
}

// Destinations that take the picture as it is are still served; those that need a conversion are
// skipped from now on. Ports added later get a converter of their own.
void pjmedia_vid_tee_impl::destroy_converters()
{
    std::lock_guard l(m_);
    for (auto& d : dst_)
        d->conv.reset();
}

// For an I420 640x480 picture and two ports wanting 320x240, the first port's turn converts once
// and serves both, and the second turn is skipped through its served mark. A destination that
// cannot be served does not stop the others, and the result is still success.
pj_status_t pjmedia_vid_tee_impl::put_frame(const pjmedia_frame& frame)
{
    std::lock_guard l(m_);
    for (auto& d : dst_)
        d->served = false;
    for (std::size_t i = 0; i < dst_.size(); ++i) {
        dst& d = *dst_[i];
        if (d.served)
            continue;
        const pjmedia_frame_port& p = *d.port;
        // A port size of 0 accepts any size. Encoded pictures go through unchanged, as there is
        // nothing here that could convert them.
        const bool same = (p.fmt_id == frame.fmt_id &&
                           ((p.width == frame.width && p.height == frame.height) || p.width == 0 || p.height == 0)) ||
                          pjmedia_vid_fmt_is_encoded(frame.fmt_id);
        const pjmedia_frame* out = &frame;
        if (!same) {
            if (!d.conv) {
                PJ_LOG(3, (THIS_FILE, "[vid tee] converter error: id(%08x != %08x) w(%u != %u) h(%u != %u)", p.fmt_id,
                           frame.fmt_id, p.width, frame.width, p.height, frame.height));
                d.served = true;
                continue;
            }
            d.buf.fmt_id = p.fmt_id;
            d.buf.width = p.width;
            d.buf.height = p.height;
            if (d.conv->convert(frame, d.buf) != PJ_SUCCESS) {
                // Marks this destination alone; a later one of the same format and size still
                // tries with its own converter.
                d.served = true;
                continue;
            }
            ++conversions_;
            // The converted buffer's values must survive copy_attrs(), which brings those of the
            // source picture.
            const std::uint8_t* keep = d.buf.buf;
            const std::size_t size = d.buf.size;
            const bool changed = d.buf.size_changed;
            d.buf.copy_attrs(frame);
            d.buf.buf = keep, d.buf.size = size, d.buf.fmt_id = p.fmt_id, d.buf.width = p.width, d.buf.height = p.height;
            d.buf.vis_width = d.buf.vis_height = 0;
            d.buf.size_changed = frame.size_changed || changed;
            out = &d.buf;
        }
        // The same result serves every later destination of that format and size.
        for (std::size_t j = i; j < dst_.size(); ++j) {
            dst& e = *dst_[j];
            if (e.served || e.port->fmt_id != d.port->fmt_id || e.port->width != d.port->width ||
                e.port->height != d.port->height)
                continue;  // another format or size: served in its own turn
            e.served = true;
            // Option bit 2 asks for a private copy of a converted picture, as the shared buffer
            // also goes to other ports. An unconverted picture is passed on directly even with
            // this bit.
            if ((e.option & 2) && out != &frame) {
                std::uint8_t* b = e.copy.reserve(out->size);
                std::copy(out->buf, out->buf + out->size, b);
                e.copy.copy_attrs(*out);
                e.copy.buf = b;
                e.port->put_frame(e.copy);
            } else {
                e.port->put_frame(*out);
            }
        }
    }
    return PJ_SUCCESS;
}

// ---- virtual video device -------------------------------------------------------------------------------
virtual_vid& virtual_vid::instance()
{
    // Not being destroyed at exit, it can still be reached by ports that are closed late.
    static virtual_vid* dev = new virtual_vid;  // lives as long as the process
    return *dev;
}

pj_status_t virtual_vid::push(int app_code, unsigned width, unsigned height, unsigned rotation,
                              const std::uint8_t* data, std::size_t size)
{
    const pj_uint32_t fmt = pjmedia_vid_app_format(app_code);
    const std::size_t need = fmt ? pjmedia_vid_picture_bytes(fmt, width, height) : 0;
    // An unknown code leaves need at 0 and is refused here too. The size must match exactly; extra
    // bytes are refused as well as missing ones.
    if (!data || need == 0 || size != need) {
        // counted and logged once in a while: a misbehaving source would flood the log
        if (refused_++ % 100 == 0)
            PJ_LOG(2, (THIS_FILE, "application picture refused: format %d %ux%u with %zu bytes (needs %zu)", app_code,
                       width, height, size, need));
        return PJ_EINVAL;
    }
    pjmedia_frame f;
    f.type = PJMEDIA_FRAME_TYPE_VIDEO;
    f.buf = data;
    f.size = size;
    f.fmt_id = fmt;
    f.width = width;
    f.height = height;
    // Keeps the lowest two bits, so 5 becomes 1.
    f.angle = rotation & 3;
    std::lock_guard l(capture_m_);
    // A valid picture with no capture port attached gets its own error, distinct from a refused
    // one.
    if (capture_.empty())
        return PJ_ENOTFOUND;
    for (pjmedia_vid_port_impl* p : capture_)
        p->on_device_frame(f);
    return PJ_SUCCESS;
}

// render() holds this lock while the callback runs, so the exchange waits for a picture being
// shown.
void virtual_vid::set_render_cb(pjmedia_vid_render_cb cb)
{
    std::lock_guard l(render_m_);
    render_cb_ = std::move(cb);
}

// Render ports share this lock, so the callback gets one picture at a time and a slow callback
// delays the other ports too.
void virtual_vid::render(const pjmedia_frame& frame)
{
    std::lock_guard l(render_m_);
    if (render_cb_)
        render_cb_(frame);
}

void virtual_vid::attach_capture(pjmedia_vid_port_impl* port)
{
    std::lock_guard l(capture_m_);
    // A second entry would deliver each picture twice, so repeated starts must not add one.
    if (std::find(capture_.begin(), capture_.end(), port) == capture_.end())
        capture_.push_back(port);
}

void virtual_vid::detach_capture(pjmedia_vid_port_impl* port)
{
    std::lock_guard l(capture_m_);
    // A port that is not in the list changes nothing, which lets stop_fast() run again from the
    // destructor.
    capture_.erase(std::remove(capture_.begin(), capture_.end(), port), capture_.end());
}
