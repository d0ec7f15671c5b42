// A writer child stores batches of messages through the message store and reports each batch the store
// answered as committed; it is killed with SIGKILL while it writes. The file must hold every reported batch
// whole, no batch in part, and pass SQLite's integrity check.
#include "Helper/OLMessageDBHelper.h"
#include "child_process.h"
#include "ol_test_wait.h"

#include <QString>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <csignal>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>

namespace {

// Parent and child run the same program, so the size written and the size expected are this one
// constant.
constexpr int kBatchSize = 500;
constexpr const char* kWriterPathVariable = "OL_MESSAGE_STORE_WRITER";

// The writer, run only inside the child (the parent starts this program with the disabled case selected).
TEST(MessageStoreDurability, DISABLED_WriterChild)
{
    const char* path = std::getenv(kWriterPathVariable);
    ASSERT_TRUE(path);
    OLMessageDBHelper store;
    store.initializeWithPath(QString::fromUtf8(path));
    int inFlight = 0;
    for (int batch = 0; batch < 100000; ++batch) {
        OLMessageList list;
        for (int i = 0; i < kBatchSize; ++i) {
            auto m = std::make_shared<OLMessage>();
            m->setMessageTid(QStringLiteral("b%1_%2").arg(batch).arg(i));
            m->setFromId(QStringLiteral("writer"));
            m->setToId(QStringLiteral("peer"));
            // All rows of a batch share one server time, by which the parent groups them later:
            // batch 3 is stored with 1003, and the query subtracts the 1000 again.
            m->setServerTime(1000 + batch);
            m->setContent(QString(200, QLatin1Char('x')));
            list << m;
        }
        // At most three batches are unanswered: at 3 the wait below holds the loop until an answer
        // brings the count down to 2.
        ++inFlight;
        store.asyncAddMessagesDB(list, OLAsyncCallback([batch, &inFlight](const OLAsyncResult& r) {
                                     --inFlight;
                                     if (r.successed()) {
                                         std::printf("committed %d\n", batch);
                                         // Output to a file is block-buffered, and SIGKILL
                                         // discards what the process still holds. Without the
                                         // flush, batches the store had answered would be missing
                                         // from the report.
                                         std::fflush(stdout);
                                     }
                                 }));
        // A few batches queued ahead, so the kill finds one being written.
        ASSERT_TRUE(oltest::waitUntil([&] { return inFlight < 3; }, 60000));
    }
}

// Lines that do not match are skipped, since GoogleTest's own output lands in the same file.
std::set<int> committedBatches(const std::string& output)
{
    std::set<int> out;
    std::istringstream in(output);
    std::string line;
    int batch;
    while (std::getline(in, line))
        if (std::sscanf(line.c_str(), "committed %d", &batch) == 1)
            out.insert(batch);
    return out;
}

TEST(MessageStoreDurability, KilledWriterLosesNoCommittedBatchAndLeavesNoneHalfWritten)
{
    oltest::TempDir dir("message-store");
    ASSERT_TRUE(dir.ok());
    const std::string file = dir.path() + "/message_5.dat";
    const std::string out = dir.path() + "/writer.out";
    // This path names the running test binary, so the child is this program again, narrowed by the
    // filter to the writer; the environment variable carries the store's path.
    oltest::ChildProcess writer("/proc/self/exe",
                                {"--gtest_also_run_disabled_tests",
                                 "--gtest_filter=MessageStoreDurability.DISABLED_WriterChild"},
                                out, dir.path() + "/writer.err", {{kWriterPathVariable, file}});
    ASSERT_TRUE(writer.started());
    ASSERT_TRUE(oltest::waitUntil([&] { return committedBatches(oltest::readTextFile(out)).size() >= 12; }, 60000))
        << oltest::readTextFile(dir.path() + "/writer.err");
    kill(writer.pid(), SIGKILL);
    ASSERT_TRUE(oltest::waitUntil([&] { return writer.exited(); }));
    // Read again only after the exit: more batches may have been reported between the twelfth and
    // the kill, and they must be checked too.
    const std::set<int> reported = committedBatches(oltest::readTextFile(out));

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    auto query = [&](const char* sql, const std::function<void(sqlite3_stmt*)>& row) {
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, sql, -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        while (sqlite3_step(st) == SQLITE_ROW)
            row(st);
        sqlite3_finalize(st);
    };
    std::string integrity;
    query("PRAGMA integrity_check", [&](sqlite3_stmt* st) {
        integrity += reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    });
    EXPECT_EQ(integrity, "ok");
    std::map<int, int> rowsOfBatch;
    query("SELECT server_time - 1000, count(*) FROM message GROUP BY server_time",
          [&](sqlite3_stmt* st) { rowsOfBatch[sqlite3_column_int(st, 0)] = sqlite3_column_int(st, 1); });
    sqlite3_close(db);

    // A whole batch that was never reported is allowed here, as the kill can fall between the
    // commit and the printed line; only a partial count fails.
    for (const auto& [batch, rows] : rowsOfBatch)
        EXPECT_EQ(rows, kBatchSize) << "batch " << batch << " stored in part";
    // For a batch without rows the map's operator[] yields 0, so a lost batch fails as 0 against
    // 500.
    for (int batch : reported)
        EXPECT_EQ(rowsOfBatch[batch], kBatchSize) << "batch " << batch << " reported committed but lost";
}

} // namespace
