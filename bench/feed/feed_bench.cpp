// The family feed, side by side with plain Qt work on the same data in the same run (the anchors):
//   BM_FeedPageMerge      a refreshed page of 100 posts read and merged into a channel holding those 100 posts,
//                         then its counts, 1,000 comments and 100 praise records read and applied;
//   BM_FeedPageMergeJson  (anchor) QJsonDocument::fromJson of the same four reply bodies;
//   BM_ChannelSaveLoad    a channel of 20 posts (with comments and praise) saved to its file and read back;
//   BM_ChannelSaveLoadCbor (anchor) the same records as QCborValue maps, written to a file the same way
//                         (QSaveFile) and read back with QCborValue::fromCbor.
// After the run: "ratio page merge" and "ratio channel save/load" (feed time / anchor time).
#include "Manager/Model/OLChannel.h"
#include "Manager/Model/OLShareList.h"
#include "Utils/OLJsonParser.h"
#include "Utils/OLKeyedArchiver.h"
#include "support/core_main.h"
#include "support/run_times.h"

#include <QCborArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>

namespace {

using olbench::perRun;
using olbench::record;

// The per-post comment count comes from integer division, 1000 / 100 = 10. If kComments were not a
// multiple of kPosts, the remainder would be dropped and the reply would hold fewer comments than
// the constant says.
constexpr int kPosts = 100;
constexpr int kComments = 1000;
// Compact JSON text, filled once by makeBodies() and only read after that, so the feed code and
// the anchor parse exactly the same bytes.
QByteArray g_list, g_counts, g_comments, g_praise;
QString g_anchorPath;

// The object id ties the four replies together: counts, comments and praise name a post by it and
// not by the post's own id. For i = 7 the post is 5007, its object 9007, and its comments are
// 900700 to 900709.
void makeBodies()
{
    QJsonArray shares, byObject, praise;
    QJsonObject comments, stats, visits, mine;
    for (int i = 0; i < kPosts; ++i) {
        const qint64 id = 5000 + i, object = 9000 + i;
        // User id and name both follow i % 5, so the page has five authors and an id keeps one
        // name throughout: i = 7 and i = 12 both give user 44.
        shares.append(QJsonObject{{"id", id}, {"objectId", object}, {"userId", 42 + i % 5}, {"tid", QStringLiteral("tid%1").arg(i)},
                                  {"realName", QStringLiteral("亲人%1").arg(i % 5)}, {"gender", i % 2}, {"picUrl", "http://p/x_src.jpg"},
                                  {"sign", "签名"}, {"category", 2}, {"type", 2}, {"ratio", "1280_720"}, {"createAt", 1400000000000LL + i},
                                  {"info", QJsonObject{{"content", "今天的照片，大家看看"}, {"picUrl", QJsonArray{"http://p/1.jpg", "http://p/2.jpg"}}}}});
        // JSON object keys are text, so the count maps need the object id as a string, while the
        // other three replies carry it as a number.
        const QString key = QString::number(object);
        comments.insert(key, 10);
        stats.insert(key, 3);
        mine.insert(key, i % 2);
        visits.insert(key, 20);
        QJsonArray list;
        // Comment ids stay unique across posts only while a post has at most 100 comments: object
        // 9000 uses 900000 to 900009 and object 9001 starts at 900100.
        for (int c = 0; c < kComments / kPosts; ++c)
            list.append(QJsonObject{{"id", object * 100 + c}, {"tid", QStringLiteral("c%1_%2").arg(i).arg(c)}, {"userId", 43},
                                    {"realName", "妈妈"}, {"content", "真好看！"}, {"createAt", 1400000001000LL + c},
                                    {"picUrl", "http://p/y_src.jpg"}});
        byObject.append(QJsonObject{{"objectId", object}, {"commentList", list}});
        // Praise records name the object "objId", where posts and comment lists use "objectId".
        // The total of 3 is larger than the two users listed, so the total can't be derived from
        // the list.
        praise.append(QJsonObject{{"objId", object}, {"total", 3}, {"praised", 1},
                                  {"pusers", QJsonArray{QJsonObject{{"userId", 43}, {"realName", "妈妈"}},
                                                        QJsonObject{{"userId", 44}, {"realName", "爸爸"}}}}});
    }
    g_list = QJsonDocument(QJsonObject{{"usershare", shares}}).toJson(QJsonDocument::Compact);
    // Every map goes from object id to a number, one level below a category key: three of them sit
    // under "2", the visits under "52".
    g_counts = QJsonDocument(QJsonObject{{"comments", QJsonObject{{"2", comments}}}, {"mypraise", QJsonObject{{"2", mine}}},
                                         {"stats", QJsonObject{{"2", stats}}}, {"visits", QJsonObject{{"52", visits}}}})
                   .toJson(QJsonDocument::Compact);
    g_comments = QJsonDocument(QJsonObject{{"usercomments", byObject}}).toJson(QJsonDocument::Compact);
    g_praise = QJsonDocument(QJsonObject{{"result", praise}}).toJson(QJsonDocument::Compact);
}

// Parses the list body afresh on every call, so a caller that times it pays for the JSON as well
// as for the records. A reply without the "usershare" array gives the parser an empty array.
QList<OLSharePtr> parsePage()
{
    OLJsonParser p;
    p.parse(g_list);
    return OLShareList::getInstance()->parseShareInArray(p.arrayValue(QStringLiteral("usershare")).value_or(QJsonArray()));
}

void BM_FeedPageMerge(benchmark::State& state)
{
    OLShareList* list = OLShareList::getInstance();
    OLChannel channel(OLChannelPara::initWithFamily(0));
    // Filled before the loop, so the first timed round already merges into a channel that holds
    // these posts, as the later rounds do.
    channel.addShareList(parsePage(), true);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        channel.addShareList(parsePage(), true);
        // New parsers each round, so no parsed document carries over from the round before.
        OLJsonParser counts, comments, praise;
        counts.parse(g_counts);
        // The three replies from here on refer to posts by object id only, which is why the page
        // goes in first.
        channel.addShareCount(list->parseCountsInDic(counts.dict()));
        comments.parse(g_comments);
        channel.addShareComments(list->parseCommentInArray(comments.arrayValue(QStringLiteral("usercomments")).value_or(QJsonArray())));
        praise.parse(g_praise);
        channel.addSharePraise(list->parsePraiseInArray(praise.arrayValue(QStringLiteral("result")).value_or(QJsonArray())));
        benchmark::DoNotOptimize(channel.shareList().size());
        // Seconds on the benchmark's own steady clock, kept under a label that main() looks up
        // again; the two strings must stay the same.
        record("merge", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

void BM_FeedPageMergeJson(benchmark::State& state)
{
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // One timed round covers all four bodies, as a merge round does. Passing isObject() to
        // DoNotOptimize keeps the parse from being dropped as unused.
        for (const QByteArray* body : {&g_list, &g_counts, &g_comments, &g_praise})
            benchmark::DoNotOptimize(QJsonDocument::fromJson(*body).isObject());
        record("merge anchor", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

// Built on the first call and kept for the whole run. Both save/load benchmarks get the same
// object by reference, so a change made through it would show up in the other one too.
OLChannel& savedChannel()
{
    static OLChannel channel = [] {
        OLChannel c(OLChannelPara::initWithFamily(0));
        // The first 20 of the 100 posts, objects 9000 to 9019. The comment and praise replies
        // below still cover all 100, so 80 of their entries name objects that are not in this
        // channel.
        QList<OLSharePtr> page = parsePage().mid(0, 20);
        c.addShareList(page, true);
        OLJsonParser comments, praise;
        comments.parse(g_comments);
        c.addShareComments(OLShareList::getInstance()->parseCommentInArray(comments.arrayValue(QStringLiteral("usercomments")).value_or(QJsonArray())));
        praise.parse(g_praise);
        c.addSharePraise(OLShareList::getInstance()->parsePraiseInArray(praise.arrayValue(QStringLiteral("result")).value_or(QJsonArray())));
        return c;
    }();
    return channel;
}

void BM_ChannelSaveLoad(benchmark::State& state)
{
    OLChannel& channel = savedChannel();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        channel.saveShareList();
        // A second, empty channel with the same parameters, so the posts counted below come from
        // loadShareList() and not from the channel that was saved.
        OLChannel back(OLChannelPara::initWithFamily(0));
        back.loadShareList();
        // The 20 must follow the slice taken in savedChannel(). SkipWithError() doesn't leave the
        // loop body, so this round's time is still recorded before the loop ends.
        if (back.shareList().size() != 20)
            state.SkipWithError("the channel did not come back");
        record("channel", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

// The same records as plain CBOR maps (each field under its key), written and read the same way.
QCborValue plainRecords()
{
    // Built anew on each call, so the anchor's time includes turning the records into CBOR values
    // as well as encoding and writing them.
    QCborArray posts;
    for (const auto& s : savedChannel().shareList()) {
        QCborArray comments;
        for (const auto& c : s->commentList())
            comments.append(QCborMap{{QStringLiteral("comment_id"), c->commentId()}, {QStringLiteral("tid"), c->tid()},
                                     {QStringLiteral("user_id"), c->userId()}, {QStringLiteral("name"), c->name()},
                                     {QStringLiteral("content"), c->content()}, {QStringLiteral("create_at"), c->createAt()},
                                     {QStringLiteral("type"), c->type()}, {QStringLiteral("isHttped"), c->isHttped()}});
        QCborArray pushers;
        // A post may have no praise record; it then gets a total of 0 and an empty pusher list, so
        // every post map has the same keys.
        if (s->praise())
            for (const auto& p : s->praise()->pusherList())
                pushers.append(QCborMap{{QStringLiteral("user_id"), p->userId()}, {QStringLiteral("name"), p->name()}});
        QCborArray pictures;
        for (const QString& p : s->pictures())
            pictures.append(p);
        posts.append(QCborMap{{QStringLiteral("share_id"), s->shareId()}, {QStringLiteral("tid"), s->tid()},
                              {QStringLiteral("object_id"), s->objectId()}, {QStringLiteral("user_id"), s->userId()},
                              {QStringLiteral("portrait"), s->portrait()}, {QStringLiteral("name"), s->name()},
                              {QStringLiteral("gender"), s->gender()}, {QStringLiteral("signature"), s->signature()},
                              {QStringLiteral("category"), s->category()}, {QStringLiteral("type"), s->type()},
                              {QStringLiteral("pictures"), pictures}, {QStringLiteral("content"), s->content()},
                              {QStringLiteral("create_at"), s->createAt()}, {QStringLiteral("comment_list"), comments},
                              {QStringLiteral("praise"), QCborMap{{QStringLiteral("total"), s->praise() ? s->praise()->total() : 0},
                                                                  {QStringLiteral("pusher_list"), pushers}}}});
    }
    return posts;
}

void BM_ChannelSaveLoadCbor(benchmark::State& state)
{
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        QSaveFile out(g_anchorPath);
        out.open(QIODevice::WriteOnly);
        out.write(plainRecords().toCbor());
        // QSaveFile writes to a temporary file and puts it in place of the target only here;
        // without the commit the read below would not see this round's data.
        out.commit();
        QFile in(g_anchorPath);
        in.open(QIODevice::ReadOnly);
        const QCborValue back = QCborValue::fromCbor(in.readAll());
        // toArray() returns an empty array for anything that is not an array, so an unreadable or
        // undecodable file fails this check as well.
        if (back.toArray().size() != 20)
            state.SkipWithError("the records did not come back");
        record("channel anchor", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

// Both sides of a pair need the same counts: 50 iterations by 3 repetitions record 150 times per
// label here, 100 by 3 record 300 for the channel pair.
BENCHMARK(BM_FeedPageMergeJson)->Unit(benchmark::kMillisecond)->Iterations(50)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_FeedPageMerge)->Unit(benchmark::kMillisecond)->Iterations(50)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_ChannelSaveLoadCbor)->Unit(benchmark::kMillisecond)->Iterations(100)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_ChannelSaveLoad)->Unit(benchmark::kMillisecond)->Iterations(100)->Repetitions(3)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    return olbench::runWithCoreData(
        argc, argv,
        [](const QTemporaryDir& dir) {
            // The anchor's file goes into the temporary directory handed to the setup step, which
            // also has to build the bodies that the benchmarks read.
            g_anchorPath = dir.filePath(QStringLiteral("anchor.cbor"));
            makeBodies();
        },
        [] {
            // Above 1 the feed code is slower than the anchor: 6 ms against 3 ms prints 2.000.
            // perRun() gives seconds, hence the factor of 1000.
            std::printf("ratio page merge = %.3f (merge %.3f ms, QJsonDocument::fromJson %.3f ms)\n",
                        perRun("merge") / perRun("merge anchor"), perRun("merge") * 1000, perRun("merge anchor") * 1000);
            std::printf("ratio channel save/load = %.3f (channel %.3f ms, QCborValue %.3f ms)\n",
                        perRun("channel") / perRun("channel anchor"), perRun("channel") * 1000, perRun("channel anchor") * 1000);
        });
}
