#pragma once
// What each feed keeps beside its channels: the post of the open detail page and the user's new-comment list
// (entries announced by comment notices, with read marks), and the readers of comments and praise every feed
// shares. The list lives in the logged-in user's folder; nothing here saves by itself or posts events: the
// feed's manager does after each change (OLFeedPager). Main thread only.
#include "Manager/Model/OLShare.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>

class OLFeedCache {
public:
    // Readers, lenient: absent members give the records' sentinels, elements of an array that are no objects
    // are skipped; ids are read by the feed's rule (Rules::idOf).
    // Object id -> the comments of its "commentList"; a later element with the same object id replaces one
    // (groups whose object id reads null are left out).
    QHash<QString, QList<OLCommentPtr>> parseCommentInArray(const QJsonArray& array) const;
    virtual OLCommentPtr parseCommentInDictionary(const QJsonObject& dict) const = 0;
    QList<OLPraisePtr> parsePraiseInArray(const QJsonArray& array) const;
    OLPraisePtr parsePraiseInDictionary(const QJsonObject& dict) const;
    OLPraisePusherPtr parsePraisePusherInDictionary(const QJsonObject& dict) const;

    // The detail post: one object for the life of the process, refilled in place.
    const OLSharePtr& detailShare() const { return m_detailShare; }
    // Takes a fresh post's data into the detail post (with its comments and praise; in the public feeds also its
    // alias flag, topic and forward).
    void setdetailShare(const OLSharePtr& share);
    OLSharePtr freeGetShareByShareId(const QString& shareId) const;
    OLCommentPtr getShareCommentFreedomByObjectId(const QString& objectId, const QString& commentTid) const;
    // Adds a comment to the detail post of that object id. A comment already listed under the same tid is not
    // added again; where the feed's rules say so (tidTakesId) it takes the new comment's id.
    void addShareCommentFreedomByObjectId(const QString& objectId, const OLCommentPtr& comment);
    // Removes the first comment with that id (and lowers the post's comment count where the rules say so).
    void deleteShareCommentFreedomByCommentId(const QString& commentId);

    QList<OLRealTimeCommentPtr>& realTimeCommentList() { return m_realTimeComments; }
    const QList<OLRealTimeCommentPtr>& realTimeCommentList() const { return m_realTimeComments; }
    // Reads the list of the logged-in user (an empty list without one or without a file; a damaged file is
    // logged and leaves the list empty).
    void loadRealTimeCommentList();
    void saveRealTimeCommentList() const;
    void addRealTimeComment(const OLRealTimeCommentPtr& comment);
    void deleteRealTimeComment(const QString& commentId);
    void deleteRealTimeCommentByShareId(const QString& shareId);
    void clearRealTimeComments() { m_realTimeComments.clear(); }
    // Marks the first unread entry of that id.
    void setRealTimeCommentRead(const QString& commentId);
    int countUnreadRealTimeComment() const;

    // Logged out: a fresh detail post and an empty new-comment list (files stay in that user's folder).
    virtual void reset();

protected:
    // How one feed's cache differs from the others'.
    struct Rules {
        QString (*listPath)();     // the new-comment list's file
        bool tidTakesId;           // a comment listed under a new comment's tid takes its id
        bool detailTakesPublic;    // the detail post takes the alias flag, topic and forward as well
        bool deleteLowersCount;    // deleting a comment of the detail post lowers its comment count
        // How an id member reads (the family feed reads an absent one as the number the reader gives it).
        QString (*idOf)(const QJsonObject& dict, const QString& key);
    };
    explicit OLFeedCache(const Rules& rules);
    virtual ~OLFeedCache() = default;

private:
    Rules m_rules;
    OLSharePtr m_detailShare;
    QList<OLRealTimeCommentPtr> m_realTimeComments;
};
