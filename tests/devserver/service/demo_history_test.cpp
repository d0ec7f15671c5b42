// The demo user's history as a client signed in as the demo user meets it: devserver started for users (no test
// hooks) seeds it, the chat, group and quiz endpoints page and serve it as any other history, its pictures,
// voice clip, movie and card page are there, and a second start on the same data keeps it (no second copy, the
// user's marks kept) while its addresses follow the new ports; a data folder of an older devserver, whose chat
// records and calls are not filed by conversation, is filed at start and served whole.
#include "child_process.h"
#include "clone_paths.h"
#include "wait.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

using json = nlohmann::json;
using oltest::waitUntil;

// devserver as users start it, on a data folder that outlives it.
class PlainServer {
public:
    explicit PlainServer(const std::string& dir)
    {
        const std::string out = dir + "/out-" + std::to_string(++starts_) + ".log";
        process_ = std::make_unique<oltest::ChildProcess>(oltest::binaryPath("devserver/devserver"),
                                                          std::vector<std::string>{"--port", "0", "--data", dir + "/data"},
                                                          out, dir + "/err.log");
        waitUntil(
            [&] {
                const std::string text = oltest::readTextFile(out);
                std::smatch m;
                if (std::regex_search(text, m, std::regex("devserver tls 127\\.0\\.0\\.1:(\\d+)")))
                    tls_ = std::stoi(m[1]);
                if (std::regex_search(text, m, std::regex("devserver demo user (\\S+) (\\S+)"))) {
                    passport_ = m[1];
                    password_ = m[2];
                }
                if (std::regex_search(text, m, std::regex("listening 127\\.0\\.0\\.1:(\\d+)")))
                    port_ = std::stoi(m[1]);
                return port_ > 0 || process_->exited();
            },
            60000);
    }

    int port() const { return port_; }
    int tlsPort() const { return tls_; }
    const std::string& passport() const { return passport_; }
    const std::string& password() const { return password_; }

    json call(const std::string& endpoint, const httplib::Params& fields)
    {
        httplib::Client c("127.0.0.1", port_);
        c.set_read_timeout(30, 0);
        auto r = c.Post(("/api/" + endpoint).c_str(), fields);
        return r ? json::parse(r->body, nullptr, false) : json();
    }

private:
    static inline int starts_ = 0;
    std::unique_ptr<oltest::ChildProcess> process_;
    int port_ = 0, tls_ = 0;
    std::string passport_, password_;
};

// The whole history with one peer, page by page from the newest back, as a client pulls it.
std::vector<json> wholeHistory(PlainServer& s, const std::string& token, const std::string& peer)
{
    std::vector<json> all;
    json page = s.call("chat_list", {{"token", token}, {"friendId", peer}, {"count", "20"}}).value("chats", json::array());
    for (int pages = 0; !page.empty() && pages < 50; ++pages) {
        all.insert(all.begin(), page.begin(), page.end());
        page = s.call("chat_list", {{"token", token}, {"friendId", peer}, {"lastTid", all.front().value("tid", "")}, {"count", "20"}})
                   .value("chats", json::array());
    }
    return all;
}

std::string download(const std::string& url, int* status)
{
    std::smatch m;
    *status = 0;
    if (!std::regex_match(url, m, std::regex("http://127\\.0\\.0\\.1:(\\d+)(/.*)")))
        return {};
    httplib::Client c("127.0.0.1", std::stoi(m[1]));
    c.set_read_timeout(30, 0); // a sanitised server on a loaded machine may take longer than the library's 5 s
    auto r = c.Get(m[2].str().c_str());
    *status = r ? r->status : -1;
    return r ? r->body : std::string();
}

TEST(DemoHistory, SeededForUsersServedAsAnyHistoryAndKeptOverARestart)
{
    oltest::TempDir dir("ol-demo-history");
    ASSERT_TRUE(dir.ok());
    std::string token, mother, tidDeleted;
    std::size_t total = 0, recommendedCount = 0;
    {
        PlainServer s(dir.path());
        ASSERT_GT(s.port(), 0) << oltest::readTextFile(dir.path() + "/err.log");
        ASSERT_FALSE(s.passport().empty()) << "the demo user is announced";
        const json login = s.call("Login", {{"passport", s.passport()}, {"password", s.password()}});
        token = login.value("token", "");
        ASSERT_FALSE(token.empty()) << login.dump();

        // The family: four relatives, each with a mobile number, none named twice.
        const json contacts = s.call("GetContacts", {{"token", token}}).value("contacts", json::array());
        std::set<std::string> relatives;
        for (const json& c : contacts) {
            relatives.insert(c.value("rname", ""));
            EXPECT_FALSE(c.value("friendMobile", "").empty()) << c.dump();
            if (c.value("rname", "") == "102")
                mother = std::to_string(c.value("friendId", 0LL));
        }
        EXPECT_EQ(relatives, (std::set<std::string>{"102", "101", "209", "113"})) << "妈妈, 爸爸, 妹妹 and 舅舅 as role codes";
        ASSERT_FALSE(mother.empty()) << "the relative 妈妈";
        // The discover page has its recommended people besides the others of the history.
        recommendedCount = s.call("rcmlist", {{"token", token}, {"firstNumber", "0"}, {"countNumber", "100"}}).value("recommend", json::array()).size();
        EXPECT_GE(recommendedCount, 60u);

        // The newest page, then pages of older rows before it: contiguous, ascending, every row kind.
        const json newest = s.call("chat_list", {{"token", token}, {"friendId", mother}, {"count", "8"}}).value("chats", json::array());
        ASSERT_EQ(newest.size(), 8u);
        EXPECT_NE(newest.back().value("content", "").find("晚上视频吗"), std::string::npos);
        const json older = s.call("chat_list", {{"token", token}, {"friendId", mother}, {"lastTid", newest.front().value("tid", "")}, {"count", "20"}})
                               .value("chats", json::array());
        ASSERT_EQ(older.size(), 20u);
        EXPECT_LT(older.back().value("createAt", 0LL), newest.front().value("createAt", 0LL));
        const std::vector<json> all = wholeHistory(s, token, mother);
        total = all.size();
        EXPECT_GE(total, 90u) << "60 older texts besides the rows of every kind";
        std::set<int> types;
        std::set<std::string> tids;
        for (std::size_t i = 0; i < all.size(); ++i) {
            types.insert(all[i].value("type", -1));
            tids.insert(all[i].value("tid", ""));
            if (i > 0) {
                EXPECT_LE(all[i - 1].value("createAt", 0LL), all[i].value("createAt", 0LL)) << "ascending";
            }
        }
        EXPECT_EQ(tids.size(), all.size()) << "no row twice across pages";
        for (int t : {1, 2, 3, 4, 9, 10, 11, 12, 13, 14, 30, 31, 32, 33, 50, 51, 52, 53})
            EXPECT_TRUE(types.count(t)) << "row kind " << t;
        EXPECT_GT(all.back().value("createAt", 0LL) - all.front().value("createAt", 0LL), 5LL * 24 * 3600 * 1000)
            << "over several days";

        // What the rows point at is there: drawn pictures, the voice clip, the movie, the card's TLS page.
        for (const json& r : all) {
            const int type = r.value("type", -1);
            int status = 0;
            if (type == 2 || type == 3 || type == 31) {
                const std::string png = download(type == 2 ? r.value("content", "") : r.value("pic", ""), &status);
                EXPECT_EQ(status, 200) << r.dump();
                EXPECT_EQ(png.substr(0, 4), "\x89PNG") << r.dump();
            }
            if (type == 4) {
                const std::string amr = download(r.value("content", ""), &status);
                EXPECT_EQ(amr.substr(0, 6), "#!AMR\n");
                EXPECT_EQ((amr.size() - 6) % 32, 0u) << "whole 12.2 kbit/s frames";
                EXPECT_GT(amr.size(), 6u + 32 * 150) << "a clip of seconds";
            }
            if (type == 3) {
                const std::string mp4 = download(r.value("content", ""), &status);
                EXPECT_EQ(status, 200);
                EXPECT_NE(mp4.find("ftyp"), std::string::npos);
            }
            if (type == 13) {
                const json card = json::parse(r.value("content", ""), nullptr, false);
                EXPECT_EQ(card.value("url", ""), "https://127.0.0.1:" + std::to_string(s.tlsPort()) + "/web/activity");
            }
        }

        // The stranger's chat is a conversation beside the mother's; the group has its members, rows and rank.
        const json conversations = s.call("ConvHistoryLs", {{"token", token}, {"firstNumber", "0"}, {"countNumber", "20"}});
        EXPECT_EQ(conversations.value("historys", json::array()).size(), 2u) << conversations.dump();
        EXPECT_NE(conversations.dump().find("陈阿姨"), std::string::npos) << conversations.dump();
        EXPECT_EQ(conversations["unReadMap"], (json{{mother, 2}})) << "what came in the last minutes is unread";
        std::string group;
        for (const json& d : s.call("gpc_gpmine", {{"token", token}, {"firstNumber", "0"}, {"countNumber", "20"}}).value("groups", json::array()))
            if (d["group"].value("name", "") == "张家亲友群")
                group = std::to_string(d["group"].value("id", 0LL));
        ASSERT_FALSE(group.empty());
        EXPECT_EQ(s.call("gpc_gpusers", {{"token", token}, {"groupId", group}, {"firstNumber", "0"}, {"countNumber", "20"}}).value("groupusers", json::array()).size(), 6u);
        const json groupRows = s.call("gpc_chatlist", {{"token", token}, {"groupId", group}, {"countNumber", "40"}}).value("chats", json::array());
        EXPECT_EQ(groupRows.size(), 11u);
        EXPECT_EQ(std::count_if(groupRows.begin(), groupRows.end(), [](const json& r) { return r.value("type", -1) == 0; }), 1)
            << "a member's status record";
        const json quiz = s.call("qas_prepare", {{"token", token}, {"groupId", group}});
        EXPECT_EQ(quiz.value("groupScore", 0), 140);
        EXPECT_EQ(quiz.value("groupRank", 0), 2) << quiz.dump();
        EXPECT_EQ(quiz.value("groupCount", 0), 3);

        tidDeleted = all.back().value("tid", "");
        EXPECT_EQ(s.call("chat_delete", {{"token", token}, {"tid", tidDeleted}}).value("result", -1), 0);
    }
    PlainServer again(dir.path());
    ASSERT_GT(again.port(), 0);
    const json login = again.call("Login", {{"passport", again.passport()}, {"password", again.password()}});
    token = login.value("token", "");
    ASSERT_FALSE(token.empty());
    const std::vector<json> all = wholeHistory(again, token, mother);
    EXPECT_EQ(all.size(), total - 1) << "seeded once; the deleted row stays deleted";
    // Portraits, the recommended people's too, follow the new port.
    const json recommended = again.call("rcmlist", {{"token", token}, {"firstNumber", "0"}, {"countNumber", "100"}}).value("recommend", json::array());
    EXPECT_EQ(recommended.size(), recommendedCount) << "seeded once";
    for (const json& p : recommended)
        EXPECT_NE(p.value("picUrl", "").find("127.0.0.1:" + std::to_string(again.port()) + "/fixtures/portrait/"), std::string::npos)
            << p.value("picUrl", "");
    for (const json& c : again.call("GetContacts", {{"token", token}}).value("contacts", json::array()))
        EXPECT_NE(c.value("picture", "").find("127.0.0.1:" + std::to_string(again.port()) + "/"), std::string::npos)
            << c.dump();
    for (const json& r : all) {
        if (r.value("tid", "") == tidDeleted)
            ADD_FAILURE() << "the deleted row came back";
        const std::string url = r.value("type", -1) == 13 ? json::parse(r.value("content", "")).value("url", "") : r.value("content", "");
        if (url.rfind("http", 0) == 0) {
            const int port = r.value("type", -1) == 13 ? again.tlsPort() : again.port();
            EXPECT_NE(url.find("127.0.0.1:" + std::to_string(port) + "/"), std::string::npos) << url;
        }
    }
}

// What the demo user's chats look like from the HTTP API: every person history, the conversation list, the
// group history.
json chatsOf(PlainServer& s)
{
    const std::string token = s.call("Login", {{"passport", s.passport()}, {"password", s.password()}}).value("token", "");
    json out{{"conversations", s.call("ConvHistoryLs", {{"token", token}, {"firstNumber", "0"}, {"countNumber", "100"}})}};
    for (const json& c : out["conversations"].value("historys", json::array())) {
        const std::string peer = std::to_string(c.value("friendId", 0LL));
        out["history"][peer] = wholeHistory(s, token, peer);
    }
    for (const json& d : s.call("gpc_gpmine", {{"token", token}, {"firstNumber", "0"}, {"countNumber", "20"}}).value("groups", json::array())) {
        const std::string group = std::to_string(d["group"].value("id", 0LL));
        out["groups"][group] = s.call("gpc_chatlist", {{"token", token}, {"groupId", group}, {"countNumber", "100"}});
    }
    return out;
}

TEST(DemoHistory, AnOlderDataFolderWithoutTheConversationIndexIsServedWhole)
{
    oltest::TempDir dir("ol-demo-older");
    ASSERT_TRUE(dir.ok());
    json before;
    {
        PlainServer s(dir.path());
        ASSERT_GT(s.port(), 0) << oltest::readTextFile(dir.path() + "/err.log");
        // A forward of the user's own besides the seeded history (which a start on new ports writes again).
        const std::string token = s.call("Login", {{"passport", s.passport()}, {"password", s.password()}}).value("token", "");
        const json first = s.call("ConvHistoryLs", {{"token", token}, {"firstNumber", "0"}, {"countNumber", "1"}});
        const std::string peer = std::to_string(first.value("historys", json::array()).at(0).value("friendId", 0LL));
        ASSERT_EQ(s.call("chat_chat", {{"token", token}, {"type", "31"}, {"groupId", peer}, {"id", "7"}, {"content", "kept"}})
                      .value("result", -1),
                  0);
        before = chatsOf(s);
    }
    ASSERT_GT(before["history"].size(), 1u);
    ASSERT_FALSE(before["groups"].empty());
    // The store as an older devserver left it: entries only, nothing filed under tags.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir.path() + "/data/devserver.db").c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "DROP TABLE tags", nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);

    PlainServer again(dir.path());
    ASSERT_GT(again.port(), 0) << oltest::readTextFile(dir.path() + "/err.log");
    const json after = chatsOf(again);
    // The same records, their addresses following the new ports.
    auto portless = [](const json& j) { return std::regex_replace(j.dump(), std::regex("127\\.0\\.0\\.1:\\d+"), "127.0.0.1:PORT"); };
    for (const char* part : {"history", "groups", "conversations"}) {
        SCOPED_TRACE(part);
        const std::string was = portless(before[part]), is = portless(after[part]);
        EXPECT_TRUE(was == is) << "first difference at " << std::distance(was.begin(), std::mismatch(was.begin(), was.end(), is.begin(), is.end()).first)
                               << " of " << was.size();
    }
}

} // namespace

// The anonymous feed the demo user meets: the fixture's posts newest first, each written under its alias (the
// rows show "来自:" and the alias) or under none; the counts give each post's read count and comments; a read of a
// post's page adds one to its count; the user's own post is on its own list.
TEST(DemoHistory, TheAnonymousFeedCarriesAliasesReadCountsAndComments)
{
    oltest::TempDir dir("ol-demo-anony");
    ASSERT_TRUE(dir.ok());
    PlainServer s(dir.path());
    ASSERT_GT(s.port(), 0) << oltest::readTextFile(dir.path() + "/err.log");
    const std::string token = s.call("Login", {{"passport", s.passport()}, {"password", s.password()}}).value("token", "");
    ASSERT_FALSE(token.empty());
    const json list = s.call("global_list", {{"token", token}, {"type", "0"}, {"countNumber", "20"}}).value("chats", json::array());
    struct Row {
        std::string alias;
        int bAlias;
        long long visits;
        std::size_t comments;
    };
    const std::vector<Row> expected = {{"西湖边的阿姨", 1, 36, 2}, {"太极奶奶", 1, 58, 1}, {"晓梅", 1, 124, 2}, {"", 0, 0, 0}};
    ASSERT_EQ(list.size(), expected.size()) << list.dump();
    httplib::Params counts{{"token", token}};
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].value("aliasName", ""), expected[i].alias) << list[i].dump();
        EXPECT_EQ(list[i].value("bAlias", -1), expected[i].bAlias) << list[i].dump();
        if (i > 0) {
            EXPECT_LT(list[i].value("createAt", 0LL), list[i - 1].value("createAt", 0LL)) << "newest first";
        }
        const std::string id = std::to_string(list[i].value("id", 0LL));
        counts.emplace("objIds", id);
        counts.emplace("categories", "7");
        counts.emplace("objIds", id);
        counts.emplace("categories", "57");
    }
    const auto answer = [&] { return s.call("sharecounts", counts); };
    const json before = answer();
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string id = std::to_string(list[i].value("id", 0LL));
        EXPECT_EQ(before["visits"]["57"].value(id, -1LL), expected[i].visits) << before.dump();
        EXPECT_EQ(before["comments"]["7"].value(id, std::size_t(99)), expected[i].comments) << before.dump();
    }
    // The first post's comments: the second answers the first floor.
    const std::string first = std::to_string(list[0].value("id", 0LL));
    const json comments = s.call("commentlist", {{"token", token}, {"objIds", first}, {"types", "7"}, {"firstNumber", "0"}, {"countNumber", "20"}});
    EXPECT_NE(comments.dump().find("\"toRows\":\"1\""), std::string::npos) << comments.dump();
    // A read of its page counts.
    ASSERT_TRUE(s.call("global_detail", {{"id", first}}).value("obj", json()).is_object());
    EXPECT_EQ(answer()["visits"]["57"].value(first, -1LL), expected[0].visits + 1);
    const json mine = s.call("global_mylist", {{"token", token}, {"countNumber", "20"}}).value("chats", json::array());
    ASSERT_EQ(mine.size(), 1u) << mine.dump();
    EXPECT_EQ(mine[0].value("aliasName", ""), "晓梅");
    // The writers' aliases are theirs: the demo user cannot take one, and keeps the own alias.
    EXPECT_EQ(s.call("ModifyUserAlias", {{"token", token}, {"alias", "西湖边的阿姨"}}).value("error_code", ""), "ERROR_00298");
    EXPECT_EQ(s.call("ModifyUserAlias", {{"token", token}, {"alias", "晓梅"}}).value("error_code", ""), "");
}
