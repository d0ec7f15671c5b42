#pragma once
// OLShareList: the family feed's model keeper. It reads the service's share, comment, praise and counts
// objects into records, merges fresh data into records that screens already show, keeps the post of the open
// detail page and the user's new-comment list (OLFeedCache, file "realTimeCommentList.dat" in the user's folder).
// One instance per process (getInstance), main thread only; reset() empties what belongs to a user (the detail
// post and the new-comment list) at logout.
#include "Manager/Model/OLFeedCache.h"
#include "Manager/Model/OLShare.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>

class OLShareList : public OLFeedCache {
public:
    static OLShareList* getInstance();

    // Parsers. Absent members give the records' sentinels; an element that is not an object is skipped.
    QList<OLSharePtr> parseShareInArray(const QJsonArray& array) const;
    OLSharePtr parseShareInDictionary(const QJsonObject& dict) const;
    // A comment of the family feed (the comment groups and praise: OLFeedCache's, an absent id read as the
    // number the reader gives it).
    OLCommentPtr parseCommentInDictionary(const QJsonObject& dict) const override;
    // The counts answer: sections "comments", "mypraise", "stats", "visits", each category -> object id -> n.
    QList<OLShareCountPtr> parseCountsInDic(const QJsonObject& dict) const;

    // The fresh list in its order; a cached post with the same share id takes the fresh one's place.
    QList<OLSharePtr> mergeShareList(const QList<OLSharePtr>& cached, const QList<OLSharePtr>& fresh) const;
    // New pushers (by user id) first, the last new one at the very front, then the cached list.
    static QList<OLPraisePusherPtr> combinePusherList(const QList<OLPraisePusherPtr>& cached,
                                                      const QList<OLPraisePusherPtr>& fresh);
    // Removes the first entry of the given user.
    static void removePusher(QList<OLPraisePusherPtr>& list, const QString& userId);

    // Copies the server fields of source onto target; target keeps its comments, praise, alias flag, forward.
    static void mergeToShare(const OLSharePtr& target, const OLSharePtr& source);
    static void bindShareAndComments(const OLSharePtr& share, const QList<OLCommentPtr>& comments, bool upHost = true,
                                     bool syncCount = true);
    // Appends the part of page that follows the list's last comment (matched by createAt).
    static void mergeCommentList(QList<OLCommentPtr>& list, const QList<OLCommentPtr>& page, bool forword);
    static QList<OLCommentPtr> appendAndMergeComment(const OLSharePtr& share, const QList<OLCommentPtr>& page);
    // Applies one counts record to the post of its object id; -1 ("not given") leaves a counter as it is.
    static void setShareCount(const OLSharePtr& share, const OLShareCount& count);
    static int commentGetLastRightId(const QList<OLCommentPtr>& comments);

private:
    OLShareList();
};
