#pragma once
// The answer of one core operation in a test: a callback that keeps the result, a wait for it (running the event
// loop), and call(start) to start an operation with that callback and wait.
#include "Base/OLAsyncCallback.h"
#include "ol_test_wait.h"

#include <optional>

namespace oltest {

struct Answer {
    std::optional<OLAsyncResult> result;
    OLAsyncCallback callback()
    {
        return OLAsyncCallback([this](const OLAsyncResult& r) { result = r; });
    }
    bool wait(int ms = 30000) { return waitUntil([this] { return result.has_value(); }, ms); }
    bool ok() const { return result && result->successed(); }
    qint64 code() const { return result && !result->successed() ? result->error().code() : 0; }
    template <typename T>
    T value() const
    {
        return result ? result->result().value<T>() : T();
    }
};

template <typename Start>
Answer call(Start start)
{
    Answer a;
    start(a.callback());
    a.wait();
    return a;
}

} // namespace oltest
