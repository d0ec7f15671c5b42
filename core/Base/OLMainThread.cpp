#include "Base/OLMainThread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QThread>

#include <cstdio>
#include <deque>
#include <mutex>

namespace ol {

bool isMainThread()
{
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

namespace {

// The work handed to the main thread waits in this queue under a standard mutex, and the main thread is woken
// by one posted event per task, which carries nothing. The hand-over of the work (its function and everything
// it holds) is then in our own code, where ThreadSanitizer sees it: Qt is not built with the tool, and the locks
// of its posted-event queue are invisible to it.
struct Task {
    bool guarded = false;
    QPointer<QObject> guard;
    std::function<void()> fn;
};

const QEvent::Type kRunTask = QEvent::Type(QEvent::registerEventType());

class MainQueue : public QObject {
public:
    // Queued and posted under one lock: the events come in the order of the tasks.
    void post(Task task)
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
        // The wake-up event is made inside Qt Core (clone()), so that it is Qt's from its making to its delivery:
        // the application's event filters read every event before it reaches this queue, and an event our code
        // had made on the posting thread would reach them through Qt's queue lock only, which the tool cannot see.
        QCoreApplication::postEvent(this, QEvent(kRunTask).clone());
    }

protected:
    bool event(QEvent* e) override
    {
        // The event was made under the lock by the posting thread: it is read under the lock too.
        Task task;
        {
            std::lock_guard lock(m_mutex);
            if (e->type() != kRunTask)
                return QObject::event(e);
            if (m_tasks.empty())
                return true;
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        if (!task.guarded || task.guard)
            task.fn();
        return true;
    }

private:
    std::mutex m_mutex;
    std::deque<Task> m_tasks;
};

// One queue, living on the application's thread. It is made there as the application starts (so that the main
// thread sees it made), or on its first use from another thread before that.
MainQueue* mainQueue(QCoreApplication* app)
{
    static MainQueue* queue = [app] {
        auto* q = new MainQueue;
        q->moveToThread(app->thread());
        return q;
    }();
    return queue;
}

void makeMainQueue()
{
    mainQueue(QCoreApplication::instance());
}
Q_COREAPP_STARTUP_FUNCTION(makeMainQueue)

} // namespace

void runOnMain(QObject* guard, std::function<void()> fn)
{
    auto* app = QCoreApplication::instance();
    if (!app) {
        // No event loop to hop to: nothing can run it; say so on the console (the log writer needs the loop too).
        std::fputs("runOnMain: no application object, call dropped\n", stderr);
        return;
    }
    mainQueue(app)->post(Task{guard != nullptr, QPointer<QObject>(guard), std::move(fn)});
}

} // namespace ol
