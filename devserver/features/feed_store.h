#pragma once
// Where a feed keeps its records in the server's store: its posts (one JSON object per post id), the comments
// and the praising users of each object (one JSON array per object id), and the sequence its ids come from; and
// how a comment of a feed or a message board names the account it answers.
#include "Server.h"

#include <optional>
#include <string>

namespace devserver {

struct FeedStore {
    const char* postNs;
    const char* commentNs;
    const char* praiseNs;
    const char* seqNs;

    // The post of that id, none when the store holds no record for it.
    std::optional<json> post(Server& server, long long id) const;
    json comments(Server& server, long long objectId) const;
    json praise(Server& server, long long objectId) const;
    // Gives COMMENT a new id of the feed's sequence (from ID_FLOOR on) and appends it to the object's comments.
    // The caller holds its feed's lock.
    void appendComment(Server& server, long long objectId, json& comment, long long idFloor = 0) const;
};

// The account a comment answers (the form's "toUser"; none when empty), named on COMMENT as "toUser",
// "toRealName" and "toAliasName" (the account's ALIAS_KEY). False, with ERROR_00001 answered, when there is no
// such account.
bool nameAddressee(Server& server, const std::string& toUser, const char* aliasKey, json& comment,
                   std::optional<json>& addressee, httplib::Response& res);

// The family feed's (feed.cpp) and the anonymous feed's (anony_feed.cpp), apart from each other.
inline constexpr FeedStore kFamilyFeedStore{.postNs = "feed_post", .commentNs = "feed_comments", .praiseNs = "feed_praise",
                                            .seqNs = "feed_seq"};
inline constexpr FeedStore kAnonyFeedStore{.postNs = "anony_post", .commentNs = "anony_comments", .praiseNs = "anony_praise",
                                           .seqNs = "anony_seq"};

} // namespace devserver
