#pragma once
// OLSerialQueue: one worker thread that runs tasks in the order they were queued ("ENGINE_SDK_QUEUE",
// "labelOfDBOperationQueue"...). Destroying the queue runs the tasks already queued, then ends the thread.
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class OLSerialQueue
{
public:
    explicit OLSerialQueue(QString label);
    ~OLSerialQueue();
    OLSerialQueue(const OLSerialQueue&) = delete;
    OLSerialQueue& operator=(const OLSerialQueue&) = delete;

    const QString& label() const { return m_label; }

    // Queues task and returns at once.
    void async(std::function<void()> task);
    // Queues task and waits until it has run; called from the queue's own thread it runs at once.
    void sync(const std::function<void()>& task);
    // True on the queue's worker thread.
    bool isCurrent() const { return std::this_thread::get_id() == m_thread.get_id(); }
    // True when tasks wait behind the one running (a task asks to learn whether more work follows it).
    bool hasWaitingTasks() const;

private:
    void run();

    QString m_label;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    bool m_stopping = false;
    std::thread m_thread;
};
