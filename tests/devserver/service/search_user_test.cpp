// "SearchUser" as the search screen sees it, over the discovery fixtures: a stranger is found by number without
// a relation, a person sharing a confirmed relative with the caller with relation 1, a person whose number is
// only on the profile is found through that shared family alone (from 1), an unknown number is ERROR_00001 and
// a text with letters is refused. The fixtures also give the may-know list its twelve and people nearby six (to a
// phone not signed in too); the configured default portraits are served.
#include "service_fixture.h"

namespace {

using namespace oltest::service;

TEST_F(Service, SearchUserTellsASharedRelativeAndHowThePersonWasFound)
{
    const Account me = account();
    const Account other = account();
    ASSERT_FALSE(me.token.empty());
    ASSERT_EQ(server.post("/test/fixtures/relatives", json{{"userId", me.id}}).value("added", 0), 41);
    const json seeded = server.post("/test/fixtures/discovery", json{{"userId", me.id}});
    ASSERT_EQ(seeded.value("strangerMobiles", json::array()).size(), 4u) << seeded.dump();
    ASSERT_EQ(seeded.value("mayknow", json::array()).size(), 12u) << seeded.dump();
    ASSERT_EQ(seeded.value("nearby", json::array()).size(), 6u) << seeded.dump();
    // OTHER shares the forty relatives with me.
    ASSERT_EQ(server.post("/test/fixtures/relatives", json{{"userId", other.id}}).value("added", 0), 41);
    const json otherDetail = call("AccountDetail", {{"token", other.token}});
    const std::string otherMobile = otherDetail.value("user", json::object()).value("mobileNo", "");
    ASSERT_FALSE(otherMobile.empty()) << otherDetail.dump();

    const std::string stranger = seeded["strangerMobiles"][0];
    const struct {
        const char* name;
        std::string query;
        std::string type;
        std::string error; // empty: found
        int relation, from;
    } cases[] = {
        {"a stranger", stranger, "2", "", 0, 0},
        {"a person sharing a relative", otherMobile, "2", "", 1, 0},
        {"the same person by id", other.id, "1", "", 1, 0},
        {"a may-know person's number only on the profile", "13600000012", "2", "", 1, 1},
        {"an unknown number", "13311112222", "2", "ERROR_00001", 0, 0},
        {"a text with letters", "abc123", "2", "ERROR_00015", 0, 0},
    };
    for (const auto& c : cases) {
        const json r = call("SearchUser", {{"token", me.token}, {"type", c.type}, {"queryParam", c.query}});
        if (!c.error.empty()) {
            EXPECT_EQ(error(r), c.error) << c.name;
            continue;
        }
        ASSERT_TRUE(r.contains("user")) << c.name << r.dump();
        EXPECT_EQ(r.value("relation", -1), c.relation) << c.name;
        EXPECT_EQ(r.value("from", -1), c.from) << c.name;
    }

    const json mayknow = call("mayknow", {{"token", me.token}, {"firstNumber", "0"}, {"countNumber", "500"}});
    EXPECT_GE(mayknow.value("mayknows", json::array()).size(), 12u) << mayknow.dump();
    const json nearby = call("mask_list", {{"token", me.token}, {"firstNumber", "0"}, {"countNumber", "40"}, {"area", seeded.value("area", "")}});
    EXPECT_GE(nearby.value("masks", json::array()).size(), 6u) << nearby.dump();
    // A phone that is not signed in asks without a token and is shown the people of the place it names; a token
    // that names nobody is refused.
    const json anyone = call("mask_list", {{"firstNumber", "0"}, {"countNumber", "40"}, {"area", seeded.value("area", "")}});
    EXPECT_FALSE(anyone.contains("error_code")) << anyone.dump();
    EXPECT_GE(anyone.value("masks", json::array()).size(), 6u) << anyone.dump();
    EXPECT_EQ(error(call("mask_list", {{"token", "nobody"}, {"firstNumber", "0"}, {"countNumber", "40"}, {"area", seeded.value("area", "")}})),
              "ERROR_00003");
}

// The default portraits the configuration names are served in every size, as pictures.
TEST_F(Service, TheConfiguredDefaultPortraitsAreServed)
{
    const auto config = client()->Get("/config");
    ASSERT_TRUE(config);
    const json c = json::parse(config->body).value("config", json::object());
    const std::string base = c.value("PortraitsUrl", "");
    ASSERT_FALSE(base.empty());
    const std::string path = base.substr(base.find("/portraits/"));
    for (const char* key : {"PortraitMale", "PortraitFemale", "PortraitDefault"})
        for (const char* size : {"_src", "_tel_s"}) {
            std::string file = c.value(key, "");
            file.replace(file.rfind("_src"), 4, size);
            const auto got = client()->Get((path + file).c_str());
            ASSERT_TRUE(got) << file;
            EXPECT_EQ(got->status, 200) << file;
            EXPECT_EQ(got->get_header_value("Content-Type"), "image/png") << file;
            EXPECT_EQ(got->body.substr(1, 3), "PNG") << file;
        }
}

} // namespace
