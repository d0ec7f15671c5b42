// Relatives between two cores through devserver: an olcore child (A, on its own data root, driven through
// its command file) and this test process's registry (B). A asks B to be 爸爸 and lists B as waiting; B's
// message box holds the request; B confirms and both lists and files show each other as relatives; a notice
// forged by an ordinary account changes nothing; A deletes B, B loses A by notice and A's store loses the
// messages with B; A's black list survives A's restart and the service refuses B's texts to A.
#include "olcore_child.h"

#include "Base/OLFactory.h"
#include "Helper/OLPersistentHelper.h"
#include "Manager/Model/OLNormalBuddyList.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLBuddyManager.h"
#include "Manager/OLMessageInfoManager.h"
#include "Manager/OLMessageManager.h"
#include "Utils/OLKeyedArchiver.h"

#include <nlohmann/json.hpp>
#include <QObject>
#include <gtest/gtest.h>
#include <httplib.h>

#include <optional>
#include <regex>

namespace {

struct Local : oltest::GuestLocal {
    Local() : GuestLocal("relatives two salt", "ol-relatives-two") {}
};

Local& local() { return oltest::suiteLocal<Local>(); }

// The child A: commands whose answer line is looked for only in what it printed after the command.
// Starts with no output file, so that a child on a folder used before is not taken for logged in by the output
// of the one before.
std::string freshFolder(const std::string& name)
{
    const std::string dir = local().root.path() + "/" + name;
    std::error_code ec;
    std::filesystem::remove(dir + "/out", ec);
    return dir;
}

struct Remote : oltest::OlcoreChild {
    explicit Remote(const std::string& name) : OlcoreChild(freshFolder(name), local().server) {}

    // Runs a command and waits for the first line after it that matches pattern; its groups, empty on time-out.
    std::vector<std::string> ask(const std::string& command, const std::string& pattern, int ms = 20000)
    {
        const std::size_t from = out().size();
        this->command(command);
        return after(from, pattern, ms);
    }
    std::vector<std::string> after(std::size_t from, const std::string& pattern, int ms = 20000)
    {
        return waitLine(pattern, ms, from);
    }
    // Asks for the relatives list until pattern matches it (notices arrive in their own time).
    bool listUntil(const std::string& pattern)
    {
        return oltest::waitUntil([&] { return !ask("buddies", "buddies[^\n]*\n", 5000).empty() &&
                                              std::regex_search(lastList(), std::regex(pattern)); },
                                 20000);
    }
    std::string lastList() const
    {
        const std::string text = out();
        const auto at = text.rfind("buddies");
        return at == std::string::npos ? std::string() : text.substr(at, text.find('\n', at) - at);
    }
    // A stored archive of A's folder, decoded as a list.
    OLList<OLBuddy> stored(const char* file) const
    {
        OLList<OLBuddy> list;
        const auto root = OLArchive::readRoot(QString::fromStdString(this->file("data/Caches/" + userId() + "/" + file)));
        if (root && root->isMap())
            list.initWithCoder(OLArchiveReader(root->toMap()));
        return list;
    }
};

OLBuddyManager* buddies() { return OLFactory::GetInstance()->buddyManager(); }

OLAsyncResult await(const std::function<bool(const OLAsyncCallback&, OLError*)>& start)
{
    std::optional<OLAsyncResult> out;
    OLError error;
    EXPECT_TRUE(start(OLAsyncCallback([&out](const OLAsyncResult& r) { out = r; }), &error)) << error.code();
    EXPECT_TRUE(oltest::waitUntil([&] { return out.has_value(); }, 20000));
    return out.value_or(OLAsyncResult());
}

OLBuddyPtr held(const OLList<OLBuddy>& list, const QString& id)
{
    for (const OLBuddyPtr& b : list.list())
        if (b->friendId() == id)
            return b;
    return nullptr;
}

OLAsyncResult sendText(const QString& to, const QString& text)
{
    OLMessagePtr record;
    return await([&](const OLAsyncCallback& cb, OLError* error) {
        OLFactory::GetInstance()->messageManager()->asyncSendMessageText(to, 1, text, &record, cb, error);
        return bool(record);
    });
}

TEST(RelativesE2ETwoClients, RequestConfirmDeleteAndBlackList)
{
    Local& l = local();
    ASSERT_TRUE(l.ready) << l.server.errorLog();
    const QString b = Local::userId();
    auto a = std::make_unique<Remote>("a");
    ASSERT_FALSE(a->userId().empty()) << a->log();
    const QString aId = a->number();
    const std::string bId = b.toStdString();

    // A asks B to be 爸爸 and lists B as waiting (2).
    ASSERT_FALSE(a->ask("relate " + bId + " 爸爸", "relate (ok|error \\d+)").empty()) << a->log();
    EXPECT_NE(a->out().find("relate ok"), std::string::npos);
    EXPECT_TRUE(a->listUntil(bId + ":2")) << a->lastList();

    // B's message box holds the request, pushed by the service.
    OLMessageInfoPtr request;
    ASSERT_TRUE(oltest::waitUntil([&] {
        for (const OLMessageInfoPtr& e : OLMessageInfoList::getInstance()->messageInfoList())
            if (e->type == 600 && e->friendId == aId)
                request = e;
        return bool(request);
    }, 20000));
    EXPECT_EQ(request->relationType, 2);
    EXPECT_FALSE(request->msgRead);

    // B confirms: both sides hold each other as relatives (1), in memory and in their files.
    const OLAsyncResult confirmed = await([&](const OLAsyncCallback& cb, OLError* e) {
        return buddies()->asyncRelationConfirm(aId, request->relateionCode, request->customRelation, cb, e);
    });
    ASSERT_TRUE(confirmed.successed()) << confirmed.error().code();
    ASSERT_TRUE(buddies()->getBuddyInList(aId));
    EXPECT_EQ(buddies()->getBuddyInList(aId)->relationType(), OLBuddy::RelationRelative);
    EXPECT_TRUE(request->msgRead) << "the confirmation marks the request read";
    OLNormalBuddyList mine;
    mine.load();
    ASSERT_TRUE(mine.getBuddyById(aId));
    EXPECT_EQ(mine.getBuddyById(aId)->relationType(), OLBuddy::RelationRelative);
    EXPECT_TRUE(a->listUntil(bId + ":1")) << a->lastList();
    ASSERT_TRUE(oltest::waitUntil([&] {
        const OLBuddyPtr s = held(a->stored("buddylist.dat"), b);
        return s && s->relationType() == OLBuddy::RelationRelative;
    }));
    EXPECT_FALSE(a->after(0, "boxnew 600 " + bId + " 1").empty()) << "A's box tells of the confirmation";

    // A deletion notice forged by B's account changes nothing; B's text after it reaches A, whose history page
    // keeps it in A's store.
    httplib::Client http("127.0.0.1", l.server.httpPort());
    http.set_read_timeout(30, 0);
    const nlohmann::json forged{{"user", a->userId()}, {"from", bId}, {"noticeType", 401}, {"senderId", bId},
                                {"extraInfo", {{"details", {{"friendId", {std::stoll(bId)}}, {"relationls", 99}}}}}};
    const auto forgedReply = http.Post("/test/notice", forged.dump(), "application/json");
    ASSERT_TRUE(forgedReply && nlohmann::json::parse(forgedReply->body).value("result", 1) == 0);
    const std::size_t beforeText = a->out().size();
    ASSERT_TRUE(sendText(aId, QStringLiteral("晚上回家吃饭")).successed());
    ASSERT_FALSE(a->after(beforeText, "received 1 " + bId + " ").empty()) << a->log();
    EXPECT_TRUE(a->listUntil(bId + ":1"));
    EXPECT_FALSE(a->ask("page " + bId + " 1 20", "page [^\\n]+").empty()) << a->log();
    EXPECT_EQ(a->ask("stored " + bId, "stored (\\d+)").at(1), "1");

    // A deletes B: B loses A by notice, and A's store no longer holds what they said.
    ASSERT_FALSE(a->ask("unrelate " + bId, "unrelate ok").empty()) << a->log();
    EXPECT_TRUE(oltest::waitUntil([&] { return !buddies()->getBuddyInList(aId); }, 20000));
    EXPECT_TRUE(a->listUntil("^buddies$"));
    EXPECT_EQ(a->ask("stored " + bId, "stored (\\d+)").at(1), "0");

    // A puts B on its black list; after A's restart (same data root, same guest) the list still holds B.
    ASSERT_FALSE(a->ask("black add " + bId, "black add " + bId).empty()) << a->log();
    EXPECT_TRUE(oltest::waitUntil([&] { return bool(held(a->stored("blackListPath.dat"), b)); }));
    a->stop();
    a = std::make_unique<Remote>("a");
    ASSERT_EQ(a->number(), aId);
    EXPECT_FALSE(a->ask("black list", "black list " + bId).empty()) << a->log();
    const OLAsyncResult refused = sendText(aId, QStringLiteral("在吗"));
    EXPECT_FALSE(refused.successed());
    EXPECT_EQ(refused.error().code(), 42000000);
    a->stop();
}

} // namespace
