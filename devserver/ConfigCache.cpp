/*
 * Answers configuration requests from a snapshot that is never altered once published. A changed
 * store count makes the next request build a replacement under the mutex. Answers read their
 * snapshot outside the lock, and shared ownership keeps it alive if it is replaced meanwhile.
 */
#include "ConfigCache.h"

namespace devserver {

using json = nlohmann::json;

ConfigCache::ConfigCache(Store& store, const std::string& ns) : store_(store), ns_(ns)
{
    store_.countChanges(ns_, &changes_);
}

std::shared_ptr<const ConfigCache::Snapshot> ConfigCache::current()
{
    // The count is read before the store: a change that lands while the snapshot is built moves it again, and
    // the next answer builds anew.
    const std::uint64_t changes = changes_.load();
    std::lock_guard lock(mutex_);
    if (snapshot_ && snapshot_->changes == changes)
        return snapshot_;
    auto next = std::make_shared<Snapshot>();
    next->changes = changes;
    auto [entries, version] = store_.snapshot(ns_);
    next->version = version;
    json config = json::object();
    for (auto& e : entries) {
        json value = json::parse(e.value, nullptr, false);
        config[e.key] = value;
        // Key and value are moved only now, after `config` has taken its copies.
        next->entries.push_back({std::move(e.key), e.version, std::move(value)});
    }
    next->full = json{{"version", version}, {"config", std::move(config)}}.dump();
    snapshot_ = std::move(next);
    return snapshot_;
}

std::string ConfigCache::answer(bool increment, long long known)
{
    const std::shared_ptr<const Snapshot> s = current();
    if (!increment || known <= 0)
        return s->full;
    json config = json::object();
    // The comparison is strict: with `known` 5, an entry at version 5 is left out and one at 6 is
    // sent.
    for (const Entry& e : s->entries)
        if (e.version > known)
            config[e.key] = e.value;
    return json{{"version", s->version}, {"config", std::move(config)}}.dump();
}

} // namespace devserver
