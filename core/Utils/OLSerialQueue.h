#pragma once
// A serial queue: one worker thread that runs queued tasks one at a time, in the order queued.
// Used for "ENGINE_SDK_QUEUE" and the like. Queuing never blocks the caller.
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class OLSerialQueue {
public:
    explicit OLSerialQueue(const QString& label);
    // Runs the tasks already queued, then stops the worker.
    ~OLSerialQueue();
    OLSerialQueue(const OLSerialQueue&) = delete;
    OLSerialQueue& operator=(const OLSerialQueue&) = delete;

    const QString& label() const { return m_label; }
    void async(std::function<void()> task);
    // Blocks until every task queued before the call has run. Not for the main thread in production.
    void waitUntilIdle();
    // True when called from this queue's worker.
    bool isCurrent() const { return std::this_thread::get_id() == m_worker.get_id(); }

private:
    void run();

    QString m_label;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::function<void()>> m_tasks;
    bool m_running = false;
    bool m_stopping = false;
    std::thread m_worker;
};
