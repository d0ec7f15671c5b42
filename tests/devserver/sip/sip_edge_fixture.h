#pragma once
// The fixture of the SIP edge tests: devserver with a password salt, accounts as test phones, people made
// through the client's registration steps, registration and MESSAGE helpers that pump the phones until the
// answer, and a CRLF ping over a connection of its own.
#include "sip_devserver.h"
#include "sip_devserver_api.h"
#include "sip_test_phone.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <asio.hpp>

#include <future>
#include <map>
#include <string>

namespace sipedge {

constexpr const char* kSalt = "测试盐, salt: 79 bytes in production, any text here";

// A person of the service: an account made through the client's registration steps with its mobile number,
// its login token, and a phone that registers at the edge as that account.
struct Person {
    std::string id, token, mobile;
    std::unique_ptr<oltest::SipTestPhone> phone;
};

struct SipEdgeFixture : ::testing::Test {
    SipEdgeFixture() = default;
    // `env`: more environment variables of the server (a budget of its own...).
    explicit SipEdgeFixture(std::map<std::string, std::string> env) : server(kSalt, 30000, std::move(env)) {}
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
    // A new person, registered at the edge unless told otherwise.
    Person person(bool registered = true)
    {
        const std::string mobile = "138" + std::to_string(10000000 + ++mobiles_);
        const auto login = oltest::registerMobile(server, mobile, "secret1");
        EXPECT_FALSE(login.userId.empty() || login.token.empty());
        Person p{login.userId, login.token, mobile, std::make_unique<oltest::SipTestPhone>(login.userId, "secret1")};
        if (registered) {
            EXPECT_EQ(registerPhone(*p.phone), 200);
        }
        return p;
    }
    // Whether a CRLF ping over a connection of its own is answered within 20 s.
    bool pingAnswered()
    {
        asio::io_context io;
        asio::ip::tcp::socket s(io);
        s.connect({asio::ip::address_v4::loopback(), static_cast<unsigned short>(server.edgePort())});
        asio::write(s, asio::buffer(std::string("\r\n\r\n")));
        std::string pong(2, '\0');
        auto read = std::async(std::launch::async, [&] {
            asio::error_code ec;
            asio::read(s, asio::buffer(pong), ec);
            return !ec;
        });
        const bool arrived = read.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        if (!arrived) {
            asio::error_code ec;
            s.shutdown(asio::ip::tcp::socket::shutdown_both, ec); // ends the read (a close alone may not)
        }
        return read.get() && arrived && pong == "\r\n";
    }
    // Holds the store (a transaction open on a thread of the server's own) or lets it go.
    void holdStore(bool hold)
    {
        ASSERT_EQ(server.post("/test/chat/hold_store", {{"hold", hold}}).value("result", -1), 0);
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
    int mobiles_ = 0;
};

} // namespace sipedge
