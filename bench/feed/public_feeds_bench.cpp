// The anonymous feed and the contests, side by side with plain Qt work on the same bytes in the same run:
//   BM_PublicFeedsParse      a list reply of 400 anonymous posts (text, pictures, video, forwards) and one of
//                            400 contest entries, each read with OLJsonParser and turned into records by
//                            OLAnonyShareList / OLBabyShareList;
//   BM_PublicFeedsJsonWalk   (anchor) QJsonDocument::fromJson of the same two bodies and a walk that reads every
//                            member (numbers, texts, nested objects and arrays).
// After the run: "ratio public feeds parse" (records time / anchor time).
#include "Manager/Model/OLAnonyShareList.h"
#include "Manager/Model/OLBabyShareList.h"
#include "Utils/OLJsonParser.h"
#include "support/core_main.h"
#include "support/run_times.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

namespace {

using olbench::perRun;
using olbench::record;

// Sizes both lists, and the parse benchmark checks its results against it, so the two bodies must
// keep the same length.
constexpr int kRecords = 400;
QByteArray g_anony, g_contest;

// The anonymous posts cycle through four shapes by i % 4, which gives 100 of each among the 400,
// so the time is an even mix of text, picture, video and forward parsing.
void makeBodies()
{
    QJsonArray posts, entries;
    for (int i = 0; i < kRecords; ++i) {
        const qint64 id = 7000000 + i;
        // Users repeat every 37 posts and aliases every 11, so one user appears under several
        // aliases: user 10000 has alias 0 at i = 0 and alias 4 at i = 37. bAlias is 0 for every
        // third post.
        QJsonObject p{{"id", id}, {"tid", QStringLiteral("t%1").arg(i)}, {"fromUser", 10000 + i % 37},
                      {"realName", QStringLiteral("用户%1").arg(i % 37)}, {"aliasName", QStringLiteral("匿名%1").arg(i % 11)},
                      {"gender", i % 2}, {"sign", "今天也要开心"}, {"createAt", 1400000000000LL + i}, {"bAlias", i % 3 ? 1 : 0}};
        switch (i % 4) {
        case 0:
            p.insert("type", 1);
            p.insert("content", "说说今天发生的事情，大家怎么看？");
            p.insert("spec", "#心情#");
            break;
        case 1:
            p.insert("type", 2);
            // Three picture addresses share one comma-separated string, and the post's words move
            // to "extraCon"; in a text post "content" holds the words themselves.
            p.insert("content", "http://p/a_src.jpg,http://p/b_src.jpg,http://p/c_src.jpg");
            p.insert("extraCon", "三张照片");
            p.insert("pic", "http://p/a_src.jpg");
            p.insert("ratio", "1280_720");
            break;
        case 2:
            p.insert("type", 3);
            p.insert("content", QStringLiteral("http://v/%1.mp4").arg(i));
            p.insert("extraCon", "一段视频");
            p.insert("pic", "http://p/v_src.jpg");
            p.insert("length", 12);
            p.insert("fsize", 1048576);
            p.insert("ratio", "720_1280");
            break;
        default:
            p.insert("type", 40);
            p.insert("content", "转一下");
            // The forwarded post is JSON text inside a string, not a nested object, so its fields
            // can be reached only by a second parse. It names the post just before it: i = 3 gives
            // objid 7000002.
            p.insert("extraCon", QString::fromUtf8(QJsonDocument(QJsonObject{
                {"objid", id - 1}, {"tid", "f1"}, {"type", 1}, {"content", "原来的内容"}, {"pic", "http://p/f_src.jpg"},
                {"ratio", "640_480"}, {"praise", 3}, {"flower", 1}}).toJson(QJsonDocument::Compact)));
            break;
        }
        posts.append(p);
        // Category 20 is the same number that the parse benchmark passes to OLBabyShareList;
        // change both together. The figures grow with i: entry 5 has 15 votes and rank 6.
        entries.append(QJsonObject{{"id", 8000000 + i}, {"objectId", 908000000 + i}, {"userId", 20000 + i % 53},
                                   {"tid", QStringLiteral("e%1").arg(i)}, {"realName", QStringLiteral("妈妈%1").arg(i % 53)},
                                   {"aliasName", "辣妈"}, {"gender", 0}, {"picUrl", "http://p/m_src.jpg"}, {"category", 20},
                                   {"type", 2}, {"createAt", 1400000000000LL + i}, {"status", 1},
                                   {"info", QJsonObject{{"content", "宝宝一岁啦"}, {"picUrl", QJsonArray{"http://p/1_src.jpg", "http://p/2_src.jpg"}}}},
                                   {"voteCount", i * 3}, {"userCount", i}, {"flowerCount", i % 9}, {"rank", i + 1}});
    }
    g_anony = QJsonDocument(QJsonObject{{"chats", posts}, {"firstNumber", kRecords}}).toJson(QJsonDocument::Compact);
    g_contest = QJsonDocument(QJsonObject{{"usershare", entries}, {"firstNumber", 0}}).toJson(QJsonDocument::Compact);
}

void BM_PublicFeedsParse(benchmark::State& state)
{
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        OLJsonParser anony, contest;
        anony.parse(g_anony);
        contest.parse(g_contest);
        // A missing list falls back to an empty array, which the size check below then reports as
        // lost records.
        const auto posts = OLAnonyShareList::getInstance()->parseShareInArray(anony.arrayValue(QStringLiteral("chats")).value_or(QJsonArray()));
        const auto entries = OLBabyShareList::getInstance()->parseShareInArray(
            20, contest.arrayValue(QStringLiteral("usershare")).value_or(QJsonArray()));
        if (posts.size() != kRecords || entries.size() != kRecords)
            state.SkipWithError("records were lost");
        // The clock is read before the records and parsers go out of scope, so freeing them is not
        // in the recorded time.
        record("public feeds", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

// Reads every member: numbers summed, texts measured, containers walked.
qint64 walk(const QJsonValue& v)
{
    // Calls itself for members and elements, and the result depends on every one of them, so none
    // of the reads can be skipped.
    switch (v.type()) {
    case QJsonValue::Object: {
        qint64 n = 0;
        const QJsonObject o = v.toObject();
        // Key lengths count too: {"a": "bc", "n": 3} gives 1 + 2 for the first member and 1 + 3
        // for the second, 7 in all.
        for (auto it = o.begin(); it != o.end(); ++it)
            n += it.key().size() + walk(it.value());
        return n;
    }
    case QJsonValue::Array: {
        qint64 n = 0;
        for (const QJsonValue& e : v.toArray())
            n += walk(e);
        return n;
    }
    case QJsonValue::String:
        return v.toString().size();
    case QJsonValue::Double:
        // Double is the type of every JSON number. toInteger() keeps values such as 1400000000000,
        // which don't fit in 32 bits.
        return v.toInteger();
    case QJsonValue::Bool:
        return v.toBool() ? 1 : 0;
    default:
        return 0;
    }
}

void BM_PublicFeedsJsonWalk(benchmark::State& state)
{
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        qint64 n = 0;
        for (const QByteArray* body : {&g_anony, &g_contest})
            n += walk(QJsonDocument::fromJson(*body).object());
        // Using the sum of both bodies once is enough to keep the parsing and the walk from being
        // optimized away.
        benchmark::DoNotOptimize(n);
        record("public feeds anchor", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

// The same 50 iterations by 3 repetitions for both, so each label averages over 150 recorded
// rounds.
BENCHMARK(BM_PublicFeedsJsonWalk)->Unit(benchmark::kMillisecond)->Iterations(50)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_PublicFeedsParse)->Unit(benchmark::kMillisecond)->Iterations(50)->Repetitions(3)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    return olbench::runWithCoreData(
        argc, argv, [](const QTemporaryDir&) { makeBodies(); },
        [] {
            // The labels must match those given to record() above. A ratio of 1.5 means that
            // building the records takes half as long again as the plain parse and walk.
            std::printf("ratio public feeds parse = %.3f (records %.3f ms, QJsonDocument::fromJson and walk %.3f ms)\n",
                        perRun("public feeds") / perRun("public feeds anchor"), perRun("public feeds") * 1000,
                        perRun("public feeds anchor") * 1000);
        });
}
