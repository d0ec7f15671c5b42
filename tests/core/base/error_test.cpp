/*
 * Checks how a code, a server code and a message become the text shown to the user. A message is
 * shown if there is no server code or if that code starts with upper-case ERROR_. Otherwise the
 * number decides: multiples of 100000, zero included, give the network text, and other codes give
 * the unknown-error text with the number.
 */
#include "Base/OLError.h"

#include <gtest/gtest.h>

namespace {

struct DescriptionCase
{
    const char* name;
    qint64 code;
    QString serverCode;
    QString message;
    QString expected;
};

// GoogleTest finds this by argument type, so it must stay in the namespace of the struct. Failures
// then print the case name instead of raw bytes.
void PrintTo(const DescriptionCase& c, std::ostream* os) { *os << c.name; }

class ErrorDescription : public ::testing::TestWithParam<DescriptionCase>
{
};

TEST_P(ErrorDescription, Text)
{
    const DescriptionCase& c = GetParam();
    // For example, 40000000 with E42 ignores the message and, as a multiple of 100000, gives the
    // network text; 40000001 leaves a remainder of 1 and is printed as a number.
    EXPECT_EQ(OLMakeError(c.code, c.serverCode, c.message).getDescription(), c.expected);
}

// The fixed texts mapped from five-digit server codes ("ERROR_00304") must reach the screens.
INSTANTIATE_TEST_SUITE_P(
    Table, ErrorDescription,
    ::testing::Values(
        DescriptionCase{"MessageNoServerCode", 10000000, QString(), QStringLiteral("哎，密码好像不对吧?"),
                        QStringLiteral("哎，密码好像不对吧?")},
        DescriptionCase{"MessageEmptyServerCode", 10000000, QStringLiteral(""), QStringLiteral("text"), QStringLiteral("text")},
        DescriptionCase{"MessageWithFiveDigitCode", 40000000, QStringLiteral("ERROR_00304"),
                        QStringLiteral("评论太快，请稍后重试!"), QStringLiteral("评论太快，请稍后重试!")},
        DescriptionCase{"MessageWithLongCode", 40000000, QStringLiteral("ERROR_1234567"), QStringLiteral("m"), QStringLiteral("m")},
        DescriptionCase{"MessageWithBareErrorPrefix", 40000000, QStringLiteral("ERROR_"), QStringLiteral("m"), QStringLiteral("m")},
        DescriptionCase{"MessageWithOtherServerCode", 40000000, QStringLiteral("E42"), QStringLiteral("debug text"),
                        QStringLiteral("网络无法连接，请稍后再试")},
        DescriptionCase{"LowerCasePrefixIsOther", 40000001, QStringLiteral("error_00304"), QStringLiteral("m"),
                        QStringLiteral("未知错误:40000001")},
        DescriptionCase{"EmptyMessageMultipleOf100000", 1000000, QStringLiteral("ERROR_00304"), QString(),
                        QStringLiteral("网络无法连接，请稍后再试")},
        DescriptionCase{"EmptyMessageOtherCode", 1000123, QString(), QStringLiteral(""), QStringLiteral("未知错误:1000123")},
        DescriptionCase{"NegativeCode", -5, QString(), QString(), QStringLiteral("未知错误:-5")},
        DescriptionCase{"ZeroCode", 0, QString(), QString(), QStringLiteral("网络无法连接，请稍后再试")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Error, MakeErrorStoresEmptyTextsForNone)
{
    const OLError e = OLMakeError(2000000, QString(), QString());
    EXPECT_FALSE(e.isNull());
    EXPECT_EQ(e.domain(), QLatin1String(OLErrorDomain));
    EXPECT_EQ(e.code(), 2000000);
    const QVariantMap info = e.userInfo();
    // The keys must be present, because reading a missing one also gives an empty text. Null
    // strings went in, yet the stored message is empty and not null.
    ASSERT_TRUE(info.contains("ol.key.error"));
    ASSERT_TRUE(info.contains("ol.key.server.errorcode"));
    EXPECT_FALSE(info.value("ol.key.error").toString().isNull());
    EXPECT_TRUE(info.value("ol.key.error").toString().isEmpty());
    EXPECT_TRUE(info.value("ol.key.server.errorcode").toString().isEmpty());
}

TEST(Error, NullErrorHasNoText)
{
    const OLError none;
    EXPECT_TRUE(none.isNull());
    // No error at all gives a null text, unlike an error made with code 0, which gives the network
    // text.
    EXPECT_TRUE(none.getDescription().isNull());
}

TEST(Error, OutParameterMayBeNull)
{
    // Callers that do not want the error may pass null; the call must then return without writing.
    OLSetError(nullptr, OLMakeError(1, {}, {}));
    OLError e;
    OLSetError(&e, OLMakeError(3000000, QStringLiteral("ERROR_1"), QStringLiteral("x")));
    EXPECT_EQ(e.code(), 3000000);
    EXPECT_EQ(e.serverCode(), QStringLiteral("ERROR_1"));
}

} // namespace
