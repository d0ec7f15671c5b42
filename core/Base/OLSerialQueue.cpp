/*
 * Runs queued tasks one at a time on a single worker thread: async() appends to a deque under the
 * mutex and wakes run(), which pops from the front, while sync() is built on async() plus a local
 * condition the caller waits on.
 */
#include "Base/OLSerialQueue.h"

#include <pthread.h>

OLSerialQueue::OLSerialQueue(QString label) : m_label(std::move(label))
{
    // Started in the constructor body, when the mutex, condition variable and deque that run()
    // uses already exist.
    m_thread = std::thread([this] { run(); });
}

OLSerialQueue::~OLSerialQueue()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) {
        if (isCurrent())
            m_thread.detach(); // destroyed by one of its own tasks: the loop ends after that task
        else
            m_thread.join();
    }
}

void OLSerialQueue::async(std::function<void()> task)
{
    if (!task)
        return;
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    m_wake.notify_one();
}

bool OLSerialQueue::hasWaitingTasks() const
{
    std::lock_guard lock(m_mutex);
    return !m_tasks.empty();
}

void OLSerialQueue::sync(const std::function<void()>& task)
{
    if (!task)
        return;
    // Waiting here on the worker thread would deadlock, since the queued task could not start
    // until this one returned.
    if (isCurrent()) {
        task();
        return;
    }
    std::mutex doneMutex;
    std::condition_variable doneCv;
    bool done = false;
    async([&] {
        task();
        std::lock_guard lock(doneMutex);
        done = true;
        // Notified with doneMutex held, so the waiter cannot return and destroy doneCv during the
        // call.
        doneCv.notify_one();
    });
    std::unique_lock lock(doneMutex);
    doneCv.wait(lock, [&] { return done; });
}

void OLSerialQueue::run()
{
    // Thread names are limited to 15 bytes.
    pthread_setname_np(pthread_self(), m_label.left(15).toUtf8().constData());
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return !m_tasks.empty() || m_stopping; });
        // Empty here implies stopping; tasks still queued when the stop was requested run first.
        if (m_tasks.empty())
            return;
        std::function<void()> task = std::move(m_tasks.front());
        m_tasks.pop_front();
        // Unlocked while the task runs, so that it and other threads can queue more work.
        lock.unlock();
        task();
        lock.lock();
    }
}
