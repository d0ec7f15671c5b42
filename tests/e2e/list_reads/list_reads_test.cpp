// A list the core reads whole from the service, while a notice changes it one record at a time: the service
// computes the read's answer, the notice arrives and is applied, and only then does the answer arrive (devserver's
// stall hook holds it until the test releases it). The answer was computed before the change and must not undo
// it: the conversations keep the conversation a notice brought, the message box both entries that arrived
// together, a relative the confirmation of the relation names, a board the message the user has just left on it.
#include "async_answer.h"
#include "olcore_child.h"

#include "Base/OLFactory.h"
#include "Manager/Model/OLBuddy.h"
#include "Manager/OLBuddyManager.h"
#include "Manager/OLConversationManager.h"
#include "Manager/OLMessageInfo.h"
#include "Manager/OLMessageBoardManager.h"
#include "Manager/OLMessageInfoManager.h"

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

namespace {

struct Local : oltest::GuestLocal {
    Local() : GuestLocal("list reads salt", "ol-list-reads") {}
};

Local& local() { return oltest::suiteLocal<Local>(); }

class ListReadsE2E : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(local().ready) << local().server.errorLog(); }

    // The next answer of endpoint KEY to this process's user is held (at most 30 s) until release(KEY).
    void hold(const std::string& key) { local().server.get("/test/stall?key=" + key + "&ms=30000&user=" + me().toStdString()); }
    // Whether the held answer of KEY has been computed: its request was read.
    bool taken(const std::string& key) { return !local().server.get("/test/stall?key=" + key).value("pending", true); }
    void release(const std::string& key) { local().server.get("/test/stall?key=" + key + "&release=1"); }

    static QString me() { return Local::userId(); }
};

TEST_F(ListReadsE2E, AConversationNoticeDuringAListReadSurvivesTheListsAnswer)
{
    oltest::OlcoreChild b(local().root.path() + "/conversations", local().server);
    ASSERT_FALSE(b.userId().empty()) << b.log();
    auto* conversations = static_cast<OLConversationManager*>(OLFactory::GetInstance()->conversationManager());
    ASSERT_TRUE(conversations);

    hold("ConvHistoryLs");
    oltest::Answer list;
    ASSERT_TRUE(conversations->asyncGetConversationList(list.callback(), nullptr));
    ASSERT_TRUE(oltest::waitUntil([&] { return taken("ConvHistoryLs"); }, 30000)) << "the read reached the service";
    // B's text: notice 419 brings the conversation with one unread message.
    b.command("text " + me().toStdString() + " 你好");
    ASSERT_TRUE(oltest::waitUntil([&] {
        const OLConversationPtr c = conversations->getConversationByFriendId(b.number());
        return c && c->messageContent() == QStringLiteral("你好");
    }, 30000)) << b.log();
    release("ConvHistoryLs");

    ASSERT_TRUE(list.wait());
    EXPECT_TRUE(list.ok()) << list.code();
    const OLConversationPtr c = conversations->getConversationByFriendId(b.number());
    ASSERT_TRUE(c) << "the list answered after the notice keeps its conversation";
    EXPECT_EQ(c->messageContent(), QStringLiteral("你好"));
    EXPECT_EQ(c->messageUnreadCount(), 1);
    b.stop();
}

TEST_F(ListReadsE2E, AChatAndARelationRequestArrivingDuringABoxReadBothStay)
{
    oltest::OlcoreChild b(local().root.path() + "/box", local().server);
    ASSERT_FALSE(b.userId().empty()) << b.log();
    OLMessageInfoManager* box = OLFactory::GetInstance()->messageInfoManager();
    ASSERT_TRUE(box);
    auto entryOf = [&](int type) -> OLMessageInfoPtr {
        for (const OLMessageInfoPtr& e : box->messageInfoList())
            if (e->type == type && e->friendId == b.number())
                return e;
        return nullptr;
    };

    hold("conmessage_list");
    oltest::Answer list;
    box->asyncGetMessageInfoList(list.callback());
    ASSERT_TRUE(oltest::waitUntil([&] { return taken("conmessage_list"); }, 30000)) << "the read reached the service";
    // Two notices 106 back to back: B's chat entry and B's relation request.
    b.command("text " + me().toStdString() + " 周末回家吃饭");
    b.command("relate " + me().toStdString() + " 爸爸");
    ASSERT_TRUE(oltest::waitUntil([&] { return entryOf(655) && entryOf(600); }, 30000)) << b.log();
    release("conmessage_list");

    ASSERT_TRUE(list.wait());
    EXPECT_TRUE(list.ok()) << list.code();
    const OLMessageInfoPtr chat = entryOf(655), relation = entryOf(600);
    ASSERT_TRUE(chat) << "the box answered after the notices keeps the chat entry";
    ASSERT_TRUE(relation) << "and the relation request";
    EXPECT_EQ(chat->msgUnread, 1);
    EXPECT_FALSE(relation->msgRead);
    b.stop();
}

TEST_F(ListReadsE2E, ARelationConfirmedDuringADetailReadStaysConfirmed)
{
    oltest::OlcoreChild b(local().root.path() + "/relative", local().server);
    ASSERT_FALSE(b.userId().empty()) << b.log();
    local().server.post("/test/relatives/link", {{"a", me().toStdString()}, {"b", b.userId()}, {"noted", false}});
    OLBuddyManager* buddies = OLFactory::GetInstance()->buddyManager();
    buddies->asyncGetBuddyList();
    ASSERT_TRUE(oltest::waitUntil([&] { return buddies->getBuddyInList(b.number()) != nullptr; }, 30000));
    const OLBuddyPtr relative = buddies->getBuddyInList(b.number());
    oltest::Answer asked;
    ASSERT_TRUE(buddies->asyncRelModifyQuest(b.number(), QStringLiteral("101"), QString(), asked.callback(), nullptr));
    ASSERT_TRUE(asked.wait());
    ASSERT_TRUE(asked.ok()) << asked.code();
    ASSERT_FALSE(relative->relConfirmed()) << "B has not accepted yet";

    hold("MyFriend");
    oltest::Answer detail;
    ASSERT_TRUE(buddies->asyncGetBuddyDetail(b.number(), detail.callback(), nullptr));
    ASSERT_TRUE(oltest::waitUntil([&] { return taken("MyFriend"); }, 30000)) << "the read reached the service";
    // B accepts: the message box's entry 608 confirms the relation here.
    const std::size_t from = b.out().size();
    b.command("modconfirm " + me().toStdString());
    ASSERT_FALSE(b.waitLine("modconfirm ok", 30000, from).empty()) << b.log();
    ASSERT_TRUE(oltest::waitUntil([&] { return relative->relConfirmed(); }, 30000));
    release("MyFriend");

    ASSERT_TRUE(detail.wait());
    EXPECT_TRUE(detail.ok()) << detail.code();
    EXPECT_TRUE(relative->relConfirmed()) << "the detail answered after the confirmation keeps it";
    EXPECT_EQ(relative->relateionCode(), QStringLiteral("101"));
    b.stop();
}

TEST_F(ListReadsE2E, AMessageLeftDuringTheBoardsFirstPageStaysOnTheBoard)
{
    OLMessageBoardManager* boards = OLFactory::GetInstance()->messageBoardManager();
    ASSERT_TRUE(boards);
    const QString text = QStringLiteral("读取途中留下的留言");
    const auto shown = [&] {
        for (const OLSharePtr& m : boards->getBoardMessageList(me()))
            if (m->content() == text)
                return true;
        return false;
    };

    hold("tiplist");
    oltest::Answer page;
    ASSERT_TRUE(boards->asyncGetBoardMessageListRefresh(me(), 10, page.callback(), nullptr));
    ASSERT_TRUE(oltest::waitUntil([&] { return taken("tiplist"); }, 30000)) << "the read reached the service";
    oltest::Answer left;
    ASSERT_TRUE(boards->asyncAddBoardMessageText(me(), text, left.callback(), nullptr));
    ASSERT_TRUE(left.wait());
    ASSERT_TRUE(left.ok()) << left.code();
    ASSERT_TRUE(shown());
    release("tiplist");

    ASSERT_TRUE(page.wait());
    EXPECT_TRUE(page.ok()) << page.code();
    EXPECT_TRUE(shown()) << "the first page answered after the message keeps it";
}

} // namespace
