/*
 * Checks the parts of the SDK that need no running engine: default values of the public records,
 * the range checks on a configuration, the small string and number helpers behind the commands,
 * and loading and saving the settings file. The tests call these functions directly and compare
 * results, with no threads or servers. Only the settings tests touch the disk, and they share one
 * temporary path, which each must leave empty for the next.
 */
#include "EngineSdk/EngineCommands.h"
#include "EngineSdk/EngineConfig.h"
#include "EngineSdk/EngineSdk.h"
#include "pjktrl-util/ktrl_errno.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace {

TEST(EngineSdkRecords, ConstructorDefaults)
{
    // Fields left alone by an application reach the engine with these values, so a changed default
    // alters behaviour for callers that never set the field.
    EngineSdkEngineConfiguration e;
    EXPECT_EQ(e.engineCallback, nullptr);
    EXPECT_EQ(e.serverType, 0);
    EXPECT_EQ(e.maxCaptureWidth, 320);
    EXPECT_EQ(e.maxCaptureHeight, 240);
    EXPECT_EQ(e.maxRenderWidth, 320);
    EXPECT_EQ(e.maxRenderHeight, 240);
    EXPECT_EQ(e.cpuCores, 1);
    EXPECT_EQ(e.cpuMHz, 1000);
    EXPECT_EQ(e.cpuMips, 200);
    EXPECT_EQ(e.logLevel, 3);
    EXPECT_EQ(e.audioChannelSupported, 1);
    EXPECT_EQ(e.mainVideoChannelSupported, 1);
    EXPECT_EQ(e.secondVideoChannelSupported, 0);
    EXPECT_EQ(e.dataChannelSupported, 0);
    EXPECT_EQ(e.logToFile, 0);
    EXPECT_EQ(e.dnsMode, 0);
    EXPECT_TRUE(e.instanceId.empty());

    EngineSdkAccountConfiguration a;
    EXPECT_TRUE(a.sipServer.empty() && a.accountNumber.empty() && a.userId.empty() && a.password.empty());
    EXPECT_EQ(a.credentialCount, 0);
    EXPECT_EQ(a.accountId, 0);
    EXPECT_EQ(a.accountCallback, nullptr);

    EngineSdkCallConfiguration c;
    EXPECT_EQ(c.audioSampleRate, 8000);
    EXPECT_EQ(c.audioBitsPerSample, 16);
    EXPECT_FALSE(c.audioChannelEnabled || c.mainVideoChannelEnabled || c.secondVideoChannelEnabled ||
                 c.dataChannelEnabled);
    EXPECT_EQ(c.mainVideoChannelConfiguration.receivingVideoFormat.format, 0);
    EXPECT_EQ(c.callCallback, nullptr);
    EXPECT_EQ(c.mainVideoCallback, nullptr);
    EXPECT_EQ(c.biExceptionCallback, nullptr);
}

TEST(EngineSdkRecords, AccountInformationCopyIsADeepHeapCopy)
{
    EngineSdkAccountInformation info;
    info.accountConfiguration.accountNumber = "1001";
    // A credential is added so that the copy is also tested on an element inside a vector, not
    // just on plain members.
    info.accountConfiguration.credentials.push_back({"r", "digest", "1001", 0, "pw", ""});
    info.accountState = 2;
    info.reason = 200;
    // copy() returns a heap object that the caller must delete, hence the unique_ptr. The original
    // is changed only afterwards, so storage shared between the two would show up below.
    std::unique_ptr<EngineSdkAccountInformation> copy(info.copy());
    info.accountConfiguration.accountNumber = "changed";
    info.accountConfiguration.credentials[0].userName = "changed";
    EXPECT_EQ(copy->accountConfiguration.accountNumber, "1001");
    EXPECT_EQ(copy->accountConfiguration.credentials[0].userName, "1001");
    EXPECT_EQ(copy->accountState, 2);
    EXPECT_EQ(copy->reason, 200);
}

// One row of the table: the three values put in, then the three expected after validation.
struct CpuCase {
    const char* name;
    int cores, mhz, mips;
    int want_cores, want_mhz, want_mips;
};

// GoogleTest finds this overload by argument lookup and prints the row's name in messages, where
// it would otherwise dump the bytes of the struct.
void PrintTo(const CpuCase& c, std::ostream* os) { *os << c.name; }

class EngineSdkCpuFields : public ::testing::TestWithParam<CpuCase> {};

TEST_P(EngineSdkCpuFields, AreValidated)
{
    const auto& c = GetParam();
    EngineSdkEngineConfiguration cfg;
    cfg.cpuCores = c.cores;
    cfg.cpuMHz = c.mhz;
    cfg.cpuMips = c.mips;
    enginesdk::validate_configuration(&cfg);
    EXPECT_EQ(cfg.cpuCores, c.want_cores);
    EXPECT_EQ(cfg.cpuMHz, c.want_mhz);
    EXPECT_EQ(cfg.cpuMips, c.want_mips);
}

// Accepted ranges are 1 to 6 cores, 800 to 5000 MHz and 1 to 1000 MIPS, both ends included. A
// value outside is replaced by a fixed default and not moved to the nearest bound: 7 cores become
// 1 and not 6, 5001 MHz become 800, and 0 or 1001 MIPS become 500.
INSTANTIATE_TEST_SUITE_P(Table, EngineSdkCpuFields,
                         ::testing::Values(CpuCase{"bridge_values_kept", 2, 3000, 500, 2, 3000, 500},
                                           CpuCase{"lower_bounds_kept", 1, 800, 1, 1, 800, 1},
                                           CpuCase{"upper_bounds_kept", 6, 5000, 1000, 6, 5000, 1000},
                                           CpuCase{"below_range", 0, 799, 0, 1, 800, 500},
                                           CpuCase{"above_range", 7, 5001, 1001, 1, 800, 500}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EngineSdkRecords, DnsServerOnlyInModesZeroAndTwo)
{
    for (int mode : {0, 1, 2, 3}) {
        EngineSdkEngineConfiguration cfg;
        cfg.dnsMode = mode;
        cfg.dnsServer = "10.0.0.1";
        enginesdk::validate_configuration(&cfg);
        // Modes 1 and 3 must clear the server, while 0 and 2 keep it; the mode is printed on
        // failure because the loop shares one check.
        EXPECT_EQ(cfg.dnsServer.empty(), mode == 1 || mode == 3) << mode;
    }
}

TEST(EngineCommands, PureHelpers)
{
    EXPECT_EQ(enginesdk::ext_token_value("tok", "kt"), "r=\"kt\", t=\"tok\"");
    EXPECT_EQ(enginesdk::im_send_flags(0), std::vector<std::string>{});
    EXPECT_EQ(enginesdk::im_send_flags(1), std::vector<std::string>{"MsgInSession"});
    EXPECT_EQ(enginesdk::im_send_flags(2), std::vector<std::string>{"MsgInDialog"});
    EXPECT_EQ(enginesdk::sip_net_type(EngineSdkNetType_WiFi), 1);
    EXPECT_EQ(enginesdk::sip_net_type(EngineSdkNetType_3GMobile), 6);
    EXPECT_EQ(enginesdk::edge_proxy_uri("127.0.0.1:5070"), "sip:127.0.0.1:5070;transport=tcp");
    // An address without a port, or with a ";" that would read as the start of a URI parameter,
    // gives an empty string and no partial URI.
    EXPECT_EQ(enginesdk::edge_proxy_uri("127.0.0.1"), "");
    EXPECT_EQ(enginesdk::edge_proxy_uri("h;x=1:5060"), "");
}

// Removes its file on destruction, even after a failed ASSERT. The name depends only on the
// process id, so a file left by one test would be found by the next, and the round trip below
// starts by expecting none.
struct ConfigFile {
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 ("enginesdk_cfg_" + std::to_string(::getpid()) + ".json");
    ~ConfigFile() { std::filesystem::remove(path); }
    void write(const std::string& text) const { std::ofstream(path, std::ios::binary) << text; }
};

TEST(EngineConfig, RoundTripAndDefaults)
{
    ConfigFile f;
    EngineSettings s;
    // No file exists yet: loading reports an I/O error and the settings keep their defaults, where
    // a nat_strategy of -1 differs from the 1 a discovery answer may bring.
    EXPECT_EQ(engine_config_load(f.path.string(), &s), KTRL_EIO);
    EXPECT_EQ(s.gslb_transport, "tcp");
    EXPECT_EQ(s.nat_strategy, -1);
    s.edge_proxy = "127.0.0.1:5070";
    s.use_sip_bin = 1;
    s.stun = "s:3478";
    s.check_ports = {5060, 8080};
    s.gslb_server_test = "127.0.0.1:9000";
    ASSERT_EQ(engine_config_save(f.path.string(), s), PJ_SUCCESS);
    EngineSettings back;
    ASSERT_EQ(engine_config_load(f.path.string(), &back), PJ_SUCCESS);
    EXPECT_EQ(back.edge_proxy, "127.0.0.1:5070");
    EXPECT_EQ(back.use_sip_bin, 1u);
    EXPECT_EQ(back.stun, "s:3478");
    EXPECT_EQ(back.check_ports, (std::vector<std::uint16_t>{5060, 8080}));
    // Server type 5 selects the test server saved above. Type 7 has nothing to return here and
    // gives an empty string.
    EXPECT_EQ(engine_config_gslb_server(back, 5), "127.0.0.1:9000");
    EXPECT_EQ(engine_config_gslb_server(back, 7), "");
}

TEST(EngineConfig, BadFilesLeaveTheSettingsUnchanged)
{
    ConfigFile f;
    // Covers broken syntax, a top level that is not an object, wrong member types and numbers out
    // of range, such as port 70000 where 16 bits end at 65535. The sixth text has a valid stun
    // before a bad nat_strategy: "a" must not be stored, so a load has to check the whole file
    // before it changes any setting.
    for (const char* text : {"{nope", "[1]", "{\"edge_proxy\": 5}", "{\"use_sip_bin\": -1}",
                             "{\"check_ports\": [70000]}", "{\"stun\":\"a\",\"nat_strategy\":\"x\"}",
                             "{\"password_credential\": 2}"}) {
        f.write(text);
        EngineSettings s;
        s.stun = "kept";
        EXPECT_EQ(engine_config_load(f.path.string(), &s), KTRL_EINVAL) << text;
        EXPECT_EQ(s.stun, "kept") << text;
    }
    f.write("{\"turn\": \"t:3478\"}");
    EngineSettings s;
    s.stun = "kept";
    ASSERT_EQ(engine_config_load(f.path.string(), &s), PJ_SUCCESS);
    EXPECT_EQ(s.turn, "t:3478");
    EXPECT_EQ(s.stun, "kept");  // absent members keep their values
}

} // namespace
