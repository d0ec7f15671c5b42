// Chat at the SIP edge under load and with slow storage: the edge keeps chat texts on its storage worker and
// serves everything else meanwhile. A flood of chat MESSAGEs from many registered clients is answered, every
// text answered 200 is in the history, and a REGISTER and a CRLF ping are answered while the flood goes on;
// with the store held, a ping and a MESSAGE that needs no storage are answered at once and the chat text
// once the store answers again.
#include "sip_chat_flood.h"
#include "sip_edge_fixture.h"

#include <gtest/gtest.h>

namespace {

using SipEdgeChatLoad = sipedge::SipEdgeFixture;

TEST_F(SipEdgeChatLoad, EveryTextOfAFloodIsAnsweredAndKeptWhileRegistrationsAndPingsAreAnswered)
{
    constexpr int kClients = 20, kMessages = 20;
    const auto r = oltest::runChatFlood(server, sipedge::kSalt, kClients, kMessages, std::chrono::seconds(240));
    ASSERT_TRUE(r.error.empty()) << r.error << "\n" << server.errorLog();
    EXPECT_EQ(r.sent, kClients * kMessages);
    EXPECT_EQ(r.answered, r.sent);
    EXPECT_EQ(r.ok, r.sent);
    EXPECT_TRUE(r.pingAnswered);
    EXPECT_TRUE(r.registerAnswered);
    EXPECT_TRUE(r.probeDuringFlood) << "the ping and the REGISTER were answered only after the flood";
    ASSERT_EQ(r.okTids.size(), std::size_t(kClients));
    for (const auto& [pair, tids] : r.okTids) {
        SCOPED_TRACE(pair.first + " > " + pair.second);
        const auto kept = server.get("/test/chat/between?a=" + pair.first + "&b=" + pair.second)["tids"];
        ASSERT_TRUE(kept.is_array());
        std::vector<std::string> keptTids = kept.get<std::vector<std::string>>();
        EXPECT_EQ(keptTids, tids) << "every text answered 200 is kept, in the order sent";
    }
}

TEST_F(SipEdgeChatLoad, WhileTheStoreIsHeldTheEdgeAnswersWhatNeedsNoStorageAndTheTextOnceKept)
{
    auto [alice, bob, both] = registeredPair();
    holdStore(true);
    auto text = alice->send("MESSAGE", "sip:" + bob->user() + "@127.0.0.1", "text/html-fragment-1.0", "kept later", edge);

    EXPECT_TRUE(pingAnswered()) << "the ping waited for the store";

    // A MESSAGE that is only passed on: its black-list check reads the store (on the storage worker, after the
    // text), so it too is answered once the store is let go.
    auto plain = alice->send("MESSAGE", "sip:" + bob->user() + "@127.0.0.1", "text/plain", R"({"noticeType":0})", edge);
    EXPECT_FALSE(text->done) << "the chat text is answered once it is kept";

    holdStore(false);
    ASSERT_TRUE(oltest::SipTestPhone::pumpUntil(both, [&] { return text->done && plain->done; }));
    EXPECT_EQ(text->code, 200);
    EXPECT_EQ(plain->code, 200);
    const auto kept = server.get("/test/chat/between?a=" + alice->user() + "&b=" + bob->user())["tids"];
    ASSERT_TRUE(kept.is_array());
    EXPECT_EQ(kept.size(), 1u);
}

} // namespace
