#pragma once
// OLFeedPager: the mechanism the three feeds (the family feed, the anonymous feed, the contests) share. It holds
// the user's generation (raised at logout, so that replies of requests sent for the user before change nothing),
// fetches a channel's pages and applies the counts that follow a page, keeps the "firstNumber" the service
// gives each channel's lists, turns a comment notice into a new-comment entry and its comment record, pages a
// post's comments, carries the steps of the user's own posts and comments (early ids, uploads' files, deletion),
// and owns the feed's events and its new-comment list (each change saved and told). A feed's manager derives
// from it and hands over its policy: its event names and its cache; what stays in the manager are the feed's
// own endpoints, records and rules. Main thread only; every callback and event is handed to the main thread.
#include "Base/OLAsyncCallback.h"
#include "Base/OLError.h"
#include "Base/OLEventHandler.h"
#include "Manager/Model/OLAccount.h"
#include "Manager/Model/OLChannel.h"
#include "Manager/Model/OLEarlyIds.h"
#include "Manager/Model/OLShare.h"
#include "Manager/OLFeedCommentPager.h"
#include "Manager/OLFormPost.h"

#include <QHash>
#include <QJsonObject>
#include <functional>
#include <optional>

class OLAccountManager;
class OLFeedCache;
class OLLoginState;
class OLSipNotification;
struct OLAddingShareResult;
class OLVideoDownloads;
class QObject;
struct OLFeedRequest;

// What a comment notice ("extra" of a 1100) describes: the new-comment entry with the post it names, and the
// comment's record.
struct OLCommentNotice {
    OLRealTimeCommentPtr entry;
    OLCommentPtr comment;
};

// What sets one feed apart for the shared mechanism.
// Whose feed it is: the login (its token) and the signed-in user's account, handed to the feed's manager by the
// composition root (null in tests that need neither: no token, no own account).
struct OLFeedUser {
    const OLLoginState* login = nullptr;
    const OLAccountManager* accounts = nullptr;
};

struct OLFeedPolicy {
    const char* userUpdate;            // the user's own list changed (result: the user id)
    const char* commonUpdate;          // a list or a post changed
    const char* commonNew;             // somebody else posted
    const char* realTimeCommentUpdate; // a comment notice arrived (result: its comment)
    OLFeedCache* (*cache)();           // the detail post and the new-comment list of the feed
};

class OLFeedPager {
public:
    // The new-comment list. Every change is saved and posts eventUnReadCountChanged; adding an entry for a
    // comment that just arrived (made) posts it with that comment as its result, so that the home screen can
    // announce it.
    QList<OLRealTimeCommentPtr> getRealTimeCommentList() const;
    void addRealTimeComment(const OLRealTimeCommentPtr& comment, const OLCommentPtr& made = nullptr);
    void deleteRealTimeComment(const QString& commentId);
    void clearRealTimeComments();
    void setRealTimeCommentRead(const QString& commentId);
    int countUnreadRealTimeComment() const;

    // A channel's page (fetchPage through the manager's fetchChannelPage): refresh answers the channel's whole
    // list, "more" the new page.
    bool asyncGetShareListChannelRefresh(int count, const OLChannelPara& para, const OLAsyncCallback& callback,
                                         OLError* error = nullptr);
    bool asyncGetShareListChannelMore(int count, const OLChannelPara& para, const OLAsyncCallback& callback,
                                      OLError* error = nullptr);
    QList<OLSharePtr> getShareListChannel(const OLChannelPara& para) const;
    // The "firstNumber" the service gave the last list of a channel (0 before any).
    int firstNumberOf(const OLChannelPara& para) const { return m_firstNumbers.value(para.keyName(), 0); }

    // A person's praise (type 1) and taking it back; an empty user id fails at once (67000000, 68000000 "参数无效！").
    bool asyncPraiseUser(const QString& userId, const OLAsyncCallback& callback, OLError* error = nullptr);
    bool asyncCancelPraiseUser(const QString& userId, const OLAsyncCallback& callback, OLError* error = nullptr);

    const OLEventHandler& eventShareUserUpdate() const { return m_eventShareUserUpdate; }
    const OLEventHandler& eventShareCommonUpdate() const { return m_eventShareCommonUpdate; }
    const OLEventHandler& eventShareCommonNew() const { return m_eventShareCommonNew; }
    const OLEventHandler& eventRealTimeCommentUpdate() const { return m_eventRealTimeCommentUpdate; }
    const OLEventHandler& eventUnReadCountChanged() const { return m_eventUnReadCountChanged; }

protected:
    // guard: the manager, which the replies of its requests need alive.
    OLFeedPager(QObject* guard, const OLFeedPolicy& policy, const OLFeedUser& user);
    virtual ~OLFeedPager();

    // One page of a channel from the feed's own list request (usually through fetchPage).
    virtual bool fetchChannelPage(int count, const OLChannelPara& para, bool more, const OLAsyncCallback& callback,
                                  OLError* error) = 0;
    // Comment pages of a post, for feeds that page them (the public feeds make these public): refresh replaces
    // the post's list, "more" appends (OLFeedCommentPager, with the feed of commentFeed; a page answered after a
    // logout changes nothing).
    bool asyncGetCommentRefresh(int count, const OLSharePtr& share, const OLAsyncCallback& callback, OLError* error = nullptr);
    bool asyncGetCommentMore(int count, const OLSharePtr& share, const OLAsyncCallback& callback, OLError* error = nullptr);
    // Where a post's comments are and how they are read (its current check is the pager's).
    virtual OLFeedCommentPager::Feed commentFeed(const OLSharePtr& share) const;

    OLFeedCache* feedCache() const { return m_policy.cache(); }
    QString token() const;
    // The signed-in user's account (null without one) and user id (empty without one).
    OLAccountPtr ownAccount() const;
    QString ownUserId() const;
    const OLAccountManager* accounts() const { return m_user.accounts; }
    // Saves every channel of that role.
    static void saveChannels(int role);

    quint64 currentGeneration() const { return m_generation; }
    bool isCurrent(quint64 generation) const { return generation == m_generation; }
    // Logged out: replies of requests sent before change nothing; the channels' "firstNumber" stay.
    void nextGeneration() { ++m_generation; }

    // The user's praise of a post (or its withdrawal) as its reply left it outranks what counts and praise lists
    // asked for before that reply say of the post: the service may have read them before the praise took effect.
    // praiseTaken marks the post when the reply is applied; a follow-up notes praiseClock() when it asks and
    // applies only the praise fields of posts not marked since.
    void praiseTaken(const QString& objectId) { m_praiseTaken.insert(objectId, ++m_praiseClock); }
    // While the user's praise of a post is sent and not yet answered, counts and praise lists that arrive may
    // or may not hold it already (the service counts it before its answer is back): their praise fields are not
    // applied, so that the raise the answer brings is not added to a count that holds it.
    void praiseSent(const QString& objectId) { ++m_praiseInFlight[objectId]; }
    void praiseAnswered(const QString& objectId)
    {
        if (auto it = m_praiseInFlight.find(objectId); it != m_praiseInFlight.end() && --it.value() <= 0)
            m_praiseInFlight.erase(it);
    }
    quint64 praiseClock() const { return m_praiseClock; }
    QList<OLShareCountPtr> praiseFresh(const QList<OLShareCountPtr>& counts, quint64 askedAt) const;
    QList<OLPraisePtr> praiseFresh(const QList<OLPraisePtr>& praises, quint64 askedAt) const;
    // Whether what a read asked at askedAt says of the user's praise of the post still holds.
    bool praiseSettled(const QString& objectId, quint64 askedAt) const;

    // Starts one list request of a channel: anchors are the channel's last posts for a further page, none for
    // a refresh; callback gets the page (QList<OLSharePtr>) or the failure.
    using ListFetch = std::function<bool(const std::optional<QList<OLSharePtr>>& anchors, const OLAsyncCallback& callback)>;
    using FollowUps = std::function<void(const OLChannelPtr& channel, const QList<OLSharePtr>& page)>;
    // A channel's page. Refresh (more false) answers the channel's whole list and saves it; "more" answers the
    // new page. A failure is handed on; a reply that arrives after a logout changes nothing and fails
    // (59000000). followUps then runs with the accepted page.
    bool fetchPage(const OLChannelPara& para, bool more, const OLAsyncCallback& callback, const ListFetch& fetch,
                   const FollowUps& followUps);
    // The counts of a page, asked for with its "objectId_category" keys and applied to the channel
    // (channelUpdate); an empty page asks nothing.
    using CountsFetch = std::function<void(const QStringList& keys, const OLAsyncCallback& callback)>;
    void fetchPageCounts(const OLChannelPtr& channel, const QList<OLSharePtr>& page, const CountsFetch& fetch);
    // A completion that runs apply only for a successful answer for the same user.
    OLAsyncCallback whenCurrent(std::function<void(const OLAsyncResult&)> apply) const;
    // whenCurrent, then the channel is saved and eventShareCommonUpdate posted.
    OLAsyncCallback channelUpdate(const OLChannelPtr& channel, std::function<void(const OLAsyncResult&)> apply) const;
    // Keeps the "firstNumber" of a list reply for the channel (a reply without one, or for the user before,
    // keeps the value before).
    void keepFirstNumber(const QString& channelKey, quint64 generation, const QJsonObject& reply);

    // Reads a comment notice. The family feed reads absent ids as the number the reader gives them and the
    // post's category from "objInfo"; the public feeds (publicFeed) read absent ids as null, the category from
    // the notice's "type", and the floors ("rows", "toRows"), the post's type, topic and author besides; their
    // comment records are marked as listed by the service and carry the portrait.
    static OLCommentNotice readCommentNotice(const QJsonObject& extra, bool publicFeed);

    // The "extra" object of a notice; none when it has none.
    static std::optional<QJsonObject> noticeExtra(const OLSipNotification& notification);

    // Own posts and comments.
    // The new-post notice of an own post: the posts waiting under its tid take its ids (or the ids wait for the
    // post's reply), then the screens are told.
    void ownShareNoticed(int role, const QString& tid, const QString& shareId, const QString& objectId);
    // A post of the user accepted by the service: ids its new-post notice brought first are taken, the post
    // enters every list of the role, and the screens are told.
    void ownShareAdded(int role, const OLSharePtr& share);
    // Posts a new post without files; the reply gives its tid and time, then ownShareAdded (for the same user)
    // and the answer, the post.
    bool postOwnShare(int role, const OLFeedRequest& request, const OLSharePtr& share, const OLAsyncCallback& callback,
                      OLError* error);
    // "UploadPicture" and "UploadVideo" of a new post, told through adding (OLPostFeedUpload; onSent fills the
    // post from the reply). A video's cached copy for the upload is deleted when the upload is refused or not sent.
    bool postPictureUpload(const OLFormFields& fields, const QList<OLFormFile>& files,
                           const std::shared_ptr<OLAddingShareResult>& adding, const OLAsyncCallback& callback,
                           std::function<void(const QJsonObject&)> onSent, OLError* error);
    bool postVideoUpload(const OLFormFields& fields, const QList<OLFormFile>& files,
                         const std::shared_ptr<OLAddingShareResult>& adding, const QString& cuid, const QString& copy,
                         const OLAsyncCallback& callback, std::function<void(const QJsonObject&)> onSent, OLError* error);
    // "commentdel" of a public feed's comment (an empty id fails at once, 65000000): on success, for the same
    // user, it leaves the detail post and every list of the role.
    bool postCommentDelete(int role, const OLFormFields& fields, const QString& commentId, const OLAsyncCallback& callback,
                           OLError* error);
    // A deleted post leaves every list of the role (the screens told); dropNewComments: its entries leave the
    // new-comment list too (saved, eventRealTimeCommentUpdate).
    void shareDeleted(int role, const QString& shareId, bool dropNewComments);
    // The author of a commented post as the cached post or the detail post names it (null when neither does).
    QString commentedAuthor(int role, const QString& objectId) const;
    // An own comment the service accepted: the id a faster comment notice already listed under its tid is
    // taken (onto every cached copy of the post, role-wide).
    static void takeListedCommentId(int role, const QString& objectId, const OLCommentPtr& comment);
    // The sizes of a post's pictures (the first must exist), or false with the error filled (89000000).
    static bool pictureSizes(const QStringList& pictureFiles, QList<qint64>& sizes, OLError* error);
    // The second and further pictures of a post as parts "image<n>" with their fields "picSize<n>", "ratio<n>".
    static void appendMorePictures(OLFormFields& fields, QList<OLFormFile>& files, const QStringList& pictureFiles,
                                   const QList<qint64>& sizes, const std::function<QString(const QString&)>& contentType);
    // Checks a video and its first frame and copies the video into the share video cache as "<cuid>.mp4" for
    // the upload; null with the error filled (60000000) when a file is missing or the copy fails.
    static QString copyVideoForUpload(const QString& videoFile, const QString& firstFrameFile, const QString& cuid,
                                      OLError* error);
    // Fetches a post's video into the share video cache (OLShareManager::shareVideoPathOfUrl).
    static void downloadShareVideo(OLVideoDownloads& downloads, const QString& url, const OLAsyncCallback& callback);
    // "lastId" and "lastCategory" of each anchor, in pairs.
    static void appendAnchors(OLFormFields& fields, const QList<OLSharePtr>& anchors);

    // Ids from new-post notices that arrived before the post's own reply, by transaction id.
    OLEarlyIds m_earlyOwnIds;
    // Comment pages: an older answer arriving after a newer page was asked for is superseded.
    OLFeedCommentPager m_commentPager;

    OLEventHandler m_eventShareUserUpdate;
    OLEventHandler m_eventShareCommonUpdate;
    OLEventHandler m_eventShareCommonNew;
    OLEventHandler m_eventRealTimeCommentUpdate;
    OLEventHandler m_eventUnReadCountChanged;

private:
    bool commentPage(int count, const OLSharePtr& share, bool more, const OLAsyncCallback& callback, OLError* error);
    // Applies a change to the new-comment list, saves it and posts eventUnReadCountChanged.
    void changeRealTimeList(const std::function<void(OLFeedCache&)>& change, const OLCommentPtr& made = nullptr);

    QObject* m_guard;
    OLFeedPolicy m_policy;
    OLFeedUser m_user;
    QHash<QString, int> m_firstNumbers;
    quint64 m_generation = 0;
    quint64 m_praiseClock = 0;
    QHash<QString, quint64> m_praiseTaken; // object id -> praiseClock when the user's praise reply was applied
    QHash<QString, int> m_praiseInFlight; // object id -> the user's praises of it sent and not yet answered
};
