#pragma once
// A table of short-lived records (the SIP edge's calls and transactions, the relay's expected keys): each
// entry is dropped once it is older than the table's age limit, and when the table is full the oldest
// entry makes room for a new one. Nothing is ever dropped for being young. Not thread-safe: its owner
// holds it on one thread or under its own lock.
#include <chrono>
#include <cstddef>
#include <iterator>
#include <list>
#include <map>
#include <utility>

namespace devserver {

template <typename Key, typename Value, typename Clock = std::chrono::steady_clock>
class AgedTable {
public:
    using TimePoint = typename Clock::time_point;

    AgedTable(typename Clock::duration maxAge, std::size_t maxSize) : maxAge_(maxAge), maxSize_(maxSize ? maxSize : 1) {}

    // Puts (or replaces) the entry of key; its age starts now.
    Value& put(const Key& key, Value value, TimePoint now)
    {
        expire(now);
        erase(key);
        while (entries_.size() >= maxSize_)
            eraseOldest();
        order_.push_back(key);
        auto [it, inserted] = entries_.emplace(key, Entry{std::move(value), now, std::prev(order_.end())});
        return it->second.value;
    }
    // The live entry of key, or null.
    Value* find(const Key& key, TimePoint now)
    {
        expire(now);
        auto it = entries_.find(key);
        return it == entries_.end() ? nullptr : &it->second.value;
    }
    bool contains(const Key& key, TimePoint now) { return find(key, now) != nullptr; }
    bool erase(const Key& key)
    {
        auto it = entries_.find(key);
        if (it == entries_.end())
            return false;
        order_.erase(it->second.at);
        entries_.erase(it);
        return true;
    }
    // Drops every entry older than the age limit.
    void expire(TimePoint now)
    {
        while (!order_.empty()) {
            auto it = entries_.find(order_.front());
            if (now - it->second.since < maxAge_)
                break;
            eraseOldest();
        }
    }
    void clear()
    {
        entries_.clear();
        order_.clear();
    }
    std::size_t size() const { return entries_.size(); }
    // Every entry, by key (expired ones included until the next call that expires).
    template <typename F>
    void forEach(F fn) const
    {
        for (const auto& [key, e] : entries_)
            fn(key, e.value);
    }

private:
    struct Entry {
        Value value;
        TimePoint since;
        typename std::list<Key>::iterator at;
    };
    void eraseOldest()
    {
        entries_.erase(order_.front());
        order_.pop_front();
    }

    typename Clock::duration maxAge_;
    std::size_t maxSize_;
    std::map<Key, Entry> entries_;
    std::list<Key> order_; // oldest first
};

} // namespace devserver
