#pragma once
// The fixture of the SIP edge tests: devserver with a password salt, accounts as test phones, and
// registration and MESSAGE helpers that pump the phones until the answer.
#include "sip_devserver.h"
#include "sip_test_phone.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace sipedge {

constexpr const char* kSalt = "测试盐, salt: 79 bytes in production, any text here";

struct SipEdgeFixture : ::testing::Test {
    void SetUp() override
    {
        pjsip_auth_cfg_set(pjsip_auth_cfg_t{kSalt});
        pjsip_cfg()->use_sip_bin = false;
        ASSERT_TRUE(server.isReady()) << server.errorLog();
        edge = "127.0.0.1:" + std::to_string(server.edgePort());
    }
    void TearDown() override { pjsip_cfg()->use_sip_bin = false; }

    std::unique_ptr<oltest::SipTestPhone> phone(const std::string& password = "secret")
    {
        auto p = std::make_unique<oltest::SipTestPhone>(server.createAccount(password), password);
        EXPECT_TRUE(p->ok());
        EXPECT_FALSE(p->user().empty());
        return p;
    }
    // Two new accounts, both registered at the edge.
    struct Pair {
        std::unique_ptr<oltest::SipTestPhone> alice, bob;
        std::vector<oltest::SipTestPhone*> both;
    };
    Pair registeredPair()
    {
        Pair p{phone(), phone(), {}};
        p.both = {p.alice.get(), p.bob.get()};
        EXPECT_EQ(registerPhone(*p.alice), 200);
        EXPECT_EQ(registerPhone(*p.bob), 200);
        return p;
    }
    int registerPhone(oltest::SipTestPhone& p, int expires = 3600)
    {
        auto r = p.registerAt(edge, expires);
        EXPECT_TRUE(oltest::SipTestPhone::pumpUntil({&p}, [&] { return r->done; })) << server.errorLog();
        return r->code;
    }
    // Sends MESSAGE from `from` to `to`'s user and pumps both until the answer arrives. Chat texts
    // ("text/html-fragment-1.0") are kept by the service; other types are only proxied.
    std::shared_ptr<oltest::SipTestPhone::Outcome> message(oltest::SipTestPhone& from, const std::string& toUser,
                                                           const std::string& body,
                                                           std::vector<oltest::SipTestPhone*> pumped,
                                                           const std::string& contentType = "text/html-fragment-1.0")
    {
        auto m = from.send("MESSAGE", "sip:" + toUser + "@127.0.0.1", contentType, body, edge);
        EXPECT_TRUE(oltest::SipTestPhone::pumpUntil(pumped, [&] { return m->done; }));
        return m;
    }

    oltest::SipDevServer server{kSalt};
    std::string edge;
};

} // namespace sipedge
