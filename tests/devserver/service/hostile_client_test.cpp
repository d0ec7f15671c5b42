// devserver against a client that sends what the real client never would: uploads that are not what they claim,
// pictures of too many pixels, marks on other people's messages, ranges past the end, and a second server on
// ports already taken.
#include "service_fixture.h"
#include "clone_paths.h"
#include "test_media.h"
#include "test_pictures.h"

#include <zlib.h>

#include <cstdint>
#include <map>

namespace {

using namespace oltest::service;

// A grey 8-bit PNG of width x height black pixels (small: the rows compress to almost nothing).
std::string blackPng(std::uint32_t width, std::uint32_t height)
{
    // Writes a number as four bytes, highest first, the order PNG uses for lengths, sizes and
    // checksums: 3 becomes 00 00 00 03. The braces build the string from four chars, so zero bytes
    // are kept.
    auto be32 = [](std::uint32_t v) {
        return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    };
    // A chunk is its data length, its type, the data and a checksum. The length counts the data
    // alone, while the checksum runs over type and data together, hence the joined body.
    auto chunk = [&](const std::string& type, const std::string& data) {
        const std::string body = type + data;
        const auto crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()));
        return be32(std::uint32_t(data.size())) + body + be32(std::uint32_t(crc));
    };
    // One extra byte a row holds the filter type, so 3 x 5 needs (3 + 1) * 5 = 20 bytes. For 8192
    // x 8192 this is 67,117,056 bytes held in memory before packing.
    const std::string raw(std::size_t(width + 1) * height, '\0'); // filter byte 0, then the row
    // size goes in as the room available and comes back from compress2 as the length used, so
    // packed must be cut to it before it becomes a chunk.
    uLongf size = compressBound(uLong(raw.size()));
    std::string packed(size, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
              uLong(raw.size()), 9);
    packed.resize(size);
    // The lengths 8 and 5 are given because the IHDR tail contains zero bytes, at which a plain
    // literal would end. The tail is bit depth 8, then zeros for grey, the standard compression
    // and filter methods, and no interlacing.
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", be32(width) + be32(height) + std::string("\x08\0\0\0\0", 5)) +
           chunk("IDAT", packed) + chunk("IEND", "");
}

// Adds multipart uploads to the service fixture. upload hands back the raw HTTP result, because
// these tests check the status and the body as well as the JSON in it.
struct HostileClient : Service {
    httplib::Result upload(const std::string& endpoint, const httplib::MultipartFormDataItems& items)
    {
        return client()->Post(("/api/" + endpoint).c_str(), items);
    }
    // The path of a URL the server handed out.
    static std::string pathOf(const std::string& url)
    {
        const auto host = url.find("//");
        return host == std::string::npos ? url : url.substr(url.find('/', host + 2));
    }
};

// Runs a table of uploads through both media endpoints. A refused one must answer 415 with an
// error code; an accepted one is fetched again from the URL in the answer and compared byte for
// byte.
TEST_F(HostileClient, VoiceAndVideoUploadsMustBeWhatTheClientRecords)
{
    const Account me = account(), friendOf = account();
    ASSERT_FALSE(me.token.empty() || friendOf.id.empty());
    const std::string amr = oltest::amrFile(3000, 1), mp4 = oltest::movieFile(20000, 2), png = oltest::tinyPng();
    // A QuickTime movie as older cameras write it: no ftyp, the movie box first.
    const std::string quickTime = std::string("\0\0\0\x08moov\0\0\0\x10mdat01234567", 24);
    // One byte repeated, so the case is the same on each run. It has no AMR header, and its first
    // four bytes read as a box length go far beyond the 4000 bytes present.
    const std::string random(4000, '\x5a');
    // A case fills either audio or video, and the empty one decides which parts are sent and which
    // answer fields are read. The cut AMR file keeps the 6-byte header, 13 bytes after it and 5
    // more, ending partway through a frame; the MP4 without its movie box has bytes 24 to 31 taken
    // out and the rest joined up.
    struct Case {
        const char* name;
        std::string endpoint, audio, video, image;
        int status;
    } cases[] = {
        {"an AMR voice message", "chat_uploadaudio", amr, "", "", 200},
        {"random bytes as voice", "chat_uploadaudio", random, "", "", 415},
        {"the AMR header only", "chat_uploadaudio", "#!AMR\n", "", "", 415},
        {"an AMR file cut inside a frame", "chat_uploadaudio", amr.substr(0, 6 + 13 + 5), "", "", 415},
        {"an AMR header before text", "chat_uploadaudio", "#!AMR\nplain text, no frames", "", "", 415},
        {"an MP4 with a PNG first frame", "UploadVideo", "", mp4, png, 200},
        {"a QuickTime movie", "UploadVideo", "", quickTime, png, 200},
        {"random bytes as video", "UploadVideo", "", random, png, 415},
        {"an MP4 cut inside its data", "UploadVideo", "", mp4.substr(0, 5000), png, 415},
        {"an MP4 without its movie box", "UploadVideo", "", mp4.substr(0, 24) + mp4.substr(32), png, 415},
        {"an MP4 whose first frame is text", "UploadVideo", "", mp4, "not a picture", 415},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both endpoints get the same text fields in every case. Accepted and refused uploads
        // therefore differ only in their files, which pins a refusal on the file's content.
        httplib::MultipartFormDataItems items{{"token", me.token, "", ""}, {"friendId", friendOf.id, "", ""},
                                              {"type", "1", "", ""}, {"length", "3", "", ""}, {"vlength", "3", "", ""},
                                              {"ratio", "640_480", "", ""}};
        // The file parts are labelled multipart/form-data rather than with a media type, so the
        // types checked on the stored files cannot have been copied from the upload.
        if (!c.audio.empty())
            items.push_back({"audio", c.audio, "voice", "multipart/form-data"});
        if (!c.video.empty()) {
            items.push_back({"video", c.video, "video", "multipart/form-data"});
            items.push_back({"image", c.image, "image", "multipart/form-data"});
        }
        auto r = upload(c.endpoint, items);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, c.status) << r->body;
        // With exceptions off, a body that is not JSON gives a discarded value instead of throwing
        // out of the test.
        const json answer = json::parse(r->body, nullptr, false);
        if (c.status != 200) {
            EXPECT_FALSE(error(answer).empty()) << "a clear refusal: " << r->body;
            continue;
        }
        // The two endpoints name their URL differently: audioUrl for voice, videoUrl for video,
        // the latter with the first frame's URL in pic.
        const std::string url = answer.value(c.audio.empty() ? "videoUrl" : "audioUrl", "");
        auto stored = client()->Get(pathOf(url).c_str());
        ASSERT_TRUE(stored) << url;
        // The file must be kept as sent, with no conversion. The QuickTime movie is also expected
        // back unchanged, though served as video/mp4.
        EXPECT_EQ(stored->body, c.audio.empty() ? c.video : c.audio);
        EXPECT_EQ(stored->get_header_value("Content-Type"), c.audio.empty() ? "video/mp4" : "audio/amr");
        if (!c.video.empty()) {
            auto frame = client()->Get(pathOf(answer.value("pic", "")).c_str());
            ASSERT_TRUE(frame);
            EXPECT_EQ(frame->body, c.image);
            EXPECT_EQ(frame->get_header_value("Content-Type"), "image/png");
        }
    }
}

// Uploads well-formed black pictures around the size limits, so that the dimensions alone decide.
// The accepted ones must come back with the same bytes.
TEST_F(HostileClient, APictureOfTooManyPixelsIsRefusedAndOneWithinTheLimitsIsKept)
{
    const std::string token = registerAccount(freshMobile());
    // Two limits are told apart here. 8193 x 1 has few pixels but too long a side; 8192 x 8192 has
    // allowed sides but too many pixels. 8192 x 2048 is 16,777,216 pixels and passes, while 4097 x
    // 4097 is 16,785,409, just above it, and fails.
    struct Case {
        const char* name;
        std::uint32_t width, height;
        int status;
    } cases[] = {
        {"8192 x 8192", 8192, 8192, 415},
        {"8193 x 1", 8193, 1, 415},
        {"4097 x 4097", 4097, 4097, 415},
        {"8192 x 2048 (the most pixels)", 8192, 2048, 200},
        {"3 x 5", 3, 5, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string png = blackPng(c.width, c.height);
        httplib::MultipartFormDataItems items{{"token", token, "", ""}, {"type", "2", "", ""},
                                              {"pic", png, "portrait", "image/png"}};
        auto r = upload("UploadPicture", items);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, c.status) << r->body;
        if (c.status == 200) {
            auto stored = client()->Get(pathOf(json::parse(r->body).value("url", "")).c_str());
            ASSERT_TRUE(stored);
            EXPECT_EQ(stored->body, png);
        }
    }
}

// Sends one voice message, then lets a stranger, the sender and finally the addressee mark it
// played. After each attempt both the message's flag and the sender's queue of notices are read
// again.
TEST_F(HostileClient, OnlyTheAddresseeOfAVoiceMessageMarksItPlayed)
{
    const Account sender = account(), addressee = account(), stranger = account();
    ASSERT_FALSE(sender.id.empty() || addressee.id.empty() || stranger.id.empty());
    // The client picks the tid itself; the same "voice-1" later finds the message in the chat list
    // and names it when marking.
    httplib::MultipartFormDataItems items{{"token", sender.token, "", ""}, {"friendId", addressee.id, "", ""},
                                          {"type", "1", "", ""}, {"length", "2", "", ""}, {"tid", "voice-1", "", ""},
                                          {"audio", oltest::amrFile(1000, 3), "voice", "multipart/form-data"}};
    auto sent = upload("chat_uploadaudio", items);
    ASSERT_TRUE(sent);
    ASSERT_EQ(sent->status, 200) << sent->body;
    // Reads the flag from the addressee's side of the chat. A message that is not listed gives -1,
    // so it cannot pass for one that is unplayed (0).
    auto played = [&] {
        const json page = call("chat_list", {{"token", addressee.token}, {"friendId", sender.id}, {"count", "10"}});
        for (const json& r : page.value("chats", json::array()))
            if (r.value("tid", "") == "voice-1")
                return r.value("isPlay", -1);
        return -1;
    };
    auto noticesOfSender = [&] { return server.get("/test/notice?user=" + sender.id).value("queued", -1); };
    ASSERT_EQ(played(), 0);
    // The sender may already have notices waiting, so the checks below compare with this count
    // rather than with zero.
    const int before = noticesOfSender();

    // Both get result 0, the same answer the addressee gets, so the reply does not show whether
    // the mark was taken. The flag and the notice count have to be checked instead.
    for (const Account* other : {&stranger, &sender}) {
        EXPECT_EQ(call("chat_setaudioplay", {{"token", other->token}, {"tid", "voice-1"}}).value("result", -1), 0);
        EXPECT_EQ(played(), 0) << "marked by " << (other == &sender ? "its sender" : "a stranger");
        EXPECT_EQ(noticesOfSender(), before) << "the sender is told nothing";
    }
    EXPECT_EQ(call("chat_setaudioplay", {{"token", addressee.token}, {"tid", "voice-1"}}).value("result", -1), 0);
    EXPECT_EQ(played(), 1);
    EXPECT_EQ(noticesOfSender(), before + 1) << "the sender is told its message was played";
}

// Asks for ranges that start at or after the end, on a generated download and on a fixture file.
// The answer must be 416 with an empty body and the true length in Content-Range.
TEST_F(HostileClient, ARangePastTheEndGets416WithTheLength)
{
    // Creates the 100 bytes that /download/b serves, so its valid positions are 0 to 99.
    server.post("/test/blob", {{"name", "b"}, {"size", 100}, {"seed", 3}});
    // The local variable hides the method of the same name, so this-> is needed to reach it.
    auto client = this->client();
    const std::string voice = client->Get("/fixtures/chat/voice.amr")->body;
    ASSERT_FALSE(voice.empty());
    const std::string length = std::to_string(voice.size());
    // "bytes=100-" starts one past the last position of 100 bytes, and "bytes=-0" asks for the
    // last zero bytes; neither selects anything. The voice file's cases are built from its
    // measured length, so they hold if the fixture changes.
    struct Case {
        std::string path, range, contentRange;
    } cases[] = {
        {"/download/b", "bytes=100-", "bytes */100"},
        {"/download/b", "bytes=-0", "bytes */100"},
        {"/fixtures/chat/voice.amr", "bytes=" + length + "-", "bytes */" + length},
        {"/fixtures/chat/voice.amr", "bytes=" + length + "-" + std::to_string(voice.size() + 50), "bytes */" + length},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " " + c.range);
        auto r = client->Get(c.path.c_str(), {{"Range", c.range}});
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 416);
        EXPECT_EQ(r->get_header_value("Content-Range"), c.contentRange);
        EXPECT_TRUE(r->body.empty());
    }
    // A range within the file is still served.
    auto part = client->Get("/fixtures/chat/voice.amr", {{"Range", "bytes=0-5"}});
    ASSERT_TRUE(part);
    EXPECT_EQ(part->status, 206);
    // Both ends of a range count, so 0-5 is six bytes, the whole AMR header.
    EXPECT_EQ(part->body, "#!AMR\n");
}

// Lists of ranges that add up to more than the file must be answered with the plain file and
// status 200; shorter lists still get a partial answer.
TEST_F(HostileClient, RangesThatAskForMoreThanTheContentGetItOnceWhole)
{
    auto client = this->client();
    const std::string voice = client->Get("/fixtures/chat/voice.amr")->body;
    // The cases rely on this size: "-100" must be less than the whole file, and two ten-byte
    // ranges must stay well below it.
    ASSERT_GT(voice.size(), 100u);
    // "0-,0-" would send the file twice, and "-100,0-" the last 100 bytes on top of the whole.
    // "0-9,5-14" overlaps too, but asks for 20 bytes in all, so overlap alone does not turn a
    // request into a full answer.
    struct Case {
        const char* range;
        int status;
    } cases[] = {
        {"bytes=0-,0-", 200},
        {"bytes=0-,0-,0-,0-,0-,0-,0-,0-", 200},
        {"bytes=-100,0-", 200},
        {"bytes=0-9,20-29", 206},
        {"bytes=0-9,5-14", 206},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range);
        auto r = client->Get("/fixtures/chat/voice.amr", {{"Range", c.range}});
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, c.status);
        if (c.status == 200)
            EXPECT_EQ(r->body, voice);
        else
            EXPECT_LT(r->body.size(), voice.size());
    }
}

// Starts a second devserver five times, each time on one port the running server holds. It must
// exit with code 1, name the service and port in its error log, and leave the first server
// working.
TEST_F(HostileClient, ASecondServerOnAPortInUseDoesNotStartAndSaysWhy)
{
    const int relayPort = server.get("/test/relay").value("port", 0);
    ASSERT_GT(relayPort, 0);
    // Outside the http case, "--port 0" keeps the HTTP listener off the taken port, so the service
    // set through the environment is the one that clashes.
    struct Case {
        const char* service;
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
        int port;
    } cases[] = {
        {"http", {"--port", std::to_string(server.httpPort())}, {}, server.httpPort()},
        {"sip-edge", {"--port", "0"}, {{"OL_DEVSERVER_SIP_PORT", std::to_string(server.edgePort())}}, server.edgePort()},
        {"discovery", {"--port", "0"}, {{"OL_DEVSERVER_DISCOVERY_PORT", std::to_string(server.discoveryPort())}},
         server.discoveryPort()},
        {"relay", {"--port", "0"}, {{"OL_DEVSERVER_RELAY_PORT", std::to_string(relayPort)}}, relayPort},
        {"stun", {"--port", "0"}, {{"OL_DEVSERVER_STUN_PORT", std::to_string(server.stunPort())}}, server.stunPort()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.service);
        // A fresh directory for each case keeps data and logs apart, so a message from an earlier
        // case cannot satisfy this one. It is declared before the process and therefore outlives
        // it.
        oltest::TempDir dir("ol-devserver-second");
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--data", dir.path() + "/data"});
        oltest::ChildProcess second(oltest::binaryPath("devserver/devserver"), args, dir.path() + "/out.log",
                                    dir.path() + "/err.log", c.env);
        // The exit code and the logs are read after the process has ended, when nothing more can
        // be written to them.
        ASSERT_TRUE(waitUntil([&] { return second.exited(); }, 30000)) << "the second server runs";
        EXPECT_EQ(second.exitCode(), 1);
        const std::string err = oltest::readTextFile(dir.path() + "/err.log");
        EXPECT_NE(err.find(std::string(c.service) + ": cannot bind 127.0.0.1:" + std::to_string(c.port)), std::string::npos)
            << err;
        // Failing on one port must stop the start as a whole: no "listening" line may appear, even
        // when the other ports were free.
        EXPECT_EQ(oltest::readTextFile(dir.path() + "/out.log").find("listening"), std::string::npos);
    }
    EXPECT_TRUE(call("Register", {{"passport", freshMobile()}}).contains("ticket")) << "the first server goes on";
}

} // namespace

namespace {

// Walks one number through the limits in order: one code a minute, five an hour, then ten wrong
// codes a day. The steps share the server's clock and counters, so changing an advance or adding a
// send shifts what later steps meet.
TEST_F(HostileClient, CodesAreSentOnceAMinuteFiveTimesAnHourAndANumberTakesTenWrongCodesADay)
{
    const std::string mobile = freshMobile();
    const std::string ticket = call("Register", {{"passport", mobile}}).value("ticket", "");
    const std::string second = call("Register", {{"passport", mobile}}).value("ticket", "");
    ASSERT_FALSE(ticket.empty() || second.empty());
    // Gives the error code of the answer, or an empty text when the code was sent.
    auto send = [&](const std::string& t) { return error(call("RegisterSendCode", {{"ticket", t}, {"mobileNo", mobile}})); };
    // Moves the server's clock forward, so the test passes hours and days without waiting.
    auto advance = [&](int seconds) { server.post("/test/clock", {{"advance_s", seconds}}); };
    auto check = [&](const std::string& t, const std::string& code) {
        return call("RegisterCheckCode", {{"ticket", t}, {"mobileNo", mobile}, {"checkCode", code}});
    };

    // Once a minute, for the number whatever the ticket.
    EXPECT_EQ(send(ticket), "");
    EXPECT_EQ(send(ticket), "ERROR_00023");
    EXPECT_EQ(send(second), "ERROR_00023") << "another ticket for the same number";
    // Five an hour.
    for (int i = 2; i <= 5; ++i) {
        // 61 seconds clears the minute limit. Rounds 2 and 4 use the second ticket, 3 and 5 the
        // first, so the count of five must belong to the number and not to a ticket.
        advance(61);
        EXPECT_EQ(send(i % 2 ? ticket : second), "") << "send " << i;
    }
    // The minute has passed again, but only 5 * 61 = 305 seconds have gone by since the first
    // send, so this refusal comes from the hourly limit.
    advance(61);
    EXPECT_EQ(send(ticket), "ERROR_00023") << "a sixth within the hour";
    advance(3600);

    // Wrong codes count for the number over all its codes: after ten, even the right code is refused, and no
    // new code is sent that day.
    int wrongs = 0;
    // Two codes with five wrong tries each make the ten, which shows that a new code does not
    // start the count afresh. If the real code happens to be 0000, 1111 is sent so that the try is
    // still wrong.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(send(ticket), "") << "round " << round;
        const std::string code = smsCode(mobile);
        for (int i = 0; i < 5; ++i, ++wrongs)
            EXPECT_EQ(error(check(ticket, code == "0000" ? "1111" : "0000")), "ERROR_00008");
        // Without this the next send, in the second round or after the loop, would meet the minute
        // limit instead of the rule under test.
        advance(61);
    }
    ASSERT_EQ(wrongs, 10);
    // A new ticket for the same number does not lift the block. The error differs from the one for
    // sending too often, which tells the two rules apart.
    const std::string late = call("Register", {{"passport", mobile}}).value("ticket", "");
    EXPECT_EQ(send(late), "ERROR_00019");
    advance(24 * 3600);
    ASSERT_EQ(send(late), "") << "a new day";
    EXPECT_FALSE(check(late, smsCode(mobile)).value("randomCode", "").empty());
}

// Uses a new number for each send, so the limits kept for a number stay out of play and the
// account's own count of five is what refuses the sixth.
TEST_F(HostileClient, AnAccountGetsFiveBindingCodesAnHourWhateverTheNumbers)
{
    const std::string token = call("GuestLogin", {{"token", "device-sms"}}).value("token", "");
    ASSERT_FALSE(token.empty());
    auto send = [&](const std::string& mobile) { return error(call("SendMobileCode", {{"token", token}, {"mobileNo", mobile}})); };
    std::string last;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(send(last = freshMobile()), "") << "number " << i + 1;
    EXPECT_EQ(send(freshMobile()), "ERROR_00023") << "a sixth number within the hour";
    // The refused sixth request must not spoil the fifth number's code, which still binds.
    EXPECT_EQ(call("BindMobile", {{"token", token}, {"mobileNo", last}, {"checkCode", smsCode(last)}}).value("isBinded", 0), 1);
    // The clock stood still during the sends, so one hour's advance takes all five out of the
    // count together.
    server.post("/test/clock", {{"advance_s", 3600}});
    EXPECT_EQ(send(freshMobile()), "");
}

} // namespace

namespace {

// Opens forty short connections to the relay and expects its count of open ones to return to zero.
TEST_F(HostileClient, TheRelayLetsGoOfClosedConnections)
{
    const int relayPort = server.get("/test/relay").value("port", 0);
    ASSERT_GT(relayPort, 0);
    // Clients that connect, send a few bytes that are no relay message, and go.
    for (int i = 0; i < 40; ++i) {
        RawClient c(relayPort);
        ASSERT_TRUE(c.connected());
        c.send("not a relay message");
    }
    // Polled because the relay notices a closed connection in its own time. The default of -1
    // keeps an answer without the field from counting as zero.
    EXPECT_TRUE(waitUntil([&] { return server.get("/test/relay").value("connections", -1) == 0; }, 20000))
        << server.get("/test/relay").dump();
}

} // namespace

namespace {

// Checks first the code exchange, with refused and repeated codes, then logins with tokens from
// the two other origins. Codes and tokens come from the test helpers, as a real sign-in at the
// outside service would give them.
TEST_F(HostileClient, TheOutsideServicesStandInsIssueRandomSingleUseCodesAndTokensToTheAppOnly)
{
    auto client = this->client();
    // Returns null JSON when no answer came and a discarded value when the body is not JSON.
    auto exchange = [&](const std::string& query) {
        auto r = client->Get(("/sns/oauth2/access_token?" + query).c_str());
        return r ? json::parse(r->body, nullptr, false) : json();
    };
    // Ends in "code=", so a code can be appended directly.
    const std::string app = "appid=wx-test-app&secret=wx-test-secret&code=";
    // Anybody's name as the code, or another app's id or secret, gets nothing.
    struct Case {
        // The cases with a wrong id or secret carry a newly issued code, so the refusal can only
        // be about the id or the secret, as the differing error numbers confirm.
        const char* name;
        std::string query;
        int errcode;
    } refused[] = {
        {"a made-up code", app + "wx-victim", 40029},
        {"another app's id", "appid=a&secret=wx-test-secret&code=" + weChatCode("victim"), 40013},
        {"a wrong secret", "appid=wx-test-app&secret=s&code=" + weChatCode("victim"), 40125},
    };
    for (const Case& c : refused)
        EXPECT_EQ(exchange(c.query).value("errcode", 0), c.errcode) << c.name;

    // A code is taken once; each exchange gives tokens of its own.
    const std::string code = weChatCode("victim");
    const json first = exchange(app + code);
    EXPECT_EQ(first.value("openid", ""), "openid-victim");
    EXPECT_EQ(exchange(app + code).value("errcode", 0), 40029) << "the same code again";
    // A second code for the same user, so tokens that differ below show they are made per exchange
    // and not per user.
    const json second = exchange(app + weChatCode("victim"));
    EXPECT_NE(first.value("access_token", ""), second.value("access_token", ""));
    EXPECT_NE(first.value("refresh_token", ""), second.value("refresh_token", ""));
    EXPECT_EQ(first.value("access_token", "").find("victim"), std::string::npos) << "no token names its user";

    // Weibo and QQ logins: a text nobody issued is no account key; an issued token signs in as its own user.
    auto thirdLogin = [&](const std::string& origin, const std::string& token) {
        return call("ThirdLogin", {{"token", token}, {"tokenOrigin", origin}});
    };
    for (const std::string origin : {"3", "4"}) {
        SCOPED_TRACE(origin);
        EXPECT_EQ(error(thirdLogin(origin, "any-text-at-all")), "ERROR_00003");
        // Asks the test endpoint for a token of the named user at this origin. The origin is a
        // number here but text in the login call.
        auto issue = [&](const std::string& name) {
            return server.post("/test/outside/token", {{"origin", std::stoi(origin)}, {"name", name}}).value("token", "");
        };
        // Two tokens for one user and one for another: the first pair must reach the same account,
        // the third a different one.
        const std::string a = issue("alice"), again = issue("alice"), b = issue("bob");
        const json alice = thirdLogin(origin, a);
        ASSERT_FALSE(alice.value("userId", "").empty()) << alice;
        EXPECT_EQ(thirdLogin(origin, again).value("userId", ""), alice.value("userId", "")) << "a new token, the same user";
        EXPECT_NE(thirdLogin(origin, b).value("userId", ""), alice.value("userId", ""));
        EXPECT_EQ(error(thirdLogin(origin == "3" ? "4" : "3", a)), "ERROR_00003") << "a token of the other service";
    }
}

// Runs against a server of its own, started without test mode, and expects 404 from both token
// addresses, so the routes themselves are absent rather than refusing the code.
TEST(HostileClientWithoutTestMode, NoOutsideServiceStandInIssuesTokens)
{
    PlainServer server;
    ASSERT_GT(server.port(), 0) << server.errorLog();
    httplib::Client client("127.0.0.1", server.port());
    client.set_read_timeout(30, 0);
    for (const char* path : {"/sns/oauth2/access_token?appid=wx-test-app&secret=wx-test-secret&code=wx-victim",
                             "/sns/oauth2/refresh_token?appid=wx-test-app&refresh_token=wx-refresh-victim"}) {
        auto r = client.Get(path);
        ASSERT_TRUE(r) << path;
        EXPECT_EQ(r->status, 404) << path;
    }
}

} // namespace

namespace {

// Moves the clock to either side of the week's limit and then signs in again with the same number.
TEST_F(HostileClient, ALoginTokenExpiresAfterAWeekAndASignInGivesAFreshOne)
{
    const std::string mobile = freshMobile();
    const std::string token = registerAccount(mobile);
    ASSERT_FALSE(token.empty());
    auto detail = [&](const std::string& t) { return call("AccountDetail", {{"token", t}}); };
    ASSERT_TRUE(detail(token).contains("user"));
    server.post("/test/clock", {{"advance_s", 6 * 24 * 3600}});
    EXPECT_TRUE(detail(token).contains("user")) << "six days on";
    // Six days and one more make exactly seven since registration. The token was used on the sixth
    // day and must still expire now, so use does not prolong it.
    server.post("/test/clock", {{"advance_s", 24 * 3600}});
    EXPECT_EQ(error(detail(token)), "ERROR_00003") << "a week on";
    const std::string fresh = login(mobile);
    ASSERT_FALSE(fresh.empty());
    EXPECT_TRUE(detail(fresh).contains("user"));
}

} // namespace
