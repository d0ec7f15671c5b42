// The message store on a file of 1,000,000 messages, side by side with raw prepared statements on the same
// file in the same run (the anchor):
//   pages, store  1,000 page requests of 20 (half the newest page, half the page older than a random stored
//                 message) queued back to back through the store, until the last answer is on the main thread;
//   pages, raw    the same pages by the same SQL text, prepared once on a second connection, stepped and read;
//   Batch/Store   one 500-message batch through the store (each message replaces its (tid, role) row);
//   Batch/Raw     the same 500 rows by a prepared INSERT in one transaction.
// The pages are measured in rounds, store and raw in turns (the first of each pair alternating), and the median of
// the rounds' ratios (store / raw) is printed, of wall time and of process CPU time (both threads of the store:
// its queue and the main thread), with every round's ratio: the raw read alone moves by half between runs on a
// shared machine, and a ratio of two reads made a moment apart moves far less. OL_BENCH_PAGE_ROUNDS sets the rounds
// (15). Then "ratio batch" (store time / raw time) of the batches.
#include "Helper/OLMessageDBHelper.h"
#include "support/run_times.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <random>
#include <string>

namespace {

using olbench::perRun;
using olbench::record;

constexpr int kRows = 1000000;
constexpr int kPeers = 50;
constexpr int kPages = 1000;
constexpr int kPageSize = 20;
constexpr int kBatch = 500;

QTemporaryDir* g_dir = nullptr;
std::string g_path;
OLMessageDBHelper* g_store = nullptr;
sqlite3* g_raw = nullptr;
int g_failedBatches = 0;

double cpuNow()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

QString peerOf(int i) { return QStringLiteral("peer%1").arg(i % kPeers); }

void fill()
{
    g_store->initializeWithPath(QString::fromStdString(g_path));
    g_store->waitForQueuedWork();
    sqlite3_open(g_path.c_str(), &g_raw);
    sqlite3_busy_timeout(g_raw, 5000);
    sqlite3_exec(g_raw, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(g_raw,
                       "INSERT INTO message (message_tid, from_id, to_id, content, message_type, local_time, "
                       "server_time, send_status, role, verify) VALUES (?1, ?2, ?3, ?4, 1, ?5, ?5, 2, 1, 1)",
                       -1, &st, nullptr);
    for (int i = 0; i < kRows; ++i) {
        const std::string tid = "t" + std::to_string(i);
        const std::string peer = peerOf(i).toStdString();
        const bool mine = i % 3;
        sqlite3_bind_text(st, 1, tid.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, mine ? "me" : peer.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, mine ? peer.c_str() : "me", -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 4, "a chat text of ordinary length, some forty bytes", -1, SQLITE_STATIC);
        sqlite3_bind_int64(st, 5, 1600000000000LL + i * 1000LL);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(g_raw, "COMMIT", nullptr, nullptr, nullptr);
    // The fill's log folded into the file, so no run pays for that.
    sqlite3_exec(g_raw, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
}

struct PageAsk {
    QString peer;
    QString locate; // null: newest page
};

std::vector<PageAsk> pageAsks()
{
    std::mt19937 rng(7);
    std::vector<PageAsk> asks;
    for (int i = 0; i < kPages; ++i) {
        const int row = int(rng() % kRows);
        asks.push_back({peerOf(row), i % 2 ? QStringLiteral("t%1").arg(row) : QString()});
    }
    return asks;
}

struct Times {
    double wall = 0, cpu = 0;
    size_t rows = 0; // rows read, the same on both sides
};

// The 1,000 pages through the store, until the last answer is on the main thread.
Times storePages(const std::vector<PageAsk>& asks)
{
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = cpuNow();
    int answered = 0;
    size_t rows = 0;
    const OLAsyncCallback cb([&](const OLAsyncResult& r) {
        ++answered;
        rows += size_t(r.result().value<OLMessageList>().size());
    });
    for (const PageAsk& a : asks)
        g_store->asyncGetMessagesDB(a.peer, 1, a.locate, 0, kPageSize, false, false, cb);
    while (answered < kPages)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), cpuNow() - cpuStart, rows};
}

// The same pages read by the raw statements on the second connection.
class RawPages {
public:
    RawPages()
    {
        sqlite3_prepare_v2(g_raw, "SELECT max(server_time) FROM message WHERE message_tid = ?1", -1, &m_locate, nullptr);
        sqlite3_prepare_v2(g_raw, OLMessageDBHelper::pageQuerySql(OLMessageDBHelper::PageQuery::Eldest), -1,
                           &m_queries[0], nullptr);
        sqlite3_prepare_v2(g_raw, OLMessageDBHelper::pageQuerySql(OLMessageDBHelper::PageQuery::Older), -1,
                           &m_queries[1], nullptr);
    }
    ~RawPages()
    {
        sqlite3_finalize(m_locate);
        sqlite3_finalize(m_queries[0]);
        sqlite3_finalize(m_queries[1]);
    }
    RawPages(const RawPages&) = delete;
    RawPages& operator=(const RawPages&) = delete;

    Times read(const std::vector<PageAsk>& asks)
    {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = cpuNow();
        size_t bytes = 0, rows = 0;
        for (const PageAsk& a : asks) {
            const QByteArray peer = a.peer.toUtf8();
            qint64 locateTime = 0;
            if (!a.locate.isNull()) {
                const QByteArray tid = a.locate.toUtf8();
                sqlite3_bind_text(m_locate, 1, tid.constData(), int(tid.size()), SQLITE_TRANSIENT);
                if (sqlite3_step(m_locate) == SQLITE_ROW)
                    locateTime = sqlite3_column_int64(m_locate, 0);
                sqlite3_reset(m_locate);
            }
            sqlite3_stmt* st = m_queries[a.locate.isNull() ? 0 : 1];
            sqlite3_bind_text(st, 1, peer.constData(), int(peer.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int(st, 2, 1);
            sqlite3_bind_int64(st, 3, 0);
            sqlite3_bind_int64(st, 4, locateTime);
            sqlite3_bind_int(st, 5, kPageSize);
            for (; sqlite3_step(st) == SQLITE_ROW; ++rows)
                for (int c = 0; c < 16; ++c)
                    bytes += size_t(sqlite3_column_bytes(st, c));
            sqlite3_reset(st);
        }
        benchmark::DoNotOptimize(bytes);
        return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), cpuNow() - cpuStart, rows};
    }

private:
    sqlite3_stmt* m_locate = nullptr;
    sqlite3_stmt* m_queries[2] = {};
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The page rounds, store and raw in turns; prints the medians of the rounds' ratios.
void pageRounds()
{
    const char* env = std::getenv("OL_BENCH_PAGE_ROUNDS");
    const int rounds = std::clamp(env ? std::atoi(env) : 15, 1, 200);
    const auto asks = pageAsks();
    RawPages raw;
    storePages(asks); // one round of each first, so neither starts cold
    raw.read(asks);
    std::vector<double> wall, cpu;
    std::vector<Times> stores, raws;
    for (int i = 0; i < rounds; ++i) {
        Times store, plain;
        if (i % 2) {
            store = storePages(asks);
            plain = raw.read(asks);
        } else {
            plain = raw.read(asks);
            store = storePages(asks);
        }
        if (store.rows != plain.rows)
            std::printf("round %d: the store answered %zu rows, the raw read %zu\n", i, store.rows, plain.rows);
        stores.push_back(store);
        raws.push_back(plain);
        wall.push_back(store.wall / plain.wall);
        cpu.push_back(store.cpu / plain.cpu);
    }
    const auto medianOf = [](const std::vector<Times>& t, double Times::*field) {
        std::vector<double> v;
        for (const Times& x : t)
            v.push_back(x.*field);
        return median(v) * 1000;
    };
    std::printf("ratio pages = %.3f (median of %d rounds; store %.2f ms, raw %.2f ms per 1000 pages)\n", median(wall),
                rounds, medianOf(stores, &Times::wall), medianOf(raws, &Times::wall));
    std::printf("ratio pages cpu = %.3f (store %.2f ms, raw %.2f ms of CPU per 1000 pages)\n", median(cpu),
                medianOf(stores, &Times::cpu), medianOf(raws, &Times::cpu));
    std::printf("rounds' cpu ratios:");
    for (double r : cpu)
        std::printf(" %.3f", r);
    std::printf("\n");
}

int g_batchNumber = 0;

OLMessageList batch(int number)
{
    OLMessageList list;
    for (int i = 0; i < kBatch; ++i) {
        auto m = std::make_shared<OLMessage>();
        m->setMessageTid(QStringLiteral("n%1_%2").arg(number).arg(i));
        m->setFromId(QStringLiteral("me"));
        m->setToId(peerOf(i));
        m->setContent(QStringLiteral("a chat text of ordinary length, some forty bytes"));
        m->setType(1);
        m->setServerTime(1700000000000LL + number * 1000 + i);
        m->setLocalTime(m->serverTime());
        list << m;
    }
    return list;
}

void Batch_Store(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const OLMessageList list = batch(++g_batchNumber);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        bool done = false;
        g_store->asyncAddMessagesDB(list, OLAsyncCallback([&](const OLAsyncResult& r) {
            g_failedBatches += r.successed() ? 0 : 1;
            done = true;
        }));
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        record("batch store", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

void Batch_Raw(benchmark::State& state)
{
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(g_raw,
                       "INSERT INTO message (message_tid, from_id, from_mobile, to_id, to_mobile, content, "
                       "first_frame, message_type, local_time, server_time, send_status, length, is_played, "
                       "image_width, image_height, role, verify) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, "
                       "?11, ?12, ?13, ?14, ?15, ?16, 1)",
                       -1, &st, nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        const OLMessageList list = batch(++g_batchNumber);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        if (sqlite3_exec(g_raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
            ++g_failedBatches;
        for (const OLMessagePtr& m : list) {
            const QByteArray tid = m->messageTid().toUtf8(), from = m->fromId().toUtf8(), to = m->toId().toUtf8(),
                             content = m->content().toUtf8();
            sqlite3_bind_text(st, 1, tid.constData(), int(tid.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 2, from.constData(), int(from.size()), SQLITE_TRANSIENT);
            sqlite3_bind_null(st, 3);
            sqlite3_bind_text(st, 4, to.constData(), int(to.size()), SQLITE_TRANSIENT);
            sqlite3_bind_null(st, 5);
            sqlite3_bind_text(st, 6, content.constData(), int(content.size()), SQLITE_TRANSIENT);
            sqlite3_bind_null(st, 7);
            sqlite3_bind_int(st, 8, m->type());
            sqlite3_bind_int64(st, 9, m->localTime());
            sqlite3_bind_int64(st, 10, m->serverTime());
            sqlite3_bind_int(st, 11, m->sendStatus());
            sqlite3_bind_int(st, 12, m->mediaLength());
            sqlite3_bind_int(st, 13, 0);
            sqlite3_bind_int(st, 14, 0);
            sqlite3_bind_int(st, 15, 0);
            sqlite3_bind_int(st, 16, m->role());
            if (sqlite3_step(st) != SQLITE_DONE)
                ++g_failedBatches;
            sqlite3_reset(st);
        }
        sqlite3_exec(g_raw, "COMMIT", nullptr, nullptr, nullptr);
        record("batch raw", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    sqlite3_finalize(st);
}

BENCHMARK(Batch_Raw)->Unit(benchmark::kMillisecond)->Iterations(40)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(Batch_Store)->Unit(benchmark::kMillisecond)->Iterations(40)->Repetitions(3)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QTemporaryDir dir;
    g_dir = &dir;
    g_path = dir.filePath(QStringLiteral("message_5.dat")).toStdString();
    OLMessageDBHelper store;
    g_store = &store;
    std::fprintf(stderr, "filling %d rows...\n", kRows);
    fill();
    pageRounds();
    benchmark::RunSpecifiedBenchmarks();
    std::printf("ratio batch = %.3f (store %.3f ms, raw %.3f ms per 500-message batch)\n",
                perRun("batch store") / perRun("batch raw"), perRun("batch store") * 1000, perRun("batch raw") * 1000);
    if (g_failedBatches)
        std::printf("failed batches or rows: %d\n", g_failedBatches);
    store.close();
    store.waitForQueuedWork();
    sqlite3_close(g_raw);
    benchmark::Shutdown();
    return 0;
}
