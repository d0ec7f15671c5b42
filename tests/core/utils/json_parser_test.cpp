/*
 * Pins down what OLJsonParser returns for members of each kind, for absent members and for text
 * that does not parse. One fixed reply is read through a table of keys, and each row runs both the
 * instance readers and the static ones that take a dictionary. The two families disagree on
 * strings and containers, so the table keeps separate columns for them. Plain tests then cover
 * arrays, nested dictionaries and parse failures.
 */
#include "Utils/OLJsonParser.h"

#include <gtest/gtest.h>
#include <limits>

namespace {

// The smallest value of each integer type stands for "no value" in the reader results, so it
// differs from a real 0.
constexpr int kMin32 = std::numeric_limits<int>::min();
constexpr qint64 kMin64 = std::numeric_limits<qint64>::min();
constexpr qint64 kMax64 = std::numeric_limits<qint64>::max();

// One reply with a member of every kind.
const char* kReply = R"({
  "n": 42, "neg": -7, "frac": 3.9, "big": 9007199254740993, "huge": 1e300,
  "t": true, "f": false, "nul": null,
  "digits": "123", "lead": "  -45abc", "word": "abc", "empty": "",
  "yes": "YES", "zeros": "007", "arr": [1, "2"], "obj": {"k": "v"}
})";

// One row of the table: a key of kReply and what each reader must give for it. Where a reader
// exists in two forms with different results, each form has its own field.
struct ReaderCase
{
    const char* key;
    QString text;        // stringValue / stringValueInDictionary
    int int32;           // intValue (instance)
    int int32Class;      // intValueInDictionary
    qint64 int64;        // int64Value (instance)
    qint64 int64Class;   // int64ValueInDictionary
    bool boolean;        // boolValue (instance)
    bool booleanClass;   // boolValueInDictionary
};

// GoogleTest finds this overload by argument lookup and prints the key in failure messages instead
// of the raw bytes of the struct.
void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.key; }

class JsonReaders : public ::testing::TestWithParam<ReaderCase>
{
};

TEST_P(JsonReaders, EveryReader)
{
    const ReaderCase& c = GetParam();
    OLJsonParser p;
    ASSERT_TRUE(p.parse(QByteArray(kReply)));
    const QString key = QString::fromLatin1(c.key);
    const QJsonObject d = p.dict();
    EXPECT_EQ(p.stringValue(key), c.text);
    // Needed beside the comparison above, because a null QString equals an empty one: "nul" must
    // give null, whereas "empty" and "arr" must give a text that is not null.
    EXPECT_EQ(p.stringValue(key).isNull(), c.text.isNull());
    EXPECT_EQ(OLJsonParser::stringValueInDictionary(d, key), c.text);
    EXPECT_EQ(p.intValue(key), c.int32);
    EXPECT_EQ(OLJsonParser::intValueInDictionary(d, key), c.int32Class);
    EXPECT_EQ(p.int64Value(key), c.int64);
    EXPECT_EQ(OLJsonParser::int64ValueInDictionary(d, key), c.int64Class);
    EXPECT_EQ(p.boolValue(key), c.boolean);
    EXPECT_EQ(OLJsonParser::boolValueInDictionary(d, key), c.booleanClass);
}

// Fractions are cut off, so 3.9 gives 3. For "big", 2^53 + 1, the int readers keep the low 32
// bits, which are 1; "huge" is clamped to kMax64, whose low 32 bits read as -1. Strings split the
// families: the instance intValue takes leading digits, "  -45abc" giving -45, while the static
// one gives kMin32 for any string here. The static boolean is likewise false for strings, even
// "YES". For containers the instance int64 is kMax64 and the static one kMin64. Keys double as
// test names, so they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Table, JsonReaders,
    ::testing::Values(
        //         key       text                      int32   int32C  int64              int64C            bool   boolC
        ReaderCase{"n", QStringLiteral("42"), 42, 42, 42, 42, true, true},
        ReaderCase{"neg", QStringLiteral("-7"), -7, -7, -7, -7, true, true},
        ReaderCase{"frac", QStringLiteral("3.9"), 3, 3, 3, 3, true, true},
        ReaderCase{"big", QStringLiteral("9007199254740993"), 1, 1, 9007199254740993LL, 9007199254740993LL, true, true},
        ReaderCase{"huge", QStringLiteral("1e+300"), -1, -1, kMax64, kMax64, true, true},
        ReaderCase{"t", QStringLiteral("1"), 1, 1, 1, 1, true, true},
        ReaderCase{"f", QStringLiteral("0"), 0, 0, 0, 0, false, false},
        ReaderCase{"nul", QString(), kMin32, kMin32, kMin64, kMin64, false, false},
        ReaderCase{"missing", QString(), kMin32, kMin32, kMin64, kMin64, false, false},
        ReaderCase{"digits", QStringLiteral("123"), 123, kMin32, 123, 123, true, false},
        ReaderCase{"lead", QStringLiteral("  -45abc"), -45, kMin32, -45, -45, true, false},
        ReaderCase{"word", QStringLiteral("abc"), 0, kMin32, 0, 0, false, false},
        ReaderCase{"empty", QStringLiteral(""), 0, kMin32, 0, 0, false, false},
        ReaderCase{"yes", QStringLiteral("YES"), 0, kMin32, 0, 0, true, false},
        ReaderCase{"zeros", QStringLiteral("007"), 7, kMin32, 7, 7, true, false},
        ReaderCase{"arr", QStringLiteral(""), kMin32, kMin32, kMax64, kMin64, false, false},
        ReaderCase{"obj", QStringLiteral(""), kMin32, kMin32, kMax64, kMin64, false, false}),
    [](const auto& info) { return std::string(info.param.key); });

TEST(JsonParser, ArraysAndDictionariesOnlyOfTheirKind)
{
    OLJsonParser p;
    ASSERT_TRUE(p.parseStr(QString::fromUtf8(kReply)));
    ASSERT_TRUE(p.arrayValue(QStringLiteral("arr")).has_value());
    EXPECT_EQ(p.arrayValue(QStringLiteral("arr"))->size(), 2);
    // A member of another kind gives no value rather than an empty container, so a caller can tell
    // a wrong type from an empty list.
    EXPECT_FALSE(p.arrayValue(QStringLiteral("obj")).has_value());
    EXPECT_FALSE(p.arrayValue(QStringLiteral("nul")).has_value());
    ASSERT_TRUE(p.dictionaryValue(QStringLiteral("obj")).has_value());
    EXPECT_EQ(OLJsonParser::stringValueInDictionary(*p.dictionaryValue(QStringLiteral("obj")), QStringLiteral("k")),
              QStringLiteral("v"));
    EXPECT_FALSE(p.dictionaryValue(QStringLiteral("arr")).has_value());
    // The key is missing here, and the result is again an empty optional.
    EXPECT_FALSE(OLJsonParser::dictionaryValueInDictionary(QJsonObject(), QStringLiteral("obj")).has_value());
    // An absent dictionary gives the absent values.
    EXPECT_EQ(OLJsonParser::intValueInDictionary(QJsonObject(), QStringLiteral("n")), kMin32);
    EXPECT_TRUE(OLJsonParser::stringValueInDictionary(QJsonObject(), QStringLiteral("n")).isNull());
}

TEST(JsonParser, ParseFailuresAndTexts)
{
    struct Case
    {
        const char* name;
        QByteArray data;
        bool ok;
    };
    // Both an object and an array are accepted at the top level. The null and the empty byte array
    // fail alike, as does JSON cut off in the middle.
    const Case cases[] = {
        {"Null", QByteArray(), false},
        {"Empty", QByteArray(""), false},
        {"Garbage", QByteArray("<html>"), false},
        {"Truncated", QByteArray(R"({"a":)"), false},
        {"Object", QByteArray(R"({"a":1})"), true},
        {"Array", QByteArray("[1,2]"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OLJsonParser p;
        EXPECT_EQ(p.parse(c.data), c.ok);
        if (!c.ok) {
            // After a failed parse the dictionary is empty, so readers called on it find no
            // members.
            EXPECT_TRUE(p.dict().isEmpty());
        }
    }
    OLJsonParser p;
    EXPECT_FALSE(p.parseStr(QString()));

    EXPECT_FALSE(OLJsonParser::dictionaryValueInString(QString()).has_value());
    EXPECT_FALSE(OLJsonParser::dictionaryValueInString(QStringLiteral("{bad")).has_value());
    // Unlike parse, the string helpers demand the matching top-level kind: valid JSON of the other
    // kind gives no value, here an array and below an object.
    EXPECT_FALSE(OLJsonParser::dictionaryValueInString(QStringLiteral("[1]")).has_value());
    EXPECT_EQ(OLJsonParser::dictionaryValueInString(QStringLiteral(R"({"a":"b"})"))->value(QStringLiteral("a")).toString(),
              QStringLiteral("b"));
    EXPECT_EQ(OLJsonParser::arrayValueInString(QStringLiteral("[1,2,3]"))->size(), 3);
    EXPECT_FALSE(OLJsonParser::arrayValueInString(QStringLiteral("{}")).has_value());
}

} // namespace
