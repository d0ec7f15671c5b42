/*
 * Follows a result from OLAsyncCallback to its receiver, which is either a block or a method of a
 * target object. On the main thread invokeInMainThread runs a block inside the call but queues a
 * target method for a later event loop pass, while invoke delivers at once on the calling thread.
 * Between queueing and delivery a target can be destroyed, refuse the call or have its callback
 * cancelled, and then nothing is delivered. To prove that something did not happen, tests queue a
 * marker or drain the events first, since an unchanged counter alone could mean that delivery is
 * still pending.
 */
#include "Base/OLAsyncCallback.h"
#include "Base/OLContext.h"
#include "Base/OLMainThread.h"

#include "ol_test_wait.h"

#include <QThread>
#include <gtest/gtest.h>

namespace {

// A receiver that can refuse delivery through its answer flag. It keeps a copy of the result, so
// value and context can be checked after the call has ended.
class Target : public QObject, public OLCallbackTarget
{
public:
    bool answer = true;
    int calls = 0;
    OLAsyncResult last;
    bool invokeCallback() const override { return answer; }
    void onResult(const OLAsyncResult& r)
    {
        ++calls;
        last = r;
    }
};

// A target that does not implement OLCallbackTarget is always called.
class PlainTarget : public QObject
{
public:
    int calls = 0;
    void onResult(const OLAsyncResult&) { ++calls; }
};

TEST(AsyncCallback, BlockRunsAtOnceOnMainThreadWithContext)
{
    int calls = 0;
    // Starts out invalid, so the context check below says something only together with the count
    // of 1, which proves that the block ran.
    QVariant seenContext;
    OLAsyncCallback cb([&](const OLAsyncResult& r) {
        ++calls;
        seenContext = r.context();
    });
    OLAsyncResult result(QStringLiteral("value"), true);
    result.setContext(QStringLiteral("overwritten"));
    cb.invokeInMainThread(result);
    EXPECT_EQ(calls, 1); // no event loop pass needed
    EXPECT_FALSE(seenContext.isValid()); // the callback's (empty) context replaces the result's
}

TEST(AsyncCallback, TargetRunsOnLaterPassWithContextCopied)
{
    Target target;
    // The context travels inside a QVariant and has to be taken out again with value of the same
    // type, as done below.
    OLAsyncCallback cb(&target, &Target::onResult, QVariant::fromValue(OLContext2(1, QStringLiteral("two"))));
    cb.invokeInMainThread(OLAsyncResult(42, true));
    EXPECT_EQ(target.calls, 0); // not during the invoking call
    ASSERT_TRUE(oltest::waitUntil([&] { return target.calls == 1; }));
    EXPECT_EQ(target.last.result().toInt(), 42);
    EXPECT_TRUE(target.last.successed());
    const auto ctx = target.last.context().value<OLContext2>();
    EXPECT_EQ(ctx.context1().toInt(), 1);
    EXPECT_EQ(ctx.context2().toString(), QStringLiteral("two"));
}

TEST(AsyncCallback, SkippedTargets)
{
    struct Case
    {
        const char* name;
        bool answer;          // invokeCallback() at delivery time
        bool destroyBefore;   // target destroyed before the main loop runs
        bool cancelBefore;    // cancel() after queueing
        int expectedCalls;
    };
    // In the AnswersNo row, for example, the delivery is queued, finds invokeCallback returning
    // false and leaves the count at 0.
    const Case cases[] = {
        {"Delivered", true, false, false, 1},
        {"AnswersNo", false, false, false, 0},
        {"Destroyed", true, true, false, 0},
        {"Cancelled", true, false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* target = new Target;
        target->answer = c.answer;
        // Kept outside the target because the Destroyed row has no object left to read; there it
        // simply stays 0.
        int calls = 0;
        OLAsyncCallback cb(target, &Target::onResult);
        cb.invokeInMainThread(OLAsyncResult({}, true));
        if (c.cancelBefore)
            cb.cancel();
        if (c.destroyBefore) {
            delete target;
            target = nullptr;
        }
        bool flushed = false;
        // Once this marker has run, the delivery before it has had its turn, so a count of 0 is
        // final.
        ol::runOnMain(nullptr, [&] { flushed = true; }); // queued after the delivery
        ASSERT_TRUE(oltest::waitUntil([&] { return flushed; }));
        if (target)
            calls = target->calls;
        EXPECT_EQ(calls, c.expectedCalls);
        delete target;
    }
}

TEST(AsyncCallback, TargetWithoutInterfaceIsCalledAndNullOperationDoesNothing)
{
    PlainTarget plain;
    OLAsyncCallback(&plain, &PlainTarget::onResult).invokeInMainThread(OLAsyncResult({}, false));
    // The cast gives the null pointer the type of a PlainTarget method, which a bare nullptr
    // lacks. Both callbacks are temporaries that are gone by the end of their statements, so a
    // queued delivery must not depend on them.
    OLAsyncCallback(&plain, static_cast<void (PlainTarget::*)(const OLAsyncResult&)>(nullptr)).invokeInMainThread({});
    ASSERT_TRUE(oltest::waitUntil([&] { return plain.calls == 1; }));
    // The null operation gets its turn too; a count still at 1 shows that it added nothing.
    oltest::drainEvents();
    EXPECT_EQ(plain.calls, 1);
}

TEST(AsyncCallback, FromAnotherThreadDeliversOnMainThread)
{
    QThread* mainThread = QThread::currentThread();
    QThread* blockThread = nullptr;
    QThread* targetThread = nullptr;
    class ThreadTarget : public QObject
    {
    public:
        // A local class cannot use the local variables of the function around it, so the place to
        // write to is handed in as a pointer.
        QThread** seen = nullptr;
        void onResult(const OLAsyncResult&) { *seen = QThread::currentThread(); }
    } target;
    target.seen = &targetThread;
    OLAsyncCallback block([&](const OLAsyncResult&) { blockThread = QThread::currentThread(); });
    OLAsyncCallback tcb(&target, &ThreadTarget::onResult);
    std::unique_ptr<QThread> worker(QThread::create([&] {
        block.invokeInMainThread(OLAsyncResult({}, true));
        tcb.invokeInMainThread(OLAsyncResult({}, true));
    }));
    worker->start();
    // Both pointers start null, so this waits until block and target have each run. Waiting also
    // runs the main event loop that the deliveries need.
    ASSERT_TRUE(oltest::waitUntil([&] { return blockThread && targetThread; }));
    // The thread must have finished before its QThread object is destroyed, and the lambda refers
    // to locals of this test.
    worker->wait();
    EXPECT_EQ(blockThread, mainThread);
    EXPECT_EQ(targetThread, mainThread);
}

TEST(AsyncCallback, NilCallbackAndCancelledBlock)
{
    OLAsyncCallback nil;
    EXPECT_FALSE(nil);
    nil.invokeInMainThread({}); // nothing happens
    nil.cancel();

    int calls = 0;
    OLAsyncCallback cb([&](const OLAsyncResult&) { ++calls; });
    OLAsyncCallback copy = cb;
    copy.cancel(); // copies share one completion
    // Cancelling through the copy silences the original for both ways of invoking.
    cb.invokeInMainThread({});
    cb.invoke({});
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(cb.context().isValid());
}

TEST(AsyncCallback, InvokeDeliversNowOnCallingThread)
{
    Target target;
    OLAsyncCallback cb(&target, &Target::onResult, 7);
    cb.invoke(OLAsyncResult(QStringLiteral("r"), true));
    // Unlike with invokeInMainThread, the target has been called before invoke returns.
    EXPECT_EQ(target.calls, 1);
    EXPECT_EQ(target.last.context().toInt(), 7);
}

TEST(MainThread, RunOnMainIsLaterAndGuarded)
{
    EXPECT_TRUE(ol::isMainThread());
    int ran = 0;
    auto* guard = new QObject;
    ol::runOnMain(nullptr, [&] { ++ran; });
    // The steps of 1 and 10 show which block ran: 1 means only the unguarded one, 11 would mean
    // both. The guard is deleted before the loop runs, so its block is dropped.
    ol::runOnMain(guard, [&] { ran += 10; });
    EXPECT_EQ(ran, 0);
    delete guard;
    bool flushed = false;
    ol::runOnMain(nullptr, [&] { flushed = true; });
    ASSERT_TRUE(oltest::waitUntil([&] { return flushed; }));
    EXPECT_EQ(ran, 1);
}

} // namespace
