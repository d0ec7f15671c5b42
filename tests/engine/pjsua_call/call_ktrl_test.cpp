// The call layer's service extensions: the relay path text and where relay addresses may come from,
// the peer's "X-ktrl" profile, the audio sampling letter, the call setting's defaults, the service
// headers of an outgoing INVITE and the media-control documents.
#include "pjsua_call_ktrl.h"

#include "pjlib/pool.h"
#include "pjktrl-util/ktrl_control.h"
#include "pjsip/sip_service_hdr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace pjsua_detail;

namespace {

// Parses a copy of the text in a heap block of exactly its size (no terminator), so that a read
// past the end shows under the address sanitizer.
int parseExact(const std::string& text, RelayPath* rp)
{
    // An empty text still gets a block of one character, and memcpy then copies nothing into it.
    std::unique_ptr<char[]> buf(new char[text.size() ? text.size() : 1]);
    std::memcpy(buf.get(), text.data(), text.size());
    // The empty case hands over a null pointer with length 0, so the parser has to look at the
    // length before it reads a character.
    return pjsua_parse_relaypath(text.empty() ? nullptr : buf.get(), text.size(), rp);
}

std::uint32_t ip(unsigned a, unsigned b, unsigned c, unsigned d) { return (a << 24) | (b << 16) | (c << 8) | d; }

} // namespace

// Pins the grammar of the text, which is strategy, count and then the paths, with ';' between the
// fields and paths and ',' between the addresses of one path. A text with a fault in one field is
// refused as a whole, with result 0 and a cleared record, while surplus paths or addresses are
// dropped and the rest is kept.
TEST(RelayPathText, TableOfTexts)
{
    struct Case {
        const char* name;
        std::string text;
        int result;
        int strategy;
        int count;
        std::vector<std::string> paths;
        std::vector<std::uint32_t> ips;
    };
    // The 70 characters pass the limit of 64 for one path but stay well under the 200 of the whole
    // list, so the list limit plays no part in this refusal.
    const std::string longPath = " 0;1;" + std::string(70, '1');
    // Starts at 12 characters and grows by 24 a turn, so the loop stops at 228, of which 223
    // belong to the path list. The longest path in it has 23 characters, which keeps the limit for
    // a single path out of this case.
    std::string longList = " 0;4;1.2.3.4";
    while (longList.size() < 210)
        longList += ";10.20.30.40,10.20.30.41";
    // The columns are name, text, result, strategy, count, path texts and the addresses of the
    // first path. An empty path column on an accepted text means that the paths are not compared,
    // as in the row with five addresses, which checks that the fifth is dropped.
    const std::vector<Case> cases = {
        {"two paths", " 1;2;10.0.0.1,10.0.0.2;10.0.0.3", 1, 1, 2, {"10.0.0.1,10.0.0.2", "10.0.0.3"},
         {ip(10, 0, 0, 1), ip(10, 0, 0, 2)}},
        {"no leading blank", "0;1;192.168.1.9", 1, 0, 1, {"192.168.1.9"}, {ip(192, 168, 1, 9)}},
        {"longer header", "  1;01;1.2.3.4", 1, 1, 1, {"1.2.3.4"}, {ip(1, 2, 3, 4)}},
        {"fewer paths than count", " 0;3;1.2.3.4", 1, 0, 3, {"1.2.3.4", "", ""}, {ip(1, 2, 3, 4)}},
        {"paths past the count ignored", " 0;1;1.2.3.4;5.6.7.8", 1, 0, 1, {"1.2.3.4", ""}, {ip(1, 2, 3, 4)}},
        {"at most four addresses", " 0;1;1.1.1.1,2.2.2.2,3.3.3.3,4.4.4.4,5.5.5.5", 1, 0, 1, {},
         {ip(1, 1, 1, 1), ip(2, 2, 2, 2), ip(3, 3, 3, 3), ip(4, 4, 4, 4)}},
        {"ends at a blank", " 0;1;1.2.3.4 trailing", 1, 0, 1, {"1.2.3.4"}, {ip(1, 2, 3, 4)}},
        {"empty", "", 0, 0, 0, {}, {}},
        {"strategy 2", " 2;1;1.2.3.4", 0, 0, 0, {}, {}},
        {"count 0", " 0;0;1.2.3.4", 0, 0, 0, {}, {}},
        {"count 5", " 0;5;1.2.3.4", 0, 0, 0, {}, {}},
        {"first path begins with a comma", " 0;1;,1.2.3.4", 0, 0, 0, {}, {}},
        {"empty address inside", " 0;1;1.2.3.4,,5.6.7.8", 0, 0, 0, {}, {}},
        {"only two fields", " 0;1", 0, 0, 0, {}, {}},
        {"empty path list", " 0;1;", 0, 0, 0, {}, {}},
        {"blank path list", " 0;1; 1.2.3.4", 0, 0, 0, {}, {}},
        {"not numbers", " a;1;1.2.3.4", 0, 0, 0, {}, {}},
        {"huge number", " 99999999999;1;1.2.3.4", 0, 0, 0, {}, {}},
        {"address not dotted", " 0;1;relay.example", 0, 0, 0, {}, {}},
        {"address of 16 characters", " 0;1;001.002.003.0004", 0, 0, 0, {}, {}},
        {"path of 64 characters or more", longPath, 0, 0, 0, {}, {}},
        {"path list of 200 characters or more", longList, 0, 0, 0, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RelayPath rp;
        rp.path_cnt = 9; // a refusal clears the record
        ASSERT_EQ(parseExact(c.text, &rp), c.result);
        // After a refusal the two counts must be 0, so a caller that overlooks the result finds no
        // path to use. The 9 stored above would show through if the parser returned early without
        // clearing.
        if (!c.result) {
            EXPECT_EQ(rp.path_cnt, 0);
            EXPECT_EQ(rp.first_path_ip_cnt, 0u);
            continue;
        }
        EXPECT_EQ(rp.strategy, c.strategy);
        EXPECT_EQ(rp.path_cnt, c.count);
        for (size_t i = 0; i < c.paths.size(); ++i)
            EXPECT_EQ(std::string(rp.path[i]), c.paths[i]) << "path " << i;
        // Stops the test on a wrong count, because the loop below would otherwise compare slots
        // that the parser did not fill.
        ASSERT_EQ(rp.first_path_ip_cnt, c.ips.size());
        for (size_t i = 0; i < c.ips.size(); ++i)
            EXPECT_EQ(rp.first_path_ip[i], c.ips[i]) << "address " << i;
    }
}

TEST(RelayPathText, ReadsOnlyTheGivenLength)
{
    // The length ends the text even where the buffer goes on.
    const std::string text = " 0;1;1.2.3.4,5.6.7.8";
    RelayPath rp;
    ASSERT_EQ(pjsua_parse_relaypath(text.data(), text.size() - 8, &rp), 1);
    ASSERT_EQ(rp.first_path_ip_cnt, 1u);
    EXPECT_EQ(rp.first_path_ip[0], ip(1, 2, 3, 4));
    EXPECT_STREQ(rp.path[0], "1.2.3.4");
}

namespace {

// Supplies parsed session descriptions for the relay path tests. The pool is a member because the
// sessions are allocated from it and have to outlive the helper that builds them.
struct ApplyRelayPath : ::testing::Test {
    pj::PoolPtr pool = pj::makePool("relay-test", 2000, 2000);
    // The forced path is a process-wide setting, so it is emptied here, or the last row of a table
    // would reach into later tests.
    void TearDown() override { API_PJ_SetForcedRelayPath(""); }
    // Builds a minimal session with one audio line. The VR attribute goes before the "m=" line,
    // which makes it an attribute of the session and not of the audio stream; an empty argument
    // leaves it out.
    const pjmedia_sdp_session* sdp(const std::string& vr)
    {
        std::string text = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n";
        if (!vr.empty())
            text += "a=VR:" + vr + "\r\n";
        text += "m=audio 4000 RTP/AVP 0\r\n";
        pjmedia_sdp_session* s = nullptr;
        // The text is copied into the pool first, because the parsed session may keep pointing
        // into its buffer and the local string ends with this function.
        EXPECT_EQ(pjmedia_sdp_parse(pool.get(), pj_strdup_sv(pool.get(), text).data(), text.size(), &s), PJ_SUCCESS);
        return s;
    }
};

} // namespace

TEST_F(ApplyRelayPath, PeerPathOnlyWhenMarkedAndUnicast)
{
    struct Case {
        const char* name;
        const char* forced;
        bool marked;
        const char* vr;
        bool has;
        std::uint32_t firstIp;
    };
    const Case cases[] = {
        {"marked, unicast", "", true, " 1;1;10.1.2.3,10.1.2.4", true, ip(10, 1, 2, 3)},
        {"loopback is allowed", "", true, " 0;1;127.0.0.1", true, ip(127, 0, 0, 1)},
        {"not marked by the service", "", false, " 1;1;10.1.2.3", false, 0},
        {"no attribute", "", true, "", false, 0},
        {"malformed", "", true, " 7;1;10.1.2.3", false, 0},
        {"any address", "", true, " 0;1;0.0.0.0", false, 0},
        {"multicast second address", "", true, " 0;1;10.0.0.1,224.0.0.1", false, 0},
        {"broadcast", "", true, " 0;1;255.255.255.255", false, 0},
        {"forced path wins", " 0;1;192.168.7.7", false, " 1;1;10.1.2.3", true, ip(192, 168, 7, 7)},
        {"bad forced path falls back to the marked peer path", " 9;9;x", true, " 1;1;10.1.2.3", true, ip(10, 1, 2, 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set again for each row, so that an empty string also removes what the row before had
        // forced.
        API_PJ_SetForcedRelayPath(c.forced);
        Call call;
        call.relay_flag = c.marked;
        // Starts as true so that a row expecting no path passes only if the function itself clears
        // the flag.
        call.has_relay_path = true;
        pjsua_call_apply_relay_path(&call, sdp(c.vr));
        EXPECT_EQ(call.has_relay_path, c.has);
        if (c.has)
            EXPECT_EQ(call.relay_path.first_path_ip[0], c.firstIp);
        else
            EXPECT_EQ(call.relay_path.first_path_ip_cnt, 0u);
    }
}

// One Call takes three descriptions in turn, so the later steps also prove that values from an
// earlier description do not survive.
TEST(RemoteProfile, ReadFromXktrl)
{
    pj::PoolPtr pool = pj::makePool("profile-test", 2000, 2000);
    // The attribute line is placed before "m=" and therefore belongs to the session. It must bring
    // its own CRLF, and an empty string yields a description without the attribute.
    auto parse = [&](const std::string& attr) {
        std::string text = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n" + attr +
                           "m=audio 4000 RTP/AVP 0\r\n";
        pjmedia_sdp_session* s = nullptr;
        EXPECT_EQ(pjmedia_sdp_parse(pool.get(), pj_strdup_sv(pool.get(), text).data(), text.size(), &s), PJ_SUCCESS);
        return s;
    };
    Call call;
    // The number before the first blank is the device class, and the name=value pairs follow it,
    // separated by semicolons.
    update_remote_ktrl_profile(&call, parse("a=X-ktrl:3 ver=1;mcr=7;mrr=5;net=6;lon=0;lat=0\r\n"));
    EXPECT_EQ(call.rem_profile.dev_class, 3);
    EXPECT_EQ(call.rem_profile.ver, 1u);
    EXPECT_EQ(call.rem_profile.mcr, 7);
    EXPECT_TRUE(call.rem_profile.mcr_present);
    EXPECT_EQ(call.rem_profile.mrr, 5);
    EXPECT_EQ(call.rem_profile.net, 6);

    // Without a leading number the class falls from 3 back to 0, and the missing mcr clears
    // mcr_present, which the first description had set.
    update_remote_ktrl_profile(&call, parse("a=X-ktrl:ver=2;mrr=4\r\n"));
    EXPECT_EQ(call.rem_profile.dev_class, 0);
    EXPECT_FALSE(call.rem_profile.mcr_present);
    EXPECT_EQ(call.rem_profile.mrr, 4);

    // A description without the attribute resets the profile instead of leaving the last one in
    // place.
    update_remote_ktrl_profile(&call, parse(""));
    EXPECT_EQ(call.rem_profile.ver, 0u);
    EXPECT_EQ(call.rem_profile.mrr, 0);
}

// At quality 9 the type picks the letter; the rows with quality 0, 1 and 2 give 'x', 'S' and 'R'
// whatever the type suggests. The mask then limits the choice: 'x' needs bit 8 and 'S' needs bit
// 4. Type 1 at quality 9 thus gives 'x' with mask 12, 'S' with mask 4 and 'R' with mask 0.
TEST(AudioSampling, LetterFromTypeQualityAndMask)
{
    struct Case {
        int type, quality;
        unsigned mask;
        char letter;
    };
    const Case cases[] = {
        {1, 9, 12, 'x'}, {2, 9, 12, 'x'}, {0, 9, 12, 'S'}, {3, 9, 12, 'R'}, {7, 9, 12, 'R'},
        {3, 0, 12, 'x'}, {1, 1, 12, 'S'}, {1, 2, 12, 'R'}, {0, 3, 12, 'R'}, {5, -1, 12, 'R'},
        {1, 9, 4, 'S'},  {1, 9, 0, 'R'},  {0, 9, 8, 'R'},  {3, 9, 0, 'R'},
    };
    for (const Case& c : cases)
        EXPECT_EQ(audio_sampling_mode(c.type, c.quality, c.mask), c.letter)
            << "type " << c.type << " quality " << c.quality << " mask " << c.mask;

    // The same choice made from the stored settings: type 2, quality 9 and mask 8 give 'x'. These
    // settings are global, hence a reset before, to start from known values, and another after, to
    // leave nothing for later tests.
    pjsua_ktrl_reset();
    pjsua_ktrl_set_net_type(2);
    pjsua_ktrl_set_net_quality(9);
    pjsua_ktrl_set_audio_sampling(8);
    EXPECT_EQ(pjsua_ktrl_audio_sampling_mode(), 'x');
    pjsua_ktrl_reset();
}

// Fields are filled with other values first, so a default that is not written shows up. Slot 15
// lies far beyond the default vid_cnt of 1, which catches a reset that clears just the counted
// lines.
TEST(CallSetting, Defaults)
{
    pjsua_call_setting s;
    s.aud_enabled = 1;
    s.vid_cnt = 7;
    s.random_call = 1;
    s.vid[15] = {2, 1};
    pjsua_call_setting_default(&s);
    EXPECT_EQ(s.flag, 4u);
    EXPECT_EQ(s.req_keyframe_method, 3u);
    EXPECT_EQ(s.aud_cnt, 1u);
    EXPECT_EQ(s.aud_enabled, 0u);
    EXPECT_EQ(s.vid_cnt, 1u);
    EXPECT_EQ(s.req_auto_answer, 0u);
    EXPECT_EQ(s.random_call, 0u);
    for (const auto& v : s.vid) {
        EXPECT_EQ(v.role, 0);
        EXPECT_EQ(v.enabled, 0);
    }
}

// Checks the headers as printed text, in their order. The rows that give "AudioCall" have audio on
// and the first video line not enabled; with audio off the flag is "VideoCall" even when there are
// no video lines. "randomcall" is appended last, and ReqAutoAnswer is sent for the value 1 but not
// for 2.
TEST(InviteHeaders, ServiceHeadersInOrder)
{
    struct Case {
        const char* name;
        unsigned aud, vidCnt;
        int role0, en0;
        unsigned autoAnswer, random;
        int netType;
        const char* flags;
        bool autoHdr;
        const char* net;
    };
    const Case cases[] = {
        {"voice call", 1, 1, 0, 0, 0, 0, 0, "AudioCall, GSLBRelayPath", false, "nt_unknown"},
        {"no video lines", 1, 0, 0, 0, 0, 0, 7, "AudioCall, GSLBRelayPath", false, "nt_4gmobile"},
        {"video enabled", 1, 1, 0, 1, 0, 0, 1, "VideoCall, GSLBRelayPath", false, "nt_adsl"},
        {"audio off, no video", 0, 0, 0, 0, 0, 0, 3, "VideoCall, GSLBRelayPath", false, "nt_gprs"},
        {"random call with auto answer", 1, 1, 0, 0, 1, 1, 4, "AudioCall, GSLBRelayPath, randomcall", true,
         "nt_3gunicom"},
        {"auto answer value 2 is not sent", 1, 1, 0, 1, 2, 0, 6, "VideoCall, GSLBRelayPath", false, "nt_3gmobile"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pj::PoolPtr pool = pj::makePool("hdr-test", 2000, 2000);
        pjsip_msg* msg = pjsip_msg_create(pool.get(), PJSIP_REQUEST_MSG);
        pjsua_call_setting s;
        s.aud_enabled = c.aud;
        s.vid_cnt = c.vidCnt;
        s.vid[0] = {c.role0, c.en0};
        s.req_auto_answer = c.autoAnswer;
        s.random_call = c.random;
        add_invite_service_headers(pool.get(), msg, s, c.netType);
        std::vector<std::string> lines;
        // The header list is a ring whose head is msg->hdr itself, so coming back to that address
        // ends the walk. The message starts without headers, so what is collected is what the
        // function added.
        for (pjsip_hdr* h = msg->hdr.next; h != &msg->hdr; h = h->next) {
            char buf[200];
            int n = pjsip_hdr_print_on(h, buf, sizeof buf);
            // Printing gives a negative length when the buffer is too small. The text is taken by
            // this length, not up to a terminator.
            ASSERT_GT(n, 0);
            lines.emplace_back(buf, static_cast<size_t>(n));
        }
        std::vector<std::string> want;
        if (c.autoHdr)
            want.push_back("ReqAutoAnswer: 1");
        want.push_back(std::string("P-KTRL-Flag: ") + c.flags);
        want.push_back(std::string("P-SDK-NetType: ") + c.net);
        // Comparing the whole lists makes an extra, missing or misplaced header fail, not just a
        // wrong value.
        EXPECT_EQ(lines, want);
        // The lookup has to ignore case and find a name that is not first in the list: the header
        // carries "GSLBRelayPath" in second place.
        EXPECT_EQ(pjsip_msg_has_ktrl_flag(msg, "gslbrelaypath"), 1);
    }
}

// A command counts only under media_control, vc_primitive and to_decoder, in that nesting.
// Anything else, including text that is not well-formed, gives None and no error.
TEST(MediaControl, Documents)
{
    auto doc = [](const std::string& inner) {
        return "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<media_control><vc_primitive>" + inner +
               "</vc_primitive></media_control>";
    };
    struct Case {
        const char* name;
        std::string body;
        MediaControl want;
    };
    // Pads with blanks between the XML declaration and the root element, where white space is
    // allowed, so the document stays valid and only its size changes. The plain document has 133
    // characters, so 379 blanks bring it to 512. The size asked for must not be below 133, or the
    // unsigned subtraction wraps.
    auto padTo = [&](size_t size) {
        std::string d = doc("<to_decoder><pause/></to_decoder>");
        d.insert(d.find("<media_control>"), std::string(size - d.size(), ' '));
        return d;
    };
    // The last two rows fix the size limit from both sides: the same pause document is ignored at
    // 512 bytes and obeyed at 511.
    const std::vector<Case> cases = {
        {"pause", doc("<to_decoder><pause/></to_decoder>"), MediaControl::Pause},
        {"resume", doc("<to_decoder><resume></resume></to_decoder>"), MediaControl::Resume},
        {"pause is checked first", doc("<to_decoder><resume/><pause/></to_decoder>"), MediaControl::Pause},
        {"key-frame request is not a decoder primitive", doc("<to_encoder><picture_fast_update/></to_encoder>"),
         MediaControl::None},
        {"other primitive", doc("<to_decoder><stop/></to_decoder>"), MediaControl::None},
        {"other root", "<media><vc_primitive><to_decoder><pause/></to_decoder></vc_primitive></media>",
         MediaControl::None},
        {"no vc_primitive", "<media_control><to_decoder><pause/></to_decoder></media_control>", MediaControl::None},
        {"not XML", "<media_control><vc_primitive><to_decoder><pause>", MediaControl::None},
        {"empty", "", MediaControl::None},
        {"512 bytes", padTo(512), MediaControl::None},
        {"511 bytes", padTo(511), MediaControl::Pause},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse_media_control(c.body), c.want) << c.name;
}
