// Drift bottles at the service as an outside client sees them: a voice or video chat message to the sea's peer
// id "-100" is kept on the sender's bottle list ("[语音]", "[视频]") and reaches nobody, neither as a chat record
// nor as a bottle someone fishes; the fixture bottles of three people in three cities land on a user's list or in
// the sea.
#include "service_fixture.h"
#include "test_media.h"

#include <set>

namespace oltest::service {
namespace {

struct Bottles : Service {
    httplib::Result upload(const std::string& endpoint, const httplib::MultipartFormDataItems& items)
    {
        return client()->Post(("/api/" + endpoint).c_str(), items);
    }
    json list(const Account& a) { return call("piao_list", {{"token", a.token}, {"firstNumber", "0"}, {"countNumber", "20"}}); }
    static std::vector<std::string> contents(const json& page)
    {
        std::vector<std::string> out;
        for (const json& b : page.value("historys", json::array()))
            out.push_back(b["ktrlTextMsg"].value("content", ""));
        return out;
    }
};

TEST_F(Bottles, VoiceAndVideoToTheSeaStayOnTheSendersListAndReachNobody)
{
    const Account sender = account(), fisher = account();
    ASSERT_FALSE(sender.token.empty() || fisher.token.empty());
    httplib::MultipartFormDataItems voice{{"token", sender.token, "", ""}, {"friendId", "-100", "", ""},
                                          {"type", "1", "", ""}, {"length", "3", "", ""}, {"tid", "bottle-voice", "", ""},
                                          {"audio", oltest::amrFile(3000, 1), "voice", "multipart/form-data"}};
    auto sent = upload("chat_uploadaudio", voice);
    ASSERT_TRUE(sent);
    ASSERT_EQ(sent->status, 200) << sent->body;
    EXPECT_FALSE(json::parse(sent->body).value("audioUrl", "").empty());
    httplib::MultipartFormDataItems video{{"token", sender.token, "", ""}, {"friendId", "-100", "", ""},
                                          {"vlength", "4", "", ""}, {"ratio", "640_480", "", ""},
                                          {"video", oltest::movieFile(20000, 2), "video", "multipart/form-data"},
                                          {"image", oltest::tinyPng(), "image", "multipart/form-data"}};
    sent = upload("UploadVideo", video);
    ASSERT_TRUE(sent);
    ASSERT_EQ(sent->status, 200) << sent->body;

    const json page = list(sender);
    EXPECT_EQ(contents(page), (std::vector<std::string>{"[视频]", "[语音]"})) << page.dump();
    ASSERT_EQ(page["historys"].size(), 2u);
    EXPECT_EQ(page["historys"][1]["media"].value("length", 0), 3);
    EXPECT_EQ(page["historys"][0]["media"].value("length", 0), 4);
    EXPECT_FALSE(page["historys"][0]["media"].value("pic", "").empty());

    // Nobody got a chat message, and the sea gives neither bottle to another user.
    EXPECT_TRUE(call("chat_list", {{"token", sender.token}, {"friendId", "-100"}, {"count", "10"}}).value("chats", json::array()).empty());
    EXPECT_NE(call("piao_fetch", {{"token", fisher.token}}).value("status", 0), 200);
    EXPECT_TRUE(contents(list(fisher)).empty());
    // A voice message to a person is still a chat message, not a bottle.
    voice[1] = {"friendId", fisher.id, "", ""};
    voice[4] = {"tid", "person-voice", "", ""};
    sent = upload("chat_uploadaudio", voice);
    ASSERT_TRUE(sent);
    ASSERT_EQ(sent->status, 200) << sent->body;
    EXPECT_EQ(list(sender)["historys"].size(), 2u);
    EXPECT_EQ(call("chat_list", {{"token", fisher.token}, {"friendId", sender.id}, {"count", "10"}}).value("chats", json::array()).size(), 1u);
}

TEST_F(Bottles, FixtureBottlesComeFromThreeCitiesToTheListOrTheSea)
{
    const Account holder = account(), fisher = account();
    ASSERT_FALSE(holder.id.empty() || fisher.id.empty());
    const json seeded = server.post("/test/fixtures/bottles", {{"userId", holder.id}});
    ASSERT_EQ(seeded.value("added", 0), 3) << seeded.dump();
    EXPECT_EQ(server.post("/test/fixtures/bottles", {{"userId", holder.id}}).value("added", -1), 0) << "once per user";
    const json page = list(holder);
    ASSERT_EQ(page["historys"].size(), 3u) << page.dump();
    std::set<std::string> cities, throwers;
    bool marker = false, xml = false;
    for (const json& b : page["historys"]) {
        cities.insert(b["ip"].value("city", ""));
        throwers.insert(std::to_string(b.value("userId", 0LL)));
        EXPECT_FALSE(b["userInfo"].value("picUrl", "").empty());
        const std::string content = b["ktrlTextMsg"].value("content", "");
        marker = marker || content.find("<emoj></emoj>") != std::string::npos;
        xml = xml || content.rfind("<msg>", 0) == 0;
    }
    EXPECT_EQ(cities.size(), 3u);
    EXPECT_EQ(throwers.size(), 3u);
    EXPECT_TRUE(marker && xml);

    // In the sea, each is fished once.
    ASSERT_EQ(server.post("/test/fixtures/bottles", {{"userId", fisher.id}, {"sea", true}}).value("added", 0), 3);
    std::set<std::string> fished;
    for (json r = call("piao_fetch", {{"token", fisher.token}}); r.value("status", 0) == 200;
         r = call("piao_fetch", {{"token", fisher.token}}))
        fished.insert(r["bottle"].value("id", ""));
    EXPECT_EQ(fished.size(), 3u);
    EXPECT_EQ(list(fisher)["historys"].size(), fished.size());
}

} // namespace
} // namespace oltest::service
