// What the three feeds keep beside their channels, side by side: one cache type whose rules set the feeds
// apart. The detail post takes the public feeds' own fields only there, a comment notice's id reaches a listed
// comment only in the anonymous feed, deleting a detail comment lowers the count only in the public feeds,
// and an absent id reads as null only there.
#include "Manager/Model/OLAnonyShareList.h"
#include "Manager/Model/OLBabyShareList.h"
#include "Manager/Model/OLShareList.h"

#include <gtest/gtest.h>

namespace {

struct FeedCase {
    const char* name;
    OLFeedCache* (*cache)();
    bool takesPublicFields;
    bool tidTakesId;
    bool deleteLowersCount;
    bool absentIdIsNull;
};

const FeedCase kFeeds[] = {
    {"family", [] { return static_cast<OLFeedCache*>(OLShareList::getInstance()); }, false, false, false, false},
    {"anonymous", [] { return static_cast<OLFeedCache*>(OLAnonyShareList::getInstance()); }, true, true, true, true},
    {"contests", [] { return static_cast<OLFeedCache*>(OLBabyShareList::getInstance()); }, true, false, true, true},
};

OLCommentPtr listedComment(const QString& id, const QString& tid)
{
    auto c = std::make_shared<OLComment>();
    c->setCommentId(id);
    c->setTid(tid);
    c->setIsHttped(true);
    return c;
}

} // namespace

TEST(FeedCacheRules, EachFeedKeepsItsDetailPostAndReadsItsIdsByItsOwnRules)
{
    for (const FeedCase& feed : kFeeds) {
        SCOPED_TRACE(feed.name);
        OLFeedCache* cache = feed.cache();
        cache->reset();

        auto fresh = std::make_shared<OLShare>();
        fresh->setShareId(QStringLiteral("5"));
        fresh->setObjectId(QStringLiteral("15"));
        fresh->setBUseAliasName(true);
        fresh->setSpec(QStringLiteral("话题"));
        fresh->setForwardShare(std::make_shared<OLShare>());
        fresh->setCommentCount(3);
        fresh->commentList() = {listedComment(QStringLiteral("1"), QStringLiteral("t"))};
        cache->setdetailShare(fresh);
        const OLSharePtr detail = cache->detailShare();
        ASSERT_NE(detail, fresh);
        EXPECT_EQ(detail->shareId(), QStringLiteral("5"));
        EXPECT_EQ(detail->bUseAliasName(), feed.takesPublicFields);
        EXPECT_EQ(detail->spec() == QStringLiteral("话题"), feed.takesPublicFields);
        EXPECT_EQ(detail->forwardShare() != nullptr, feed.takesPublicFields);

        // The notice of a comment already listed under its tid: not listed twice, its id taken or not.
        cache->addShareCommentFreedomByObjectId(QStringLiteral("15"), listedComment(QStringLiteral("2"), QStringLiteral("t")));
        ASSERT_EQ(detail->commentList().size(), 1);
        const QString listedId = detail->commentList().first()->commentId();
        EXPECT_EQ(listedId, feed.tidTakesId ? QStringLiteral("2") : QStringLiteral("1"));

        cache->deleteShareCommentFreedomByCommentId(listedId);
        EXPECT_TRUE(detail->commentList().isEmpty());
        EXPECT_EQ(detail->commentCount(), feed.deleteLowersCount ? 2 : 3);

        // A praise record without ids, with one pusher without an id.
        QJsonObject pusher;
        pusher.insert(QStringLiteral("realName"), QStringLiteral("甲"));
        QJsonObject praise;
        praise.insert(QStringLiteral("pusers"), QJsonArray{pusher});
        const OLPraisePtr read = cache->parsePraiseInDictionary(praise);
        ASSERT_EQ(read->pusherList().size(), 1);
        EXPECT_EQ(read->objectId().isNull(), feed.absentIdIsNull) << read->objectId().toStdString();
        EXPECT_EQ(read->pusherList().first()->userId().isNull(), feed.absentIdIsNull);
        EXPECT_EQ(read->pusherList().first()->name(), QStringLiteral("甲"));
        cache->reset();
    }
}
