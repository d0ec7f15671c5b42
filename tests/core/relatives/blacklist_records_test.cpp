// The black list's reply reader and how a member's fields land on a shared record, and the rule that keeps
// secrets off addresses where others could read them.
#include "Manager/OLBlackListManager.h"
#include "Manager/OLFormPost.h"

#include <gtest/gtest.h>

namespace {

// These tests feed fixed input to three functions and need no server or stored list.
// parseBlackListReply turns reply bytes into entries or refuses the reply, applyEntry writes one
// entry onto an OLBuddy, and OLCarriesSecretsSafely judges an address by its scheme and host. They
// share no state, so their order does not matter.
TEST(BlackListReply, ReadsMembersInOrderAndRefusesFailures)
{
    struct Case {
        const char* what;
        const char* body;
        // nullopt means the whole reply is refused; an empty list is a valid reply without
        // members.
        std::optional<QStringList> ids;
    };
    // A blackId may be a number or a string: 7 and "8" read as "7" and "8". A bad member is
    // dropped alone, but an error_code refuses the reply even when it carries members.
    const Case cases[] = {
        {"members in order", R"({"blackList":[{"blackId":7,"id":1,"name":"甲"},{"blackId":"8"}]})", QStringList{"7", "8"}},
        {"no list is an empty list", R"({"listUpdateAt":3})", QStringList{}},
        {"a member without blackId is skipped", R"({"blackList":[{"id":1,"name":"x"},3,{"blackId":9}]})", QStringList{"9"}},
        {"ids that are no user's are skipped", R"({"blackList":[{"blackId":-1},{"blackId":"0"},{"blackId":"-1]5"},{"blackId":4}]})", QStringList{"4"}},
        {"error_code", R"({"error_code":"ERROR_00003","blackList":[{"blackId":1}]})", std::nullopt},
        {"not JSON", "<html>", std::nullopt},
        {"not an object", "[1,2]", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto entries = OLBlackListManager::parseBlackListReply(QByteArray(c.body));
        // Stopping on a mismatch here keeps *c.ids below from dereferencing an empty optional.
        ASSERT_EQ(entries.has_value(), c.ids.has_value());
        if (!entries)
            continue;
        QStringList ids;
        for (const OLBlackListEntry& e : *entries)
            ids << e.userId;
        EXPECT_EQ(ids, *c.ids);
    }
}

TEST(BlackListReply, ARelativeKeepsItsOwnNamesAStrangerTakesTheMembers)
{
    const auto entries = OLBlackListManager::parseBlackListReply(R"({"blackList":[{"blackId":7,"id":3,"gender":1}]})");
    ASSERT_TRUE(entries && entries->size() == 1);
    OLBlackListEntry e = entries->front();
    EXPECT_TRUE(e.name.isNull()) << "absent";

    OLBuddy relative;
    relative.setName(QStringLiteral("王芳"));
    relative.setAlias(QStringLiteral("妈妈"));
    relative.setRelatedId(42);
    // With true, relatedId stays 42 although the entry carries id 3.
    OLBlackListManager::applyEntry(relative, e, true);
    EXPECT_EQ(relative.name(), QStringLiteral("王芳"));
    EXPECT_EQ(relative.alias(), QStringLiteral("妈妈"));
    EXPECT_EQ(relative.relatedId(), 42);

    OLBuddy stranger;
    stranger.setName(QStringLiteral("旧名"));
    // With false, even the absent name is written, so the old one becomes null.
    OLBlackListManager::applyEntry(stranger, e, false);
    EXPECT_EQ(stranger.friendId(), QStringLiteral("7"));
    EXPECT_TRUE(stranger.name().isNull()) << "a stranger's record is the member's";
    EXPECT_EQ(stranger.relatedId(), 3);
    EXPECT_EQ(stranger.gender(), 1);
}

TEST(SecretAddresses, OnlyHttpsOrThisMachine)
{
    // Plain http passes only for a loopback host. 127.0.0.1.example.com merely begins like one, so
    // comparing prefixes would wrongly accept it.
    const std::pair<const char*, bool> cases[] = {
        {"https://api.example.com/BindContactPerson", true},
        {"http://127.0.0.1:8080/api/BindContactPerson", true},
        {"http://127.3.4.5/api", true},
        {"http://[::1]:80/api", true},
        {"http://localhost/api", true},
        {"http://10.0.0.1/api", false},
        {"http://127.0.0.1.example.com/api", false},
        {"http://api.example.com/BindContactPerson", false},
        {"ftp://127.0.0.1/api", false},
        {"https:///nohost", false},
        {"", false},
    };
    for (const auto& [address, safe] : cases)
        EXPECT_EQ(OLCarriesSecretsSafely(QString::fromLatin1(address)), safe) << address;
}

} // namespace
