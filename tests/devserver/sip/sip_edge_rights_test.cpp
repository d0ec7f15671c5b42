// Who may reach whom through devserver, as outside clients see it over the HTTP API and the SIP edge: a group's
// chat, members and quiz are its members' only.
#include "sip_edge_fixture.h"
#include "test_pictures.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using json = nlohmann::json;
using oltest::SipTestPhone;

// A person of the service: an account made through the client's registration steps, its login token, and a
// phone that registers at the edge as that account.
struct Person {
    std::string id, token;
    std::unique_ptr<SipTestPhone> phone;
};

struct SipEdgeRights : sipedge::SipEdgeFixture {
    Person person(bool registered = true)
    {
        const std::string mobile = "138" + std::to_string(10000000 + ++mobiles_);
        const auto login = server.registerMobile(mobile, "secret1");
        EXPECT_FALSE(login.userId.empty() || login.token.empty());
        Person p{login.userId, login.token, std::make_unique<SipTestPhone>(login.userId, "secret1")};
        if (registered) {
            EXPECT_EQ(registerPhone(*p.phone), 200);
        }
        return p;
    }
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
    int mobiles_ = 0;
};

TEST_F(SipEdgeRights, AGroupsChatMembersAndQuizAreItsMembersOnly)
{
    Person owner = person(), member = person(), outsider = person();
    const std::string group = "7301";
    server.post("/test/groups/seed", {{"groupId", group}, {"members", {owner.id, member.id}}});
    ASSERT_EQ(server.api("gpc_chat", {{"token", member.token}, {"groupId", group}, {"type", "30"}, {"content", "ours"}})
                  .value("result", -1),
              0);
    const json history = server.api("gpc_chatlist", {{"token", member.token}, {"groupId", group}, {"countNumber", "40"}});
    ASSERT_EQ(history.value("chats", json::array()).size(), 1u);
    const std::string tid = history["chats"][0].value("tid", "");

    const httplib::MultipartFormDataItems audio{{"audio", "#!AMR\n", "a.amr", "audio/amr"}};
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
        const json answer = server.api(c.endpoint, fields, c.files);
        EXPECT_EQ(error(answer), c.refusal) << c.endpoint << ": " << answer;
        EXPECT_FALSE(answer.contains("chats") || answer.contains("groupusers")) << c.endpoint;
    }
    // Nothing of the outsider's reached the group: the members' history is as it was, not played.
    const json after = server.api("gpc_chatlist", {{"token", owner.token}, {"groupId", group}, {"countNumber", "40"}});
    ASSERT_EQ(after.value("chats", json::array()).size(), 1u) << after;
    EXPECT_NE(after["chats"][0].value("isPlay", 0), 1);
    // The members themselves are served.
    EXPECT_TRUE(error(server.api("gpc_gpusers", {{"token", member.token}, {"groupId", group}})).empty());
    EXPECT_TRUE(error(server.api("qas_devote", {{"token", member.token}, {"groupId", group}})).empty());
    EXPECT_TRUE(error(server.api("chat_uploadaudio", {{"token", member.token}, {"groupId", group}, {"type", "6"}}, audio))
                    .empty());
}

} // namespace
