/*
 * Keeps subscriptions in one list and delivers a post by calling the matching handlers in the
 * order they were added, before the post returns. Entries whose observer was destroyed are
 * skipped, and swept out on a later removal or post.
 */
#include "NSNotificationCenter.h"

#include <algorithm>

NSNotificationCenter* NSNotificationCenter::defaultCenter()
{
    static NSNotificationCenter center;
    return &center;
}

void NSNotificationCenter::addObserver(QObject* observer, const QString& name, Handler handler)
{
    if (!observer || !handler)
        return;
    // Ids are not reused, so an id in a running post's snapshot cannot hit a subscription added
    // later.
    m_subs.push_back({observer, name, std::move(handler), m_nextId++});
}

void NSNotificationCenter::removeObserver(QObject* observer)
{
    std::erase_if(m_subs, [&](const Sub& s) { return s.observer.isNull() || s.observer == observer; });
}

void NSNotificationCenter::removeObserver(QObject* observer, const QString& name)
{
    std::erase_if(m_subs, [&](const Sub& s) { return s.observer.isNull() || (s.observer == observer && s.name == name); });
}

void NSNotificationCenter::postNotificationName(const QString& name, const QVariant& object, const QVariantMap& userInfo)
{
    const NSNotification n{name, object, userInfo};
    // Handlers may add or remove observers: walk a snapshot of ids and look each one up again.
    std::vector<quint64> ids;
    for (const Sub& s : m_subs)
        if (s.name == name)
            ids.push_back(s.id);
    for (quint64 id : ids) {
        auto it = std::find_if(m_subs.begin(), m_subs.end(), [id](const Sub& s) { return s.id == id; });
        if (it == m_subs.end() || it->observer.isNull())
            continue;
        // The copy keeps the handler alive while it runs, even if it removes its own subscription
        // or an added one makes the vector move its entries.
        Handler h = it->handler;
        h(n);
    }
    std::erase_if(m_subs, [](const Sub& s) { return s.observer.isNull(); });
}

int NSNotificationCenter::observerCount(const QString& name) const
{
    return int(std::count_if(m_subs.begin(), m_subs.end(),
                             [&](const Sub& s) { return s.name == name && !s.observer.isNull(); }));
}
