/*
 * Keeps versioned entries in SQLite behind one recursive mutex, so a method that holds the lock
 * can call another. A write passes through transaction() into putLocked(), which compares it with
 * the stored value, raises the registered counters, advances the namespace version and stamps the
 * entry with it. Reads lock, step a Stmt and copy the rows out before returning. Statements owns
 * the prepared statements and Stmt borrows one for a scope; both rely on the mutex being held, as
 * do the methods ending in Locked.
 */
#include "Store.h"

#include <sqlite3.h>

#include <algorithm>
#include <unordered_map>
#include <stdexcept>

namespace devserver {

// The store's prepared statements, kept for the life of the connection: one per SQL text (its literal's address);
// a statement in use by an outer caller is not handed out again, a nested use prepares its own.
struct Store::Statements {
    explicit Statements(sqlite3* d) : db(d) {}
    ~Statements()
    {
        for (auto& [sql, cached] : kept)
            sqlite3_finalize(cached.stmt);
    }
    struct Cached {
        sqlite3_stmt* stmt = nullptr;
        bool busy = false;
    };
    sqlite3* db;
    // Elements of an unordered_map stay in place when it rehashes, so a live Stmt may hold a
    // pointer to its busy flag while other statements are added.
    std::unordered_map<const char*, Cached> kept;
};

namespace {

// One prepared statement with bound text/integer parameters, reset (or finalized, when not kept) on scope exit.
class Stmt {
public:
    Stmt(Store::Statements& statements, const char* sql)
    {
        auto& cached = statements.kept[sql];
        if (!cached.busy && cached.stmt) {
            stmt_ = cached.stmt;
        } else {
            if (sqlite3_prepare_v3(statements.db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr) != SQLITE_OK)
                throw std::runtime_error(std::string("sqlite prepare: ") + sqlite3_errmsg(statements.db));
            if (!cached.stmt)
                cached.stmt = stmt_;
        }
        // False only for a nested use of the same text: its statement is not the kept one, so
        // kept_ stays null and the destructor finalizes it.
        if (stmt_ == cached.stmt) {
            cached.busy = true;
            kept_ = &cached.busy;
        }
    }
    ~Stmt()
    {
        if (!kept_) {
            sqlite3_finalize(stmt_);
            return;
        }
        // The reset ends a read that stopped before its last row, which would otherwise stay open
        // in the kept statement. It leaves the bound values, hence the separate clearing.
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
        *kept_ = false;
    }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    Stmt& bind(int i, const std::string& v)
    {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so `v` may be a temporary.
        sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Stmt& bind(int i, long long v)
    {
        sqlite3_bind_int64(stmt_, i, v);
        return *this;
    }
    bool step()
    {
        int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            throw std::runtime_error(std::string("sqlite step: ") + sqlite3_errmsg(sqlite3_db_handle(stmt_)));
        return false;
    }
    std::string text(int col)
    {
        // The text is fetched before sqlite3_column_bytes, which then gives the length of that
        // form. A NULL column reads as an empty string.
        auto p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
        return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, col))) : std::string();
    }
    long long integer(int col) { return sqlite3_column_int64(stmt_, col); }

private:
    sqlite3_stmt* stmt_ = nullptr;
    bool* kept_ = nullptr;
};

} // namespace

Store::Store(const std::string& path)
{
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK)
        throw std::runtime_error("cannot open " + path);
    // WAL with synchronous NORMAL: a commit is a write to the log without waiting for the disk (a crash of
    // the process loses nothing; the log is synced at its checkpoints).
    const char* schema =
        "PRAGMA journal_mode=WAL;"
        "PRAGMA synchronous=NORMAL;"
        "CREATE TABLE IF NOT EXISTS entries(ns TEXT NOT NULL, key TEXT NOT NULL, value TEXT NOT NULL,"
        " version INTEGER NOT NULL, PRIMARY KEY(ns, key));"
        "CREATE TABLE IF NOT EXISTS versions(ns TEXT PRIMARY KEY, version INTEGER NOT NULL);"
        "CREATE TABLE IF NOT EXISTS tags(ns TEXT NOT NULL, tag TEXT NOT NULL, key TEXT NOT NULL,"
        " PRIMARY KEY(ns, tag, key));"
        "CREATE INDEX IF NOT EXISTS tags_of_key ON tags(ns, key);";
    char* err = nullptr;
    if (sqlite3_exec(db_, schema, nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? err : "schema";
        sqlite3_free(err);
        throw std::runtime_error(msg);
    }
    statements_ = std::make_unique<Statements>(db_);
}

Store::~Store()
{
    // sqlite3_close refuses to close a connection that still has unfinalized statements, so they
    // go first.
    statements_.reset();
    sqlite3_close(db_);
}

void Store::exec(const char* sql)
{
    char* err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = std::string(sql) + ": " + (err ? err : "failed");
        sqlite3_free(err);
        throw std::runtime_error(msg);
    }
}

void Store::transaction(const std::function<void()>& writes)
{
    std::lock_guard lock(mutex_);
    // A nested call joins the open transaction and neither commits nor rolls back. The rollback
    // happens when an exception reaches the outermost call; a caller that catches one in between
    // keeps what was already written.
    if (depth_ > 0) {
        ++depth_;
        try {
            writes();
        } catch (...) {
            --depth_;
            throw;
        }
        --depth_;
        return;
    }
    // IMMEDIATE takes the write lock up front: if another connection holds it, this throws before
    // `writes` has run and with depth_ still 0.
    exec("BEGIN IMMEDIATE");
    depth_ = 1;
    try {
        writes();
        depth_ = 0;
        exec("COMMIT");
    } catch (...) {
        depth_ = 0;
        // Called directly, not through exec(), so a failing rollback cannot replace the exception
        // being passed on. A failed COMMIT ends here too.
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

std::optional<std::string> Store::get(const std::string& ns, const std::string& key)
{
    std::lock_guard lock(mutex_);
    Stmt s(*statements_, "SELECT value FROM entries WHERE ns=?1 AND key=?2");
    s.bind(1, ns).bind(2, key);
    if (s.step())
        return s.text(0);
    return std::nullopt;
}

long long Store::versionLocked(const std::string& ns)
{
    Stmt s(*statements_, "SELECT version FROM versions WHERE ns=?1");
    s.bind(1, ns);
    return s.step() ? s.integer(0) : 0;
}

long long Store::version(const std::string& ns)
{
    std::lock_guard lock(mutex_);
    return versionLocked(ns);
}

long long Store::put(const std::string& ns, const std::string& key, const std::string& value)
{
    // One transaction: the version and the entry are one commit.
    long long version = 0;
    transaction([&] { version = putLocked(ns, key, value); });
    return version;
}

// Needs mutex_ and an open transaction, since it writes two tables. With the namespace at version
// 7, a changed value moves it to 8 and stamps the entry with 8, so since(ns, 7) finds it; an equal
// value writes nothing and returns 7. An absent row differs from an empty value, so putting ""
// under a new key counts as a change.
long long Store::putLocked(const std::string& ns, const std::string& key, const std::string& value)
{
    {
        Stmt s(*statements_, "SELECT value FROM entries WHERE ns=?1 AND key=?2");
        s.bind(1, ns).bind(2, key);
        if (s.step() && s.text(0) == value)
            return versionLocked(ns);
    }
    // A rollback does not take this back, so a counter may have moved without a kept change.
    for (const auto& [counted, changes] : counted_)
        if (ns == counted)
            changes->fetch_add(1);
    long long next = versionLocked(ns) + 1;
    Stmt(*statements_, "INSERT INTO versions(ns, version) VALUES(?1, ?2) ON CONFLICT(ns) DO UPDATE SET version=?2")
        .bind(1, ns).bind(2, next).step();
    Stmt(*statements_, "INSERT INTO entries(ns, key, value, version) VALUES(?1, ?2, ?3, ?4)"
              " ON CONFLICT(ns, key) DO UPDATE SET value=?3, version=?4")
        .bind(1, ns).bind(2, key).bind(3, value).bind(4, next).step();
    return next;
}

// The store keeps the bare pointer and has no way to unregister it, so the counter must outlive
// the last write to the namespace.
void Store::countChanges(const std::string& ns, std::atomic<std::uint64_t>* counter)
{
    std::lock_guard lock(mutex_);
    counted_.emplace_back(ns, counter);
}

void Store::putIfAbsent(const std::string& ns, const std::string& key, const std::string& value)
{
    if (!get(ns, key))
        put(ns, key, value);
}

nlohmann::json Store::loadJson(const std::string& ns, const std::string& key, const nlohmann::json& fallback)
{
    // An absent entry parses as "", which is invalid JSON and so discarded instead of throwing.
    // type() tells signed, unsigned and floating-point numbers apart, so a numeric fallback has to
    // match the exact kind.
    nlohmann::json v = nlohmann::json::parse(get(ns, key).value_or(""), nullptr, false);
    return v.is_discarded() || v.type() != fallback.type() ? fallback : v;
}

// The lock spans the read and the write, so two threads cannot get the same number. Stored "41"
// with floor 0 gives 42, with floor 100 it gives 101; text that is no number counts as 0.
long long Store::nextId(const std::string& seqNs, long long floor)
{
    std::lock_guard lock(mutex_);
    long long stored = 0;
    try {
        stored = std::stoll(get(seqNs, "id").value_or(""));
    } catch (const std::exception&) {
    }
    const long long next = std::max(stored, floor) + 1;
    put(seqNs, "id", std::to_string(next));
    return next;
}

long long Store::put(const std::string& ns, const std::string& key, const std::string& value,
                     const std::vector<std::string>& tags)
{
    long long version = 0;
    // The inner put() joins this transaction, so entry and tags are committed together. The tags
    // are replaced even when the value is unchanged, and that alone does not raise the version. A
    // tag listed twice is filed once.
    transaction([&] {
        version = put(ns, key, value);
        Stmt(*statements_, "DELETE FROM tags WHERE ns=?1 AND key=?2").bind(1, ns).bind(2, key).step();
        for (const std::string& tag : tags)
            Stmt(*statements_, "INSERT OR IGNORE INTO tags(ns, tag, key) VALUES(?1, ?2, ?3)").bind(1, ns).bind(2, tag).bind(3, key).step();
    });
    return version;
}

std::vector<std::pair<std::string, std::string>> Store::tagged(const std::string& ns, const std::string& tag)
{
    std::lock_guard lock(mutex_);
    Stmt s(*statements_, "SELECT e.key, e.value FROM tags t JOIN entries e ON e.ns=t.ns AND e.key=t.key"
                " WHERE t.ns=?1 AND t.tag=?2 ORDER BY t.key");
    s.bind(1, ns).bind(2, tag);
    std::vector<std::pair<std::string, std::string>> out;
    while (s.step())
        out.emplace_back(s.text(0), s.text(1));
    return out;
}

std::vector<std::pair<std::string, std::string>> Store::untagged(const std::string& ns)
{
    std::lock_guard lock(mutex_);
    // The inner lookup is by namespace and key, which the tags_of_key index serves; the primary
    // key has the tag in between.
    Stmt s(*statements_, "SELECT key, value FROM entries e WHERE ns=?1"
                " AND NOT EXISTS(SELECT 1 FROM tags t WHERE t.ns=e.ns AND t.key=e.key) ORDER BY key");
    s.bind(1, ns);
    std::vector<std::pair<std::string, std::string>> out;
    while (s.step())
        out.emplace_back(s.text(0), s.text(1));
    return out;
}

// The comparison is strict and the first change in a namespace gets version 1, so 0 selects all
// its entries.
std::vector<std::pair<std::string, std::string>> Store::since(const std::string& ns, long long afterVersion)
{
    std::lock_guard lock(mutex_);
    Stmt s(*statements_, "SELECT key, value FROM entries WHERE ns=?1 AND version>?2 ORDER BY key");
    s.bind(1, ns).bind(2, afterVersion);
    std::vector<std::pair<std::string, std::string>> out;
    while (s.step())
        out.emplace_back(s.text(0), s.text(1));
    return out;
}

// Entries and version are read under one lock, so no entry carries a version above the one
// returned and a later since() with it misses no change.
std::pair<std::vector<Store::VersionedEntry>, long long> Store::snapshot(const std::string& ns)
{
    std::lock_guard lock(mutex_);
    Stmt s(*statements_, "SELECT key, value, version FROM entries WHERE ns=?1 ORDER BY key");
    s.bind(1, ns);
    std::vector<VersionedEntry> out;
    while (s.step())
        out.push_back({s.text(0), s.text(1), s.integer(2)});
    return {std::move(out), versionLocked(ns)};
}

} // namespace devserver
