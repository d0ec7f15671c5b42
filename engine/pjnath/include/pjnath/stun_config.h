#pragma once
// The event loop every NAT traversal object of a call runs on: one asio I/O context and one timer heap
// (the engine's, with its injectable clock), driven by one thread the configuration owns. Socket
// receives, STUN retransmissions, ICE checks and TURN refreshes all run on that thread, so the objects'
// inner state needs no lock of its own. Other threads reach them through pj_stun_config_run (the work
// runs on the loop and the caller waits for it); data sends from media threads go straight to the
// sockets and lock only what they read.
#include "pjlib/timer.h"

#include <asio.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

struct pj_stun_config {
    asio::io_context ioqueue;
    pj_timer_heap_t* timer_heap = nullptr;
    unsigned rto_msec = 100;     // first STUN retransmission time-out over UDP (doubles, RFC 5389 7.2.1)
    unsigned max_transmit = 7;   // transmissions of a request over UDP before it times out
    unsigned tcp_timeout_msec = 39500;
    std::thread thread;
    std::atomic<bool> quit{false};
    std::thread::id loop_id;
};

// Creates the loop and starts its thread ("nath_<name>").
pj_status_t pj_stun_config_create(const char* name, pj_stun_config** p_cfg);
// Stops the thread and frees the loop. Every object created on it must have been destroyed.
void pj_stun_config_destroy(pj_stun_config* cfg);
// Whether the calling thread is the loop's thread.
bool pj_stun_config_on_loop(const pj_stun_config* cfg);
// Runs fn on the loop thread and waits for it (runs it at once when called on the loop thread).
void pj_stun_config_run(pj_stun_config* cfg, const std::function<void()>& fn);
// Queues fn to run later on the loop thread.
void pj_stun_config_post(pj_stun_config* cfg, std::function<void()> fn);
