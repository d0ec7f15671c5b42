#pragma once
// The one hop to the main (Qt GUI) thread for work that is not a callback or an event.
#include <QObject>
#include <functional>

namespace ol {

// True on the thread of the application object (false when there is none).
bool isMainThread();

// Queues fn to run on the main thread on a later pass of its event loop, never at once, whatever the calling
// thread. guard may be null; when it is not, fn is dropped if guard has been destroyed by the time fn runs.
// Without an application object the call is dropped and logged.
void runOnMain(QObject* guard, std::function<void()> fn);

} // namespace ol
