// The group manager, side by side with plain Qt work on the same data in the same run (the anchors):
//   BM_MyGroupsReply        a my-groups reply of 1,000 groups read (details) and merged into a cached list of
//                           the same groups, as a refresh keeps the cached member lists;
//   BM_MyGroupsReplyJson    (anchor) QJsonDocument::fromJson of the same bytes and a QVariantMap walk reading
//                           every field the readers read;
//   BM_GroupsSaveLoad       1,000 groups of 50 members each saved to the my-groups file and loaded back;
//   BM_GroupsSaveLoadCbor   (anchor) the same tree as QCborValue maps, written the same way (QSaveFile) and
//                           read back with QCborValue::fromCbor.
// After the run: "ratio my groups reply" and "ratio groups save/load" (manager time / anchor time).
#include "Manager/OLGroupManager.h"
#include "Utils/OLJsonParser.h"
#include "Utils/OLKeyedArchiver.h"
#include "support/core_main.h"
#include "support/run_times.h"

#include <QCborArray>
#include <QCborMap>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QVariantMap>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>

namespace {

using olbench::perRun;
using olbench::record;

// The save and load benchmarks also use this count to check that everything came back.
constexpr int kGroups = 1000;
constexpr int kMembers = 50;
// Both globals are filled by the first callback in main. The benchmarks only read them, so that
// callback has to run before they do.
QByteArray g_reply;
QString g_anchorPath;

// The ids run from 100000 without repeats, so a lookup by id finds one group each, while the user
// ids cycle through seven values. The reply is kept as bytes so that parsing is part of what both
// reply benchmarks time.
void makeReply()
{
    QJsonArray groups;
    for (int i = 0; i < kGroups; ++i)
        groups.append(QJsonObject{
            {"group", QJsonObject{{"id", 100000 + i}, {"userId", 10000 + i % 7}, {"name", QStringLiteral("家族群%1").arg(i)},
                                  {"description", "我们一家人的群，欢迎亲人们加入"}, {"pic", "http://p/g.jpg"}, {"status", 1},
                                  {"lmtArea", "11"}, {"lmtGender", -1}, {"createAt", 1700000000000LL + i}, {"recommend", 0},
                                  {"isFull", false}}},
            {"owner", QJsonObject{{"realName", "张三"}, {"gender", 1}}},
            {"memberCount", 12},
            {"guser", QJsonObject{{"roleType", 3}, {"status", 1}}}});
    g_reply = QJsonDocument(QJsonObject{{"groups", groups}}).toJson(QJsonDocument::Compact);
}

// Every call parses the bytes again and returns a new list. A reply without a "groups" array
// yields an empty array to the reader instead of a failed access.
OLGroupList readReply()
{
    OLJsonParser p;
    p.parse(g_reply);
    return OLGroupManager::parseInfosInArray(p.arrayValue(QStringLiteral("groups")).value_or(QJsonArray()), true);
}

void BM_MyGroupsReply(benchmark::State& state)
{
    OLGroupList cached = readReply();
    // The index holds the same pointers as the cached list, so a merge through it reaches the
    // cached groups themselves. It is built before the loop and stays out of the time.
    QHash<QString, OLGroupPtr> byId;
    for (const OLGroupPtr& g : cached)
        byId.insert(g->Id(), g);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // The temporary list lives until the loop ends and is released there, inside the timed
        // span. Each id is found because both lists come from the same bytes; an unknown id would
        // hand merge a default-constructed pointer.
        for (const OLGroupPtr& g : readReply())
            OLGroupManager::merge(byId.value(g->Id()), g);
        benchmark::DoNotOptimize(cached.size());
        record("reply", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

void BM_MyGroupsReplyJson(benchmark::State& state)
{
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // Everything read is added to this sum, and DoNotOptimize consumes it, so the compiler
        // cannot drop the reads.
        qint64 sum = 0;
        const QVariantMap top = QJsonDocument::fromJson(g_reply).object().toVariantMap();
        for (const QVariant& v : top.value(QStringLiteral("groups")).toList()) {
            const QVariantMap d = v.toMap();
            const QVariantMap g = d.value(QStringLiteral("group")).toMap();
            // The id and userId are numbers in the JSON, so toString also pays for turning them
            // into text.
            for (const char* key : {"id", "userId", "name", "description", "pic", "lmtArea"})
                sum += g.value(QLatin1String(key)).toString().size();
            // The values are read as 64-bit because createAt, around 1700000000000, does not fit
            // in an int. The boolean isFull counts as 0 or 1.
            for (const char* key : {"status", "lmtGender", "createAt", "recommend", "isFull"})
                sum += g.value(QLatin1String(key)).toLongLong();
            sum += d.value(QStringLiteral("owner")).toMap().value(QStringLiteral("realName")).toString().size();
            sum += d.value(QStringLiteral("memberCount")).toInt();
            sum += d.value(QStringLiteral("guser")).toMap().value(QStringLiteral("status")).toInt();
        }
        benchmark::DoNotOptimize(sum);
        record("reply anchor", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

const OLGroupList& bigGroups()
{
    static const OLGroupList groups = [] {
        OLGroupList out = readReply();
        for (const OLGroupPtr& g : out) {
            // Each group gets its own list and its own 50 member objects, 50,000 in all, although
            // the same friend ids recur in every group.
            auto members = std::make_shared<QList<OLBuddyPtr>>();
            for (int m = 0; m < kMembers; ++m) {
                auto b = std::make_shared<OLBuddy>();
                b->setFriendId(QString::number(20000 + m));
                b->setName(QStringLiteral("亲人%1").arg(m));
                // The number is padded to four digits, so member 7 gets 13800000007 and every
                // mobile has eleven digits.
                b->setMobile(QStringLiteral("1380000%1").arg(m, 4, 10, QLatin1Char('0')));
                b->setGender(m % 2);
                members->append(b);
            }
            g->setUsersList(members);
        }
        return out;
    }();
    return groups;
}

void BM_GroupsSaveLoad(benchmark::State& state)
{
    OLGroupManager manager;
    // The list is assigned through the reference the getter returns, before timing starts.
    manager.getMyGroupsList() = bigGroups();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        manager.saveMyGroup();
        // A separate manager does the loading, so the size checked below comes from what it loaded
        // and not from the list just saved. It is destroyed after the time is recorded, which
        // leaves its teardown out.
        OLGroupManager back;
        if (!back.loadMyGroup() || back.getMyGroupsList().size() != kGroups)
            state.SkipWithError("the groups did not come back");
        record("save", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

// The same tree as plain CBOR maps (the fields each record archives), written and read the same way.
QCborValue plainTree()
{
    QCborArray out;
    for (const OLGroupPtr& g : bigGroups()) {
        QCborArray members;
        // Members go through the archiver's own record encoder, so the anchor differs from the
        // manager in how the groups around them are handled. The dereference relies on bigGroups
        // having given every group a list.
        for (const OLBuddyPtr& b : *g->usersList())
            members.append(OLArchiveWriter::encodeRecord(*b));
        out.append(QCborMap{{QStringLiteral("id"), g->Id()}, {QStringLiteral("name"), g->name()},
                            {QStringLiteral("pic"), g->pic()}, {QStringLiteral("content"), g->content()},
                            {QStringLiteral("user_id"), g->userId()}, {QStringLiteral("owner_real_name"), g->ownerRealName()},
                            {QStringLiteral("owner_gender"), g->ownerGender()}, {QStringLiteral("user_count"), g->userCount()},
                            {QStringLiteral("users_list"), members}, {QStringLiteral("gender_forbid"), g->genderForbid()},
                            {QStringLiteral("area_forbid"), g->areaForbid()}, {QStringLiteral("state"), g->state()},
                            {QStringLiteral("my_role"), g->myRole()}, {QStringLiteral("my_state"), g->myState()},
                            {QStringLiteral("create_at"), g->createAt()}, {QStringLiteral("recommend"), g->recommend()},
                            {QStringLiteral("is_full"), g->isFull()}});
    }
    return out;
}

void BM_GroupsSaveLoadCbor(benchmark::State& state)
{
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        QSaveFile out(g_anchorPath);
        out.open(QIODevice::WriteOnly);
        // The tree is built anew in every pass, so turning the objects into CBOR values is timed
        // along with the writing.
        out.write(plainTree().toCbor());
        // QSaveFile writes to a temporary file and puts it in place only on commit; without this
        // the read below would not see the new bytes.
        out.commit();
        QFile in(g_anchorPath);
        in.open(QIODevice::ReadOnly);
        // Bytes that fail to parse give a value whose toArray is empty, so this size check catches
        // a bad read as well as a short one.
        if (QCborValue::fromCbor(in.readAll()).toArray().size() != kGroups)
            state.SkipWithError("the tree did not come back");
        record("save anchor", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

// Fixed iterations give each pair the same number of passes: 20 times 3 repetitions for the
// replies, 5 times 3 for the files. The manager and its anchor must keep equal settings to stay
// comparable.
BENCHMARK(BM_MyGroupsReplyJson)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_MyGroupsReply)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_GroupsSaveLoadCbor)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_GroupsSaveLoad)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    return olbench::runWithCoreData(
        argc, argv,
        [](const QTemporaryDir& dir) {
            // The anchor's file lives in the run's temporary folder. The reply is also made here,
            // so building it is never timed.
            g_anchorPath = dir.filePath(QStringLiteral("anchor.cbor"));
            makeReply();
        },
        [] {
            // The recorded times are in seconds, hence the factor of 1000 for milliseconds; a
            // ratio above 1 means the manager took longer than the anchor.
            std::printf("ratio my groups reply = %.3f (manager %.3f ms, QJsonDocument + QVariantMap %.3f ms)\n",
                        perRun("reply") / perRun("reply anchor"), perRun("reply") * 1000, perRun("reply anchor") * 1000);
            std::printf("ratio groups save/load = %.3f (manager %.3f ms, QCborValue %.3f ms)\n",
                        perRun("save") / perRun("save anchor"), perRun("save") * 1000, perRun("save anchor") * 1000);
        });
}
