/*
 * Delivers one completion to a block or to a target's operation, through state that all copies of
 * a handle share. Each delivery first stores the context in its own copy of the result, then tries
 * the block, then the target. The two static helpers copy what they need under the mutex and call
 * it after unlocking, so the code they call may use the same callback again, even cancel().
 */
#include "Base/OLAsyncCallback.h"

#include "Base/OLMainThread.h"

QVariant OLAsyncCallback::context() const
{
    if (!m_state)
        return {};
    std::lock_guard lock(m_state->mutex);
    return m_state->context;
}

void OLAsyncCallback::deliverToTarget(const std::shared_ptr<State>& state, const OLAsyncResult& result)
{
    QPointer<QObject> target;
    std::function<void(QObject*, const OLAsyncResult&)> invoker;
    {
        std::lock_guard lock(state->mutex);
        // False for a completion made from a block and for a cancelled one.
        if (!state->hasTarget)
            return;
        target = state->target;
        invoker = state->invoker;
    }
    if (!target || !invoker)
        return;
    if (auto* asked = dynamic_cast<OLCallbackTarget*>(target.data()); asked && !asked->invokeCallback())
        return;
    // An absent property reads as an invalid QVariant, which leaves delivery on.
    if (const QVariant on = target->property(kOLInvokeCallbackProperty); on.isValid() && !on.toBool())
        return;
    invoker(target.data(), result);
}

void OLAsyncCallback::deliverToBlock(const std::shared_ptr<State>& state, const OLAsyncResult& result)
{
    Block block;
    {
        std::lock_guard lock(state->mutex);
        block = state->block;
    }
    if (block)
        block(result);
}

void OLAsyncCallback::invoke(OLAsyncResult result) const
{
    if (!m_state)
        return;
    result.setContext(context());
    deliverToBlock(m_state, result);
    deliverToTarget(m_state, result);
}

void OLAsyncCallback::invokeInMainThread(OLAsyncResult result) const
{
    if (!m_state)
        return;
    result.setContext(context());
    // The queued lambda holds this reference, so the state outlives the last handle.
    auto state = m_state;
    if (ol::isMainThread()) {
        deliverToBlock(state, result);
        bool hasTarget;
        {
            // Read after the block has run: if the block called cancel(), nothing is queued.
            std::lock_guard lock(state->mutex);
            hasTarget = state->hasTarget;
        }
        if (hasTarget)
            ol::runOnMain(nullptr, [state, result] { deliverToTarget(state, result); });
        return;
    }
    // The result moves to the main thread whole, so its last reference (a page of records, say) is let go there
    // and not on the worker that answered.
    ol::runOnMain(nullptr, [state, result = std::move(result)] {
        deliverToBlock(state, result);
        deliverToTarget(state, result);
    });
}

void OLAsyncCallback::cancel() const
{
    if (!m_state)
        return;
    std::lock_guard lock(m_state->mutex);
    m_state->target = nullptr;
    m_state->hasTarget = false;
    m_state->invoker = nullptr;
    m_state->block = nullptr;
    m_state->context = QVariant();
}
