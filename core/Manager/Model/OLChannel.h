#pragma once
// Share channels: every list of posts a feed shows lives in an OLChannel named by the key of an OLChannelPara
// (role, channel number, user for channel 1, gender). OLChannelBag is the one registry of channels; it also
// applies one change to every channel of a feed (a role) at once. Channel 0 of a feed is its common list,
// channel 1 one user's own posts.
//
// Each channel keeps its first 20 posts in a file in the logged-in user's folder (nothing is written or read
// without a user); the registry is emptied at logout (reset), so one user's lists never reach the next.
// Main thread only.
#include "Manager/Model/OLShare.h"

#include <QHash>
#include <QMap>
#include <functional>

class OLChannelPara {
public:
    OLChannelPara() = default; // role 0, channel 0, gender 0
    static OLChannelPara initWithFamily(qint64 channel) { return initWith(0, channel); }
    static OLChannelPara initWithBaby(qint64 channel) { return initWith(4, channel); }
    static OLChannelPara initWithAnony(qint64 channel, qint64 gender) { return initWith(7, channel, QString(), gender); }
    static OLChannelPara initWith(qint64 role, qint64 channel, const QString& userId = QString(), qint64 gender = -1);

    const QString& userId() const { return m_userId; }
    void setUserId(const QString& v) { m_userId = v; }
    qint64 role() const { return m_role; }
    void setRole(qint64 v) { m_role = v; }
    qint64 channel() const { return m_channel; }
    void setChannel(qint64 v) { m_channel = v; }
    qint64 gender() const { return m_gender; }
    void setGender(qint64 v) { m_gender = v; }
    int period() const { return m_period; }
    void setPeriod(int v) { m_period = v; }

    // "key_r<role>_u<user>_c1_g<gender>" for channel 1, else "key_r<role>_c<channel>_g<gender>".
    QString keyName() const;

private:
    QString m_userId;
    qint64 m_role = 0;
    qint64 m_channel = 0;
    qint64 m_gender = 0;
    int m_period = 0;
};

class OLChannel {
public:
    static constexpr int kSavedPosts = 20;

    explicit OLChannel(const OLChannelPara& para);

    QList<OLSharePtr>& shareList() { return m_shareList; }
    const QList<OLSharePtr>& shareList() const { return m_shareList; }
    void setShareList(const QList<OLSharePtr>& v) { m_shareList = v; }
    const QString& key() const { return m_key; }
    qint64 chanType() const { return m_chanType; }
    qint64 role() const { return m_role; }
    // The channel file (null without a logged-in user).
    const QString& filePath() const { return m_filePath; }

    void loadShareList();
    // Anonymous channels (role 7) keep the authors' ids on disk but no other user's name, portrait or
    // signature.
    void saveShareList() const;
    static constexpr qint64 kAnonymousRole = 7;
    static OLSharePtr anonymised(const OLShare& share, const QString& ownUserId);
    // Replace: merge a refreshed page into the list; else append a further page, leaving out posts that are
    // already in the list (by category and share id).
    void addShareList(const QList<OLSharePtr>& page, bool isReplace);
    QList<OLSharePtr> mergeShareList(const QList<OLSharePtr>& old, const QList<OLSharePtr>& page) const;
    void addShare(const OLSharePtr& share);
    void deleteShareByShareId(const QString& shareId);
    OLSharePtr getShareByShareId(const QString& shareId) const;
    OLSharePtr getShareByObjectId(const QString& objectId) const;
    OLSharePtr getShareByObjectIdCategory(const QString& objectId, int category) const;
    OLSharePtr getShareByShareTid(const QString& tid) const;
    // The paging anchor of a further page: a list holding the last post (empty for an empty channel).
    QList<OLSharePtr> getLastCategoryShares() const;
    OLCommentPtr getShareCommentByObjectId(const QString& objectId, const QString& commentTid) const;
    void addShareCommentByObjectId(const QString& objectId, const OLCommentPtr& comment);
    void addShareComments(const QHash<QString, QList<OLCommentPtr>>& comments);
    void deleteShareCommentByCommentId(const QString& commentId);
    void addSharePraise(const QList<OLPraisePtr>& praises);
    // Counters of "not given" (-1) leave the post's value as it is.
    void addShareCount(const QList<OLShareCountPtr>& counts);
    void increaseSharePraiseByAccountWithPraise(const OLPraisePtr& praise);
    void decreaseSharePraiseByAccountByObjectId(const QString& objectId);
    // The post's new flower count, or -1 when no post has the object id.
    int increaseShareFlower(const QString& objectId, int count);

private:
    QList<OLSharePtr> m_shareList;
    QString m_key;
    qint64 m_chanType = 0;
    qint64 m_role = 0;
    QString m_filePath;
};
using OLChannelPtr = std::shared_ptr<OLChannel>;

class OLChannelBag {
public:
    static OLChannelBag* getInstance();

    // The signed-in user's id (empty without one), which the channels need for the user's own praise and for
    // the anonymous channel's file (others' names are never saved): handed over once by the composition root;
    // without it nobody counts as the user.
    void setOwnUserId(std::function<QString()> ownUserId) { m_ownUserId = std::move(ownUserId); }
    QString ownUserId() const { return m_ownUserId ? m_ownUserId() : QString(); }

    // The channel of the para's key, created and read from its file at the first request.
    OLChannelPtr getChannel(const OLChannelPara& para);
    void loadChannelUIData();
    OLChannelPtr getAnonyCommonList() const { return m_anonyCommon; }
    const QMap<QString, OLChannelPtr>& shareDicChannel() const { return m_channels; }

    OLSharePtr getShareByShareId(int role, const QString& shareId) const;
    QList<OLSharePtr> getSharesByShareId(int role, const QString& shareId) const;
    OLSharePtr getShareByObjectId(int role, const QString& objectId) const;
    QList<OLSharePtr> getSharesByObjectId(int role, const QString& objectId) const;
    QList<OLSharePtr> getNewSharesByShareTid(int role, const QString& tid) const;
    void addShareForAll(int role, const OLSharePtr& share);
    void deleteShareByShareId(int role, const QString& shareId);
    void addShareCommentByObjectId(int role, const QString& objectId, const OLCommentPtr& comment);
    void deleteShareCommentByCommentId(int role, const QString& commentId);
    bool decreaseSharePraiseByObjectId(int role, const QString& objectId);
    bool increaseSharePraise(int role, const OLPraisePtr& praise);
    bool increaseShareFlower(int role, const QString& objectId, int count);
    // Adds a notice's comment (its share carries the post's object id) to the head channels of the role.
    void updateRealTimeCommentTid(int role, const QString& tid, const OLCommentPtr& comment);

    // Logged out: every channel leaves memory (their files stay in that user's folder).
    void reset();

private:
    QList<OLChannelPtr> channelsOf(int role) const;
    QList<OLChannelPtr> headChannelsOf(int role) const;

    QMap<QString, OLChannelPtr> m_channels;
    OLChannelPtr m_anonyCommon;
    std::function<QString()> m_ownUserId;
};
