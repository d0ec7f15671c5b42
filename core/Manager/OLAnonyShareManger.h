#pragma once
// OLAnonyShareManger: the anonymous feed. Users post under an alias (text with a topic, pictures, video, link,
// forward) and read the newest (channel 0), their own (1), the hot (2) and the hourly (3) lists; they comment on
// numbered floors, praise, report and block authors. Lists are channels of role 7 in OLChannelBag; the reader
// of the service's records, the detail post and the new-comment list are OLAnonyShareList's; the pages, the events
// and the new-comment list's changes are OLFeedPager's. Notices: 902 (a new post) from the notice routing, 1100 of
// type 7 (a new comment) handed on by the family feed's manager.
// Main thread only; every callback and event is handed to the main thread.
#include "Base/OLAsyncCallback.h"
#include "Base/OLError.h"
#include "Base/OLEventHandler.h"
#include "Base/OLManagerDelegate.h"
#include "Manager/Model/OLChannel.h"
#include "Manager/Model/OLShare.h"
#include "Manager/OLFeedCommentPager.h"
#include "Manager/OLFeedPager.h"
#include "Manager/OLVideoDownloads.h"

#include <QHash>
#include <QObject>
#include <functional>

class OLNotification;
class OLSipNotification;

// Library error codes of the anonymous feed beyond the family feed's (OLShareError).
namespace OLAnonyShareError {
inline constexpr qint64 DetailDeleted = 79000001;  // the post was deleted
inline constexpr qint64 DetailTakenDown = 79000002; // the post was taken down (the service's text)
inline constexpr qint64 Report = 160000000;
inline constexpr qint64 Block = 161000000;
// A comment page answered after the post's order changed, or after a newer page was asked for: nothing changed.
inline constexpr qint64 CommentSuperseded = OLFeedCommentPager::kSuperseded;
} // namespace OLAnonyShareError

class OLAnonyShareManger : public QObject, public OLManagerDelegate, public OLFeedPager {
    Q_OBJECT
public:
    static constexpr int kRole = 7;
    // Seconds in the background after which coming back refreshes the newest list.
    static constexpr qint64 kForegroundRefreshSeconds = 7200;

    // `user`: the token and the own account.
    explicit OLAnonyShareManger(const OLFeedUser& user = {}, QObject* parent = nullptr);
    ~OLAnonyShareManger() override;

    void initialize() override;
    // Logged out: the new-comment list and the detail post leave memory.
    void reset() override;

    // Lists (asyncGetShareListChannelRefresh and More, OLFeedPager's); the counts of each page follow
    // (eventShareCommonUpdate).
    void asyncGetShareList(const QString& userId, const QList<OLSharePtr>& lastCategoryShares, int count,
                           const OLChannelPara& para, const OLAsyncCallback& callback, OLError* error = nullptr);
    void asyncGetCountsList(const QStringList& keys, const OLAsyncCallback& callback, OLError* error = nullptr);
    void asyncGetShareDetail(const QString& shareId, int category, const OLAsyncCallback& callback,
                             OLError* error = nullptr);
    // The detail merged into every cached copy, then the counts (and without simpleRefresh the comments).
    void asyncGetShareInfo(const QString& shareId, int category, bool simpleRefresh, const OLAsyncCallback& callback,
                           OLError* error = nullptr);
    // The service has no check for new posts: answers 73000000 at once.
    void asyncCheckNewShare(const OLAsyncCallback& callback, OLError* error = nullptr);

    QList<OLSharePtr> getShareListUser(const QString& userId) const;
    QList<OLSharePtr> getShareListCommon() const;
    OLSharePtr getShareByShareId(const QString& shareId) const;
    QString getShareVideoByUrl(const QString& url) const;
    static QStringList composeObj_Category(const QList<OLSharePtr>& shares);

    // Posts. Files: progress through OLAddingShareResult (state 1 uploading, 2 done, 3 failed).
    bool asyncAddShareText(const QString& text, const QString& spec, bool alias, const OLAsyncCallback& callback,
                           OLError* error = nullptr);
    bool asyncAddSharePictures(const QString& text, const QString& spec, const QStringList& pictureFiles,
                               int pictureHorizontalPixel, int pictureVerticalPixel, bool bothshow, bool alias,
                               const OLAsyncCallback& callback, OLError* error = nullptr);
    bool asyncAddShareVideo(const QString& text, const QString& spec, const QString& videoFile, int videoLength,
                            int videoHorizontalPixel, int videoVerticalPixel, const QString& firstFrameFile,
                            bool bothshow, bool alias, const OLAsyncCallback& callback, OLError* error = nullptr);
    bool asyncAddShareLink(const QString& link, const QString& pictureUrl, const QString& text,
                           const OLAsyncCallback& callback, OLError* error = nullptr);
    // A post of the anonymous feed (role 7) or of the hot-mom contest (role 20) passed on with words of the user.
    bool asyncAddShareForward(const OLSharePtr& share, const QString& text, bool alias, const OLAsyncCallback& callback,
                              OLError* error = nullptr);
    // "extra" of a forward: the forwarded post's fields as JSON text.
    static QString forwardExtra(const OLShare& share);
    bool asyncDownloadShareVideo(const QString& url, const OLAsyncCallback& callback, OLError* error = nullptr);

    // Deleting, reports and blocks.
    bool asyncDeleteShare(const QString& shareId, const OLAsyncCallback& callback, OLError* error = nullptr);
    bool asyncReportShare(const QString& userId, const QString& shareId, int reportType, const OLAsyncCallback& callback,
                          OLError* error = nullptr);
    bool asyncReportComment(const QString& userId, const QString& commentId, int reportType,
                            const OLAsyncCallback& callback, OLError* error = nullptr);
    bool asyncBlockShare(const QString& userId, const OLAsyncCallback& callback, OLError* error = nullptr);
    bool asyncBlockComment(const QString& userId, const OLAsyncCallback& callback, OLError* error = nullptr);

    // Comments. Refresh and more need the post's object id (an own post gets it from its 902 notice).
    static void adjustCommentsSort(QList<OLCommentPtr>& comments, bool desc);
    using OLFeedPager::asyncGetCommentRefresh;
    using OLFeedPager::asyncGetCommentMore;
    bool asyncAddComment(const QString& objectId, const QString& toUserId, const QString& toName, const QString& toAlias,
                         int category, const QString& toRows, const QString& content, bool alias, bool becontact,
                         const OLAsyncCallback& callback, OLError* error = nullptr);
    bool asyncDeleteComment(const QString& commentId, const OLAsyncCallback& callback, OLError* error = nullptr);

    // Praise.
    bool asyncPraiseShare(const QString& userId, const QString& objectId, int category, const OLAsyncCallback& callback,
                          OLError* error = nullptr);
    bool asyncCancelPraiseShare(const QString& objectId, int category, const OLAsyncCallback& callback,
                                OLError* error = nullptr);

    // Notices.
    void processNotificationAddShare(const OLSipNotification& notification);
    void processNotificationAddComment(const OLSipNotification& notification);

    // The application's lifecycle (times from the feeds' clock): more than two hours away refreshes the newest list.
    void applicationWillEnterBackground();
    void applicationWillEnterForeground();

private:
    void onLoginStatusChanged(const OLNotification& notification);
    void preload();
    bool fetchChannelPage(int count, const OLChannelPara& para, bool more, const OLAsyncCallback& callback,
                          OLError* error) override;
    OLFeedCommentPager::Feed commentFeed(const OLSharePtr& share) const override;
    void fetchCounts(const OLChannelPtr& channel, const QList<OLSharePtr>& page);
    bool report(const QString& userId, int from, const QString& fromId, int reportType, const OLAsyncCallback& callback,
                OLError* error);
    bool block(const QString& key, const QString& userId, const OLAsyncCallback& callback, OLError* error);

    OLVideoDownloads m_videoDownloads;
    qint64 m_lastBackgroundSeconds = INT64_MAX;
};
