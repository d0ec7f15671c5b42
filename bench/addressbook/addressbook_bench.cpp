// The relatives' named reading of an address book: 2,000 cards of two numbers each (one a mobile written with
// blanks or dashes, one a "+86" form or a landline on every other card), read into entries with their pinyin and
// cut into the contact list's lettered sections, beside the anchor on the same names in every iteration: ICU's
// "Han-Latin; Latin-ASCII" transliteration of each card's name and the root collator's sort key of the result,
// sorted as bytes. "ratio" is the reading's time over the anchor's.
#include "Contact/RelativesAddressBook.h"
#include "support/icu_sort_key.h"
#include "support/offscreen_main.h"

#include <unicode/coll.h>
#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <QRandomGenerator>
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const char16_t kFamily[] = u"王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾萧田董袁潘于蒋蔡余杜叶程苏魏吕丁任沈";
const char16_t kGiven[] = u"伟芳娜秀英敏静丽强磊军洋勇艳杰娟涛明超秀兰霞平刚桂英华建国志红梅晓东露";

QList<ABPerson> book(int cards)
{
    QRandomGenerator random(7);
    QList<ABPerson> out;
    for (int i = 0; i < cards; ++i) {
        ABPerson p;
        p.lastName = QString(QChar(kFamily[random.bounded(int(std::size(kFamily)) - 1)]));
        p.firstName = QString(QChar(kGiven[random.bounded(int(std::size(kGiven)) - 1)]));
        if (i % 3 == 0)
            p.firstName += QChar(kGiven[random.bounded(int(std::size(kGiven)) - 1)]);
        const QString digits = QStringLiteral("%1").arg(i * 7919 % 100000000, 8, 10, QChar(u'0'));
        p.phones.append(i % 2 ? QStringLiteral("138 %1 %2").arg(digits.left(4), digits.mid(4))
                              : QStringLiteral("139-%1-%2").arg(digits.left(4), digits.mid(4)));
        p.phones.append(i % 2 ? QStringLiteral("+86 137 %1").arg(digits) : QStringLiteral("6552 %1").arg(digits.left(4)));
        out.append(p);
    }
    return out;
}

double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

void BM_AddressBookReading(benchmark::State& state)
{
    const QList<ABPerson> people = book(2000);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> toLatin(
        icu::Transliterator::createInstance(icu::UnicodeString(u"Han-Latin; Latin-ASCII"), UTRANS_FORWARD, status));
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    collator->setStrength(icu::Collator::SECONDARY);
    double own = 0, anchor = 0;
    qsizetype sections = 0, entries = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        const RelativesAddressBook::Entries read = RelativesAddressBook::read(people, RelativesAddressBook::Reading::Named);
        const ContactGroupList groups = RelativesAddressBook::sections(read.records);
        own += seconds(start);
        sections = groups.size();
        entries = read.records.size();

        start = Clock::now();
        std::vector<std::string> keys;
        keys.reserve(size_t(people.size()));
        for (const ABPerson& p : people) {
            const QString name = p.lastName + p.firstName;
            icu::UnicodeString u(reinterpret_cast<const char16_t*>(name.utf16()), int32_t(name.size()));
            toLatin->transliterate(u);
            keys.push_back(olbench::sortKey(*collator, u));
        }
        std::sort(keys.begin(), keys.end());
        anchor += seconds(start);
        benchmark::DoNotOptimize(keys.data());
    }
    state.counters["ratio"] = own / anchor;
    state.counters["anchor_ms"] = anchor * 1000 / double(state.iterations());
    state.counters["entries"] = double(entries);
    state.counters["sections"] = double(sections);
}
BENCHMARK(BM_AddressBookReading)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv) { olbench::runOffscreen(argc, argv); }
