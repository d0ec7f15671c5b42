// Who may reach whom through devserver, as outside clients see it over the HTTP API and the SIP edge: a group's
// chat, members and quiz are its members' only; a black list holds for every request outside a dialog, a To
// tag or not; a request inside a dialog reaches only that dialog's other side, and anything else is routed by
// its callee; one user's flood of requests is answered 503 and neither pushes out other users' calls and relay
// set-ups nor stops the edge from keeping track of them.
#include "sip_devserver_api.h"
#include "sip_edge_fixture.h"
#include "test_media.h"
#include "test_pictures.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using json = nlohmann::json;
using oltest::SipTestPhone;

using sipedge::Person;

struct SipEdgeRights : sipedge::SipEdgeFixture {
    using SipEdgeFixture::SipEdgeFixture;
    std::string error(const json& answer) { return answer.is_object() ? answer.value("error_code", "") : "no answer"; }
    // The SIP URI of a user's registered contact (host and port of the phone's listener).
    static std::string contactUri(const SipTestPhone& p)
    {
        const std::string c = p.contact();
        return c.substr(1, c.size() - 2);
    }
    // The texts a phone received from users (the service's notices left aside).
    static std::vector<SipTestPhone::Incoming> fromUsers(SipTestPhone& p)
    {
        auto all = p.received();
        std::erase_if(all, [](const auto& m) { return m.fromUser == oltest::kServiceSender; });
        return all;
    }
    std::shared_ptr<SipTestPhone::Outcome> sendAndWait(SipTestPhone& from, const SipTestPhone::Request& r,
                                                       std::vector<SipTestPhone*> pumped)
    {
        auto o = from.send(r, edge);
        EXPECT_TRUE(SipTestPhone::pumpUntil(pumped, [&] { return o->done; })) << r.method << " " << r.target;
        return o;
    }
};

std::string sipOf(const std::string& user) { return "sip:" + user + "@127.0.0.1"; }

TEST_F(SipEdgeRights, AGroupsChatMembersAndQuizAreItsMembersOnly)
{
    Person owner = person(), member = person(), outsider = person();
    const std::string group = "7301";
    server.post("/test/groups/seed", {{"groupId", group}, {"members", {owner.id, member.id}}});
    ASSERT_EQ(oltest::api(server, "gpc_chat", {{"token", member.token}, {"groupId", group}, {"type", "30"}, {"content", "ours"}})
                  .value("result", -1),
              0);
    const json history = oltest::api(server, "gpc_chatlist", {{"token", member.token}, {"groupId", group}, {"countNumber", "40"}});
    ASSERT_EQ(history.value("chats", json::array()).size(), 1u);
    const std::string tid = history["chats"][0].value("tid", "");

    const httplib::MultipartFormDataItems audio{{"audio", oltest::amrFile(200, 1), "a.amr", "audio/amr"}};
    const httplib::MultipartFormDataItems picture{{"image", oltest::tinyPng(), "p.png", "application/octet-stream"}};
    struct Case {
        const char* endpoint;
        httplib::Params fields;
        httplib::MultipartFormDataItems files;
        const char* refusal;
    };
    const std::vector<Case> cases = {
        {"gpc_chatlist", {{"groupId", group}, {"countNumber", "40"}}, {}, "ERROR_00911"},
        {"gpc_chat", {{"groupId", group}, {"type", "30"}, {"content", "not yours"}}, {}, "ERROR_00911"},
        {"gpc_setplay", {{"tid", tid}}, {}, "ERROR_00911"},
        {"chat_uploadaudio", {{"groupId", group}, {"type", "6"}, {"length", "1"}}, audio, "ERROR_00911"},
        {"UploadPicture", {{"groupId", group}, {"type", "6"}, {"ratio", "2_2"}}, picture, "ERROR_00911"},
        {"gpc_gpusers", {{"groupId", group}}, {}, "ERROR_00901"},
        {"gpc_readall", {{"groupId", group}}, {}, "ERROR_00901"},
        {"qas_prepare", {{"groupId", group}}, {}, "ERROR_01001"},
        {"qas_grank", {{"groupId", group}}, {}, "ERROR_01001"},
        {"qas_devote", {{"groupId", group}}, {}, "ERROR_01001"},
        {"qas_garecords", {{"groupId", group}}, {}, "ERROR_01001"},
        {"qas_gadetail", {{"groupId", group}, {"qId", "1"}, {"qTime", "0"}}, {}, "ERROR_01001"},
    };
    for (const Case& c : cases) {
        httplib::Params fields = c.fields;
        fields.emplace("token", outsider.token);
        const json answer = oltest::api(server, c.endpoint, fields, c.files);
        EXPECT_EQ(error(answer), c.refusal) << c.endpoint << ": " << answer;
        EXPECT_FALSE(answer.contains("chats") || answer.contains("groupusers")) << c.endpoint;
    }
    // Nothing of the outsider's reached the group: the members' history is as it was, not played.
    const json after = oltest::api(server, "gpc_chatlist", {{"token", owner.token}, {"groupId", group}, {"countNumber", "40"}});
    ASSERT_EQ(after.value("chats", json::array()).size(), 1u) << after;
    EXPECT_NE(after["chats"][0].value("isPlay", 0), 1);
    // The members themselves are served.
    EXPECT_TRUE(error(oltest::api(server, "gpc_gpusers", {{"token", member.token}, {"groupId", group}})).empty());
    EXPECT_TRUE(error(oltest::api(server, "qas_devote", {{"token", member.token}, {"groupId", group}})).empty());
    EXPECT_TRUE(error(oltest::api(server, "chat_uploadaudio", {{"token", member.token}, {"groupId", group}, {"type", "6"}}, audio))
                    .empty());
}

TEST_F(SipEdgeRights, AGroupTextFromAnOutsiderIsRefusedWithOrWithoutAToTag)
{
    Person owner = person(), member = person(), outsider = person();
    const std::string group = "7302";
    server.post("/test/groups/seed", {{"groupId", group}, {"members", {owner.id, member.id}}});
    std::vector<SipTestPhone*> all{owner.phone.get(), member.phone.get(), outsider.phone.get()};
    const std::string groupUri = sipOf("gp_" + group);
    const std::vector<SipTestPhone::Request> texts = {
        {"MESSAGE", groupUri, {}, "text/html-fragment-1.0", "plain", {}, {}, -1, {}},
        // As the edge copies a group text to a member: the member's contact under the group's To, with a tag.
        {"MESSAGE", contactUri(*member.phone), "<" + groupUri + ">;tag=0123456789abcdef", "text/html-fragment-1.0",
         "to the member's contact", {}, {}, -1, {}},
    };
    for (const auto& t : texts) {
        auto o = sendAndWait(*outsider.phone, t, all);
        EXPECT_EQ(o->code, 403) << t.target;
    }
    // A member's text reaches the other member: the path works.
    auto ok = sendAndWait(*owner.phone, {"MESSAGE", groupUri, {}, "text/html-fragment-1.0", "hello", {}, {}, -1, {}}, all);
    EXPECT_EQ(ok->code, 200);
    ASSERT_TRUE(SipTestPhone::pumpUntil(all, [&] { return !fromUsers(*member.phone).empty(); }));
    for (const auto& in : fromUsers(*member.phone))
        EXPECT_EQ(in.fromUser, owner.id) << "the outsider's text reached a member: " << in.body;
    const json history = oltest::api(server, "gpc_chatlist", {{"token", member.token}, {"groupId", group}, {"countNumber", "40"}});
    EXPECT_EQ(history.value("chats", json::array()).size(), 1u) << history;
}

TEST_F(SipEdgeRights, ABlackListHoldsForEveryRequestOutsideADialog)
{
    Person a = person(), b = person();
    std::vector<SipTestPhone*> both{a.phone.get(), b.phone.get()};
    // A call set up before the black list goes on to its end.
    auto call = sendAndWait(*a.phone, {"INVITE", sipOf(b.id), {}, "application/sdp", "v=0\r\n", {}, {}, 1, {}}, both);
    ASSERT_EQ(call->code, 200);
    ASSERT_FALSE(call->toTag.empty());

    ASSERT_EQ(oltest::api(server, "AddBlackList", {{"token", b.token}, {"blackId", a.id}}).value("result", -1), 0);
    const std::string bContact = contactUri(*b.phone);
    const std::string bTagged = "<" + sipOf(b.id) + ">;tag=fedcba9876543210";
    const std::vector<SipTestPhone::Request> attempts = {
        {"MESSAGE", sipOf(b.id), {}, "text/html-fragment-1.0", "chat", {}, {}, -1, {}},
        {"MESSAGE", bContact, bTagged, "text/html-fragment-1.0", "chat with a To tag", {}, {}, -1, {}},
        {"MESSAGE", sipOf(b.id), {}, "text/plain", "plain text", {}, {}, -1, {}},
        {"MESSAGE", bContact, bTagged, "text/plain", "plain text with a To tag", {}, {}, -1, {}},
        {"INVITE", sipOf(b.id), {}, "application/sdp", "v=0\r\n", {}, {}, -1, {}},
        {"INVITE", bContact, bTagged, "application/sdp", "v=0\r\n", {}, {}, -1, {}},
        {"INFO", bContact, bTagged, "application/app_info+json", "{}", {}, {}, -1, {}},
    };
    const std::size_t before = fromUsers(*b.phone).size();
    for (const auto& r : attempts) {
        auto o = sendAndWait(*a.phone, r, both);
        EXPECT_EQ(o->code, 403) << r.method << " " << r.target << " " << r.contentType;
        EXPECT_EQ(o->reason, "ERROR_00221") << r.method << " " << r.target;
    }
    // Nor do uploads and forwards over HTTP.
    const httplib::MultipartFormDataItems audio{{"audio", oltest::amrFile(200, 1), "a.amr", "audio/amr"}};
    const httplib::MultipartFormDataItems picture{{"image", oltest::tinyPng(), "p.png", "application/octet-stream"}};
    EXPECT_EQ(error(oltest::api(server, "chat_uploadaudio", {{"token", a.token}, {"friendId", b.id}, {"type", "1"}}, audio)),
              "ERROR_00221");
    EXPECT_EQ(error(oltest::api(server, "UploadPicture", {{"token", a.token}, {"friendId", b.id}, {"type", "3"}}, picture)),
              "ERROR_00221");
    EXPECT_EQ(error(oltest::api(server, "chat_chat", {{"token", a.token}, {"toUserId", b.id}, {"type", "32"}, {"content", "{}"}})),
              "ERROR_00221");
    const json history = oltest::api(server, "chat_list", {{"token", b.token}, {"friendId", a.id}, {"count", "20"}});
    EXPECT_EQ(history.value("chats", json::array()).size(), 0u) << history;
    // ...and the other way: the one who blocked reaches the blocked no more either.
    auto back = sendAndWait(*b.phone, {"INVITE", sipOf(a.id), {}, "application/sdp", "v=0\r\n", {}, {}, -1, {}}, both);
    EXPECT_EQ(back->code, 403);
    EXPECT_EQ(back->reason, "ERROR_00222");

    // The call's own requests still pass both ways, inside its dialog.
    const std::string aTo = "<" + sipOf(a.id) + ">;tag=" + call->fromTag;
    auto info = sendAndWait(*b.phone, {"INFO", contactUri(*a.phone), aTo, "application/app_info+json", "{\"type\":301}",
                                       call->callId, call->toTag, 1, {}},
                            both);
    EXPECT_EQ(info->code, 200);
    auto bye = sendAndWait(*a.phone, {"BYE", bContact, "<" + sipOf(b.id) + ">;tag=" + call->toTag, {}, {}, call->callId,
                                      call->fromTag, 3, {}},
                           both);
    EXPECT_EQ(bye->code, 200);
    std::vector<std::string> bGot;
    for (const auto& in : fromUsers(*b.phone))
        bGot.push_back(in.method);
    EXPECT_EQ(std::vector<std::string>(bGot.begin() + long(before), bGot.end()), std::vector<std::string>{"BYE"});
}

// The edge keeps the black list's answer for a pair while the list stays as it was: each change of the list
// (the callee's, the caller's, a removal) holds for the next INVITE, and every INVITE after it (the second of
// each turn goes on the kept answer).
TEST_F(SipEdgeRights, EachChangeOfTheBlackListHoldsForTheNextCall)
{
    Person a = person(), b = person();
    std::vector<SipTestPhone*> both{a.phone.get(), b.phone.get()};
    auto call = [&](Person& from, Person& to) {
        auto o = sendAndWait(*from.phone, {"INVITE", sipOf(to.id), {}, "application/sdp", "v=0\r\n", {}, {}, 1, {}}, both);
        if (o->code == 200) {
            auto bye = sendAndWait(*from.phone, {"BYE", contactUri(*to.phone), "<" + sipOf(to.id) + ">;tag=" + o->toTag, {}, {},
                                                 o->callId, o->fromTag, 2, {}},
                                   both);
            EXPECT_EQ(bye->code, 200);
        }
        return o->code == 200 ? std::string("200") : std::to_string(o->code) + " " + o->reason;
    };
    struct Turn {
        const char* change; // the API call before the turn ("" for none)
        Person* by;
        std::string aToB, bToA; // what each side's INVITE gets
    };
    const Turn turns[] = {
        {"", nullptr, "200", "200"},
        {"AddBlackList", &b, "403 ERROR_00221", "403 ERROR_00222"},
        {"RemoveBlackList", &b, "200", "200"},
        {"AddBlackList", &a, "403 ERROR_00222", "403 ERROR_00221"},
        {"RemoveBlackList", &a, "200", "200"},
    };
    for (const Turn& t : turns) {
        SCOPED_TRACE(std::string(t.change) + (t.by == &a ? " by the caller" : t.by ? " by the callee" : ""));
        if (t.by) {
            const std::string other = t.by == &a ? b.id : a.id;
            ASSERT_EQ(oltest::api(server, t.change, {{"token", t.by->token}, {"blackId", other}}).value("result", -1), 0);
        }
        for (int attempt = 0; attempt < 2; ++attempt) {
            EXPECT_EQ(call(a, b), t.aToB) << "attempt " << attempt;
            EXPECT_EQ(call(b, a), t.bToA) << "attempt " << attempt;
        }
    }
}

TEST_F(SipEdgeRights, ARequestInsideADialogReachesOnlyThatDialogsOtherSide)
{
    Person a = person(), b = person(), victim = person(), stranger = person();
    std::vector<SipTestPhone*> all{a.phone.get(), b.phone.get(), victim.phone.get(), stranger.phone.get()};

    // A request with a To tag of no dialog the edge saw, to an address and port the victim's binding holds:
    // routed by its user ("nobody"), it reaches nobody.
    const std::string victimContact = contactUri(*victim.phone);
    const std::string port = victimContact.substr(victimContact.rfind(':') + 1, victimContact.find(';') - victimContact.rfind(':') - 1);
    const std::string nobody = "sip:nobody@127.0.0.1:" + port + ";transport=tcp";
    const std::string tagged = "<sip:nobody@127.0.0.1>;tag=0011223344556677";
    for (const char* method : {"MESSAGE", "INFO", "INVITE", "BYE"}) {
        auto o = sendAndWait(*stranger.phone, {method, nobody, tagged, "text/plain", "scan", {}, {}, -1, {}}, all);
        EXPECT_GE(o->code, 400) << method;
    }
    EXPECT_TRUE(fromUsers(*victim.phone).empty()) << fromUsers(*victim.phone)[0].method << " reached the victim";

    // A real dialog: INVITE answered, then ACK, re-INVITE, INFO and BYE inside it, from both sides. Each goes to
    // the other side, whatever host its Request-URI names.
    auto invite = sendAndWait(*a.phone, {"INVITE", sipOf(b.id), {}, "application/sdp", "v=0\r\n", {}, {}, 1, {}}, all);
    ASSERT_EQ(invite->code, 200);
    const std::string toB = "<" + sipOf(b.id) + ">;tag=" + invite->toTag;
    const std::string toA = "<" + sipOf(a.id) + ">;tag=" + invite->fromTag;
    ASSERT_TRUE(a.phone->sendStateless({"ACK", contactUri(*b.phone), toB, {}, {}, invite->callId, invite->fromTag, 1, {}}, edge));
    ASSERT_TRUE(SipTestPhone::pumpUntil(all, [&] { return fromUsers(*b.phone).size() == 2; }));
    auto reinvite = sendAndWait(*a.phone, {"INVITE", contactUri(*b.phone), toB, "application/sdp", "v=0\r\n", invite->callId,
                                           invite->fromTag, 2, {}},
                                all);
    EXPECT_EQ(reinvite->code, 200);
    auto infoFromB = sendAndWait(*b.phone, {"INFO", contactUri(*a.phone), toA, "application/app_info+json", "{}",
                                            invite->callId, invite->toTag, 1, {}},
                                 all);
    EXPECT_EQ(infoFromB->code, 200);
    // Inside the dialog, a Request-URI naming the victim's address still reaches only the other side.
    auto infoToVictim = sendAndWait(*a.phone, {"INFO", victimContact, toB, "application/app_info+json", "{}", invite->callId,
                                               invite->fromTag, 3, {}},
                                    all);
    EXPECT_EQ(infoToVictim->code, 200);
    auto bye = sendAndWait(*b.phone, {"BYE", contactUri(*a.phone), toA, {}, {}, invite->callId, invite->toTag, 2, {}}, all);
    EXPECT_EQ(bye->code, 200);

    auto methods = [](SipTestPhone& p) {
        std::vector<std::string> out;
        for (const auto& in : fromUsers(p))
            out.push_back(in.method);
        return out;
    };
    EXPECT_EQ(methods(*b.phone), (std::vector<std::string>{"INVITE", "ACK", "INVITE", "INFO"}));
    EXPECT_EQ(methods(*a.phone), (std::vector<std::string>{"INFO", "BYE"}));
    EXPECT_TRUE(fromUsers(*victim.phone).empty());
    // The dialog has ended: its tags open nothing any more (routed by the user part of the Request-URI,
    // which names nobody registered).
    auto late = sendAndWait(*a.phone, {"INFO", nobody, toB, "application/app_info+json", "{}", invite->callId,
                                       invite->fromTag, 4, {}},
                            all);
    EXPECT_EQ(late->code, 480);
    EXPECT_TRUE(fromUsers(*victim.phone).empty());
}

// The session description of a call marked for a relay path: one relay candidate with server key `key` under
// session key `session`.
std::string relayOffer(std::uint32_t session, std::uint32_t key)
{
    return "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\nm=audio 4000 RTP/AVP 0\r\n"
           "a=relay-cand:1 udp 127.0.0.1 4000 private " +
           std::to_string(key) + " " + std::to_string(session) + "\r\n";
}
const std::vector<std::pair<std::string, std::string>> kRelayMark{{"P-KTRL-Flag", "GSLBRelayPath"}};

// An edge whose budget is 300 requests refilled by one in 1,000 s: what passes of a flood is the burst, however long
// the machine takes to read it (at 50 a second, a request read 20 ms after the one before finds a new one).
constexpr int kFloodBurst = 300;
struct SipEdgeFlood : SipEdgeRights {
    SipEdgeFlood() : SipEdgeRights({{"OL_DEVSERVER_SIP_RATE", "0.001/" + std::to_string(kFloodBurst)}}) {}
};

TEST_F(SipEdgeFlood, AFloodOfOneUsersCallsIsRefusedAndLosesNobodyElsesCallOrRelaySetUp)
{
    Person a = person(), b = person(), flooder = person(), target = person();
    std::vector<SipTestPhone*> pair{a.phone.get(), b.phone.get()};
    constexpr std::uint32_t kSession = 4242001, kKey = 4242002;
    auto call = sendAndWait(*a.phone, {"INVITE", sipOf(b.id), {}, "application/sdp", relayOffer(kSession, kKey), {}, {}, 1,
                                       kRelayMark},
                            pair);
    ASSERT_EQ(call->code, 200);
    auto relayKeys = [&] { return server.get("/test/relay").value("keys", json::array()); };
    auto known = [&](std::uint32_t k) {
        const json keys = relayKeys();
        return std::find(keys.begin(), keys.end(), json(k)) != keys.end();
    };
    ASSERT_TRUE(known(kSession) && known(kKey));

    // More marked INVITEs from one user than the edge's tables hold, as fast as it takes them.
    constexpr int kFlood = 12000;
    auto answered = flooder.phone->send({"OPTIONS", sipOf(target.id), {}, {}, {}, {}, {}, -1, {}}, edge);
    for (int i = 0; i < kFlood; ++i) {
        flooder.phone->sendStateless({"INVITE", sipOf(target.id), {}, "application/sdp",
                                      relayOffer(5000000 + std::uint32_t(i), 6000000 + std::uint32_t(i)), {}, {}, 1,
                                      kRelayMark},
                                     edge);
        if (i % 200 == 0)
            flooder.phone->pump();
    }
    // The edge took the flood in order: an answer to a request sent after it means it has read it all.
    auto last = flooder.phone->send({"OPTIONS", sipOf(target.id), {}, {}, {}, {}, {}, -1, {}}, edge);
    ASSERT_TRUE(SipTestPhone::pumpUntil({flooder.phone.get(), target.phone.get()},
                                        [&] { return last->done && answered->done; }, 120000));
    EXPECT_EQ(last->code, 503) << "the flooder is over its budget";
    EXPECT_EQ(last->retryAfter, "1");
    EXPECT_EQ(answered->code, 200) << "the flooder's first request went through";
    // The edge passed the flood on before it answered the last request: the burst's INVITEs (the first OPTIONS
    // took one) are on their way to the target, and none after them.
    auto invitesOfFlood = [&] {
        int n = 0;
        for (const auto& in : target.phone->received())
            n += in.method == "INVITE" && in.fromUser == flooder.id ? 1 : 0;
        return n;
    };
    EXPECT_TRUE(SipTestPhone::pumpUntil({flooder.phone.get(), target.phone.get()},
                                        [&] { return invitesOfFlood() >= kFloodBurst - 1; }, 120000));
    EXPECT_EQ(invitesOfFlood(), kFloodBurst - 1) << "only the burst passed";

    // The call set up before the flood keeps its relay keys and its end is told to both sides.
    EXPECT_TRUE(known(kSession) && known(kKey)) << "the relay set-up of the call was lost";
    auto bye = sendAndWait(*a.phone, {"BYE", contactUri(*b.phone), "<" + sipOf(b.id) + ">;tag=" + call->toTag, {}, {},
                                      call->callId, call->fromTag, 2, {}},
                           pair);
    EXPECT_EQ(bye->code, 200);
    auto callEndNotice = [](SipTestPhone& p) {
        for (const auto& in : p.received())
            if (in.fromUser == oltest::kServiceSender && in.body.find("419") != std::string::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(SipTestPhone::pumpUntil(pair, [&] { return callEndNotice(*a.phone) && callEndNotice(*b.phone); }))
        << "the call's end was lost";
    // Another user is not held back by the flooder's budget.
    auto other = sendAndWait(*b.phone, {"MESSAGE", sipOf(a.id), {}, "text/plain", "still here", {}, {}, -1, {}}, pair);
    EXPECT_EQ(other->code, 200);
}

TEST_F(SipEdgeRights, OverItsBudgetAUserIsToldToRetryInBothForms)
{
    oltest::SipDevServer tight(sipedge::kSalt, 30000, {{"OL_DEVSERVER_SIP_RATE", "1/3"}});
    ASSERT_TRUE(tight.isReady()) << tight.errorLog();
    const std::string tightEdge = "127.0.0.1:" + std::to_string(tight.edgePort());
    for (bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        pjsip_cfg()->use_sip_bin = binary;
        SipTestPhone p(tight.createAccount("secret"), "secret");
        auto reg = p.registerAt(tightEdge);
        ASSERT_TRUE(SipTestPhone::pumpUntil({&p}, [&] { return reg->done; }));
        ASSERT_EQ(reg->code, 200);
        std::vector<int> codes;
        std::string retryAfter;
        for (int i = 0; i < 10; ++i) {
            auto m = p.send("MESSAGE", sipOf("nobody"), "text/plain", "x", tightEdge);
            ASSERT_TRUE(SipTestPhone::pumpUntil({&p}, [&] { return m->done; }));
            codes.push_back(m->code);
            if (m->code == 503)
                retryAfter = m->retryAfter;
        }
        EXPECT_EQ(codes[0], 480) << "within the budget: routed";
        EXPECT_NE(std::find(codes.begin(), codes.end(), 503), codes.end());
        EXPECT_EQ(retryAfter, "1");
    }
}

} // namespace
