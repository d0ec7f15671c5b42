// The contact list over 5,000 relatives, each benchmark timing the list's own work and its anchor on the same
// data in every iteration, and reporting "ratio" (the list's time over the anchor's):
//   BM_ContactListRebuild: the list's rebuild (sort by order name, lettered groups, the search fields) beside
//     the anchor, ICU's sort keys of the same order names (icu::Collator::getSortKey at secondary strength)
//     sorted as bytes.
//   BM_ContactSearchKey: one keystroke of the search ("zh": a match in about a tenth of the list) beside the
//     anchor, a bare QString::contains loop over the same six fields of every person.
// The list runs without its view (no table to reload): what is measured is the model's work.
#include "Contact/ContactListViewController.h"
#include "Manager/Model/OLBuddyOrder.h"
#include "support/icu_sort_key.h"
#include "support/offscreen_main.h"

#include <unicode/coll.h>
#include <unicode/unistr.h>

#include <QRandomGenerator>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const char* const kSyllables[] = {"an", "bai", "chen", "deng", "fang", "gao", "huang", "jiang", "kong", "li", "liu",
                                  "ma", "ni", "ou", "pan", "qian", "ren", "sun", "tang", "wang", "xu", "yang", "zhang",
                                  "zhao", "zhou", "wu", "lin", "he", "guo", "luo"};
const char16_t kHan[] = u"王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾萧田董袁潘于蒋蔡余杜叶程苏魏吕丁任沈";

QList<OLBuddyPtr> relatives(int count)
{
    QRandomGenerator random(42);
    QList<OLBuddyPtr> list;
    for (int i = 0; i < count; ++i) {
        auto b = std::make_shared<OLBuddy>();
        QStringList pinyin;
        QString name;
        const int syllables = 2 + int(random.bounded(2));
        for (int s = 0; s < syllables; ++s) {
            pinyin.append(QLatin1String(kSyllables[random.bounded(int(std::size(kSyllables)))]));
            name.append(QChar(kHan[random.bounded(int(std::size(kHan)) - 1)]));
        }
        b->setFriendId(QString::number(100000 + i));
        b->setMobile(QStringLiteral("139%1").arg(i * 7919 % 100000000, 8, 10, QChar(u'0')));
        if (i % 50 != 0) { // one in fifty has no name: listed by its number
            b->setName(name);
            b->setNamePinyin(pinyin.join(u' '));
        }
        if (i % 10 == 0) {
            b->setAlias(QStringLiteral("老%1").arg(name.left(1)));
            b->setAliasPinyin(QStringLiteral("lao ") + pinyin.first());
        }
        b->setRelationType(OLBuddy::RelationRelative);
        list.append(b);
    }
    return list;
}

const QList<OLBuddyPtr>& fiveThousand()
{
    static const QList<OLBuddyPtr> list = relatives(5000);
    return list;
}

double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

void BM_ContactListRebuild(benchmark::State& state)
{
    const QList<OLBuddyPtr>& people = fiveThousand();
    ContactListViewController list;
    list.setBuddySource([&people] { return people; });
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    collator->setStrength(icu::Collator::SECONDARY);
    double own = 0, anchor = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        list.updateBuddyList();
        own += seconds(start);
        benchmark::DoNotOptimize(list.buddyList().size());

        start = Clock::now();
        std::vector<std::string> keys;
        keys.reserve(size_t(people.size()));
        for (const OLBuddyPtr& b : people) {
            const QString name = orderName(*b);
            const icu::UnicodeString u(false, reinterpret_cast<const char16_t*>(name.utf16()), int32_t(name.size()));
            keys.push_back(olbench::sortKey(*collator, u));
        }
        std::sort(keys.begin(), keys.end());
        anchor += seconds(start);
        benchmark::DoNotOptimize(keys.data());
    }
    state.counters["ratio"] = own / anchor;
    state.counters["anchor_ms"] = anchor * 1000 / double(state.iterations());
    state.counters["groups"] = double(list.buddyList().size());
}
BENCHMARK(BM_ContactListRebuild)->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_ContactSearchKey(benchmark::State& state)
{
    const QList<OLBuddyPtr>& people = fiveThousand();
    ContactListViewController list;
    list.setBuddySource([&people] { return people; });
    list.updateBuddyList();
    const QString text = QStringLiteral("zh");
    double own = 0, anchor = 0;
    qsizetype found = 0, anchorFound = 0;
    for (auto _ : state) {
        list.filter(QString()); // the previous keystroke's results go; not timed
        auto start = Clock::now();
        list.filter(text);
        own += seconds(start);
        found = 0;
        for (const ContactGroup& g : list.tableList())
            found += g.contactList.size();

        start = Clock::now();
        anchorFound = 0;
        for (const OLBuddyPtr& b : people) {
            const OLBuddy& p = *b;
            if (p.alias().contains(text) || p.aliasPinyin().contains(text) || p.name().contains(text) ||
                p.namePinyin().contains(text) || p.mobile().contains(text) || p.friendId().contains(text))
                ++anchorFound;
        }
        anchor += seconds(start);
        benchmark::DoNotOptimize(anchorFound);
    }
    state.counters["ratio"] = own / anchor;
    state.counters["anchor_us"] = anchor * 1e6 / double(state.iterations());
    state.counters["found"] = double(found);
    state.counters["anchor_found"] = double(anchorFound);
}
BENCHMARK(BM_ContactSearchKey)->Unit(benchmark::kMicrosecond)->Iterations(200);

} // namespace

int main(int argc, char** argv) { olbench::runOffscreen(argc, argv); }
