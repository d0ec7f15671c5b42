#pragma once
// The server's state in one SQLite file: versioned key/value entries grouped by namespace.
// Each namespace keeps a version counter that grows on every change, so a client holding version V
// can ask for the entries changed after V (the configuration's incremental answer). An entry may be filed
// under tags (a chat record under its conversation), which an index reads without the rest of the namespace.
#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;

namespace devserver {

class Store {
public:
    explicit Store(const std::string& path);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    std::optional<std::string> get(const std::string& ns, const std::string& key);
    // Stores the value; the namespace version grows only when the value changed. Returns the version.
    long long put(const std::string& ns, const std::string& key, const std::string& value);
    // Stores the value only when the key is absent.
    void putIfAbsent(const std::string& ns, const std::string& key, const std::string& value);
    // The entry read as JSON; `fallback` when it is absent, is no JSON or is JSON of another type than `fallback`.
    nlohmann::json loadJson(const std::string& ns, const std::string& key, const nlohmann::json& fallback);
    // The next number of the counter kept under key "id" of namespace `seqNs`: one more than the larger of the
    // number stored and `floor` (0 for a counter never used); the store keeps the number it answers.
    long long nextId(const std::string& seqNs, long long floor = 0);
    long long version(const std::string& ns);
    // Counts the changes written to namespace `ns` (once per namespace; changes before the call are not
    // counted): a reader holding a copy built from the store knows it is stale when the count moved. The count
    // grows before the change is committed, and the change is read by others only once it is (a transaction
    // holds the store meanwhile).
    void countChanges(const std::string& ns, std::atomic<std::uint64_t>* counter);
    // Stores the value as put() does and files the entry under `tags` in place of the tags it had.
    long long put(const std::string& ns, const std::string& key, const std::string& value,
                  const std::vector<std::string>& tags);
    // The entries filed under the tag, in key order.
    std::vector<std::pair<std::string, std::string>> tagged(const std::string& ns, const std::string& tag);
    // The entries of the namespace filed under no tag (kept before their feature tagged them), in key order.
    std::vector<std::pair<std::string, std::string>> untagged(const std::string& ns);
    // Entries changed after `afterVersion` (every entry for 0), in key order.
    std::vector<std::pair<std::string, std::string>> since(const std::string& ns, long long afterVersion);
    struct VersionedEntry {
        std::string key, value;
        long long version = 0; // the namespace version that last changed it
    };
    // Every entry of the namespace with the version that last changed it, and the namespace's version, read
    // together; in key order.
    std::pair<std::vector<VersionedEntry>, long long> snapshot(const std::string& ns);
    // Runs `writes` (calls of this store's methods from this thread) as one transaction: every change is kept,
    // or none when `writes` throws (the exception goes on). Other threads wait meanwhile. Nests.
    void transaction(const std::function<void()>& writes);

    struct Statements; // the prepared statements it keeps (Store.cpp)

private:
    long long versionLocked(const std::string& ns);
    long long putLocked(const std::string& ns, const std::string& key, const std::string& value);
    void exec(const char* sql);
    std::recursive_mutex mutex_;
    std::unique_ptr<Statements> statements_; // used under mutex_
    std::vector<std::pair<std::string, std::atomic<std::uint64_t>*>> counted_; // used under mutex_
    int depth_ = 0;
    sqlite3* db_ = nullptr;
};

} // namespace devserver
