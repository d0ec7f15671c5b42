#pragma once
// OLShareManager: the family feed. Lists (refresh and further pages with their counts, comments and praise),
// the detail of one post, deletion, the new-post check, text, link, forward, picture and video posts with
// progress, comments and praise, the share video cache, and the new-post (900) and comment (1100) notices with
// the user's new-comment list. Posts live in the channels of OLChannelBag; parsing, the detail post and the
// new-comment list in OLShareList; the pages, the events and the new-comment list's changes are OLFeedPager's.
// Main thread only; every callback and event is handed to the main thread.
#include "Base/OLAsyncCallback.h"
#include "Base/OLError.h"
#include "Base/OLEventHandler.h"
#include "Base/OLManagerDelegate.h"
#include "Manager/Model/OLChannel.h"
#include "Manager/Model/OLShare.h"
#include "Manager/OLFeedPager.h"
#include "Manager/OLVideoDownloads.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <functional>

class OLAnonyShareManger;
class OLBabyShareManger;
class OLNotification;
struct OLPublicFeedReplyRule;
class OLSipNotification;
struct OLFormReply;

// Progress of a post with files: the same object is reported again and again (state 0 created, 1 uploading,
// 2 done, 3 failed).
struct OLAddingShareResult {
    OLSharePtr share;
    float progress = 0;
    int state = 0;
};
using OLAddingShareResultPtr = std::shared_ptr<OLAddingShareResult>;
Q_DECLARE_METATYPE(OLAddingShareResultPtr)

// Library error codes of the feed operations.
namespace OLShareError {
inline constexpr qint64 List = 59000000;
inline constexpr qint64 VideoPost = 60000000;
inline constexpr qint64 DeleteShare = 62000000;
inline constexpr qint64 CommentList = 63000000;
inline constexpr qint64 AddComment = 64000000;
inline constexpr qint64 DeleteComment = 65000000;
inline constexpr qint64 Counts = 66000000;
inline constexpr qint64 Praise = 67000000;
inline constexpr qint64 CancelPraise = 68000000;
inline constexpr qint64 Forward = 69000000;
inline constexpr qint64 CheckNew = 73000000;
inline constexpr qint64 Detail = 79000000;
inline constexpr qint64 TextPost = 88000000;
inline constexpr qint64 PicturePost = 89000000;
inline constexpr qint64 LinkPost = 92000000;
} // namespace OLShareError

class OLShareManager : public QObject, public OLManagerDelegate, public OLFeedPager {
    Q_OBJECT
public:
    // `user`: the token and the own account; anony and baby take the comment notices of their feeds.
    explicit OLShareManager(const OLFeedUser& user = {}, OLAnonyShareManger* anony = nullptr,
                            OLBabyShareManger* baby = nullptr, QObject* parent = nullptr);
    ~OLShareManager() override;

    void initialize() override;
    // Logged out: the channels, the detail post and the new-comment list leave memory; running video downloads
    // keep going but report to nobody of the user before.
    void reset() override;

    // Lists (asyncGetShareListChannelRefresh and More, OLFeedPager's); the counts, comments and praise of each
    // page follow.
    bool asyncGetShareList(const QString& userId, const QList<OLSharePtr>& lastCategoryShares, qint64 channel,
                           int count, const OLAsyncCallback& callback, OLError* error = nullptr);
    QList<OLSharePtr> getShareListCommon();
    QList<OLSharePtr> getShareListUser(const QString& userId);
    OLSharePtr getShareByShareId(const QString& shareId) const;

    // Follow-up fetches of a page.
    static QStringList composeObj_Category(const QList<OLSharePtr>& shares);
    static QStringList composeObjectIds(const QList<OLSharePtr>& shares);
    bool asyncGetCountsList(const QStringList& keys, const OLAsyncCallback& callback, OLError* error = nullptr);
    bool asyncGetCommentList2(const QStringList& keys, const OLAsyncCallback& callback, OLError* error = nullptr);
    bool asyncGetPraiseList(const QStringList& objectIds, int praiseType, const OLAsyncCallback& callback,
                            OLError* error = nullptr);

    // Detail, deletion, the new-post check.
    bool asyncGetShareDetail(const QString& shareId, int category, const OLAsyncCallback& callback, OLError* error = nullptr);
    bool asyncGetShareInfo(const QString& shareId, int category, const OLAsyncCallback& callback, OLError* error = nullptr);
    bool asyncDeleteShare(const QString& shareId, const OLAsyncCallback& callback, OLError* error = nullptr);
    bool asyncCheckNewShare(const OLAsyncCallback& callback, OLError* error = nullptr);

    // Comments and praise.
    bool asyncAddComment(const QString& objectId, const QString& toUserId, const QString& toName, const QString& toAlias,
                         int category, const QString& content, const OLAsyncCallback& callback, OLError* error = nullptr);
    bool asyncDeleteComment(const QString& commentId, const OLAsyncCallback& callback, OLError* error = nullptr);
    bool asyncPraise(const QString& userId, const QString& objectId, int praiseType, const OLAsyncCallback& callback,
                     OLError* error = nullptr);
    bool asyncPraiseShare(const QString& userId, const QString& objectId, const OLAsyncCallback& callback,
                          OLError* error = nullptr);
    bool asyncCancelPraise(const QString& objectId, int praiseType, const OLAsyncCallback& callback, OLError* error = nullptr);
    bool asyncCancelPraiseShare(const QString& objectId, const OLAsyncCallback& callback, OLError* error = nullptr);

    // Posts without files.
    bool asyncAddShareText(const QString& text, bool bothshow, const OLAsyncCallback& callback, OLError* error = nullptr);
    bool asyncAddShareLink(const QString& linkUrl, const QString& pictureUrl, const QString& text,
                           const OLAsyncCallback& callback, OLError* error = nullptr);
    bool asyncAddShareForward(const QString& text, const QString& videoUrl, int videoSize, int videoLength,
                              int videoHorizontalPixel, int videoVerticalPixel, const QString& firstFrameUrl, int type,
                              const OLAsyncCallback& callback, OLError* error = nullptr);
    // A contest entry passed on into the family feed; an entry without pictures is refused before sending.
    bool asyncAddBabyShareForward(const OLSharePtr& entry, const OLAsyncCallback& callback, OLError* error = nullptr);

    // Posts with files (progress through OLAddingShareResult).
    bool asyncAddSharePictures(int role, const QString& text, const QStringList& pictureFiles, int pictureHorizontalPixel,
                               int pictureVerticalPixel, bool joinShow, bool bothshow, const OLAsyncCallback& callback,
                               OLError* error = nullptr);
    bool asyncAddShareVideo(const QString& text, const QString& videoFile, int videoLength, int videoHorizontalPixel,
                            int videoVerticalPixel, const QString& firstFrameFile, bool bothshow,
                            const OLAsyncCallback& callback, OLError* error = nullptr);

    // The share video cache: one file per video address ("<MD5 of the address>.mp4" in share/videos).
    static QString shareVideoPathOfUrl(const QString& url);
    QString getShareVideoByUrl(const QString& url) const;
    // One download per address: a second caller of an address in progress gets that download's reports.
    bool asyncDownloadShareVideo(const QString& url, const OLAsyncCallback& callback, OLError* error = nullptr);

    // Notices handed over by the notice routing.
    void processNotificationAddShare(const OLSipNotification& notification);
    void processNotificationAddComment(const OLSipNotification& notification);

    // A new record of the signed-in user's own post: author fields from their account `own` (none without
    // one), the family category. The anonymous feed and the message boards start their own from it too.
    static OLSharePtr newOwnShare(const OLAccountPtr& own);
    // A comment of the signed-in user: the fields of its "commentadd" request (the commented object's author as
    // the cached record names it, when known; the addressee when there is one) and the caller's record of it
    // (author fields from the account `own`). The message boards add their comments the same way.
    static QList<QPair<QString, QString>> newCommentFields(const QString& token, const QString& objectAuthorId,
                                                           const QString& objectId, const QString& toUserId, int type,
                                                           const QString& content);
    static OLCommentPtr newOwnComment(const OLAccountPtr& own, const QString& toUserId, const QString& toName,
                                      const QString& toAlias, const QString& content);
    // The reply of an added comment completes the caller's record (transaction id and time) and is its result.
    static OLAsyncResult commentAdded(const QJsonObject& reply, const OLCommentPtr& comment);

private:
    void onLoginStatusChanged(const OLNotification& notification);
    bool fetchChannelPage(int count, const OLChannelPara& para, bool more, const OLAsyncCallback& callback,
                          OLError* error) override;
    void fetchFollowUps(const OLChannelPtr& channel, const QList<OLSharePtr>& page);
    // Posts a request and answers callback: a failure with its error (logged with failText), a readable reply
    // with what onReply makes of it (logged with successText), a plain success without onReply.
    bool request(const QString& key, const QList<QPair<QString, QString>>& fields, const OLPublicFeedReplyRule& rule,
                 const QString& failText, const QString& successText, const OLAsyncCallback& callback, OLError* error,
                 const std::function<OLAsyncResult(const QJsonObject&)>& onReply = {});

    OLAnonyShareManger* m_anony = nullptr;
    OLBabyShareManger* m_baby = nullptr;
    OLVideoDownloads m_videoDownloads;
};
