// The relatives screens' address-book routine: its two readings over a table of cards (separators, "+86",
// landlines, repeats, nameless cards, pinyin), the named reading's lettered sections, the check answer applied
// once per number, and opening the book without waiting: cards read on the main thread only once access is
// granted, a refusal told instead.
#include "Contact/RelativesAddressBook.h"
#include "Manager/OLBuddyManager.h"
#include "Manager/Model/OLBuddyOrder.h"
#include "Common/OLBuddy+Ext.h"
#include "addressbook/ABAddressBook.h"
#include "ol_test_wait.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include "qstring_print.h"

namespace {

using RelativesAddressBook::Reading;

// A null part leaves its field unset instead of storing an empty text, so card(nullptr, nullptr,
// ...) gives a card without a name and card("Li", nullptr, ...) one with a family name only.
ABPerson card(const char* family, const char* given, QStringList phones)
{
    ABPerson p;
    if (family)
        p.lastName = QString::fromUtf8(family);
    if (given)
        p.firstName = QString::fromUtf8(given);
    p.phones = std::move(phones);
    return p;
}

// "mobile name pinyin" of each entry (pinyin only in the named reading).
QStringList shown(const RelativesAddressBook::Entries& e, bool pinyin)
{
    // The name is tested with isNull, not isEmpty: a missing name prints as "(none)", while an
    // empty one would leave nothing between the bars. A nameless entry in the named reading
    // therefore ends in a bare bar, "13600002222|(none)|".
    QStringList out;
    for (const OLBuddyPtr& b : e.records)
        out << (b->mobile() + u'|' + (b->name().isNull() ? QStringLiteral("(none)") : b->name())
                + (pinyin ? u'|' + b->namePinyin() : QString()));
    return out;
}

// The order of the cards matters: 13700001111 stands on the second card and again on the fourth,
// and the expectations depend on which comes later. The +86 number and the eight-digit landline
// appear in neither reading.
const QList<ABPerson> kBook = {
    card("张", "三", {"138 1234 5678", "+86 139-8765-4321"}),   // a spaced mobile; the +86 form is 13 digits
    card("王", "秀兰", {"6552-3344", "137-0000-1111"}),          // a landline; a dashed mobile
    card(nullptr, nullptr, {"13600002222"}),                     // a card without a name
    card("Li", nullptr, {"137 0000 1111"}),                      // the dashed mobile again, on a later card
    card("王", "建军", {"13500003333"}),                          // a relative's number
};

TEST(RelativesAddressBookReading, BothReadingsOverOneBook)
{
    const struct {
        const char* name;
        Reading reading;
        // In the check reading a repeat changes the name but not the place: "Li" stands second,
        // where 王秀兰's card first brought 13700001111, and not after 13600002222.
        QStringList entries;
    } cases[] = {
        {"named: every 11-digit number with its card's name and pinyin, repeats and relatives kept", Reading::Named,
         {QStringLiteral("13812345678|张三|zhang san"), QStringLiteral("13700001111|王秀兰|wang xiu lan"),
          QStringLiteral("13600002222|(none)|"), QStringLiteral("13700001111|Li|Li"), QStringLiteral("13500003333|王建军|wang jian jun")}},
        {"check: relatives out, a number on two cards once under the later card's name", Reading::Check,
         {QStringLiteral("13812345678|张三"), QStringLiteral("13700001111|Li"), QStringLiteral("13600002222|(none)")}},
    };
    // Both readings get this set, but only the check reading leaves its number out; the named one
    // still lists 13500003333.
    const QSet<QString> relatives{QStringLiteral("13500003333")};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RelativesAddressBook::Entries e = RelativesAddressBook::read(kBook, c.reading, relatives);
        EXPECT_EQ(shown(e, c.reading == Reading::Named), c.entries);
        if (c.reading == Reading::Check) {
            EXPECT_EQ(RelativesAddressBook::mobilesOf(e),
                      (QStringList{QStringLiteral("13812345678"), QStringLiteral("13700001111"), QStringLiteral("13600002222")}))
                << "each number is checked once";
            // Shared pointers compare by identity, so the map and the list must hold the same
            // object for the number, not two equal ones.
            EXPECT_EQ(e.byMobile.value(QStringLiteral("13700001111")), e.records.at(1));
        }
    }
    EXPECT_TRUE(RelativesAddressBook::read({}, Reading::Check).records.isEmpty());
}

TEST(RelativesAddressBookReading, NamedEntriesFallIntoTheContactListsSections)
{
    QList<OLBuddyPtr> entries;
    // Given out of order on purpose. "Bo" and "bob" differ in case yet share section B, and "123",
    // which starts with no letter, falls under "#".
    for (const char* pinyin : {"zhang san", "bob", "123", "Bo", "anna"}) {
        auto b = std::make_shared<OLBuddy>();
        b->setMobile(QStringLiteral("13800000000"));
        b->setNamePinyin(QString::fromUtf8(pinyin));
        entries.append(b);
    }
    QStringList seen;
    for (const ContactGroup& g : RelativesAddressBook::sections(entries)) {
        QStringList names;
        for (const OLBuddyPtr& b : g.contactList)
            names << b->namePinyin();
        seen << g.firstLetter + u':' + names.join(u',');
    }
    // Only letters that have entries get a section, and "#" comes after Z although its character
    // code is lower than any letter's.
    EXPECT_EQ(seen, (QStringList{QStringLiteral("A:anna"), QStringLiteral("B:Bo,bob"), QStringLiteral("Z:zhang san"),
                                 QStringLiteral("#:123")}));
}

TEST(RelativesAddressBookReading, TheCheckAnswerListsEachNumberOnceSortedAndMarksTheInvited)
{
    // 13900000001 is on the first card and the last, so 安然 replaces 赵敏 as its name, and 安然 ends up
    // naming two numbers.
    const RelativesAddressBook::Entries e = RelativesAddressBook::read(
        {card("赵", "敏", {"13900000001"}), card("白", "雪", {"13900000002"}), card("安", "然", {"13900000003", "13900000001"})},
        Reading::Check);
    OLCheckMobilesResult answer;
    answer.userList = {QStringLiteral("13900000001"), QStringLiteral("13900000002"), QStringLiteral("13900000001")};
    answer.unregisterList = {QStringLiteral("13900000003")};
    answer.invitedList = {QStringLiteral("13900000003")};
    const RelativesAddressBook::CheckSections s = RelativesAddressBook::applyCheck(e, answer);
    ASSERT_EQ(s.registered.size(), 2) << "a number the answer repeats is listed once";
    // Sorted by name, not in the answer's order: 安然 (an) comes before 白雪 (bai).
    EXPECT_EQ(s.registered.at(0)->name(), QStringLiteral("安然")) << "the later card names the number";
    EXPECT_EQ(s.registered.at(1)->name(), QStringLiteral("白雪"));
    EXPECT_EQ(s.registered.at(0)->mobile(), "13900000001");
    EXPECT_TRUE(s.registered.at(0)->isRegistered());
    ASSERT_EQ(s.unregistered.size(), 1);
    EXPECT_EQ(s.unregistered.at(0)->mobile(), "13900000003");
    EXPECT_FALSE(s.unregistered.at(0)->isRegistered());
    EXPECT_TRUE(isInvited(s.unregistered.at(0)));
    // Both numbers are named 安然, but only 13900000003 was in the invited list: the mark follows
    // the number, not the card.
    EXPECT_FALSE(isInvited(s.registered.at(0)));
}

// An address book whose access answer the test gives, from another thread; it counts the readings of its cards.
class HeldAddressBook : public ABAddressBookSource {
public:
    // Keeps the completion without calling it, so the test can look at the state between the
    // question and the answer.
    void requestAccess(std::function<void(bool)> completion) override { pending = std::move(completion); }
    std::optional<QList<ABPerson>> copyArrayOfAllPeople() override
    {
        ++copies;
        // The application object lives on the main thread, so its thread is the one to compare
        // with.
        readOnMain = QThread::currentThread() == qApp->thread();
        return granted ? std::optional<QList<ABPerson>>(QList<ABPerson>{card("张", "三", {"13812345678"})}) : std::nullopt;
    }
    void answer(bool g)
    {
        // Set before the thread starts, because the reading that may follow the answer looks at
        // it. Call this only after access was asked: an empty pending would throw.
        granted = g;
        QThread* t = QThread::create([this, g] { pending(g); });
        t->start();
        // The completion has returned on the other thread before the test goes on, and a QThread
        // must not be deleted while it runs.
        t->wait();
        delete t;
    }
    std::function<void(bool)> pending;
    bool granted = false;
    int copies = 0;
    bool readOnMain = false;
};

TEST(RelativesAddressBookOpening, CardsAreReadOnlyOnceAccessIsGrantedAndARefusalIsTold)
{
    for (const bool grant : {true, false}) {
        SCOPED_TRACE(grant ? "granted" : "refused");
        auto owned = std::make_unique<HeldAddressBook>();
        // Ownership moves to the address book below; this pointer is kept to read the counters and
        // is good only until the source is replaced.
        HeldAddressBook* book = owned.get();
        ABAddressBook::setSource(std::move(owned));
        QObject screen;
        QList<ABPerson> read;
        int denials = 0;
        RelativesAddressBook::open(&screen, [&](const QList<ABPerson>& people) { read = people; }, [&] { ++denials; });
        ASSERT_TRUE(book->pending) << "access is asked";
        EXPECT_EQ(book->copies, 0) << "open answers before the access answer, reading nothing";

        book->answer(grant);
        // Either outcome ends the wait, so a refusal does not have to run into the timeout.
        ASSERT_TRUE(oltest::waitUntil([&] { return !read.isEmpty() || denials > 0; }, 5000));
        EXPECT_EQ(read.size(), grant ? 1 : 0);
        EXPECT_EQ(denials, grant ? 0 : 1);
        EXPECT_EQ(book->copies, grant ? 1 : 0) << "the cards are read only when granted";
        if (grant) {
            EXPECT_TRUE(book->readOnMain);
        }
    }
    ABAddressBook::setSource(nullptr);
}

TEST(RelativesAddressBookOpening, AScreenGoneBeforeTheAnswerHearsNothing)
{
    auto owned = std::make_unique<HeldAddressBook>();
    HeldAddressBook* book = owned.get();
    ABAddressBook::setSource(std::move(owned));
    // Declared outside the inner block, because the callbacks capture it by reference and it must
    // outlive the screen.
    bool called = false;
    {
        // Destroyed at the end of this block, while the completion is still held unanswered.
        QObject screen;
        RelativesAddressBook::open(&screen, [&](const QList<ABPerson>&) { called = true; }, [&] { called = true; });
    }
    book->answer(true);
    QCoreApplication::processEvents();
    // That nothing arrives can only be seen by letting time pass, so the wait is short and is
    // expected to run out.
    EXPECT_FALSE(oltest::waitUntil([&] { return called; }, 300)) << "nothing arrives for a screen that is gone";
    // Access was granted here, yet without a screen the cards are not even read.
    EXPECT_EQ(book->copies, 0);
    ABAddressBook::setSource(nullptr);
}

} // namespace
