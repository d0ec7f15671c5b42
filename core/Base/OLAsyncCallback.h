#pragma once
// OLAsyncCallback: an asynchronous completion, either a target and one of its operations (with an optional
// context object) or a block.
//
// It is a handle: copies share one completion, so cancel() on any copy silences them all. A default-constructed
// callback is "nil": invoking it does nothing.
//
// Delivery (invokeInMainThread): the callback's context is copied into the result first. On the main thread a
// block runs at once and a target's operation runs on a later pass of the main event loop; from any other thread
// the whole delivery is queued to the main thread without waiting. A target's operation is skipped when the
// target has been destroyed, or when at delivery time the target implements OLCallbackTarget and answers false
// to invokeCallback(), or carries the Qt property "invokeCallback" (kOLInvokeCallbackProperty) set to false (the
// screen layer's switch, which needs nothing of this library). A block always runs (unless cancelled).
#include "Base/OLAsyncResult.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>

// Optional interface of a callback target: answering false makes completions addressed to it be skipped
// (a screen that is going away sets its flag).
class OLCallbackTarget
{
public:
    virtual ~OLCallbackTarget() = default;
    virtual bool invokeCallback() const { return true; }
};

// The QObject property that switches a target's completions off when it holds false (absent means on).
inline constexpr char kOLInvokeCallbackProperty[] = "invokeCallback";

class OLAsyncCallback
{
public:
    using Block = std::function<void(const OLAsyncResult&)>;

    OLAsyncCallback() = default;

    // initWithTarget:callback: / initWithTarget:callback:context:
    // callback may be null: the completion then performs nothing.
    template <class T>
    OLAsyncCallback(T* target, void (T::*callback)(const OLAsyncResult&), QVariant context = {})
        : m_state(std::make_shared<State>())
    {
        static_assert(std::is_base_of_v<QObject, T>, "a callback target is a QObject");
        m_state->target = target;
        m_state->hasTarget = true;
        if (callback) {
            m_state->invoker = [callback](QObject* obj, const OLAsyncResult& r) { (static_cast<T*>(obj)->*callback)(r); };
        }
        m_state->context = std::move(context);
    }

    // initWithCallback:
    explicit OLAsyncCallback(Block block) : m_state(std::make_shared<State>()) { m_state->block = std::move(block); }

    template <class T>
    static OLAsyncCallback initWithTarget(T* target, void (T::*callback)(const OLAsyncResult&), QVariant context = {})
    {
        return OLAsyncCallback(target, callback, std::move(context));
    }
    static OLAsyncCallback initWithCallback(Block block) { return OLAsyncCallback(std::move(block)); }

    // False for a nil callback.
    bool isValid() const { return m_state != nullptr; }
    explicit operator bool() const { return isValid(); }

    QVariant context() const;

    // Delivers the result on the calling thread, now (context copied in, same skip rules).
    void invoke(OLAsyncResult result) const;
    // Delivers the result on the main thread (see the rules at the top of this file).
    void invokeInMainThread(OLAsyncResult result) const;
    // Clears target, operation, context and block: later deliveries, and deliveries already queued, do nothing.
    void cancel() const;

    // Same completion (copies of one handle).
    bool operator==(const OLAsyncCallback& other) const { return m_state == other.m_state; }

private:
    struct State;
    static void deliverToTarget(const std::shared_ptr<State>& state, const OLAsyncResult& result);
    static void deliverToBlock(const std::shared_ptr<State>& state, const OLAsyncResult& result);

    std::shared_ptr<State> m_state;

    struct State
    {
        mutable std::mutex mutex;
        QPointer<QObject> target;
        bool hasTarget = false;
        std::function<void(QObject*, const OLAsyncResult&)> invoker;
        Block block;
        QVariant context;
    };
};
