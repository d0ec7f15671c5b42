#include "pjnath/stun_config.h"

#include "pjlib/pool.h"
#include "pjnath/errno.h"

#include <future>
#include <string>

pj_status_t pj_stun_config_create(const char* name, pj_stun_config** p_cfg)
{
    pjnath_init();
    auto cfg = std::make_unique<pj_stun_config>();
    pj_status_t st = pj_timer_heap_create(nullptr, 64, &cfg->timer_heap);
    if (st != PJ_SUCCESS)
        return st;
    pj_stun_config* c = cfg.get();
    // A timer scheduled from another thread (a transport made on a call's thread starts its gathering so) that is
    // due before the sleeping loop would poll again wakes it.
    pj_timer_heap_set_wakeup(c->timer_heap, [c] { asio::post(c->ioqueue, [] {}); });
    std::promise<void> started;
    auto ready = started.get_future();
    std::string thread_name = std::string("nath_") + (name ? name : "");
    c->thread = std::thread([c, &started, thread_name] {
        pthread_setname_np(pthread_self(), thread_name.substr(0, 15).c_str());
        c->loop_id = std::this_thread::get_id();
        auto guard = asio::make_work_guard(c->ioqueue);
        started.set_value();
        while (!c->quit.load()) {
            pj_timer_heap_poll(c->timer_heap, nullptr);
            // Wait for socket work at most until the next timer (10 ms at most, so an injected clock
            // that jumps is seen soon); a timer scheduled meanwhile that is due earlier wakes the loop.
            const long wait = pj_timer_heap_begin_wait(c->timer_heap, 10);
            c->ioqueue.run_one_for(std::chrono::milliseconds(wait));
            pj_timer_heap_end_wait(c->timer_heap);
            c->ioqueue.poll();
        }
    });
    ready.wait();
    *p_cfg = cfg.release();
    return PJ_SUCCESS;
}

void pj_stun_config_destroy(pj_stun_config* cfg)
{
    if (!cfg)
        return;
    cfg->quit = true;
    cfg->ioqueue.stop();
    if (cfg->thread.joinable())
        cfg->thread.join();
    // Work still queued (the last frees of destroyed objects) runs here, on the thread that now owns the loop.
    cfg->loop_id = std::this_thread::get_id();
    cfg->ioqueue.restart();
    cfg->ioqueue.poll();
    pj_timer_heap_destroy(cfg->timer_heap);
    delete cfg;
}

bool pj_stun_config_on_loop(const pj_stun_config* cfg) { return std::this_thread::get_id() == cfg->loop_id; }

void pj_stun_config_run(pj_stun_config* cfg, const std::function<void()>& fn)
{
    if (pj_stun_config_on_loop(cfg)) {
        fn();
        return;
    }
    std::promise<void> done;
    auto f = done.get_future();
    asio::post(cfg->ioqueue, [&] {
        fn();
        done.set_value();
    });
    f.wait();
}

void pj_stun_config_post(pj_stun_config* cfg, std::function<void()> fn) { asio::post(cfg->ioqueue, std::move(fn)); }
