#pragma once
// The configuration served at /config, kept in memory: built from the store's "config" namespace when it
// changed since the last build (the store counts its changes), never per request. Every client starts with a
// full GET /config, so the full answer is kept serialised; an incremental answer is picked from the kept
// entries.
#include "Store.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace devserver {

class ConfigCache {
public:
    // Counts the changes of namespace `ns` of the store (which outlives the cache).
    ConfigCache(Store& store, const std::string& ns);

    // The body {"version": N, "config": {...}}: every key, or with `increment` the keys changed after `known`
    // (every key when `known` is 0).
    std::string answer(bool increment, long long known);

private:
    struct Entry {
        std::string key;
        long long version;
        nlohmann::json value;
    };
    struct Snapshot {
        std::uint64_t changes = 0; // the store's change count it was built at
        long long version = 0;
        std::vector<Entry> entries;
        std::string full; // the answer with every key
    };
    std::shared_ptr<const Snapshot> current();

    Store& store_;
    std::string ns_;
    std::atomic<std::uint64_t> changes_{0};
    std::mutex mutex_; // builds, and the pointer to the last snapshot
    std::shared_ptr<const Snapshot> snapshot_;
};

} // namespace devserver
