/*
 * Keeps a list of subscriptions and delivers named posts to them, with OLEventHandler as a thin
 * front that supplies the name. Posts go through postAsync to the main thread, where post picks
 * the matching subscriptions and calls them one by one. The mutex guards the list but is never
 * held during a handler, so handlers may attach, detach or post.
 */
#include "Base/OLEventHandler.h"

#include "Base/OLMainThread.h"

#include <algorithm>

OLNotificationCenter& OLNotificationCenter::defaultCenter()
{
    static OLNotificationCenter center;
    return center;
}

void OLNotificationCenter::addObserver(QObject* observer, const QString& name, Handler handler)
{
    if (!handler)
        return;
    std::lock_guard lock(m_mutex);
    // owned is stored apart because a destroyed observer's QPointer becomes null, just like that
    // of a subscription without owner.
    m_entries.push_back(Entry{m_nextId++, name, observer != nullptr, QPointer<QObject>(observer), std::move(handler)});
}

void OLNotificationCenter::removeObserver(QObject* observer, const QString& name)
{
    // Subscriptions without owner cannot be removed this way.
    if (!observer)
        return;
    std::lock_guard lock(m_mutex);
    std::erase_if(m_entries, [&](const Entry& e) { return e.owned && e.observer == observer && e.name == name; });
}

void OLNotificationCenter::removeObserver(QObject* observer)
{
    if (!observer)
        return;
    std::lock_guard lock(m_mutex);
    std::erase_if(m_entries, [&](const Entry& e) { return e.owned && e.observer == observer; });
}

void OLNotificationCenter::postAsync(const QString& name, std::optional<OLAsyncResult> object)
{
    ol::runOnMain(nullptr, [this, name, object = std::move(object)] { post(name, object); });
}

void OLNotificationCenter::post(const QString& name, const std::optional<OLAsyncResult>& object)
{
    // Snapshot the ids first: an observer may attach or detach others while being called. Each entry is looked up
    // again right before its call, so one detached by an earlier observer is not called.
    std::vector<quint64> ids;
    {
        std::lock_guard lock(m_mutex);
        // Drops entries of destroyed observers under every name, not just the posted one.
        std::erase_if(m_entries, [](const Entry& e) { return e.owned && !e.observer; });
        // With ids 1, 2 and 3 listed, a handler that adds 4 does not get 4 called in this post,
        // and if 1 detaches 2, only 3 follows.
        for (const Entry& e : m_entries)
            if (e.name == name)
                ids.push_back(e.id);
    }
    const OLNotification notification(name, object);
    for (quint64 id : ids) {
        Handler handler;
        {
            std::lock_guard lock(m_mutex);
            auto it = std::find_if(m_entries.begin(), m_entries.end(), [id](const Entry& e) { return e.id == id; });
            if (it == m_entries.end() || (it->owned && !it->observer))
                continue;
            // The copy keeps the handler alive even if it detaches itself while running.
            handler = it->handler;
        }
        handler(notification);
    }
}

int OLNotificationCenter::observerCount(const QString& name)
{
    std::lock_guard lock(m_mutex);
    // Skips entries of destroyed observers that no post has dropped yet.
    return int(std::count_if(m_entries.begin(), m_entries.end(),
                             [&](const Entry& e) { return e.name == name && (!e.owned || e.observer); }));
}

void OLEventHandler::attachBlock(Block block, QObject* owner) const
{
    if (!block)
        return;
    OLNotificationCenter::defaultCenter().addObserver(owner, m_name, std::move(block));
}

void OLEventHandler::detachEvent(QObject* target) const
{
    OLNotificationCenter::defaultCenter().removeObserver(target, m_name);
}

void OLEventHandler::invokeInMainThread(const OLAsyncResult& result) const
{
    OLNotificationCenter::defaultCenter().postAsync(m_name, result);
}

void OLEventHandler::invokeInMainThread() const
{
    // With nullopt the observer's object() is null, unlike a post of a default-constructed result.
    OLNotificationCenter::defaultCenter().postAsync(m_name, std::nullopt);
}
