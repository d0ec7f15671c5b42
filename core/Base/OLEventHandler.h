#pragma once
// Named change notifications over one process-wide notification centre.
//
// Events are told apart by name only: every OLEventHandler built with one name reaches the same observers,
// whoever posts. Observers run on the main thread. A destroyed observer is never called (it is dropped).
#include "Base/OLAsyncResult.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <mutex>
#include <optional>
#include <type_traits>
#include <vector>

// What an observer receives: the event's name and the posted OLAsyncResult (none when posted without one).
class OLNotification
{
public:
    OLNotification() = default;
    OLNotification(QString name, std::optional<OLAsyncResult> object) : m_name(std::move(name)), m_object(std::move(object)) {}

    const QString& name() const { return m_name; }
    // The posted result, or null when the event was posted without one.
    const OLAsyncResult* object() const { return m_object ? &*m_object : nullptr; }

private:
    QString m_name;
    std::optional<OLAsyncResult> m_object;
};

// The process-wide notification centre (the default centre). Thread-safe; delivery is on the main thread.
class OLNotificationCenter
{
public:
    using Handler = std::function<void(const OLNotification&)>;

    static OLNotificationCenter& defaultCenter();

    // Adds one subscription of observer to name. observer may be null for a subscription without owner
    // (it then lives as long as the process). A second call adds a second subscription.
    void addObserver(QObject* observer, const QString& name, Handler handler);
    // Removes every subscription of observer to name.
    void removeObserver(QObject* observer, const QString& name);
    // Removes every subscription of observer, whatever the name.
    void removeObserver(QObject* observer);

    // Queues a post on the main thread; each observer of name at delivery time receives it, in the order they
    // were added.
    void postAsync(const QString& name, std::optional<OLAsyncResult> object);
    // Delivers now on the calling thread (which must be the main thread).
    void post(const QString& name, const std::optional<OLAsyncResult>& object);

    // Number of live subscriptions to name (for tests and diagnostics).
    int observerCount(const QString& name);

private:
    struct Entry
    {
        quint64 id;
        QString name;
        bool owned;
        QPointer<QObject> observer;
        Handler handler;
    };
    std::mutex m_mutex;
    std::vector<Entry> m_entries;
    quint64 m_nextId = 1;
};

class OLEventHandler
{
public:
    using Block = std::function<void(const OLNotification&)>;

    // initWithName:
    explicit OLEventHandler(QString name) : m_name(std::move(name)) {}

    const QString& name() const { return m_name; }

    // attachEvent:callback: — target's operation receives the notification on the main thread.
    template <class T>
    void attachEvent(T* target, void (T::*callback)(const OLNotification&)) const
    {
        static_assert(std::is_base_of_v<QObject, T>, "an event observer is a QObject");
        if (!target || !callback)
            return;
        QPointer<T> weak(target);
        OLNotificationCenter::defaultCenter().addObserver(target, m_name, [weak, callback](const OLNotification& n) {
            if (weak)
                (weak.data()->*callback)(n);
        });
    }

    // attachBlock: — a block observer run on the main thread. With an owner, the block is dropped once the owner
    // is destroyed and detachEvent(owner) removes it; without one it lasts for the life of the process.
    void attachBlock(Block block, QObject* owner = nullptr) const;

    // detachEvent: — removes every subscription of target to this name; a target never attached is a no-op.
    void detachEvent(QObject* target) const;

    // invokeInMainThread: — posts this name asynchronously on the main thread with result (or none) as object.
    void invokeInMainThread(const OLAsyncResult& result) const;
    void invokeInMainThread() const;

private:
    QString m_name;
};
