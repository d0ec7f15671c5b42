// The discovery records and the readers of the service's objects: defaults of missing members, ids given as
// numbers or texts, archives read back; the check that keeps secrets off clear-text addresses.
#include "Manager/Model/OLBottle.h"
#include "Manager/Model/OLMayknow.h"
#include "Manager/OLDiscoverySupport.h"
#include "Manager/OLLocalPeopleManager.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

// Malformed text or a root that is not an object gives an empty object, so a typo in a literal
// shows up as missing members.
QJsonObject json(const char* text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

TEST(DiscoveryRecords, MayknowEntries)
{
    // An entry without a userId gives a null pointer, not a half-filled record.
    EXPECT_FALSE(OLMayknow::parseMayknowInDictionary(json(R"({"realName":"无名"})")));
    const OLMayknowPtr byText = OLMayknow::parseMayknowInDictionary(json(R"({"userId":"10002","gender":2})"));
    const OLMayknowPtr byNumber = OLMayknow::parseMayknowInDictionary(json(R"({"userId":10002,"gender":0,"commCount":3})"));
    ASSERT_TRUE(byText && byNumber);
    // 10002 as a number and "10002" as a text must give the same id, since the service sends both
    // forms.
    EXPECT_EQ(byText->userId(), byNumber->userId());
    // The gender code 2 is not kept as it came but read as -1.
    EXPECT_EQ(byText->gender(), -1);
    EXPECT_EQ(byText->commCount(), INT32_MIN) << "a missing count reads as the accessor's missing value";
    EXPECT_EQ(byText->portraitUrl(), OLMayknow().portraitUrl()) << "no picture: the unknown-gender default";
    EXPECT_EQ(byNumber->commCount(), 3);

    // The writer's map feeds the reader directly, so the round trip needs no file. initWithCoder
    // fills an object that already exists.
    OLArchiveWriter w;
    byNumber->encodeWithCoder(w);
    OLMayknow back;
    back.initWithCoder(OLArchiveReader(w.map()));
    EXPECT_EQ(back.userId(), QStringLiteral("10002"));
    EXPECT_EQ(back.commCount(), 3);
}

TEST(DiscoveryRecords, Bottles)
{
    EXPECT_FALSE(OLBottle::parseBottleInDictionary(std::nullopt));
    // An id alone is not enough for a bottle. The next literal adds userId and two empty objects
    // and is accepted, its absent members falling back to defaults or to the minimum value of
    // their integer type.
    EXPECT_FALSE(OLBottle::parseBottleInDictionary(json(R"({"id":"b1"})")));
    const OLBottlePtr bare = OLBottle::parseBottleInDictionary(json(R"({"id":"b1","userId":"10003","ktrlTextMsg":{},"userInfo":{}})"));
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->province(), QStringLiteral("未知城市"));
    EXPECT_EQ(bare->city(), QStringLiteral(""));
    EXPECT_EQ(bare->age(), INT32_MIN);
    EXPECT_EQ(bare->createtime(), INT64_MIN);
    // Here userId is a number and createAt a text, the reverse of what their types suggest; both
    // are converted. 1797516596383 does not fit in 32 bits, so the time must stay 64-bit
    // throughout, also through the archive below.
    const OLBottlePtr full = OLBottle::parseBottleInDictionary(json(
        R"({"id":"b2","userId":10004,"ktrlMsgId":"mb2","ktrlTextMsg":{"content":"你好","createAt":"1797516596383"},
            "ip":{"province":"上海"},"userInfo":{"realName":"甲","gender":1,"age":30}})"));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->createtime(), 1797516596383);
    EXPECT_EQ(full->city(), QString()) << "a missing member replaces the default";
    EXPECT_EQ(full->gender(), 1);
    OLArchiveWriter w;
    full->encodeWithCoder(w);
    OLBottle back;
    back.initWithCoder(OLArchiveReader(w.map()));
    EXPECT_EQ(back.userId(), QStringLiteral("10004"));
    // The message id comes from "ktrlMsgId", not from the bottle's own "id".
    EXPECT_EQ(back.msgId(), QStringLiteral("mb2"));
    EXPECT_EQ(back.createtime(), 1797516596383);
}

TEST(DiscoveryRecords, PeopleNearbyPage)
{
    EXPECT_TRUE(OLLocalPeopleManager::parseBuddyInArray(std::nullopt).isEmpty());
    const QList<OLBuddyPtr> page = OLLocalPeopleManager::parseBuddyInArray(QJsonDocument::fromJson(
        R"([{"userId":10005,"countryCode":"310115","maskName":"路人0005"},"not an object",{"userId":10006}])").array());
    // The text in the middle is skipped without ending the page, so three elements give two
    // people. The second has only a userId and still counts.
    ASSERT_EQ(page.size(), 2);
    EXPECT_EQ(page[0]->areaCode(), QStringLiteral("310115"));
    EXPECT_EQ(page[0]->maskName(), QStringLiteral("路人0005"));
}

TEST(DiscoveryRecords, SecretsOnlyToHttpsOrLoopback)
{
    const struct {
        const char* address;
        bool safe;
    } cases[] = {
        {"https://api.example.com/GetWeiBoUser", true},
        {"http://127.0.0.1:8080/api/GetWeiBoUser", true},
        {"http://127.8.9.1/api", true},
        {"http://[::1]:8080/api", true},
        {"http://localhost/api", true},
        {"http://api.example.com/GetWeiBoUser", false},
        {"http://10.0.0.5/api", false},
        {"http://127.0.0.1.example.com/api", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OLIsSafeForSecrets(QUrl(QString::fromLatin1(c.address))), c.safe) << c.address;
}

} // namespace
