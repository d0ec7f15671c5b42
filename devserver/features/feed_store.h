#pragma once
// Where a feed keeps its records in the server's store: its posts (one JSON object per post id), the comments
// and the praising users of each object (one JSON array per object id), and the sequence its ids come from.
#include "Server.h"

#include <optional>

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
};

// The family feed's (feed.cpp) and the anonymous feed's (anony_feed.cpp), apart from each other.
inline constexpr FeedStore kFamilyFeedStore{.postNs = "feed_post", .commentNs = "feed_comments", .praiseNs = "feed_praise",
                                            .seqNs = "feed_seq"};
inline constexpr FeedStore kAnonyFeedStore{.postNs = "anony_post", .commentNs = "anony_comments", .praiseNs = "anony_praise",
                                           .seqNs = "anony_seq"};

} // namespace devserver
