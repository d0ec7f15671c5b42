#include "Base/OLMainThread.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <cstdio>

namespace ol {

bool isMainThread()
{
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void runOnMain(QObject* guard, std::function<void()> fn)
{
    auto* app = QCoreApplication::instance();
    if (!app) {
        // No event loop to hop to: nothing can run it; say so on the console (the log writer needs the loop too).
        std::fputs("runOnMain: no application object, call dropped\n", stderr);
        return;
    }
    const bool guarded = guard != nullptr;
    QPointer<QObject> weak(guard);
    QMetaObject::invokeMethod(
        app,
        [guarded, weak, fn = std::move(fn)]() {
            if (guarded && !weak)
                return;
            fn();
        },
        Qt::QueuedConnection);
}

} // namespace ol
