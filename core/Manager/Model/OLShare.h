#pragma once
// One post of any feed (family feed, anonymous feed, the baby-show and hot-mom contests, the message board) and
// the small records that hang off it: comments, praise with the users who gave it, the counters of the counts
// answer, and the new-comment entry. A chat forward carries an OLShare too (only a few of its fields); a
// shared quiz question is an OLQuestion (Model/OLQuestion.h).
//
// Sentinels: INT32_MIN in the size, length, up-count and rank fields and INT64_MIN in the times mean "not
// given"; -1 is an unknown code after a converter. Ids are decimal text and compared as text. Decoding an
// archive starts from zero values, never from the fresh values below, so a key missing from an older file
// reads as 0, false or null.
#include "Manager/Model/OLAnnouncement.h"
#include "Manager/Model/OLLayoutCache.h"
#include "Manager/Model/OLQuestion.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <climits>
#include <memory>

class OLArchiveWriter;
class OLArchiveReader;
class OLShare;
using OLSharePtr = std::shared_ptr<OLShare>;

class OLComment {
public:
    // Fresh values; decoding resets them to zero.
    OLComment() = default;

    const QString& commentId() const { return m_commentId; }
    void setCommentId(const QString& v) { m_commentId = v; }
    // The key by which one comment is recognised when it arrives again from a notice or a list.
    const QString& tid() const { return m_tid; }
    void setTid(const QString& v) { m_tid = v; }
    const QString& userId() const { return m_userId; }
    void setUserId(const QString& v) { m_userId = v; }
    const QString& name() const { return m_name; }
    void setName(const QString& v) { m_name = v; }
    const QString& alias() const { return m_alias; }
    void setAlias(const QString& v) { m_alias = v; }
    // The user the comment answers; null for a comment on the post itself.
    const QString& toUserId() const { return m_toUserId; }
    void setToUserId(const QString& v) { m_toUserId = v; }
    const QString& toName() const { return m_toName; }
    void setToName(const QString& v) { m_toName = v; }
    const QString& toAlias() const { return m_toAlias; }
    void setToAlias(const QString& v) { m_toAlias = v; }
    const QString& content() const { return m_content; }
    void setContent(const QString& v) { m_content = v; }
    qint64 createAt() const { return m_createAt; }
    void setCreateAt(qint64 v) { m_createAt = v; }
    // The commenter's portrait (not archived).
    const QString& picUrl() const { return m_picUrl; }
    void setPicUrl(const QString& v) { m_picUrl = v; }
    const QString& rows() const { return m_rows; }
    void setRows(const QString& v) { m_rows = v; }
    const QString& toRows() const { return m_toRows; }
    void setToRows(const QString& v) { m_toRows = v; }
    const QString& aliasName() const { return m_aliasName; }
    void setAliasName(const QString& v) { m_aliasName = v; }
    bool bUseAliasName() const { return m_bUseAliasName; }
    void setBUseAliasName(bool v) { m_bUseAliasName = v; }
    int type() const { return m_type; }
    void setType(int v) { m_type = v; }
    // The post the comment belongs to (weak, not archived; set again by the binding operations).
    OLSharePtr share() const { return m_share.lock(); }
    void setShare(const OLSharePtr& v) { m_share = v; }
    bool bContact() const { return m_bContact; }
    void setBContact(bool v) { m_bContact = v; }
    // True for a comment read from a server comment list; false for one added here or taken from a notice.
    bool isHttped() const { return m_isHttped; }
    void setIsHttped(bool v) { m_isHttped = v; }

    // What the screens cached to draw this record (never read by the core, never archived).
    const OLLayoutSlot& layoutCache() const { return m_layoutCache; }

    void encodeWithCoder(OLArchiveWriter& coder) const;
    void initWithCoder(const OLArchiveReader& coder);

private:
    OLLayoutSlot m_layoutCache;
    QString m_commentId;
    QString m_tid;
    QString m_userId;
    QString m_name;
    QString m_alias;
    QString m_toUserId;
    QString m_toName;
    QString m_toAlias;
    QString m_content;
    qint64 m_createAt = INT64_MIN;
    QString m_picUrl;
    QString m_rows;
    QString m_toRows;
    QString m_aliasName;
    bool m_bUseAliasName = false;
    int m_type = -1;
    std::weak_ptr<OLShare> m_share;
    bool m_bContact = false;
    bool m_isHttped = false;
};
using OLCommentPtr = std::shared_ptr<OLComment>;

class OLPraisePusher {
public:
    const QString& userId() const { return m_userId; }
    void setUserId(const QString& v) { m_userId = v; }
    const QString& name() const { return m_name; }
    void setName(const QString& v) { m_name = v; }
    const QString& alias() const { return m_alias; }
    void setAlias(const QString& v) { m_alias = v; }
    const QString& picUrl() const { return m_picUrl; }
    void setPicUrl(const QString& v) { m_picUrl = v; }

    void encodeWithCoder(OLArchiveWriter& coder) const;
    void initWithCoder(const OLArchiveReader& coder);

private:
    QString m_userId;
    QString m_name;
    QString m_alias;
    QString m_picUrl;
};
using OLPraisePusherPtr = std::shared_ptr<OLPraisePusher>;

class OLPraise;
using OLPraisePtr = std::shared_ptr<OLPraise>;

class OLPraise {
public:
    const QString& objectId() const { return m_objectId; }
    void setObjectId(const QString& v) { m_objectId = v; }
    int total() const { return m_total; }
    void setTotal(int v) { m_total = v; }
    // The logged-in user has praised the post.
    bool praised() const { return m_praised; }
    void setPraised(bool v) { m_praised = v; }
    QList<OLPraisePusherPtr>& pusherList() { return m_pusherList; }
    const QList<OLPraisePusherPtr>& pusherList() const { return m_pusherList; }
    void setPusherList(const QList<OLPraisePusherPtr>& v) { m_pusherList = v; }
    int userCount() const { return m_userCount; }
    void setUserCount(int v) { m_userCount = v; }

    // A new record with the same values and a list of its own holding the same pusher objects.
    OLPraisePtr clone() const { return std::make_shared<OLPraise>(*this); }

    // What the screens cached to draw this record (never read by the core, never archived).
    const OLLayoutSlot& layoutCache() const { return m_layoutCache; }

    void encodeWithCoder(OLArchiveWriter& coder) const;
    void initWithCoder(const OLArchiveReader& coder);

private:
    OLLayoutSlot m_layoutCache;
    QString m_objectId;
    int m_total = 0;
    bool m_praised = false;
    QList<OLPraisePusherPtr> m_pusherList;
    int m_userCount = 0;
};

// The counters of one post from the counts answer; -1 is "not given". Never archived.
struct OLShareCount {
    int category = 0;
    QString objectId;
    int commentCount = -1;
    int praiseCount = -1;
    int visitCount = -1;
    int praised = -1;
};
using OLShareCountPtr = std::shared_ptr<OLShareCount>;

class OLShare {
public:
    // A fresh post shows the default portrait (the configured one for an unknown gender, size 3).
    OLShare();

    // The feed: 0 family, 4 baby show, 7 anonymous, 9 message board, 20 hot mom.
    int role() const { return m_role; }
    void setRole(int v) { m_role = v; }
    const QString& shareId() const { return m_shareId; }
    void setShareId(const QString& v) { m_shareId = v; }
    const QString& tid() const { return m_tid; }
    void setTid(const QString& v) { m_tid = v; }
    // The key of the post's comments, praise and counts.
    const QString& objectId() const { return m_objectId; }
    void setObjectId(const QString& v) { m_objectId = v; }
    const QString& userId() const { return m_userId; }
    void setUserId(const QString& v) { m_userId = v; }
    const QString& portrait() const { return m_portrait; }
    void setPortrait(const QString& v) { m_portrait = v; }
    const QString& name() const { return m_name; }
    void setName(const QString& v) { m_name = v; }
    const QString& alias() const { return m_alias; }
    void setAlias(const QString& v) { m_alias = v; }
    int gender() const { return m_gender; }
    void setGender(int v) { m_gender = v; }
    const QString& signature() const { return m_signature; }
    void setSignature(const QString& v) { m_signature = v; }
    // 2 family, 3, 4 baby show, 7 anonymous, 20 hot mom; -1 unknown.
    int category() const { return m_category; }
    void setCategory(int v) { m_category = v; }
    // 1 text, 2 pictures, 3 video, 4 link, 19 announcement, 40 and 41 forwards; -1 unknown.
    int type() const { return m_type; }
    void setType(int v) { m_type = v; }
    const QStringList& pictures() const { return m_pictures; }
    void setPictures(const QStringList& v) { m_pictures = v; }
    const QString& videoUrl() const { return m_videoUrl; }
    void setVideoUrl(const QString& v) { m_videoUrl = v; }
    int length() const { return m_length; }
    void setLength(int v) { m_length = v; }
    int fileSize() const { return m_fileSize; }
    void setFileSize(int v) { m_fileSize = v; }
    int horizontalPixel() const { return m_horizontalPixel; }
    void setHorizontalPixel(int v) { m_horizontalPixel = v; }
    int verticalPixel() const { return m_verticalPixel; }
    void setVerticalPixel(int v) { m_verticalPixel = v; }
    const QString& content() const { return m_content; }
    void setContent(const QString& v) { m_content = v; }
    const QString& linkUrl() const { return m_linkUrl; }
    void setLinkUrl(const QString& v) { m_linkUrl = v; }
    qint64 createAt() const { return m_createAt; }
    void setCreateAt(qint64 v) { m_createAt = v; }
    bool bUseAliasName() const { return m_bUseAliasName; }
    void setBUseAliasName(bool v) { m_bUseAliasName = v; }
    QList<OLCommentPtr>& commentList() { return m_commentList; }
    const QList<OLCommentPtr>& commentList() const { return m_commentList; }
    void setCommentList(const QList<OLCommentPtr>& v) { m_commentList = v; }
    int commentCount() const { return m_commentCount; }
    void setCommentCount(int v) { m_commentCount = v; }
    const OLPraisePtr& praise() const { return m_praise; }
    void setPraise(const OLPraisePtr& v) { m_praise = v; }
    const QString& spec() const { return m_spec; }
    void setSpec(const QString& v) { m_spec = v; }
    int upCount() const { return m_upCount; }
    void setUpCount(int v) { m_upCount = v; }
    int rank() const { return m_rank; }
    void setRank(int v) { m_rank = v; }
    int status() const { return m_status; }
    void setStatus(int v) { m_status = v; }
    const QString& relBabyId() const { return m_relBabyId; }
    void setRelBabyId(const QString& v) { m_relBabyId = v; }
    int relBabyCount() const { return m_relBabyCount; }
    void setRelBabyCount(int v) { m_relBabyCount = v; }
    const QString& refuseReason() const { return m_refuseReason; }
    void setRefuseReason(const QString& v) { m_refuseReason = v; }
    // The forwarded post; null when the post is no forward.
    const OLSharePtr& forwardShare() const { return m_forwardShare; }
    void setForwardShare(const OLSharePtr& v) { m_forwardShare = v; }
    int visits() const { return m_visits; }
    void setVisits(int v) { m_visits = v; }
    // Known to be gone from the server (never archived).
    bool deleted() const { return m_deleted; }
    void setDeleted(bool v) { m_deleted = v; }
    // Comments are ordered newest first.
    bool desc() const { return m_desc; }
    void setDesc(bool v) { m_desc = v; }
    int flowerCount() const { return m_flowerCount; }
    void setFlowerCount(int v) { m_flowerCount = v; }
    // The announcement of an anonymous-feed entry of type 19; null otherwise.
    const OLAnnouncementPtr& announcement() const { return m_announcement; }
    void setAnnouncement(const OLAnnouncementPtr& v) { m_announcement = v; }

    // Web addresses of the post. Ids are percent-encoded so that an id can never add a parameter or a path.
    QString createVideoPlayUrl() const;
    QString createWebShareUrl() const;
    QString createbabyShowUrl() const;

    // "category_shareId": one post within a channel.
    QString mergeIdentity() const { return QStringLiteral("%1_%2").arg(m_category).arg(m_shareId); }

    // What the screens cached to draw this record (never read by the core, never archived).
    const OLLayoutSlot& layoutCache() const { return m_layoutCache; }

    void encodeWithCoder(OLArchiveWriter& coder) const;
    void initWithCoder(const OLArchiveReader& coder);

private:
    OLLayoutSlot m_layoutCache;
    int m_role = 0;
    QString m_shareId;
    QString m_tid;
    QString m_objectId;
    QString m_userId;
    QString m_portrait;
    QString m_name;
    QString m_alias;
    int m_gender = -1;
    QString m_signature;
    int m_category = -1;
    int m_type = -1;
    QStringList m_pictures;
    QString m_videoUrl;
    int m_length = INT32_MIN;
    int m_fileSize = INT32_MIN;
    int m_horizontalPixel = INT32_MIN;
    int m_verticalPixel = INT32_MIN;
    QString m_content;
    QString m_linkUrl;
    qint64 m_createAt = INT64_MIN;
    bool m_bUseAliasName = false;
    QList<OLCommentPtr> m_commentList;
    int m_commentCount = 0;
    OLPraisePtr m_praise;
    QString m_spec;
    int m_upCount = INT32_MIN;
    int m_rank = INT32_MIN;
    int m_status = 0;
    QString m_relBabyId;
    int m_relBabyCount = 0;
    QString m_refuseReason;
    OLSharePtr m_forwardShare;
    int m_visits = 0;
    bool m_deleted = false;
    bool m_desc = false;
    int m_flowerCount = 0;
    OLAnnouncementPtr m_announcement;
};

// One entry of the new-comment list: a comment someone else left on a post that concerns the user.
class OLRealTimeComment {
public:
    OLRealTimeComment();

    QString shareId;
    QString shareObjectId;
    int shareCategory = -1;
    QString sharePicture;
    QString shareContent;
    qint64 shareCreateAt = INT64_MIN;
    QString commentId;
    QString commentTid;
    QString commentContent;
    QString commentUserPortrait;
    QString commentUserId;
    QString commentUserName;
    QString commentUserAlias;
    QString commentUserAliasName;
    bool commentUserUseAliasName = false;
    bool commentBeContact = false;
    QString commentToUserId;
    QString commentToUserName;
    QString commentToUserAlias;
    qint64 commentCreateAt = INT64_MIN;
    QString shareUserId;
    int shareType = 0;
    QString shareSpec;
    QString commentRows;
    QString commentToRows;
    bool commentIsRead = false;

    void encodeWithCoder(OLArchiveWriter& coder) const;
    void initWithCoder(const OLArchiveReader& coder);
};
using OLRealTimeCommentPtr = std::shared_ptr<OLRealTimeComment>;


Q_DECLARE_METATYPE(OLSharePtr)
Q_DECLARE_METATYPE(OLCommentPtr)
Q_DECLARE_METATYPE(OLPraisePtr)
