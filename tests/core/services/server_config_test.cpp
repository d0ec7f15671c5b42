// The endpoint and value table over the server configuration.
#include "Utils/OLAppInfo.h"
#include "Utils/OLServerConfig.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {

// Checks what OLServerConfig answers for addresses, portraits and plain values, from
// configurations built in memory by configWith(), so no server takes part. Getters look a key up
// in the JSON object, and the tests pair present keys with missing ones to pin down the fallback.
// The last two tests also read the process-wide OLAppInfo settings: one overrides and clears them,
// the other needs them without overrides.
OLServerConfig configWith(std::initializer_list<QPair<QString, QJsonValue>> entries)
{
    QJsonObject o;
    for (const auto& [k, v] : entries)
        o.insert(k, v);
    return OLServerConfig(o);
}

} // namespace

TEST(ServerConfig, HttpAddressesNeverCarryAHole)
{
    struct Case {
        const char* name;
        OLServerConfig config;
        QString expected;
    } cases[] = {
        {"plain host gets http", configWith({{"http-server", "10.0.0.1:8080"}, {"sharelist", "/share/list"}}),
         "http://10.0.0.1:8080/share/list"},
        {"configured scheme is kept", configWith({{"http-server", "https://api.example"}, {"sharelist", "/s"}}),
         "https://api.example/s"},
        {"missing endpoint key", configWith({{"http-server", "h"}}), QString()},
        {"missing http-server", configWith({{"sharelist", "/s"}}), QString()},
        {"empty configuration", OLServerConfig(), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.config.getShareListUrl(), c.expected);
        EXPECT_EQ(c.config.getHttpAddrByKey("sharelist"), c.expected);
        EXPECT_FALSE(c.config.getShareListUrl().contains("(null)"));
    }
}

TEST(ServerConfig, EndpointTableHasOneKeyPerGetter)
{
    const auto& table = OLServerConfig::endpointTable();
    QSet<QString> getters;
    for (const auto& [getter, key] : table) {
        EXPECT_FALSE(key.isEmpty()) << getter.toStdString();
        // Getter names must be unique; two getters may share a key, which this test lets pass.
        EXPECT_FALSE(getters.contains(getter)) << getter.toStdString();
        getters.insert(getter);
    }
    EXPECT_GT(table.size(), 100);
    // The keys need not resemble the getters: GetNewMsg feeds getOfflineNotificationsUrl().
    OLServerConfig config = configWith({{"http-server", "h"}, {"GetNewMsg", "/n"}, {"conmessage_list", "/c"}});
    EXPECT_EQ(config.getOfflineNotificationsUrl(), "http://h/n");
    EXPECT_EQ(config.getConmessageListUrl(), "http://h/c");
}

TEST(ServerConfig, PortraitAddresses)
{
    OLServerConfig config = configWith({{"PortraitsUrl", "http://img/"},
                                        {"PortraitMale", "m_src.png"},
                                        {"PortraitFemale", "f_src.png"},
                                        {"PortraitDefault", "d_src.png"},
                                        {"vip", "v_src_src.png"}});
    struct Case {
        const char* name;
        QString portrait;
        int gender;
        int size;
        QString expected;
    } cases[] = {
        {"absolute, full size", "http://cdn/a_src.jpg", 1, 0, "http://cdn/a_src.jpg"},
        {"absolute https, big", "https://cdn/a_src.jpg", 1, 1, "https://cdn/a_tel_b.jpg"},
        {"relative key, middle; last _src only", "vip", 0, 2, "http://img/v_src_tel_m.png"},
        {"no portrait, male, small", QString(), 1, 3, "http://img/m_tel_s.png"},
        {"unknown key, female", "nokey", 0, 3, "http://img/f_tel_s.png"},
        {"empty, no gender", "", -1, 3, "http://img/d_tel_s.png"},
    };
    // Sizes 1, 2 and 3 turn the last _src into _tel_b, _tel_m and _tel_s, and 0 leaves it:
    // v_src_src.png at size 2 becomes v_src_tel_m.png. A full address keeps its own host; other
    // text is a configuration key whose value follows PortraitsUrl. An empty or unknown key falls
    // back by gender: 1 male, 0 female, -1 default.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(config.getPortrait(c.portrait, c.gender, c.size), c.expected);
    }
    EXPECT_TRUE(OLServerConfig().getPortrait(QString(), 1, 3).isNull());
}

TEST(ServerConfig, ValuesAndTheirDefaults)
{
    OLServerConfig empty;
    EXPECT_EQ(empty.groupCreateScore(), 0);
    EXPECT_EQ(empty.flowerCountPerDay(), 0);
    EXPECT_EQ(empty.flowerCountOneUser(), 0);
    EXPECT_FALSE(empty.showOnlineStatus());
    EXPECT_FALSE(empty.DisableWeiboRecommend());
    EXPECT_TRUE(empty.velotaTeam().isNull());
    EXPECT_TRUE(empty.headADConfig().isNull());
    EXPECT_EQ(empty.resetPasswordUrl(), QStringLiteral(""));
    // QString compares null and empty as equal, so the line above cannot tell them apart; this one
    // pins the empty, non-null answer, unlike feedbackUrl(), which gives null.
    EXPECT_FALSE(empty.resetPasswordUrl().isNull());
    EXPECT_TRUE(empty.feedbackUrl("t").isNull());

    // Numbers are accepted as text or as JSON numbers, "150" and 12 alike, and velotateam is read
    // back as text from a number. ShowOnlineStatus and share_headpic_control hold their setting
    // one level down, under "value".
    OLServerConfig config = configWith({{"create_group_score", "150"},
                                        {"flowerCountPerDay", 12},
                                        {"flowerCountOneUser", "3"},
                                        {"ShowOnlineStatus", QJsonObject{{"value", "1"}}},
                                        {"share_headpic_control", QJsonObject{{"value", "on"}}},
                                        {"velotateam", 10001},
                                        {"Feedback", "http://fb/page"},
                                        {"SMS_INVITE_MSG", "http://dl"}});
    EXPECT_EQ(config.groupCreateScore(), 150);
    EXPECT_EQ(config.flowerCountPerDay(), 12);
    EXPECT_EQ(config.flowerCountOneUser(), 3);
    EXPECT_TRUE(config.showOnlineStatus());
    EXPECT_EQ(config.headADConfig(), "on");
    EXPECT_EQ(config.velotaTeam(), "10001");
    EXPECT_EQ(config.feedbackUrl("a b"), "http://fb/page?token=a%20b");
    EXPECT_EQ(config.getInvitationContent(),
              QStringLiteral("最近忙什么呢？咱们家都在托维玛发照片呢，上来找我们吧。下载链接：http://dl"));
}

TEST(ServerConfig, SipServerPrefersSipCoreOnDevelopmentAddresses)
{
    OLServerConfig config = configWith({{"sip-server", "sip.example"}});
    struct Case {
        const char* name;
        QString configAddress;
        QString sipCore;
        QString expected;
    } cases[] = {
        {"dev address with sipCore", "http://dev.example/config", "core.dev", "core.dev"},
        {"dev address without sipCore", "http://dev.example/config", "", "sip.example"},
        {"production address", "http://www.example/config", "core.dev", "sip.example"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OLAppInfo::setValueForTesting(OLAppInfoConfigAddress, c.configAddress);
        OLAppInfo::setValueForTesting(OLAppInfoSipCore, c.sipCore);
        // sipCore wins only if it is filled in and the configuration address is a development one;
        // otherwise the sip-server key decides.
        EXPECT_EQ(config.sipServer(), c.expected);
    }
    // This test has no fixture to clean up, so overrides left here would reach later tests in the
    // same process. The loop uses EXPECT, which lets a failed case still get here.
    OLAppInfo::clearTestingValues();
}

TEST(ServerConfig, SettingsComeFromTheSettingsFile)
{
    EXPECT_FALSE(OLServerConfig::configAddress().isEmpty());
    EXPECT_DOUBLE_EQ(OLAppInfo::value(OLAppInfoHttpTimeoutSeconds).toDouble(), 30.0);
    EXPECT_FALSE(OLAppInfo::stringValue(OLAppInfoStoreLookupAddress).isEmpty());
    EXPECT_TRUE(OLServerConfig::sendGiftUrl().endsWith("/1.0/gift/send.json"));
}
