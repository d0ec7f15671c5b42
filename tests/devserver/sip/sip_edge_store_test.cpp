// The SIP edge while its store does not answer (held by the test hook), as outside clients see it: what needs no
// store is answered at once (a CRLF ping, an OPTIONS to the edge, a request inside a dialog) and a waiting
// INVITE gets its 100 Trying, and what does (a REGISTER's password digest, a callee's black list, the account of a dialled
// mobile number) is answered correctly, in the order it came, once the store lets go; a retransmission of a
// waiting request is absorbed, and a CANCEL of a waiting INVITE is answered at once and the INVITE 487 later.
#include "sip_chat_flood.h"
#include "sip_edge_fixture.h"

#include <gtest/gtest.h>

#include <asio.hpp>

#include <algorithm>
#include <functional>

#include <poll.h>

namespace {

using oltest::SipTestPhone;
using sipedge::Person;
using Message = oltest::flood::Message;

std::string sipOf(const std::string& user) { return "sip:" + user + "@127.0.0.1"; }

// A SIP client of its own over one TCP connection, for what a test phone's transaction layer hides: the same
// request sent twice, and every answer in the order it came.
class RawSip {
public:
    RawSip(int edgePort, std::string user) : sock_(io_), user_(std::move(user))
    {
        sock_.connect({asio::ip::address_v4::loopback(), static_cast<unsigned short>(edgePort)});
        local_ = sock_.local_endpoint().port();
        sock_.non_blocking(true);
    }
    // A request of this client; `branch` names its transaction.
    std::string request(const std::string& method, const std::string& target, const std::string& branch,
                        const std::string& callId, const std::string& extra = {}, const std::string& body = {}) const
    {
        return method + " " + target + " SIP/2.0\r\n" + "Via: SIP/2.0/TCP 127.0.0.1:" + std::to_string(local_) +
               ";rport;branch=z9hG4bK" + branch + "\r\nMax-Forwards: 70\r\nFrom: <" + sipOf(user_) +
               ">;tag=0123456789abcdef\r\nTo: <" + target + ">\r\nCall-ID: " + callId + "\r\nCSeq: 1 " + method +
               "\r\nContact: <sip:" + user_ + "@127.0.0.1:" +
               std::to_string(local_) + ";transport=tcp>\r\n" + extra +
               (body.empty() ? "" : "Content-Type: text/plain\r\n") + "Content-Length: " + std::to_string(body.size()) +
               "\r\n\r\n" + body;
    }
    void send(const std::string& text) { asio::write(sock_, asio::buffer(text)); }
    // Reads what has come, waiting up to `ms` for the first bytes; the messages go to `got`.
    void read(int ms)
    {
        pollfd p{sock_.native_handle(), POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0)
            return;
        char buf[4096];
        for (;;) {
            asio::error_code ec;
            const std::size_t n = sock_.read_some(asio::buffer(buf), ec);
            if (ec)
                break;
            rx_.append(buf, n);
        }
        for (Message m; oltest::flood::take(rx_, m);)
            got.push_back(m);
    }
    // Reads until `done` holds (10 s at most, pumping the phones given meanwhile).
    bool readUntil(const std::function<bool()>& done, const std::vector<SipTestPhone*>& phones = {})
    {
        return oltest::pumpUntil(done, [&] {
            read(2);
            for (SipTestPhone* p : phones)
                p->pump(1);
        });
    }
    // "code Call-ID CSeq" of every answer so far.
    std::vector<std::string> answers() const
    {
        std::vector<std::string> out;
        for (const Message& m : got)
            if (m.isResponse())
                out.push_back(std::to_string(m.code()) + " " + m.header("call-id") + " " + m.header("cseq"));
        return out;
    }
    bool answered(const std::string& answer) const
    {
        const auto all = answers();
        return std::find(all.begin(), all.end(), answer) != all.end();
    }

    std::vector<Message> got;

private:
    asio::io_context io_;
    asio::ip::tcp::socket sock_;
    std::string user_;
    int local_ = 0;
    std::string rx_;
};

using SipEdgeHeldStore = sipedge::SipEdgeFixture;

TEST_F(SipEdgeHeldStore, WhatNeedsNoStoreIsAnsweredAtOnceAndWhatDoesCorrectlyOnceTheStoreLetsGo)
{
    Person alice = person(), bob = person(), blocker = person(), dialled = person(), late = person(false);
    SipTestPhone wrong(late.id, "not the password");
    ASSERT_EQ(oltest::api(server, "AddBlackList", {{"token", blocker.token}, {"blackId", alice.id}}).value("result", -1), 0);
    std::vector<SipTestPhone*> all{alice.phone.get(), bob.phone.get(), blocker.phone.get(), dialled.phone.get(),
                                   late.phone.get(), &wrong};
    auto call = alice.phone->send({"INVITE", sipOf(bob.id), {}, "application/sdp", "v=0\r\n", {}, {}, 1, {}}, edge);
    ASSERT_TRUE(SipTestPhone::pumpUntil(all, [&] { return call->done; }));
    ASSERT_EQ(call->code, 200);

    holdStore(true);
    // Sent first, answered last: each needs the store.
    auto registered = late.phone->registerAt(edge);
    auto refusedRegistration = wrong.registerAt(edge);
    auto refusedCall = alice.phone->send("INVITE", sipOf(blocker.id), "application/sdp", "v=0\r\n", edge);
    auto byNumber = alice.phone->send("MESSAGE", sipOf(dialled.mobile), "text/plain", "by number", edge);
    // Answered at once.
    EXPECT_TRUE(pingAnswered()) << "the ping waited for the store";
    auto options = alice.phone->send("OPTIONS", "sip:127.0.0.1:" + std::to_string(server.edgePort()), {}, {}, edge);
    const std::string c = alice.phone->contact();
    auto info = bob.phone->send({"INFO", c.substr(1, c.size() - 2), "<" + sipOf(alice.id) + ">;tag=" + call->fromTag,
                                 "application/app_info+json", "{}", call->callId, call->toTag, 2, {}},
                                edge);
    ASSERT_TRUE(SipTestPhone::pumpUntil(all, [&] { return options->done && info->done && !refusedCall->provisional.empty(); }))
        << "the edge waited for the store";
    EXPECT_EQ(options->code, 200);
    EXPECT_EQ(info->code, 200);
    EXPECT_EQ(refusedCall->provisional, (std::vector<std::pair<int, std::string>>{{100, "Trying"}}));
    EXPECT_FALSE(registered->done || refusedRegistration->done || refusedCall->done || byNumber->done)
        << "answered without the store";

    holdStore(false);
    ASSERT_TRUE(SipTestPhone::pumpUntil(all, [&] {
        return registered->done && refusedRegistration->done && refusedCall->done && byNumber->done;
    })) << server.errorLog();
    EXPECT_EQ(registered->code, 200);
    EXPECT_EQ(refusedRegistration->code, 403);
    EXPECT_EQ(refusedCall->code, 403);
    EXPECT_EQ(refusedCall->reason, "ERROR_00221");
    EXPECT_EQ(byNumber->code, 200);
    std::vector<std::string> dialledGot;
    for (const auto& in : dialled.phone->received())
        if (in.fromUser == alice.id)
            dialledGot.push_back(in.method + " " + in.body);
    EXPECT_EQ(dialledGot, std::vector<std::string>{"MESSAGE by number"}) << "the number reached its account";
    EXPECT_TRUE(std::none_of(blocker.phone->received().begin(), blocker.phone->received().end(),
                             [&](const SipTestPhone::Incoming& in) { return in.fromUser == alice.id; }))
        << "the black list held";
}

TEST_F(SipEdgeHeldStore, WaitingRequestsAreAnsweredOnceInTheirOrderRetransmissionsAbsorbedACancelledInviteGets487)
{
    Person carol = person(false), blocker = person(false), away = person(false);
    ASSERT_EQ(oltest::api(server, "AddBlackList", {{"token", blocker.token}, {"blackId", carol.id}}).value("result", -1), 0);
    RawSip raw(server.edgePort(), carol.id);
    const std::string registrar = "sip:127.0.0.1:" + std::to_string(server.edgePort());
    raw.send(raw.request("REGISTER", sipOf(carol.id), "reg1", "reg", "P-Ext-Token: r=\"devserver\", t=\"" + carol.token + "\"\r\n"));
    ASSERT_TRUE(raw.readUntil([&] { return !raw.answers().empty(); }));
    ASSERT_EQ(raw.answers(), std::vector<std::string>{"200 reg 1 REGISTER"});
    raw.got.clear();

    holdStore(true);
    const std::string refused = raw.request("INVITE", sipOf(blocker.id), "inv1", "refused", {}, {});
    const std::string text = raw.request("MESSAGE", sipOf(away.id), "msg1", "text", {}, "to nobody online");
    const std::string cancelled = raw.request("INVITE", sipOf(away.id), "inv2", "cancelled");
    for (const std::string* r : {&refused, &refused, &text, &text, &cancelled, &cancelled})
        raw.send(*r);
    raw.send(raw.request("CANCEL", sipOf(away.id), "inv2", "cancelled"));
    raw.send(raw.request("OPTIONS", registrar, "opt1", "options"));
    ASSERT_TRUE(raw.readUntil([&] { return raw.answered("200 options 1 OPTIONS"); })) << "the edge waited for the store";
    EXPECT_EQ(raw.answers(), (std::vector<std::string>{"100 refused 1 INVITE", "100 cancelled 1 INVITE",
                                                       "200 cancelled 1 CANCEL", "200 options 1 OPTIONS"}))
        << "a retransmitted INVITE gets its 100 at once (and only one), the CANCEL and the OPTIONS their answer";
    raw.got.clear();

    holdStore(false);
    // The last request set aside is answered last: every answer before it has come by then.
    ASSERT_TRUE(raw.readUntil([&] { return raw.answered("487 cancelled 1 INVITE"); })) << server.errorLog();
    EXPECT_EQ(raw.answers(), (std::vector<std::string>{"403 refused 1 INVITE", "480 text 1 MESSAGE", "487 cancelled 1 INVITE"}))
        << "each waiting request answered once, in the order it came";
}

} // namespace
