// devserver as a service that cannot be abused: one-time codes with limited tries and life, numbers bound only
// by their owner, outside logins checked with the outside service's stand-in, a password change ending the other
// logins, size limits answered before the body is read, slow clients timed out, test hooks only in test mode,
// request bodies of the wrong type, download ranges and profile values.
#include "service_fixture.h"
#include "test_pictures.h"

#include <arpa/inet.h>
#include <cctype>
#include <map>
#include <set>
#include <future>
#include <regex>

namespace {

using namespace oltest::service;

// The phases share one number and one first ticket and build on each other: each phase starts by
// sending a new code, because the one before it was used up, tied to the wrong ticket or left to
// expire. The service's clock is moved by hand between them, so the waits cost no real time.
TEST_F(Service, SmsCodesAllowFiveWrongTriesLiveTenMinutesAndServeOnlyTheirTicket)
{
    // The ticket comes from Register and must exist before RegisterSendCode can name it. value()
    // with a default gives "" for a refused call, so the assertion below stops the test before
    // later checks could be refused for want of a ticket.
    const std::string mobile = freshMobile();
    const std::string ticket = call("Register", {{"passport", mobile}}).value("ticket", "");
    ASSERT_FALSE(ticket.empty());
    // The number is fixed here, so two calls can differ in ticket and code alone. A refusal
    // further down can then be put down to one of these two and not to the number.
    auto check = [&](const std::string& t, const std::string& code) {
        return call("RegisterCheckCode", {{"ticket", t}, {"mobileNo", mobile}, {"checkCode", code}});
    };

    // Five wrong tries use the code up: the sixth is refused although it is right.
    ASSERT_TRUE(call("RegisterSendCode", {{"ticket", ticket}, {"mobileNo", mobile}}).is_object());
    const std::string code = smsCode(mobile);
    ASSERT_EQ(code.size(), 4u);
    // Picks a code of the right form that surely differs from the one sent: for "0000" it is
    // "1111", for anything else, such as "4821", it is "0000". A fixed wrong code would now and
    // then be the right one.
    const std::string wrong = code == "0000" ? "1111" : "0000";
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(error(check(ticket, wrong)), "ERROR_00008") << "try " << i + 1;
    // A used-up code gets the same error as a wrong one, so the five tries above prove nothing
    // about the limit. It shows only because the right code is refused here.
    EXPECT_EQ(error(check(ticket, code)), "ERROR_00008") << "the sixth try, with the right code";

    // A code serves only the ticket it was sent for (a number gets one code a minute).
    const std::string other = call("Register", {{"passport", mobile}}).value("ticket", "");
    // 61 seconds is one more than the minute between two codes for a number, so the send that
    // follows is allowed.
    server.post("/test/clock", {{"advance_s", 61}});
    call("RegisterSendCode", {{"ticket", ticket}, {"mobileNo", mobile}});
    // The other ticket was issued for the same number and the code is the one just sent, so number
    // and code both fit. The ticket is the one thing that does not.
    EXPECT_EQ(error(check(other, smsCode(mobile))), "ERROR_00008");

    // A code older than ten minutes is refused.
    server.post("/test/clock", {{"advance_s", 61}});
    call("RegisterSendCode", {{"ticket", ticket}, {"mobileNo", mobile}});
    const std::string late = smsCode(mobile);
    // 601 seconds is the ten minutes plus one. It is also longer than the minute between two
    // codes, so the next phase can send again without moving the clock further.
    server.post("/test/clock", {{"advance_s", 601}});
    EXPECT_EQ(error(check(ticket, late)), "ERROR_00008");

    // A fresh code within its life and tries works.
    call("RegisterSendCode", {{"ticket", ticket}, {"mobileNo", mobile}});
    const std::string fresh = smsCode(mobile);
    // One wrong try comes first on purpose: the right code must still be taken after it, so a
    // failed try counts against the limit but does not end the code. Success is told by the
    // randomCode in the answer.
    EXPECT_EQ(error(check(ticket, fresh == "0000" ? "1111" : "0000")), "ERROR_00008");
    EXPECT_FALSE(check(ticket, fresh).value("randomCode", "").empty());
}

// Ownership is checked at three points: sending a code with a registration ticket, sending one for
// a login, and binding. A free number then goes through the whole path and must be guarded in the
// same way once it is bound.
TEST_F(Service, ANumberOfAnotherAccountCannotBeBoundOrSentACode)
{
    const std::string owned = freshMobile();
    // A ticket issued before the number was registered cannot send it a code afterwards.
    const std::string early = call("Register", {{"passport", owned}}).value("ticket", "");
    // Registering has to come after the early ticket was issued. The ticket was valid for a free
    // number at that time, so the refusal below shows that ownership is looked up again when the
    // code is sent.
    ASSERT_FALSE(registerAccount(owned).empty());
    EXPECT_EQ(error(call("RegisterSendCode", {{"ticket", early}, {"mobileNo", owned}})), "ERROR_00002");

    // Another account can neither get a code for it nor bind it with a code sent for its own binding.
    const std::string guest = call("GuestLogin", {{"token", "device-1"}}).value("token", "");
    ASSERT_FALSE(guest.empty());
    EXPECT_EQ(error(call("SendMobileCode", {{"token", guest}, {"mobileNo", owned}})), "ERROR_00013");
    // No code was sent for this number, as the call above was refused. The answer expected is
    // still the ownership error ERROR_00013 and not ERROR_00008, which a wrong code gets in
    // registration, so the refusal does not depend on the code given.
    EXPECT_EQ(error(call("BindMobile", {{"token", guest}, {"mobileNo", owned}, {"checkCode", "1234"}})), "ERROR_00013");

    // A free number binds with the code sent for this account, and then belongs to it.
    const std::string free = freshMobile();
    // The send must succeed before smsCode can find a code for the number in the next call.
    ASSERT_TRUE(call("SendMobileCode", {{"token", guest}, {"mobileNo", free}}).is_object());
    EXPECT_EQ(call("BindMobile", {{"token", guest}, {"mobileNo", free}, {"checkCode", smsCode(free)}}).value("isBinded", 0), 1);
    const std::string other = call("GuestLogin", {{"token", "device-2"}}).value("token", "");
    // The number was free a moment ago and its owner is a guest login that bound it, not an
    // account registered with it. The second guest gets the same error as for a registered number.
    EXPECT_EQ(error(call("SendMobileCode", {{"token", other}, {"mobileNo", free}})), "ERROR_00013");
}

// A login is accepted for a pair of token and openid. The test first logs in with a matching pair,
// then breaks the pair in two ways, and last repeats the good pair to see that it still leads to
// the same user.
TEST_F(Service, AnOutsideLoginNeedsATokenTheOutsideServiceIssuedForThatAccount)
{
    // "this->" is needed: inside its own initializer the name "client" already means the new
    // variable, which hides the fixture's method.
    auto client = this->client();
    auto tokens = client->Get(("/sns/oauth2/access_token?appid=wx-test-app&secret=wx-test-secret&code=" + weChatCode("victim")).c_str());
    ASSERT_TRUE(tokens);
    const json wx = json::parse(tokens->body);
    auto thirdLogin = [&](const std::string& token, const std::string& openId) {
        return call("ThirdLogin", {{"token", token}, {"tokenOrigin", "12"}, {"openid", openId}});
    };
    // The first login must succeed, or the refusals below could have another cause. Its userId is
    // kept for the comparison at the end.
    const json victim = thirdLogin(wx["access_token"], wx["openid"]);
    ASSERT_FALSE(victim.value("token", "").empty()) << victim;

    EXPECT_EQ(error(thirdLogin("made-up-token", wx["openid"])), "ERROR_00003");
    auto attacker = client->Get(("/sns/oauth2/access_token?appid=wx-test-app&secret=wx-test-secret&code=" + weChatCode("attacker")).c_str());
    ASSERT_TRUE(attacker);
    // This token is a real one that the outside service did issue, but for another openid. A check
    // that asks just whether the token exists would let it through; token and openid have to be
    // checked as a pair.
    EXPECT_EQ(error(thirdLogin(json::parse(attacker->body).value("access_token", ""), wx["openid"])), "ERROR_00003")
        << "a token of another account";
    // The same pair again must give the same userId: a repeated login finds the account made the
    // first time, and the refused attempts in between have not disturbed it.
    EXPECT_EQ(thirdLogin(wx["access_token"], wx["openid"]).value("userId", ""), victim.value("userId", ""));
}

// Both logins must be made before the change, one by registering and one by logging in, so that
// two tokens of one account exist. The second changes the password; the first is then the other
// login that must end.
TEST_F(Service, APasswordChangeEndsTheOtherLoginsOfTheAccount)
{
    const std::string mobile = freshMobile();
    const std::string first = registerAccount(mobile);
    const std::string second = login(mobile);
    ASSERT_FALSE(second.empty());
    // ModifyPassword takes the old password along with the token. Success means that the answer
    // carries no error_code.
    EXPECT_TRUE(call("ModifyPassword", {{"token", second}, {"password", "secret1"}, {"newPassword", "secret2"}})
                    .value("error_code", "")
                    .empty());
    // The token was good until the change, and ERROR_00003 is also what a made-up outside token
    // gets, so an ended login is answered as one that is not valid.
    EXPECT_EQ(error(call("AccountDetail", {{"token", first}})), "ERROR_00003");
    EXPECT_TRUE(call("AccountDetail", {{"token", second}}).contains("user")) << "the changing login goes on";
    EXPECT_FALSE(login(mobile, "secret2").empty());
}

// Raw sockets are used for the first part because an HTTP client would send the whole body it
// announces. Here the head promises far more than is ever sent, so an answer can come only if the
// server decides from the head or from the first part of the body.
TEST_F(Service, OversizedRequestsGet413BeforeTheirBodyWhileOtherAccountsGoOn)
{
    const std::string token = registerAccount(freshMobile());
    const std::string other = freshMobile();
    ASSERT_FALSE(token.empty());
    ASSERT_FALSE(registerAccount(other).empty());
    // 100 * 1024 * 1024 is 104857600, which still fits an int. It is only announced in
    // Content-Length; the test never builds a body of that size.
    const std::string hundredMb = std::to_string(100 * 1024 * 1024);
    struct Case {
        const char* name;
        std::string head;
    } cases[] = {
        {"100 MB field", "POST /api/ModifyUserDetail HTTP/1.1\r\nHost: x\r\nContent-Type: "
                         "application/x-www-form-urlencoded\r\nContent-Length: " + hundredMb + "\r\n\r\ntoken=" + token +
                             "&realName="},
        {"100 MB upload", "POST /api/UploadPicture HTTP/1.1\r\nHost: x\r\nContent-Type: multipart/form-data; "
                          "boundary=b\r\nContent-Length: " + hundredMb + "\r\n\r\n--b\r\nContent-Disposition: form-data;"
                          " name=\"pic\"; filename=\"p\"\r\nContent-Type: image/png\r\n\r\n"},
    };
    // Each case opens its own connection, and the two heads cover the two ways a body is read:
    // url-encoded and multipart. Both stop inside a value, so the filler sent after them continues
    // that field or file.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawClient raw(server.httpPort());
        ASSERT_TRUE(raw.connected());
        // 65536 bytes of filler follow the head, a small part of the announced 104857600. A server
        // that waited for the rest before answering would leave the wait below to run out.
        ASSERT_TRUE(raw.send(c.head + std::string(64 * 1024, 'x')));
        // Another account logs in meanwhile.
        auto otherLogin = std::async(std::launch::async, [&] { return login(other); });
        // The wait ends at the blank line that closes the answer's head, or when pump() reports
        // that the connection is over. The second case matters because a server may answer and
        // close at once; what was received is checked afterwards either way.
        EXPECT_TRUE(waitUntil([&] { return !raw.pump() || raw.received().find("\r\n\r\n") != std::string::npos; }, 20000));
        // rfind with position 0 can match only at the very start, so this is a prefix test: the
        // status line itself must say 413, not some later text.
        EXPECT_EQ(raw.received().rfind("HTTP/1.1 413", 0), 0u) << raw.received();
        // get() waits for the login thread and hands over its token. An empty token would mean
        // that the other account was held up or refused while the oversized request was open.
        EXPECT_FALSE(otherLogin.get().empty());
    }

    // A field over its limit inside a body of allowed size, url-encoded or multipart.
    EXPECT_EQ(client()->Post("/api/ModifyUserDetail", httplib::Params{{"token", token}, {"realName", std::string(5000, 'a')}})->status,
              413);
    // The empty file name and content type make these plain form fields, not files, so it is the
    // limit for fields that applies to the 5000 bytes.
    httplib::MultipartFormDataItems items{{"token", token, "", ""}, {"sign", std::string(5000, 'b'), "", ""}};
    EXPECT_EQ(client()->Post("/api/ModifyUserDetail", items)->status, 413);

    // Many short fields in a body under the limit: the counts of a 200-entry contest page, two kinds each (about
    // 12 KB, more than the HTTP library's own default for url-encoded forms).
    httplib::Params counts{{"token", token}};
    // Params is a multimap, so repeated names are kept, and equal names stay in the order they
    // were added. The n-th objIds therefore belongs to the n-th categories. That makes 400 pairs
    // of about 30 bytes each, such as "objIds=908000000&categories=4&", or some 12000 bytes with
    // the token on top.
    for (int i = 0; i < 200; ++i)
        for (const char* category : {"4", "8"}) {
            counts.emplace("objIds", std::to_string(908000000 + i));
            counts.emplace("categories", category);
        }
    const auto answered = client()->Post("/api/sharecounts", counts);
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->status, 200) << answered->body;
    // With exceptions turned off, parse gives a discarded value for text that is not JSON, and
    // is_object() is false for it. A broken answer is then reported with its body and does not
    // throw.
    EXPECT_TRUE(json::parse(answered->body, nullptr, false).is_object()) << answered->body;
}

// The claimed type and the bytes have to agree, so the table varies one of them at a time. An
// accepted picture is also fetched back, to show that it was stored unchanged and is served under
// the standard type.
TEST_F(Service, UploadedPicturesMustDecodeAsTheTypeTheyClaim)
{
    const std::string token = registerAccount(freshMobile());
    auto upload = [&](const std::string& bytes, const std::string& type) {
        // The third value of an item is the file name and the fourth the type the client claims.
        // Only "pic" has them, which makes it the file; token and type are plain fields.
        httplib::MultipartFormDataItems items{{"token", token, "", ""}, {"type", "2", "", ""},
                                              {"pic", bytes, "portrait", type}};
        return client()->Post("/api/UploadPicture", items);
    };
    const std::string png = oltest::tinyPng();
    // The first 40 bytes of a PNG hold the 8-byte signature, the 25-byte header chunk and 7 bytes
    // of the next chunk, so that case passes a look at the signature and the header and fails only
    // on decoding. In the text case the escape \x89 ends before "P", which is no hex digit, so the
    // bytes begin much like a signature.
    struct Case {
        const char* name;
        std::string bytes, type;
        int status;
    } cases[] = {
        {"a PNG", png, "image/x-png", 200},
        {"PNG signature, broken data", png.substr(0, 40), "image/png", 415},
        {"a PNG claimed as JPEG", png, "image/jpeg", 415},
        {"text claimed as PNG", "\x89PNG picture bytes", "image/png", 415},
        {"an unknown type", png, "application/octet-stream", 415},
    };
    for (const Case& c : cases) {
        auto r = upload(c.bytes, c.type);
        ASSERT_TRUE(r) << c.name;
        EXPECT_EQ(r->status, c.status) << c.name << ": " << r->body;
        if (c.status == 200) {
            const std::string url = json::parse(r->body).value("url", "");
            // The address is cut from "/pics/" on, which drops anything in front of the path, such
            // as a host, and lets the test's own client fetch it.
            auto stored = client()->Get(url.substr(url.find("/pics/")).c_str());
            ASSERT_TRUE(stored);
            EXPECT_EQ(stored->body, png);
            // The upload claimed "image/x-png", yet the picture is served as "image/png": the
            // stored type is not simply the client's text repeated.
            EXPECT_EQ(stored->get_header_value("Content-Type"), "image/png");
        }
    }
}

// The first picture is held against three things in turn: the headers it is served with, the
// service's own decoder, and a picture drawn for other digits. Codes that are not known come last.
TEST_F(Service, APictureCodeIsADrawnPictureNeverCachedAndGoneWithItsCode)
{
    const std::string token = registerAccount(freshMobile());
    // Asks for a new code with no token, as a client does before it has logged in. The answer
    // names the path of the picture, and the code returned is what /pin needs to find it.
    auto issue = [&] {
        const json r = call("PictureCode", {});
        EXPECT_EQ(r.value("pinUrl", ""), "/pin");
        return r.value("randomCode", "");
    };
    const std::string first = issue();
    auto picture = client()->Get(("/pin?randomCode=" + first).c_str());
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->status, 200);
    EXPECT_EQ(picture->get_header_value("Content-Type"), "image/png");
    EXPECT_EQ(picture->get_header_value("Cache-Control"), "no-store") << "each picture serves one try";
    // It decodes as a picture: the service's own upload check takes it.
    httplib::MultipartFormDataItems items{{"token", token, "", ""}, {"type", "2", "", ""}, {"pic", picture->body, "pin", "image/png"}};
    auto upload = client()->Post("/api/UploadPicture", items);
    ASSERT_TRUE(upload);
    EXPECT_EQ(upload->status, 200) << upload->body;
    // Another code draws another picture (codes of the same digits aside).
    const std::string firstDigits = json::parse(client()->Get(("/test/pin?randomCode=" + first).c_str())->body).value("pictureCode", "");
    // Two codes may happen to have the same digits, and then their pictures prove nothing, so such
    // a code is skipped and another is asked for. The loop stops after the first real comparison;
    // five tries make it very unlikely that none takes place.
    for (int i = 0; i < 5; ++i) {
        const std::string other = issue();
        const std::string digits = json::parse(client()->Get(("/test/pin?randomCode=" + other).c_str())->body).value("pictureCode", "");
        if (digits == firstDigits)
            continue;
        EXPECT_NE(client()->Get(("/pin?randomCode=" + other).c_str())->body, picture->body) << digits << " vs " << firstDigits;
        break;
    }
    // An empty code is tried beside an unknown one, because a lookup that treats a missing value
    // as a default would show itself only there.
    for (const char* unknown : {"nope", ""})
        EXPECT_EQ(client()->Get((std::string("/pin?randomCode=") + unknown).c_str())->status, 404) << "\"" << unknown << "\"";
}

// The slow clients stay open in the vector while a normal login runs, so the login has to be
// served next to all sixteen. Only then does the test wait for the server to close them.
TEST_F(Service, SlowClientsAreTimedOutAndDoNotHoldTheServer)
{
    const std::string mobile = freshMobile();
    ASSERT_FALSE(registerAccount(mobile).empty());
    // Eight clients that started a request and send nothing more, eight that never start one.
    std::vector<std::unique_ptr<RawClient>> slow;
    // The first eight send a request line and then break off inside the X-Slow header. With no
    // blank line the head never ends, so the server has a request it cannot act on. The other
    // eight test the wait before any byte arrives.
    for (int i = 0; i < 16; ++i) {
        slow.push_back(std::make_unique<RawClient>(server.httpPort()));
        ASSERT_TRUE(slow.back()->connected());
        if (i < 8)
            slow.back()->send("POST /api/Login HTTP/1.1\r\nHost: x\r\nX-Slow: ");
    }
    EXPECT_FALSE(login(mobile).empty()) << "the server answers while they wait";
    // pump() returning false is read as the connection being closed. The clients are waited for
    // one after another, but their times run side by side, so the later ones have often been
    // closed by the time their turn comes.
    for (auto& c : slow)
        EXPECT_TRUE(waitUntil([&] { return !c->pump(); }, 30000)) << "the server closes a client that sends nothing";
}

// The two bodies fail at different points: the first is valid JSON whose "asleep" is a string
// where another type is needed, the second cannot be parsed at all. Both must end in the same kind
// of answer.
TEST_F(Service, RequestBodiesOfTheWrongTypeGet400WithAPlainMessage)
{
    auto client = this->client();
    for (const std::string& body : {std::string(R"({"user": "u", "asleep": "yes"})"), std::string("not json")}) {
        auto r = client->Post("/test/sip/asleep", body, "application/json");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 400) << body;
        // The HTTP library puts EXCEPTION_WHAT into the answer when an exception leaves a handler,
        // and "type_error" is a name from the JSON library's messages. Neither may appear, so the
        // failure has to be caught and put into the service's own words.
        EXPECT_FALSE(r->has_header("EXCEPTION_WHAT")) << body;
        EXPECT_EQ(r->body.find("type_error"), std::string::npos) << body;
    }
}

// A suffix range counts from the end of the file. With 1000 bytes the three requests cover a
// length inside the file, one beyond its size, and zero.
TEST_F(Service, ASuffixRangeIsTheLastBytesAndAnEmptyOneIsRefused)
{
    server.post("/test/blob", {{"name", "b"}, {"size", 1000}, {"seed", 7}});
    auto client = this->client();
    auto whole = client->Get("/download/b");
    ASSERT_TRUE(whole);
    auto tail = client->Get("/download/b", {{"Range", "bytes=-10"}});
    ASSERT_TRUE(tail);
    EXPECT_EQ(tail->status, 206);
    // The last 10 of 1000 bytes start at offset 990. Content-Range counts from zero with both ends
    // included, hence 990-999 with the full size behind the slash.
    EXPECT_EQ(tail->body, whole->body.substr(990));
    EXPECT_EQ(tail->get_header_value("Content-Range"), "bytes 990-999/1000");
    auto longer = client->Get("/download/b", {{"Range", "bytes=-5000"}});
    ASSERT_TRUE(longer);
    // A suffix of 5000 is longer than the file and is cut down to all 1000 bytes; it is not
    // refused as out of range.
    EXPECT_EQ(longer->body, whole->body);
    auto empty = client->Get("/download/b", {{"Range", "bytes=-0"}});
    ASSERT_TRUE(empty);
    // Zero bytes from the end leave nothing to send, and a 206 has no way to state an empty range,
    // so the answer is 416.
    EXPECT_EQ(empty->status, 416);
}

// The table mixes values refused by themselves with dates refused only as a whole. Day 30 and day
// 29 are fine in other months; February 2001 has 28 days, while 2000 is a leap year because it can
// be divided by 400. The last case gives a month without day or year and is accepted.
TEST_F(Service, ProfileValuesAreChecked)
{
    const std::string token = registerAccount(freshMobile());
    struct Case {
        httplib::Params fields;
        bool accepted;
    } cases[] = {
        {{{"gender", "1"}}, true},
        {{{"gender", "-1"}}, true},
        {{{"gender", "5"}}, false},
        {{{"gender", "male"}}, false},
        {{{"maritalStatus", "3"}}, true},
        {{{"maritalStatus", "9"}}, false},
        {{{"birthMonth", "13"}}, false},
        {{{"birthDay", "0"}}, false},
        {{{"birthYear", "1990"}, {"birthMonth", "2"}, {"birthDay", "30"}}, false},
        {{{"birthYear", "2001"}, {"birthMonth", "2"}, {"birthDay", "29"}}, false},
        {{{"birthYear", "2000"}, {"birthMonth", "2"}, {"birthDay", "29"}}, true},
        {{{"birthMonth", "7"}}, true},
    };
    // The reference is not const because the token is added to the fields. The text for a failure
    // message is put together before that, so it shows just the values under test.
    for (auto& c : cases) {
        std::string text;
        for (const auto& [k, v] : c.fields)
            text += k + "=" + v + " ";
        c.fields.emplace("token", token);
        // An accepted case must give an empty error and a refused one a non-empty error, so one
        // comparison serves both kinds.
        EXPECT_EQ(error(call("ModifyUserDetail", c.fields)).empty(), c.accepted) << text;
    }
}

// User b gets messages from two people and in one group, so each mark can be checked against
// entries that must not move. The counts go from 2, 1 and 1 to 0, 1 and 1 after the first mark,
// and to 0, 1 and 0 after the group's.
TEST_F(Service, ReadingAChatZeroesOnlyThatChatsMessageBoxEntry)
{
    struct User {
        std::string token, id;
    };
    // Registers and then calls Login itself, because the test needs the userId next to the token
    // and registerAccount hands back just a string.
    auto user = [&] {
        const std::string mobile = freshMobile();
        registerAccount(mobile);
        const json r = call("Login", {{"passport", mobile}, {"password", "secret1"}});
        return User{r.value("token", ""), r.value("userId", "")};
    };
    const User a = user(), b = user(), c = user();
    ASSERT_FALSE(a.id.empty() || b.id.empty() || c.id.empty());
    const std::string group = "7001";
    server.post("/test/groups/seed", {{"groupId", group}, {"members", {a.id, b.id}}});
    long long tid = 0;
    // Values in braces are evaluated from left to right, so ++tid comes first and the rest of the
    // record uses the new number. The first record gets id 1, tid "t1" and createAt 1700000000001.
    // Each later one is a millisecond newer, which gives them a clear order.
    auto record = [&](const std::string& from, const json& to) {
        json r{{"id", ++tid}, {"tid", "t" + std::to_string(tid)}, {"fromUser", std::stoll(from)}, {"content", "x"},
               {"createAt", 1700000000000LL + tid}, {"type", 1}};
        // Adds the receiver, either toUser or toGroup, so one helper writes both personal and
        // group messages.
        r.update(to);
        server.post("/test/chat/record", r);
    };
    // b has two unread from a, one from c and one in the group.
    record(a.id, {{"toUser", std::stoll(b.id)}});
    record(a.id, {{"toUser", std::stoll(b.id)}});
    record(c.id, {{"toUser", std::stoll(b.id)}});
    record(a.id, {{"toGroup", group}});
    // Finds the entry by its kind, 655 for a person and 625 for a group, and by its friendId,
    // which for a group holds the group's id. A missing entry gives -1, so it cannot be mistaken
    // for a chat that has been read, which is 0.
    auto unread = [&](int type, const std::string& friendId) {
        for (const json& e : call("conmessage_list", {{"token", b.token}}).value("msgs", json::array()))
            if (e.value("type", 0) == type && std::to_string(e.value("friendId", 0LL)) == friendId)
                return e.value("msgUnread", -1);
        return -1;
    };
    ASSERT_EQ(unread(655, a.id), 2);
    ASSERT_EQ(unread(655, c.id), 1);
    ASSERT_EQ(unread(625, group), 1);

    // The default of -1 is needed because success is 0: an answer without a result would otherwise
    // pass.
    EXPECT_EQ(call("chat_setallread", {{"token", b.token}, {"friendId", a.id}}).value("result", -1), 0);
    EXPECT_EQ(unread(655, a.id), 0);
    EXPECT_EQ(unread(655, c.id), 1) << "another person's chat stays unread";
    EXPECT_EQ(unread(625, group), 1) << "the group's chat stays unread";
    EXPECT_EQ(call("gpc_readall", {{"token", b.token}, {"groupId", group}}).value("result", -1), 0);
    EXPECT_EQ(unread(625, group), 0);
    EXPECT_EQ(unread(655, c.id), 1);

    // A message after the mark counts from zero; refused marks change nothing.
    record(a.id, {{"toUser", std::stoll(b.id)}});
    // The count is 1 and not 3: the two messages from before the mark stay read.
    EXPECT_EQ(unread(655, a.id), 1);
    EXPECT_FALSE(error(call("chat_setallread", {{"token", b.token}})).empty()) << "no friendId";
    EXPECT_FALSE(error(call("chat_setallread", {{"token", "nope"}, {"friendId", a.id}})).empty());
    // Both refused calls named this chat's reader or friend, so the count is read once more to
    // show that neither of them zeroed it.
    EXPECT_EQ(unread(655, a.id), 1);
}

// A person's chat entry in the box names the sender (name, picture, gender), as the box's other person entries do.
TEST_F(Service, AChatEntryNamesItsSender)
{
    // A newly registered user has an empty message box, which is why exactly one entry can be
    // expected after one message.
    const std::string mobile = freshMobile();
    registerAccount(mobile);
    const json me = call("Login", {{"passport", mobile}, {"password", "secret1"}});
    const json seeded = server.post("/test/people/seed", {{"people", {{{"mobile", freshMobile()}, {"realName", "王秀英"}, {"gender", 0}}}}});
    ASSERT_FALSE(seeded.value("userIds", json::array()).empty()) << seeded.dump();
    // The seeded ids are strings, while a chat record wants numbers, hence the stoll when the
    // record is written.
    const std::string sender = seeded["userIds"][0].get<std::string>();
    server.post("/test/chat/record", {{"id", 1}, {"tid", "named-1"}, {"fromUser", std::stoll(sender)},
                                      {"toUser", std::stoll(me.value("userId", "0"))}, {"content", "晚上视频吗？"},
                                      {"createAt", 1700000000000LL}, {"type", 1}});
    const json box = call("conmessage_list", {{"token", me.value("token", "")}});
    ASSERT_EQ(box.value("msgs", json::array()).size(), 1u) << box.dump();
    const json& entry = box["msgs"][0];
    EXPECT_EQ(entry.value("type", 0), 655);
    EXPECT_EQ(entry.value("friendName", ""), "王秀英");
    // Gender 0 is a real value here, so the default is -1. With 0 as default, an entry without a
    // gender would pass.
    EXPECT_EQ(entry.value("gender", -1), 0);
    EXPECT_TRUE(entry.contains("friendPic"));
}

// A refusal set for an endpoint answers its next request with the given failure without reading it (the report is
// not kept); the request after it is served again.
TEST_F(Service, ARefusalAnswersTheNextRequestOfItsEndpointOnceAndChangesNothing)
{
    const std::string reporter = freshMobile(), suspect = freshMobile();
    registerAccount(reporter);
    registerAccount(suspect);
    const json a = call("Login", {{"passport", reporter}, {"password", "secret1"}});
    const json b = call("Login", {{"passport", suspect}, {"password", "secret1"}});
    const std::string token = a.value("token", ""), suspectId = b.value("userId", "");
    ASSERT_FALSE(token.empty() || suspectId.empty());
    // Counts the kept reports against this suspect alone, so reports about others do not matter.
    // If the request itself fails, "{}" is parsed in its place and the count is 0.
    const auto reportsOf = [&] {
        auto r = client()->Get("/test/reports");
        int n = 0;
        for (const json& e : json::parse(r ? r->body : "{}", nullptr, false).value("reports", json::array()))
            n += e.value("suspect", "") == suspectId;
        return n;
    };
    server.post("/test/refuse", {{"key", "Report"}, {"code", "ERROR_00500"}, {"info", "busy"}});
    const json refused = call("Report", {{"token", token}, {"suspects", suspectId}, {"reportReason", "2"}});
    EXPECT_EQ(error(refused), "ERROR_00500");
    EXPECT_EQ(refused.value("error_info", ""), "busy");
    EXPECT_EQ(reportsOf(), 0) << "the refused report is not kept";
    // The request is the same as the refused one, field for field. That it now succeeds can come
    // only from the refusal having been spent, and the count of 1 below shows that the first was
    // not kept late.
    EXPECT_EQ(error(call("Report", {{"token", token}, {"suspects", suspectId}, {"reportReason", "2"}})), "");
    EXPECT_EQ(reportsOf(), 1);
}

// A plain TEST, since the shared fixture relies on the hooks that must be absent here. The server
// is started for this test alone.
TEST(ServiceWithoutTestMode, TestHooksAreNotThere)
{
    // Started as for users: no --test-hooks.
    PlainServer server;
    // A port above zero shows that the server came up; otherwise its own log is printed, as
    // nothing further down could work.
    ASSERT_GT(server.port(), 0) << server.errorLog();
    httplib::Client client("127.0.0.1", server.port());
    client.set_read_timeout(30, 0);
    for (const char* path : {"/test/sms?mobile=13900000000", "/test/sip", "/test/pin?randomCode=x"}) {
        auto r = client.Get(path);
        ASSERT_TRUE(r) << path;
        EXPECT_EQ(r->status, 404) << path;
    }
    auto r = client.Post("/test/config", R"({"key": "k", "value": 1})", "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 404);
    r = client.Post("/test/refuse", R"({"key": "Login"})", "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 404) << "nobody refuses a user's requests";
    // Nobody sets an account's password around the login.
    r = client.Post("/test/account/password", R"({"userId": "10001", "password": "secret12"})", "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 404);
    // The counterpart to the 404s above: an ordinary path answers 200, so the hooks are missing
    // one by one and not because the whole server fails to serve.
    auto config = client.Get("/config");
    ASSERT_TRUE(config);
    EXPECT_EQ(config->status, 200) << "the service itself is there";
}

} // namespace

namespace {

// Seeds the demo user through the hook and then reads everything back through the public calls
// with a normal login. The ids in the hook's answer are what the contacts, the message box and the
// recommendations are compared with.
TEST_F(Service, TheDemoUserSignsInWithItsRelativesGroupAndTheRecommendedPeople)
{
    const json demo = server.post("/test/fixtures/demo", json::object());
    ASSERT_FALSE(demo.value("userId", "").empty()) << demo.dump();
    EXPECT_EQ(demo["relatives"].size(), 4u);
    EXPECT_EQ(demo.value("recommended", 0), 60);
    EXPECT_EQ(demo.value("mobile", ""), demo.value("passport", ""));
    // Seeding again makes nobody new: the same user, relatives and group.
    const json again = server.post("/test/fixtures/demo", json::object());
    EXPECT_EQ(again.value("userId", ""), demo.value("userId", ""));
    EXPECT_EQ(again["relatives"], demo["relatives"]);
    EXPECT_EQ(again["people"], demo["people"]);
    EXPECT_EQ(again["group"], demo["group"]);
    // An "x" put behind the real password makes one that is surely wrong, whatever the seeded
    // password is. Without this check a login that takes anything would pass the next step.
    EXPECT_TRUE(login(demo.value("mobile", ""), demo.value("password", "") + "x").empty()) << "a wrong password is refused";
    const std::string token = login(demo.value("mobile", ""), demo.value("password", ""));
    ASSERT_FALSE(token.empty());

    const json contacts = call("GetContacts", {{"token", token}, {"firstNumber", "0"}, {"countNumber", "20"}});
    ASSERT_TRUE(contacts.value("contacts", json()).is_array()) << contacts.dump();
    // Each relation is the role code the demo user asked (familyship.xml), the remark the user's own name for the
    // relative; the relative's side holds the same code, read the other way round (not asked by them).
    std::map<std::string, std::string> codes; // remark -> role code
    for (const json& c : contacts["contacts"]) {
        codes[c.value("aliasName", "")] = c.value("rname", "");
        EXPECT_EQ(c.value("fromSelf", 0), 1) << c.dump();
        EXPECT_FALSE(c.value("friendMobile", "").empty()) << c.dump();
    }
    // Comparing whole maps checks names, codes and number at once: a relative too many, one
    // missing or a changed code all make them differ.
    EXPECT_EQ(codes, (std::map<std::string, std::string>{{"妈妈", "102"}, {"爸爸", "101"}, {"妹妹", "209"}, {"舅舅", "113"}}));
    // Looks at each relation from the other end: with the demo user's token it asks for the
    // relative's own contacts and finds the demo user among them. For the mother's entry with code
    // "102", the entry found there must hold "102" too.
    for (const json& c : contacts["contacts"]) {
        const json theirs = call("GetContacts", {{"token", token}, {"userId", std::to_string(c.value("friendId", 0LL))}});
        const auto& list = theirs.value("contacts", json::array());
        const auto back = std::find_if(list.begin(), list.end(), [&](const json& e) { return std::to_string(e.value("friendId", 0LL)) == demo.value("userId", ""); });
        ASSERT_NE(back, list.end()) << theirs.dump();
        EXPECT_EQ(back->value("rname", ""), c.value("rname", "")) << "one relation, the same code on both sides";
        // The default is 1, the opposite of what is expected, so an entry without the field fails.
        // The same holds for rconfirmed below with its default of 0.
        EXPECT_EQ(back->value("fromSelf", 1), 0) << "the relative did not ask it";
        EXPECT_EQ(back->value("rconfirmed", 0), 1);
    }
    const json groups = call("gpc_gpmine", {{"token", token}, {"firstNumber", "0"}, {"countNumber", "10"}});
    ASSERT_EQ(groups.value("groups", json::array()).size(), 1u) << groups.dump();
    EXPECT_NE(groups.dump().find("张家亲友群"), std::string::npos);
    // The message box holds an entry of every kind it keeps, the chats' in front.
    const json box = call("conmessage_list", {{"token", token}, {"firstNumber", "0"}, {"countNumber", "50"}});
    std::multiset<int> types;
    for (const json& e : box.value("msgs", json::array()))
        types.insert(e.value("type", 0));
    // A multiset keeps repeats, so this asks for exactly nine entries, one of each kind. Two chats
    // of type 655, for example, would make it fail.
    EXPECT_EQ(types, (std::multiset<int>{600, 601, 606, 608, 609, 620, 625, 630, 655})) << box.dump().substr(0, 400);
    ASSERT_FALSE(box["msgs"].empty());
    EXPECT_EQ(box["msgs"][0].value("type", 0), 655) << "the newest chat first";
    // The discover page: the recommended people (and the other people of the history), none of the user's
    // relatives.
    const json page = call("rcmlist", {{"token", token}, {"firstNumber", "0"}, {"countNumber", "100"}});
    ASSERT_GE(page.value("recommend", json::array()).size(), 60u) << page.dump().substr(0, 300);
    for (const json& p : page["recommend"]) {
        // The id is made a JSON string, since the relatives are listed as strings and a JSON
        // number never equals a JSON string. Compared as a number, it would be counted zero times
        // even for a relative.
        const json id = std::to_string(p.value("userId", 0LL));
        EXPECT_EQ(std::count(demo["relatives"].begin(), demo["relatives"].end(), id), 0) << p.dump();
        EXPECT_FALSE(p.value("realName", "").empty());
        EXPECT_NE(p.value("picUrl", "").find("/fixtures/portrait/"), std::string::npos);
    }
}

} // namespace

namespace {

// The contact list's relatives of the demo user, their pinyin made from their names and the remark's pinyin
// answered when the remark changes.
TEST_F(Service, TheFortyRelativesOfTheContactListCarryThePinyinOfTheirNames)
{
    // The relatives are added to a user that must already exist, so the demo fixture runs first
    // and its userId is passed on.
    const json demo = server.post("/test/fixtures/demo", json::object());
    const std::string user = demo.value("userId", "");
    ASSERT_FALSE(user.empty()) << demo.dump();
    const json seeded = server.post("/test/fixtures/relatives", json{{"userId", user}});
    ASSERT_EQ(seeded.value("relatives", json::array()).size(), 41u) << seeded.dump();
    EXPECT_EQ(seeded.value("added", 0), 41);
    EXPECT_EQ(server.post("/test/fixtures/relatives", json{{"userId", user}}).value("added", -1), 0) << "seeded once";

    const std::string token = login(demo.value("mobile", ""), demo.value("password", ""));
    ASSERT_FALSE(token.empty());
    const json contacts = call("GetContacts", {{"token", token}, {"firstNumber", "0"}, {"countNumber", "100"}});
    // The 45 are the demo user's 4 relatives from the first fixture and the 41 added here. The
    // page size of 100 leaves room for all of them in one answer.
    ASSERT_EQ(contacts.value("contacts", json::array()).size(), 45u) << "the family and the forty-one";
    std::map<std::string, json> byName;
    std::set<char> letters;
    for (const json& c : contacts["contacts"]) {
        // The number is part of the key so that two relatives with the same name do not overwrite
        // each other.
        byName[c.value("name", "") + "/" + c.value("friendMobile", "")] = c;
        // A remark's pinyin goes before that of the name. The cast matters for the first byte:
        // isalpha and toupper are undefined for negative values, which a plain char can hold. A
        // name starting with a digit gives no letter, as "3hao lou wang a yi" does.
        const std::string pinyin = c.value("aliasPinyin", "").empty() ? c.value("pinyin", "") : c.value("aliasPinyin", "");
        if (!pinyin.empty() && std::isalpha(static_cast<unsigned char>(pinyin[0])))
            letters.insert(char(std::toupper(static_cast<unsigned char>(pinyin[0]))));
    }
    EXPECT_EQ(letters.size(), 26u) << "order names over A to Z";
    // Adding "/" to the name makes the prefix end where the name ends, so a longer name with the
    // same beginning does not match. An unknown name gives a null value, on which value() throws,
    // so a missing relative cannot pass unnoticed.
    const auto find = [&](const std::string& name) {
        for (const auto& [key, c] : byName)
            if (key.rfind(name + "/", 0) == 0)
                return c;
        return json();
    };
    // The four names cover a plain one, one with a two-syllable surname, Latin letters that keep
    // their case, and a mix in which the digit joins the syllable after it.
    const struct {
        const char* name;
        const char* pinyin;
    } names[] = {{"白露", "bai lu"}, {"欧阳青", "ou yang qing"}, {"Ivy", "Ivy"}, {"3号楼王阿姨", "3hao lou wang a yi"}};
    for (const auto& n : names)
        EXPECT_EQ(find(n.name).value("pinyin", ""), n.pinyin) << n.name;
    const json dad = find("张建国");
    EXPECT_EQ(dad.value("aliasName", ""), "老爸");
    EXPECT_EQ(dad.value("aliasPinyin", ""), "lao ba");
    EXPECT_EQ(find("客厅电视").value("rtype", 0), 4) << "the television";
    EXPECT_EQ(find("卧室电视").value("rtype", 0), 4) << "the second television";
    ASSERT_EQ(seeded.value("televisions", json::array()).size(), 2u);
    EXPECT_EQ(seeded["television"], seeded["televisions"][0]);
    const auto configAnswer = client()->Get("/config");
    ASSERT_TRUE(configAnswer);
    const json config = json::parse(configAnswer->body);
    EXPECT_EQ(config["config"].value("DEFAULT_USER_MOBILE", ""), find("托维客服").value("friendMobile", ""))
        << "the service account's number is the configured one";

    // The pinyin of the new remark comes in the answer itself, so a client can sort the entry anew
    // without loading the list again.
    const json remark = call("ModifyFriendRemark", {{"token", token}, {"friendId", std::to_string(find("白露").value("friendId", 0LL))},
                                                    {"remark", "二姨"}});
    EXPECT_EQ(remark.value("aliasPinyin", ""), "er yi") << remark.dump();
}

} // namespace

namespace {

// The relationship graph's fixture as a client reads it: the user's nine relatives (the television of type 4 with
// a 600 number), the waiting request, each relative's own list of two to five, a chain that can be walked nine
// steps out, two unread service notices in the box and the configuration's "velotateam" naming their sender.
TEST_F(Service, TheFamilyGraphFixtureGivesARingOfNineAChainOfNineStepsAndTwoUnreadNotices)
{
    const Account me = account();
    const json seeded = server.post("/test/fixtures/family_graph", json{{"userId", me.id}});
    ASSERT_EQ(seeded.value("relatives", json::array()).size(), 9u) << seeded.dump().substr(0, 400);
    EXPECT_EQ(server.post("/test/fixtures/family_graph", json{{"userId", me.id}}).value("added", -1), 0) << "seeded once";
    // An empty id leaves out userId and so asks for the user's own contacts; any other id asks for
    // that person's list with the same token.
    const auto contactsOf = [&](const std::string& userId) {
        httplib::Params p{{"token", me.token}, {"firstNumber", "0"}, {"countNumber", "100"}};
        if (!userId.empty())
            p.emplace("userId", userId);
        return call("GetContacts", p).value("contacts", json::array());
    };
    std::map<std::string, json> mine;
    for (const json& c : contactsOf(""))
        mine[std::to_string(c.value("friendId", 0LL))] = c;
    // The waiting request is in the contacts too, though the fixture's answer names it apart from
    // the nine relatives.
    ASSERT_EQ(mine.size(), 10u) << "nine relatives and the waiting request";
    for (const json& id : seeded["relatives"]) {
        // operator[] adds a null for an id that is not in the map, and value() then throws on it,
        // so a relative missing from the contacts stops the test.
        const json& c = mine[id.get<std::string>()];
        const bool tv = id == seeded["television"];
        EXPECT_EQ(c.value("rtype", 0), tv ? 4 : 1) << c.dump();
        // Compared with tv, this works both ways: the television must have a number starting with
        // 600, and no other relative may have one.
        EXPECT_EQ(c.value("friendMobile", "").rfind("600", 0) == 0, tv) << c.dump();
        EXPECT_FALSE(c.value("name", "").empty());
        if (tv)
            continue;
        EXPECT_NE(c.value("picture", "").find("/fixtures/portrait/"), std::string::npos) << c.dump();
        const std::size_t own = contactsOf(id.get<std::string>()).size();
        EXPECT_TRUE(own >= 2 && own <= 5) << c.value("name", "") << " has " << own;
    }
    const json& pending = mine[seeded.value("pending", "")];
    EXPECT_EQ(pending.value("rtype", 0), 2);
    EXPECT_EQ(pending.value("fromSelf", 0), 1) << "the user asked";

    // Walking out: each chain person is among the relatives of the one before.
    std::string at = me.id;
    // Each step asks for the contacts of the person reached last, beginning with the user's own
    // list. The assertion stops at the first gap, since the steps after it would start from
    // someone who was never reached.
    for (const json& next : seeded["chain"]) {
        bool found = false;
        for (const json& c : contactsOf(at == me.id ? "" : at))
            found = found || std::to_string(c.value("friendId", 0LL)) == next.get<std::string>();
        ASSERT_TRUE(found) << "step to " << next << " from " << at;
        at = next.get<std::string>();
    }
    // Needed beside the loop, which would pass without a single step if the chain were empty.
    EXPECT_EQ(seeded["chain"].size(), 9u);

    const json box = call("conmessage_list", {{"token", me.token}, {"firstNumber", "0"}, {"countNumber", "50"}});
    int unreadNotices = 0;
    // The default of 1 counts an entry without msgRead as read, so only notices plainly marked
    // unread are counted.
    for (const json& e : box.value("msgs", json::array()))
        if (e.value("type", 0) == 601 && e.value("msgRead", 1) == 0)
            ++unreadNotices;
    EXPECT_EQ(unreadNotices, 2) << box.dump().substr(0, 400);
    const auto configAnswer = client()->Get("/config");
    ASSERT_TRUE(configAnswer);
    // The two defaults differ, "" here and "-" there. With the same default, a name missing on
    // both sides would count as a match.
    EXPECT_EQ(json::parse(configAnswer->body)["config"].value("velotateam", ""), seeded.value("service", "-"));
}

// A changed relation as an outside client sees it: the asker's names wait (rconfirmed 0) and the other side hears a
// relation entry; the other side's confirmation agrees them on both sides and the asker gets the entry 608. A
// number without an account listed as a relative is named by its number. A refusal set by the hook answers the
// next request of its endpoint only.
TEST_F(Service, AChangedRelationWaitsForTheOtherSideAndANumberRelativeIsNamedByItsNumber)
{
    const Account a = account(), b = account();
    ASSERT_FALSE(a.id.empty() || b.id.empty());
    server.post("/test/relatives/link", {{"a", a.id}, {"b", b.id}, {"noted", false}});
    // Fields such as friendId come as numbers and others as strings, so both are compared as text.
    // Without a match the result is null, and calling value() on it throws.
    const auto edge = [&](const Account& of, const std::string& key, const std::string& value) {
        for (const json& c : call("GetContacts", {{"token", of.token}}).value("contacts", json::array()))
            if (const json v = c.value(key, json());
                (v.is_string() && v.get<std::string>() == value) || (v.is_number() && std::to_string(v.get<long long>()) == value))
                return c;
        return json();
    };
    ASSERT_EQ(edge(a, "friendId", b.id).value("rconfirmed", -1), 0);
    // Counts the entries of one kind in a user's box. The exact counts below depend on both
    // accounts being new and on no earlier step having left such an entry.
    const auto entries = [&](const Account& of, int type) {
        int n = 0;
        for (const json& e : call("conmessage_list", {{"token", of.token}}).value("msgs", json::array()))
            n += e.value("type", 0) == type;
        return n;
    };
    const json asked = call("ModifyRelationName", {{"token", a.token}, {"friendId", b.id}, {"rname", "101"}, {"confirm", "0"}});
    EXPECT_EQ(asked.value("rname", ""), "101") << asked.dump();
    EXPECT_EQ(edge(a, "friendId", b.id).value("rconfirmed", -1), 0) << "waiting for b";
    EXPECT_EQ(entries(b, 600), 1) << "b hears of the change";
    // Taken before b confirms, so that the single entry found at the end must come from the
    // confirmation.
    EXPECT_EQ(entries(a, 608), 0);
    EXPECT_FALSE(error(call("ModifyRelationName", {{"token", b.token}, {"friendId", b.id}, {"confirm", "2"}})).empty())
        << "nobody confirms a relation with themselves";
    // Here b names a as the friend and sends no relation name, just confirm "2". The checks below
    // then read the relation from both sides, as it has to be agreed in both lists.
    call("ModifyRelationName", {{"token", b.token}, {"friendId", a.id}, {"confirm", "2"}});
    EXPECT_EQ(edge(a, "friendId", b.id).value("rconfirmed", -1), 1);
    EXPECT_EQ(edge(a, "friendId", b.id).value("rname", ""), "101") << "a's names stay as asked";
    EXPECT_EQ(edge(b, "friendId", a.id).value("rconfirmed", -1), 1);
    EXPECT_EQ(entries(a, 608), 1) << "a hears that b agreed";

    // A number without an account: listed last, named by its number; an account's number is refused by the hook.
    const std::string number = freshMobile();
    server.post("/test/relatives/number", {{"user", a.id}, {"mobile", number}, {"name", "周建业"}});
    EXPECT_EQ(edge(a, "friendMobile", number).value("name", ""), "周建业");
    // contains() is false for a null value as well, so this would also hold if the entry were
    // missing. The check on its name just above has shown that it is there.
    EXPECT_FALSE(edge(a, "friendMobile", number).contains("friendId"));
    // With no account there is no friendId, so the relative is addressed by number. The new name
    // is then read back from the contacts, to show that it was stored and not merely repeated in
    // the answer.
    const json named = call("ModifyRelationName", {{"token", a.token}, {"friendMobile", number}, {"rnOther", "二舅"}, {"confirm", "0"}});
    EXPECT_EQ(named.value("rnOther", ""), "二舅") << named.dump();
    EXPECT_EQ(edge(a, "friendMobile", number).value("rnameOther", ""), "二舅");
    EXPECT_FALSE(error(call("ModifyRelationName", {{"token", b.token}, {"friendMobile", number}, {"rnOther", "x"}})).empty())
        << "b has no such relative";

    // The refusal hook: the next request of the endpoint fails with the answer set, the one after is served.
    server.post("/test/refuse", {{"key", "GetContacts"}, {"code", "ERROR_00500"}, {"info", "busy"}});
    EXPECT_EQ(error(call("GetContacts", {{"token", a.token}})), "ERROR_00500");
    EXPECT_TRUE(error(call("GetContacts", {{"token", a.token}})).empty());
}

} // namespace
