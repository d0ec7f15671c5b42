/*
 * Callers push tasks under one mutex and signal the worker, which pops them in order, runs each
 * unlocked and signals idle waiters once the queue is empty.
 */
#include "Utils/OLSerialQueue.h"

#include <pthread.h>

OLSerialQueue::OLSerialQueue(const QString& label) : m_label(label)
{
    m_worker = std::thread([this] { run(); });
}

OLSerialQueue::~OLSerialQueue()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the mutex, so the worker cannot miss it between testing its condition and
        // going to sleep.
        m_stopping = true;
    }
    m_wake.notify_all();
    m_worker.join();
}

void OLSerialQueue::async(std::function<void()> task)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    m_wake.notify_one();
}

void OLSerialQueue::waitUntilIdle()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_idle.wait(lock, [this] { return m_tasks.empty() && !m_running; });
}

void OLSerialQueue::run()
{
    // Thread names are limited to 15 bytes on Linux.
    pthread_setname_np(pthread_self(), m_label.left(15).toUtf8().constData());
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
        if (m_tasks.empty()) {
            if (m_stopping)
                return;
            continue;
        }
        std::function<void()> task = std::move(m_tasks.front());
        m_tasks.pop_front();
        m_running = true;
        // Unlocked while the task runs, so a task may itself call async; m_running keeps
        // waitUntilIdle blocked meanwhile.
        lock.unlock();
        task();
        lock.lock();
        m_running = false;
        if (m_tasks.empty())
            m_idle.notify_all();
    }
}
