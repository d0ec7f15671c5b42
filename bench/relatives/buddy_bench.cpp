// The relatives list, side by side with named anchors in the same run:
//   ParseMerge/<case>   a GetContacts reply of 5,000 contacts read by OLNormalBuddyList::parseBuddyListNormal and
//                       merged into the list: "Unchanged" (the list already holds the same people), "Changed10"
//                       (every tenth contact has a new name and remark), "IntoEmpty";
//   QJsonDocument       the anchor: the same bytes parsed by QJsonDocument and every contact's id read.
//   Each reports "peak_kb", the growth of the process's peak resident size over one iteration (the peak is
//   reset before each: /proc/self/clear_refs).
//   BM_BuddySync        the buddy manager's whole sync of 5,000 relatives from devserver (pages of 500 until a
//                       short one, merge, file write, ready event on the main thread); counters "relatives" (the
//                       list's size after the sync) and "pages" (requests answered);
//   BM_BuddySyncRawPages the anchor: the same pages POSTed one after another with QNetworkAccessManager, bodies
//                       read and dropped.
#include "Base/OLFactory.h"
#include "Session/OLSession.h"
#include "Helper/OLPersistentHelper.h"
#include "Manager/OLBuddyManager.h"
#include "Manager/OLLoginEnvironment.h"
#include "Manager/Model/OLNormalBuddyList.h"
#include "Utils/OLAppInfo.h"
#include "core_test_engine.h"
#include "devserver_harness.h"
#include "fixed_own_account.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

namespace {

constexpr int kContacts = 5000;

QByteArray contactsReply(bool changed)
{
    QJsonArray contacts;
    for (int i = 0; i < kContacts; ++i) {
        const bool c = changed && i % 10 == 0;
        contacts.append(QJsonObject{{"id", i + 1},
                                    {"friendId", 20000 + i},
                                    {"friendMobile", QStringLiteral("139%1").arg(i, 8, 10, QChar(u'0'))},
                                    {"name", c ? QStringLiteral("新名字%1").arg(i) : QStringLiteral("亲人%1").arg(i)},
                                    {"gender", i % 2},
                                    {"picture", QStringLiteral("portrait/%1_src.png").arg(i)},
                                    {"sign", QStringLiteral("一句签名")},
                                    {"rtype", 1},
                                    {"fromSelf", 1},
                                    {"rconfirmed", 1},
                                    {"rname", QStringLiteral("101")},
                                    {"aliasName", c ? QStringLiteral("备注%1").arg(i) : QString()}});
    }
    return QJsonDocument(QJsonObject{{"contacts", contacts}, {"listUpdateAt", 7}, {"userUpdateAt", 7}}).toJson(QJsonDocument::Compact);
}

const QByteArray& baseReply()
{
    static const QByteArray b = contactsReply(false);
    return b;
}
const QByteArray& changedReply()
{
    static const QByteArray b = contactsReply(true);
    return b;
}

long statusKb(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(std::strlen(field)));
    return 0;
}
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Runs one iteration's work between a peak reset and a peak reading.
template <class F>
long peakGrowthKb(F&& work)
{
    resetPeak();
    const long before = statusKb("VmRSS:");
    work();
    return statusKb("VmHWM:") - before;
}

enum class MergeCase { Unchanged, Changed10, IntoEmpty };

void BM_ParseMerge(benchmark::State& state, MergeCase which)
{
    const QByteArray& bytes = which == MergeCase::Changed10 ? changedReply() : baseReply();
    long peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        OLNormalBuddyList list;
        if (which != MergeCase::IntoEmpty) {
            OLList<OLBuddy> stored;
            OLNormalBuddyList::parseBuddyListNormal(baseReply(), stored);
            list.merge(stored.list());
        }
        state.ResumeTiming();
        peak = std::max(peak, peakGrowthKb([&] {
            OLList<OLBuddy> fresh;
            if (!OLNormalBuddyList::parseBuddyListNormal(bytes, fresh))
                state.SkipWithError("reply not read");
            benchmark::DoNotOptimize(list.merge(fresh.list()));
        }));
        if (list.count() != kContacts)
            state.SkipWithError("merge lost people");
    }
    state.counters["peak_kb"] = double(peak);
    state.counters["contacts"] = kContacts;
}
BENCHMARK_CAPTURE(BM_ParseMerge, Unchanged, MergeCase::Unchanged)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ParseMerge, Changed10, MergeCase::Changed10)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ParseMerge, IntoEmpty, MergeCase::IntoEmpty)->Unit(benchmark::kMillisecond);

void BM_QJsonDocument(benchmark::State& state)
{
    long peak = 0;
    for (auto _ : state) {
        peak = std::max(peak, peakGrowthKb([&] {
            const QJsonDocument doc = QJsonDocument::fromJson(baseReply());
            qint64 sum = 0;
            for (const QJsonValue& v : doc.object().value(QLatin1String("contacts")).toArray())
                sum += v.toObject().value(QLatin1String("friendId")).toInteger();
            benchmark::DoNotOptimize(sum);
        }));
    }
    state.counters["peak_kb"] = double(peak);
}
BENCHMARK(BM_QJsonDocument)->Unit(benchmark::kMillisecond);

// --- the sync through devserver

struct Sync {
    QTemporaryDir root;
    std::unique_ptr<oltest::DevServer> server;
    std::unique_ptr<oltest::CoreTestEngine> engine;
    QString userId, token;
    bool ready = false;
};

Sync& sync()
{
    static Sync* s = [] {
        auto* s = new Sync();
        s->server = std::make_unique<oltest::DevServer>();
        if (!s->server->isReady())
            return s;
        OLPersistentHelper::setDataRoot(s->root.path());
        OLAppInfo::setValueForTesting(QStringLiteral("configAddress"), s->server->url("/config"));
        s->engine = std::make_unique<oltest::CoreTestEngine>(OLPersistentHelper::persistentPath());
        OLSession::start();
        oltest::waitUntil([] { return !OLLoginEnvironment::endpointAddress(QStringLiteral("GetContacts")).isEmpty(); }, 20000);
        const QJsonObject guest = s->server->postJson(QStringLiteral("/api/GuestLogin?token=bench-buddy-sync"), {});
        s->userId = guest.value("user").toObject().value("userId").toString();
        s->token = guest.value("token").toString();
        OLPersistentHelper::setCurrentUserId(s->userId);
        s->server->postJson("/test/relatives", {{"user", s->userId}, {"count", kContacts}});
        s->ready = !s->token.isEmpty();
        return s;
    }();
    return *s;
}

void BM_BuddySync(benchmark::State& state)
{
    Sync& s = sync();
    OLBuddyManager* m = OLFactory::GetInstance()->buddyManager();
    if (!s.ready || !m)
        return state.SkipWithError("devserver or the buddy manager did not start");
    static oltest::FixedOwnAccount account; // outlives the process-wide manager's use of it
    account.tokenValue = s.token;
    account.userIdValue = s.userId;
    m->setOwnAccount(&account);
    bool done = false, ok = false;
    QObject owner;
    m->eventNormalBuddyListReady().attachBlock([&](const OLNotification& n) {
        done = true;
        ok = n.object() && n.object()->successed();
    }, &owner);
    for (auto _ : state) {
        state.PauseTiming();
        m->reset(); // every sync starts from an empty list, as the first login of a device does
        done = false;
        state.ResumeTiming();
        m->asyncGetBuddyList();
        oltest::waitUntil([&] { return done; }, 60000);
        if (!ok)
            state.SkipWithError("sync failed");
    }
    state.counters["relatives"] = double(m->buddyList().size());
    state.counters["pages"] = double(m->buddyList().size() / OLBuddyManager::kPageSize + 1);
}
BENCHMARK(BM_BuddySync)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BuddySyncRawPages(benchmark::State& state)
{
    Sync& s = sync();
    if (!s.ready)
        return state.SkipWithError("devserver did not start");
    QNetworkAccessManager nam;
    const QUrl address(OLLoginEnvironment::endpointAddress(QStringLiteral("GetContacts")));
    int pages = 0;
    for (auto _ : state) {
        pages = 0;
        for (int first = 0;; first += OLBuddyManager::kPageSize) {
            QUrlQuery form;
            form.addQueryItem(QStringLiteral("token"), s.token);
            form.addQueryItem(QStringLiteral("firstNumber"), QString::number(first));
            form.addQueryItem(QStringLiteral("countNumber"), QString::number(OLBuddyManager::kPageSize));
            QNetworkRequest req(address);
            req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
            QNetworkReply* reply = nam.post(req, form.toString(QUrl::FullyEncoded).toUtf8());
            oltest::waitUntil([reply] { return reply->isFinished(); }, 60000);
            const QByteArray body = reply->readAll();
            reply->deleteLater();
            ++pages;
            // A short page ends the list, as in the sync: count the contacts by their ids.
            if (body.count("\"friendId\"") < OLBuddyManager::kPageSize)
                break;
        }
    }
    state.counters["pages"] = pages;
}
BENCHMARK(BM_BuddySyncRawPages)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
