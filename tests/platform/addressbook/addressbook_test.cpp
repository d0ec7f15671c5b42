// The address book: the vCard reader over 3.0 and 4.0 cards (folded lines, groups, parameters, escapes, several
// numbers, broken cards), and the vCard folder with its access asked once and answered from another thread.
#include "addressbook/ABAddressBook.h"

#include "ol_test_wait.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include "qstring_print.h"

namespace {

// Checks how vCard text becomes ABPerson values, first from bytes in memory, then from the files
// of a folder. The reader tests compare whole lists of people with ones built by this helper,
// which takes the first name before the last and turns a null name into a null QString. The folder
// test adds the access step: no people are given out before access is granted, and the answer
// arrives on another thread.
ABPerson person(const char* first, const char* last, QStringList phones)
{
    return {first ? QString::fromUtf8(first) : QString(), last ? QString::fromUtf8(last) : QString(), std::move(phones)};
}

TEST(VCardReader, ReadsNamesAndNumbersOfEachVersion)
{
    struct Case {
        const char* name;
        QByteArray data;
        QList<ABPerson> people;
        // Counts cards that were begun but never ended. In the nested row the second BEGIN cuts
        // off A;B and the end of the data cuts off E;F, which makes 2, while C;D is kept. A card
        // that ends properly but holds no name or number is left out without being counted.
        int skipped;
    };
    // N holds the last name first, so N:Li;Na is person("Na", "Li"). Unfolding removes the line
    // break and one blank after it: "Wa" and " ng" give Wang, and "139 0000" and " 1111" give "139
    // 00001111", with no space at the joint. A tel: value loses its prefix and its parameters, so
    // tel:13912345679;ext=12 is read as 13912345679.
    const Case cases[] = {
        {"3.0 with types and two numbers",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nN:张;伟;;;\r\nFN:张伟\r\nTEL;TYPE=CELL:+86 138-0013-8000\r\nTEL;TYPE=HOME,VOICE:010 6552 9988\r\nEND:VCARD\r\n",
         {person("伟", "张", {"+86 138-0013-8000", "010 6552 9988"})}, 0},
        {"4.0 with tel: values and parameters",
         "BEGIN:VCARD\nVERSION:4.0\nN:Li;Na;;;\nTEL;VALUE=uri;TYPE=\"voice,cell\";PREF=1:tel:+86-139-1234-5678\nTEL;VALUE=uri:tel:13912345679;ext=12\nEND:VCARD\n",
         {person("Na", "Li", {"+86-139-1234-5678", "13912345679"})}, 0},
        {"folded lines and a group",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Wa\r\n ng;Fang\r\n\t;;;\r\nitem1.TEL:139 0000\r\n 1111\r\nitem1.X-ABLabel:mobile\r\nEND:VCARD\r\n",
         {person("Fang", "Wang", {"139 00001111"})}, 0},
        {"escapes in the name, no number",
         "BEGIN:VCARD\nVERSION:3.0\nN:O\\;Brien;Mary\\, Ann;;;\nEND:VCARD\n", {person("Mary, Ann", "O;Brien", {})}, 0},
        {"number without a name, lower-case names",
         "begin:vcard\nversion:3.0\ntel:13800138000\nend:vcard\n", {person(nullptr, nullptr, {"13800138000"})}, 0},
        {"several cards, an empty one left out",
         "BEGIN:VCARD\nN:A;B\nEND:VCARD\nBEGIN:VCARD\nVERSION:4.0\nEND:VCARD\nBEGIN:VCARD\nN:C;D\nTEL:1\nEND:VCARD\n",
         {person("B", "A", {}), person("D", "C", {"1"})}, 0},
        {"a card without END, then one nested",
         "BEGIN:VCARD\nN:A;B\nBEGIN:VCARD\nN:C;D\nEND:VCARD\nBEGIN:VCARD\nN:E;F\n", {person("D", "C", {})}, 2},
        {"byte order mark, lines without colon and stray lines",
         "\xEF\xBB\xBFnoise\nTEL:999\nBEGIN:VCARD\nN\nTEL\n:x\nN:;;\nTEL:  \nEND:VCARD\n", {}, 0},
        {"empty", "", {}, 0},
    };
    for (const Case& c : cases) {
        const ABVCardResult r = ABReadVCards(c.data);
        EXPECT_EQ(r.people, c.people) << c.name;
        EXPECT_EQ(r.skippedCards, c.skipped) << c.name;
        EXPECT_FALSE(r.truncated) << c.name;
    }
}

TEST(VCardReader, BoundsNumbersPerCardAndTheDataRead)
{
    // Every number differs, so only the limit can bring the count down. The LL is needed because
    // 13800000000 does not fit in a 32-bit int.
    QByteArray card = "BEGIN:VCARD\nN:A;B\n";
    for (int i = 0; i < kMaxVCardPhones + 10; ++i)
        card += "TEL:" + QByteArray::number(13800000000LL + i) + "\n";
    card += "END:VCARD\n";
    const ABVCardResult r = ABReadVCards(card);
    // Numbers past the limit are dropped, but the card itself stays.
    ASSERT_EQ(r.people.size(), 1);
    EXPECT_EQ(r.people.first().phones.size(), kMaxVCardPhones);

    // The filler alone is longer than the limit, so the data is over it whatever is put in front.
    // No END follows, so the one card counts as skipped.
    QByteArray big(kMaxVCardBytes + 10, 'x');
    big.prepend("BEGIN:VCARD\nN:A;B\nX-NOTE:");
    EXPECT_TRUE(ABReadVCards(big).truncated);
    EXPECT_EQ(ABReadVCards(big).skippedCards, 1);
}

TEST(VCardFolder, AsksOnceReadsEveryCardFileAndAnswersFromAnotherThread)
{
    QTemporaryDir dir;
    // The file object is destroyed when the lambda returns, which closes it, so its bytes are on
    // disk before a book reads the folder. A failed ASSERT leaves only this lambda, not the test.
    auto write = [&dir](const char* name, const QByteArray& data) {
        QFile f(dir.filePath(QString::fromUtf8(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    };
    // b.vcf is written before a.vcf, yet Qian from a.vcf is expected first below: people come in
    // the order of the file names. notes.txt holds a complete card and must still be left out for
    // its name.
    write("b.vcf", "BEGIN:VCARD\nVERSION:4.0\nN:Zhao;Lei\nTEL:tel:13700000002\nEND:VCARD\n");
    write("a.vcf", "BEGIN:VCARD\nVERSION:3.0\nN:Qian;Ming\nTEL:137 0000 0001\nTEL:010-1234\nEND:VCARD\n");
    write("notes.txt", "BEGIN:VCARD\nN:No;Card\nEND:VCARD\n");

    int prompts = 0;
    // The prompt reads this by reference at the time it runs, so a later change would show if the
    // book prompted again.
    bool allow = false;
    ABVCardFolderAddressBook book(dir.path(), [&](std::function<void(bool)> answer) {
        ++prompts;
        answer(allow);
    });
    EXPECT_FALSE(book.copyArrayOfAllPeople().has_value()) << "nothing before access";

    auto ask = [&book] {
        std::optional<bool> granted;
        bool otherThread = false;
        QThread* main = QThread::currentThread();
        book.requestAccess([&](bool g) {
            otherThread = QThread::currentThread() != main;
            granted = g;
        });
        EXPECT_TRUE(oltest::waitUntil([&] { return granted.has_value(); }, 5000));
        EXPECT_TRUE(otherThread);
        // False stands for a refusal and for no answer within 5 seconds; the wait expectation
        // above tells the two apart.
        return granted.value_or(false);
    };
    EXPECT_FALSE(ask());
    EXPECT_FALSE(book.copyArrayOfAllPeople().has_value()) << "refused";
    allow = true;
    EXPECT_FALSE(ask()) << "the first answer stays";
    // Two requests were made but one prompt ran: the second was answered from the kept refusal.
    EXPECT_EQ(prompts, 1);

    // A second book over the same folder prompts for itself, so the refusal kept by the first does
    // not reach it.
    ABVCardFolderAddressBook granted(dir.path(), [](std::function<void(bool)> answer) { answer(true); });
    EXPECT_TRUE([&] {
        std::optional<bool> g;
        granted.requestAccess([&](bool v) { g = v; });
        // The && keeps the empty optional from being read when the wait times out.
        return oltest::waitUntil([&] { return g.has_value(); }, 5000) && *g;
    }());
    const auto people = granted.copyArrayOfAllPeople();
    ASSERT_TRUE(people.has_value());
    EXPECT_EQ(*people, (QList<ABPerson>{person("Ming", "Qian", {"137 0000 0001", "010-1234"}), person("Lei", "Zhao", {"13700000002"})}));
}

} // namespace
