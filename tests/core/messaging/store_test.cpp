// The message store on real SQLite files: replacement by (tid, role), deletion and clearing, the page
// queries and their order, batches undone whole, the schema (new files, version-1 files upgraded in place,
// unreadable files), the people each row of a page keeps, and the answers it gives without a database.
#include "Helper/OLMessageDBHelper.h"
#include "ol_test_wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <iterator>
#include <numeric>
#include <optional>

namespace {

OLMessagePtr msg(const QString& tid, const QString& from, const QString& to, qint64 time, int role = 1)
{
    auto m = std::make_shared<OLMessage>();
    m->setMessageTid(tid);
    m->setFromId(from);
    m->setToId(to);
    m->setServerTime(time);
    m->setLocalTime(time);
    m->setType(1);
    m->setContent(QStringLiteral("body of ") + tid);
    m->setRole(role);
    return m;
}

QStringList tids(const OLMessageList& list)
{
    QStringList out;
    for (const auto& m : list)
        out << m->messageTid();
    return out;
}

// Runs raw SQL on a file and answers the first column of every row as text.
QStringList rawQuery(const QString& path, const char* sql)
{
    QStringList out;
    sqlite3* db = nullptr;
    if (sqlite3_open(path.toUtf8().constData(), &db) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK)
            while (sqlite3_step(st) == SQLITE_ROW)
                out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
}

// True when this process has the file open.
bool processHoldsOpen(const QString& path)
{
    const QString target = QFileInfo(path).canonicalFilePath();
    for (const QFileInfo& fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::Files | QDir::System))
        if (fd.symLinkTarget() == target)
            return true;
    return false;
}

class MessageStore : public ::testing::Test {
protected:
    void SetUp() override { open(QStringLiteral("message_5.dat")); }

    void open(const QString& name)
    {
        path = dir.filePath(name);
        store.initializeWithPath(path);
    }

    OLAsyncResult await(const std::function<void(const OLAsyncCallback&)>& op)
    {
        std::optional<OLAsyncResult> result;
        op(OLAsyncCallback([&](const OLAsyncResult& r) { result = r; }));
        EXPECT_TRUE(oltest::waitUntil([&] { return result.has_value(); }));
        return result.value_or(OLAsyncResult());
    }
    bool add(const OLMessageList& list)
    {
        return await([&](const OLAsyncCallback& cb) { store.asyncAddMessagesDB(list, cb); }).successed();
    }
    OLMessageList page(const QString& peer, int role, const QString& locate, int count, bool newer, bool ascend,
                       qint64 locateTime = 0)
    {
        const OLAsyncResult r = await([&](const OLAsyncCallback& cb) {
            store.asyncGetMessagesDB(peer, role, locate, locateTime, count, newer, ascend, cb);
        });
        EXPECT_TRUE(r.successed());
        return r.result().value<OLMessageList>();
    }

    QTemporaryDir dir;
    QString path;
    OLMessageDBHelper store;
};

TEST_F(MessageStore, ReplacementDeletionAndClearing)
{
    ASSERT_TRUE(add({msg("t1", "me", "ann", 100), msg("t1", "me", "ann", 200), msg("t1", "me", "g1", 300, 2),
                     msg("t2", "ann", "me", 400), msg("t3", "bob", "me", 500), msg("t4", "ann", "g1", 600, 2)}));
    // Same tid and role: the second message's values; another role: a row of its own.
    EXPECT_EQ(tids(page("ann", 1, {}, 20, true, true)), (QStringList{"t1", "t2"}));
    EXPECT_EQ(page("ann", 1, {}, 20, true, true).first()->serverTime(), 200);
    EXPECT_EQ(tids(page("g1", 2, {}, 20, true, true)), (QStringList{"t1", "t4"}));

    // Deleting by tid removes both roles.
    EXPECT_TRUE(await([&](const OLAsyncCallback& cb) { store.asyncDeleteMessageDB("t1", 1, cb); }).successed());
    EXPECT_EQ(tids(page("ann", 1, {}, 20, true, true)), QStringList{"t2"});
    EXPECT_EQ(tids(page("g1", 2, {}, 20, true, true)), QStringList{"t4"});

    // Clearing a peer removes its rows of that role only, as sender or receiver.
    EXPECT_TRUE(await([&](const OLAsyncCallback& cb) { store.asyncClearMessagesDB("ann", 1, cb); }).successed());
    EXPECT_TRUE(page("ann", 1, {}, 20, true, true).isEmpty());
    EXPECT_EQ(tids(page("g1", 2, {}, 20, true, true)), QStringList{"t4"});
    EXPECT_EQ(tids(page("bob", 1, {}, 20, true, true)), QStringList{"t3"});

    // Marking played touches the tid's row of that role; a statement that matches nothing succeeds.
    ASSERT_TRUE(add({msg("v1", "bob", "me", 700)}));
    EXPECT_TRUE(await([&](const OLAsyncCallback& cb) { store.asyncSetMessageAudioPlayedDB("v1", 1, cb); }).successed());
    EXPECT_TRUE(await([&](const OLAsyncCallback& cb) { store.asyncSetMessageAudioPlayedDB("none", 1, cb); }).successed());
    EXPECT_TRUE(page("bob", 1, {}, 20, true, true).last()->isMediaPlayed());
}

TEST_F(MessageStore, PageQueries)
{
    OLMessageList fifty;
    for (int i = 1; i <= 50; ++i)
        fifty << msg(QStringLiteral("m%1").arg(i), i % 2 ? "ann" : "me", i % 2 ? "me" : "ann", 1000 + i * 10);
    fifty << msg("zero", "ann", "me", 0) << msg("negative", "me", "ann", -5);
    ASSERT_TRUE(add(fifty));

    struct Case {
        const char* name;
        const char* locate;
        int count;
        bool newer, ascend;
        QStringList expected;
    };
    const Case cases[] = {
        {"newest 20 of 50, ascending", nullptr, 20, true, true, [] {
             QStringList l;
             for (int i = 31; i <= 50; ++i) l << QStringLiteral("m%1").arg(i);
             return l;
         }()},
        {"newest 3, descending", nullptr, 3, true, false, {"m50", "m49", "m48"}},
        {"eldest 3 (time 0 and below never answered)", nullptr, 3, false, true, {"m1", "m2", "m3"}},
        {"newer than m10 strictly", "m10", 3, true, true, {"m11", "m12", "m13"}},
        {"older than m10, descending", "m10", 3, false, false, {"m9", "m8", "m7"}},
        {"older than m2", "m2", 5, false, true, {"m1"}},
        {"unknown locate: older is empty", "nope", 5, false, true, {}},
        {"unknown locate: newer gives the earliest", "nope", 2, true, true, {"m1", "m2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tids(page("ann", 1, c.locate ? QString::fromUtf8(c.locate) : QString(), c.count, c.newer, c.ascend,
                            999999)),
                  c.expected);
    }
}

TEST_F(MessageStore, EqualTimesKeepOneStrictOrder)
{
    ASSERT_TRUE(add({msg("a", "ann", "me", 500), msg("b", "me", "ann", 500), msg("c", "ann", "me", 500),
                     msg("d", "me", "ann", 400)}));
    EXPECT_EQ(tids(page("ann", 1, {}, 10, true, true)), (QStringList{"d", "a", "b", "c"}));
    EXPECT_EQ(tids(page("ann", 1, {}, 10, true, false)), (QStringList{"c", "b", "a", "d"}));
    // A page boundary inside equal times cuts the same order.
    EXPECT_EQ(tids(page("ann", 1, {}, 2, true, true)), (QStringList{"b", "c"}));
    EXPECT_EQ(tids(page("ann", 1, {}, 2, false, true)), (QStringList{"d", "a"}));
}

// Rows of one page share the strings of the people they repeat: every row still reads its own ids and numbers,
// with more distinct people than are shared, ids that are prefixes of others, empty and absent numbers.
TEST_F(MessageStore, EachRowOfAPageKeepsItsOwnPeople)
{
    struct Row {
        const char* from;
        const char* fromMobile; // null: absent
        const char* to;
        const char* toMobile;
    };
    const Row rows[] = {
        {"ann", "13800000001", "g1", nullptr}, {"bo", nullptr, "g1", ""},        {"bob", "1380", "g1", nullptr},
        {"ann", "13800000001", "g1", nullptr}, {"carl", "", "g1", "13800000001"}, {"dee", nullptr, "g1", nullptr},
        {"eve", "1", "g1", "13800000001"},     {"bo", "1380", "g1", nullptr},
    };
    OLMessageList list;
    for (int i = 0; i < int(std::size(rows)); ++i) {
        OLMessagePtr m = msg(QStringLiteral("p%1").arg(i), QString::fromUtf8(rows[i].from), QString::fromUtf8(rows[i].to),
                             100 + i, 2);
        m->setFromMobile(rows[i].fromMobile ? QString::fromUtf8(rows[i].fromMobile) : QString());
        m->setToMobile(rows[i].toMobile ? QString::fromUtf8(rows[i].toMobile) : QString());
        list << m;
    }
    ASSERT_TRUE(add(list));
    const OLMessageList got = page("g1", 2, {}, 20, true, true);
    ASSERT_EQ(got.size(), qsizetype(std::size(rows)));
    for (int i = 0; i < int(std::size(rows)); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i]->fromId(), QString::fromUtf8(rows[i].from));
        EXPECT_EQ(got[i]->toId(), QString::fromUtf8(rows[i].to));
        EXPECT_EQ(got[i]->fromMobile().isNull(), rows[i].fromMobile == nullptr);
        EXPECT_EQ(got[i]->fromMobile(), QString::fromUtf8(rows[i].fromMobile));
        EXPECT_EQ(got[i]->toMobile().isNull(), rows[i].toMobile == nullptr);
        EXPECT_EQ(got[i]->toMobile(), QString::fromUtf8(rows[i].toMobile));
    }
}

TEST_F(MessageStore, BatchesAreWhole)
{
    EXPECT_TRUE(add({}));
    // A trigger refuses one message: the batch around it stores nothing.
    store.waitForQueuedWork();
    rawQuery(path, "CREATE TRIGGER refuse BEFORE INSERT ON message WHEN NEW.message_tid = 'bad' "
                   "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_FALSE(add({msg("ok1", "ann", "me", 10), msg("bad", "ann", "me", 20), msg("ok2", "ann", "me", 30)}));
    EXPECT_TRUE(page("ann", 1, {}, 10, true, true).isEmpty());
    EXPECT_TRUE(add({msg("ok1", "ann", "me", 10)}));
    EXPECT_EQ(page("ann", 1, {}, 10, true, true).size(), 1);
}

// Another connection on the same file (a tool, a second process): its writes show in the next page and the
// store's own writes still succeed, so the store keeps no read snapshot between operations.
TEST_F(MessageStore, KeepsNoSnapshotBetweenOperations)
{
    ASSERT_TRUE(add({msg("a", "ann", "me", 10)}));
    ASSERT_EQ(page("ann", 1, "a", 10, false, true).size(), 0);
    rawQuery(path, "INSERT INTO message (message_tid, from_id, to_id, message_type, server_time, role, verify) "
                   "VALUES ('raw', 'ann', 'me', 1, 20, 1, 1)");
    EXPECT_EQ(tids(page("ann", 1, {}, 10, true, true)), (QStringList{"a", "raw"}));
    EXPECT_TRUE(add({msg("b", "ann", "me", 30)}));
    EXPECT_EQ(tids(page("ann", 1, {}, 10, true, true)), (QStringList{"a", "raw", "b"}));
}

TEST_F(MessageStore, SchemaOfNewAndVersionOneFiles)
{
    EXPECT_EQ(store.getDBVersion(), OLMessageDBHelper::kSchemaVersion);
    EXPECT_EQ(rawQuery(path, "SELECT version FROM version"), QStringList{"2"});
    const char* indexes = "SELECT name FROM sqlite_master WHERE type = 'index' AND name NOT LIKE 'sqlite_%' ORDER BY name";
    const QStringList expectedIndexes{"message_from_time", "message_tid_role", "message_to_time"};
    EXPECT_EQ(rawQuery(path, indexes), expectedIndexes);
    EXPECT_EQ(rawQuery(path, "PRAGMA journal_mode"), QStringList{"wal"});

    // A file of version 1, made with the first schema's two statements, keeps its rows and gains the indexes.
    const QString old = dir.filePath(QStringLiteral("old.dat"));
    for (const QString& sql : OLMessageDBHelper::scripts(0))
        rawQuery(old, sql.toUtf8().constData());
    rawQuery(old, "INSERT INTO version VALUES (1)");
    rawQuery(old, "INSERT INTO message (message_tid, from_id, to_id, message_type, server_time, role, verify) "
                  "VALUES ('old1', 'ann', 'me', 1, 42, 1, 1)");
    ASSERT_TRUE(rawQuery(old, indexes).isEmpty());
    store.initializeWithPath(old);
    EXPECT_EQ(store.getDBVersion(), 2);
    EXPECT_EQ(tids(page("ann", 1, {}, 10, true, true)), QStringList{"old1"});
    EXPECT_EQ(rawQuery(old, indexes), expectedIndexes);
}

TEST_F(MessageStore, UnreadableFileIsReplacedAtTheNextOpen)
{
    const QString junk = dir.filePath(QStringLiteral("junk.dat"));
    {
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
    }
    store.initializeWithPath(junk);
    EXPECT_EQ(store.getDBVersion(), 10); // no database
    EXPECT_FALSE(QFile::exists(junk));
    store.initializeWithPath(junk);
    EXPECT_EQ(store.getDBVersion(), 2);
}

TEST_F(MessageStore, EveryOperationAnswersWithoutADatabase)
{
    OLMessageDBHelper closed; // never opened
    std::vector<OLAsyncResult> results;
    const OLAsyncCallback cb([&](const OLAsyncResult& r) { results.push_back(r); });
    closed.asyncGetMessagesDB("ann", 1, {}, 0, 8, true, false, cb);
    closed.asyncAddMessagesDB({msg("a", "ann", "me", 1)}, cb);
    closed.asyncSetMessageAudioPlayedDB("a", 1, cb);
    closed.asyncDeleteMessageDB("a", 1, cb);
    closed.asyncClearMessagesDB("ann", 1, cb);
    ASSERT_TRUE(oltest::waitUntil([&] { return results.size() == 5; }));
    EXPECT_TRUE(results[0].successed());
    EXPECT_TRUE(results[0].result().value<OLMessageList>().isEmpty());
    for (size_t i = 1; i < results.size(); ++i)
        EXPECT_FALSE(results[i].successed());
}

// Operations queued back to back answer each once and in their order, also when the run ends with an operation
// that answers nothing (a close) or with the store's end; a page longer than a block of records keeps every row.
TEST_F(MessageStore, ARunOfOperationsAnswersInOrder)
{
    OLMessageList rows;
    for (int i = 0; i < 150; ++i)
        rows << msg(QStringLiteral("r%1").arg(i), "ann", "me", 100 + i);
    ASSERT_TRUE(add(rows));
    std::vector<int> order;
    OLMessageList longPage;
    const auto run = [&](OLMessageDBHelper& s, int first) {
        for (int i = 0; i < 100; ++i) {
            const OLAsyncCallback cb([&, n = first + i](const OLAsyncResult& r) {
                order.push_back(n);
                if (r.result().value<OLMessageList>().size() == 150)
                    longPage = r.result().value<OLMessageList>();
            });
            if (i % 3 == 2)
                s.asyncSetMessageAudioPlayedDB("r1", 1, cb);
            else
                s.asyncGetMessagesDB("ann", 1, {}, 0, i % 2 ? 200 : 20, false, true, cb);
        }
    };
    run(store, 0);
    store.close();
    ASSERT_TRUE(oltest::waitUntil([&] { return order.size() >= 100; })) << order.size() << " answers";
    {
        OLMessageDBHelper other;
        other.initializeWithPath(path);
        run(other, 100);
    }
    ASSERT_TRUE(oltest::waitUntil([&] { return order.size() >= 200; })) << order.size() << " answers";
    oltest::drainEvents();
    std::vector<int> expected(200);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(order, expected);
    QStringList all;
    for (int i = 0; i < 150; ++i)
        all << QStringLiteral("r%1").arg(i);
    EXPECT_EQ(tids(longPage), all);
}

TEST_F(MessageStore, OpeningAnotherFileClosesThePreviousConnection)
{
    ASSERT_TRUE(add({msg("a", "ann", "me", 1)}));
    const QString first = path;
    ASSERT_TRUE(processHoldsOpen(first));
    open(QStringLiteral("other.dat"));
    store.waitForQueuedWork();
    EXPECT_FALSE(processHoldsOpen(first));
    EXPECT_TRUE(processHoldsOpen(path));
    EXPECT_TRUE(page("ann", 1, {}, 10, true, true).isEmpty());
}

} // namespace
