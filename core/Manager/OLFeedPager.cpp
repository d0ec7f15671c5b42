/*
 * Runs the paging, posting, deleting and new-comment bookkeeping of a share feed whose event names
 * come mostly from the policy it is built with. Posts live in the shared OLChannelBag, while the
 * detail post and the new-comment list live in the feed cache. Page requests and own posts note
 * m_generation before sending, and their replies enter those stores only while isCurrent accepts
 * that number. An own post gets its ids from a notice that may come before or after its reply, and
 * m_earlyOwnIds bridges the first case. Praise clocks keep older replies from overwriting newer
 * praise.
 */
#include "Manager/OLFeedPager.h"

#include "Base/OLEvents.h"
#include "Base/OLLog.h"
#include "Helper/OLPersistentHelper.h"
#include "Manager/Model/OLAnonyShareList.h"
#include "Manager/Model/OLFeedCache.h"
#include "Manager/Model/OLShareList.h"
#include "Manager/Model/OLSipNotification.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLLoginState.h"
#include "Manager/OLPublicFeedReply.h"
#include "Manager/OLShareManager.h"
#include "Manager/OLVideoDownloads.h"
#include "Utils/OLJsonParser.h"
#include "Utils/OLLibUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
const QString kInvalidParameter = QStringLiteral("参数无效！");
} // namespace

OLFeedPager::OLFeedPager(QObject* guard, const OLFeedPolicy& policy, const OLFeedUser& user)
    : m_eventShareUserUpdate(QLatin1String(policy.userUpdate)),
      m_eventShareCommonUpdate(QLatin1String(policy.commonUpdate)),
      m_eventShareCommonNew(QLatin1String(policy.commonNew)),
      m_eventRealTimeCommentUpdate(QLatin1String(policy.realTimeCommentUpdate)),
      m_eventUnReadCountChanged(QLatin1String(OLEventShareUnReadCountChanged)), m_guard(guard), m_policy(policy),
      m_user(user)
{
}

OLFeedPager::~OLFeedPager() = default;

QString OLFeedPager::token() const
{
    return OLTokenOf(m_user.login);
}

OLAccountPtr OLFeedPager::ownAccount() const
{
    return OLOwnAccountOf(m_user.accounts);
}

QString OLFeedPager::ownUserId() const
{
    return OLOwnUserIdOf(m_user.accounts);
}

void OLFeedPager::saveChannels(int role)
{
    for (const auto& channel : OLChannelBag::getInstance()->shareDicChannel())
        if (channel->role() == role)
            channel->saveShareList();
}

QList<OLSharePtr> OLFeedPager::getShareListChannel(const OLChannelPara& para) const
{
    return OLChannelBag::getInstance()->getChannel(para)->shareList();
}

// ---- pages ----

bool OLFeedPager::asyncGetShareListChannelRefresh(int count, const OLChannelPara& para, const OLAsyncCallback& callback,
                                                  OLError* error)
{
    return fetchChannelPage(count, para, false, callback, error);
}

bool OLFeedPager::asyncGetShareListChannelMore(int count, const OLChannelPara& para, const OLAsyncCallback& callback,
                                               OLError* error)
{
    return fetchChannelPage(count, para, true, callback, error);
}

bool OLFeedPager::asyncGetCommentRefresh(int count, const OLSharePtr& share, const OLAsyncCallback& callback, OLError* error)
{
    return commentPage(count, share, false, callback, error);
}

bool OLFeedPager::asyncGetCommentMore(int count, const OLSharePtr& share, const OLAsyncCallback& callback, OLError* error)
{
    return commentPage(count, share, true, callback, error);
}

// Describes a feed of role 0 that sends no types and whose parser yields no comments, so a
// successful refresh through it empties the post's list. The last member stays unset here;
// commentPage puts the check in before use.
OLFeedCommentPager::Feed OLFeedPager::commentFeed(const OLSharePtr&) const
{
    return {0, QString(), feedCache(), [](const QJsonArray&) { return QHash<QString, QList<OLCommentPtr>>(); }, {}};
}

bool OLFeedPager::commentPage(int count, const OLSharePtr& share, bool more, const OLAsyncCallback& callback, OLError* error)
{
    OLFeedCommentPager::Feed feed = commentFeed(share);
    // The number is captured now and compared when the reply arrives, so comments asked for by a
    // user who has since logged out are refused as superseded.
    const quint64 generation = m_generation;
    feed.current = [this, generation] { return isCurrent(generation); };
    return m_commentPager.page(m_guard, token(), feed, count, share, more, callback, error);
}

// Gets one page of a channel through fetch, adds it to the channel, reports it and then runs
// followUps. The channel is looked up once, before sending, and the reply goes to that same one.
// followUps runs only for an accepted page.
bool OLFeedPager::fetchPage(const OLChannelPara& para, bool more, const OLAsyncCallback& callback, const ListFetch& fetch,
                            const FollowUps& followUps)
{
    const OLChannelPtr channel = OLChannelBag::getInstance()->getChannel(para);
    const quint64 generation = m_generation;
    // A refresh passes nullopt rather than an empty list, so fetch can tell it from a further page
    // of a channel that holds no posts.
    const auto anchors = more ? std::optional(channel->getLastCategoryShares()) : std::nullopt;
    return fetch(anchors, OLAsyncCallback([this, channel, generation, callback, more, followUps](const OLAsyncResult& r) {
        if (!r.successed() || !isCurrent(generation)) {
            // A success that comes too late is turned into a list error, while a real failure
            // passes through with its own error. Either way the channel stays unchanged.
            callback.invokeInMainThread(r.successed() ? OLAsyncResult::failure(OLMakeError(OLShareError::List, QString(), QString())) : r);
            return;
        }
        const auto page = r.result().value<QList<OLSharePtr>>();
        channel->addShareList(page, !more);
        // A further page reports just its own posts, a refresh the channel's whole list after the
        // page went in. With 40 held and 20 fetched, more reports 20.
        callback.invokeInMainThread(OLAsyncResult::success(QVariant::fromValue(more ? page : channel->shareList())));
        // Only a refresh is written out here; further pages stay in memory until something else
        // saves the channel.
        if (!more)
            channel->saveShareList();
        followUps(channel, page);
    }));
}

void OLFeedPager::fetchPageCounts(const OLChannelPtr& channel, const QList<OLSharePtr>& page, const CountsFetch& fetch)
{
    if (page.isEmpty())
        return;
    // Read before the request leaves, so praise recorded under a later clock value counts as newer
    // than this reply and wins in praiseFresh.
    const quint64 askedAt = m_praiseClock;
    fetch(OLShareManager::composeObj_Category(page), channelUpdate(channel, [this, channel, askedAt](const OLAsyncResult& r) {
        channel->addShareCount(praiseFresh(r.result().value<QList<OLShareCountPtr>>(), askedAt));
    }));
}

// Tells whether a reply's praise figures may be applied to the object: no praise request for it
// may be in flight, and the clock value held for it must not be later than askedAt. For askedAt 5,
// a held value of 4 or 5 passes and 6 does not; an object with no held value reads as 0 and
// passes.
bool OLFeedPager::praiseSettled(const QString& objectId, quint64 askedAt) const
{
    return !m_praiseInFlight.contains(objectId) && m_praiseTaken.value(objectId, 0) <= askedAt;
}

QList<OLShareCountPtr> OLFeedPager::praiseFresh(const QList<OLShareCountPtr>& counts, quint64 askedAt) const
{
    QList<OLShareCountPtr> out;
    for (const OLShareCountPtr& c : counts) {
        if (c && !praiseSettled(c->objectId, askedAt)) {
            // A copy is altered, not the record in the reply. Blanking just the two praise fields
            // keeps the other counts, which dropping the record would lose.
            auto kept = std::make_shared<OLShareCount>(*c);
            kept->praiseCount = kept->praised = -1; // the comment and visit counts still apply
            out.append(kept);
        } else {
            out.append(c);
        }
    }
    return out;
}

QList<OLPraisePtr> OLFeedPager::praiseFresh(const QList<OLPraisePtr>& praises, quint64 askedAt) const
{
    QList<OLPraisePtr> out;
    // Unlike a count, an unsettled praise record is dropped whole. Null entries pass through, as
    // in the other overload.
    for (const OLPraisePtr& p : praises)
        if (!p || praiseSettled(p->objectId(), askedAt))
            out.append(p);
    return out;
}

// Wraps apply so that it runs only for a success of the current generation. Failures and late
// replies are dropped silently, so this suits requests for which no caller waits for an answer.
OLAsyncCallback OLFeedPager::whenCurrent(std::function<void(const OLAsyncResult&)> apply) const
{
    const quint64 generation = m_generation;
    return OLAsyncCallback([this, generation, apply = std::move(apply)](const OLAsyncResult& r) {
        if (r.successed() && isCurrent(generation))
            apply(r);
    });
}

OLAsyncCallback OLFeedPager::channelUpdate(const OLChannelPtr& channel, std::function<void(const OLAsyncResult&)> apply) const
{
    return whenCurrent([this, channel, apply = std::move(apply)](const OLAsyncResult& r) {
        // The order matters: apply changes the channel, the save then writes the changed list, and
        // the event goes out last, when both are done.
        apply(r);
        channel->saveShareList();
        m_eventShareCommonUpdate.invokeInMainThread(OLAsyncResult::success());
    });
}

void OLFeedPager::keepFirstNumber(const QString& channelKey, quint64 generation, const QJsonObject& reply)
{
    const int first = OLJsonParser::intValueInDictionary(reply, QStringLiteral("firstNumber"));
    if (first != OLJsonParser::kAbsentInt && isCurrent(generation))
        m_firstNumbers.insert(channelKey, first);
}

// ---- comment notices ----

OLCommentNotice OLFeedPager::readCommentNotice(const QJsonObject& extra, bool publicFeed)
{
    using P = OLJsonParser;
    // The two feeds read ids differently: the public one through idOrNull, the other as a 64-bit
    // number turned into decimal text.
    const auto id = [publicFeed](const QJsonObject& d, const QString& key) {
        return publicFeed ? OLFeedRecords::idOrNull(d, key) : QString::number(P::int64ValueInDictionary(d, key));
    };
    const QJsonObject info = P::dictionaryValueInDictionary(extra, QStringLiteral("objInfo")).value_or(QJsonObject());
    auto rt = std::make_shared<OLRealTimeComment>();
    rt->shareId = id(info, QStringLiteral("id"));
    rt->shareObjectId = id(info, QStringLiteral("objectId"));
    // The category comes from the "type" beside objInfo in the public feed and from the one inside
    // it otherwise. In the public feed the inner "type" holds the share type, read further down.
    rt->shareCategory = OLLibUtils::convertShareCategory(P::intValueInDictionary(publicFeed ? extra : info, QStringLiteral("type")));
    rt->sharePicture = P::stringValueInDictionary(info, QStringLiteral("picUrl"));
    rt->shareContent = P::stringValueInDictionary(info, QStringLiteral("content"));
    rt->shareCreateAt = P::int64ValueInDictionary(info, QStringLiteral("createAt"));
    rt->commentId = id(extra, QStringLiteral("id"));
    rt->commentTid = P::stringValueInDictionary(extra, QStringLiteral("tid"));
    rt->commentContent = P::stringValueInDictionary(extra, QStringLiteral("content"));
    rt->commentUserPortrait = OLFeedRecords::portraitOf(P::stringValueInDictionary(extra, QStringLiteral("picUrl")), -1);
    rt->commentUserId = id(extra, QStringLiteral("userId"));
    rt->commentUserName = P::stringValueInDictionary(extra, QStringLiteral("realName"));
    rt->commentUserAlias = P::stringValueInDictionary(extra, QStringLiteral("aliasName"));
    rt->commentToUserId = OLFeedRecords::idOrNull(extra, QStringLiteral("toUser"));
    rt->commentToUserName = P::stringValueInDictionary(extra, QStringLiteral("toRealName"));
    rt->commentToUserAlias = P::stringValueInDictionary(extra, QStringLiteral("toAliasName"));
    rt->commentCreateAt = P::int64ValueInDictionary(extra, QStringLiteral("createAt"));

    // Built from the values already read into rt, so the entry in the new-comment list and the
    // comment itself carry the same ids and text.
    auto comment = std::make_shared<OLComment>();
    comment->setCommentId(rt->commentId);
    comment->setTid(rt->commentTid);
    comment->setUserId(rt->commentUserId);
    comment->setName(rt->commentUserName);
    comment->setAlias(rt->commentUserAlias);
    comment->setToUserId(rt->commentToUserId);
    comment->setToName(rt->commentToUserName);
    comment->setToAlias(rt->commentToUserAlias);
    comment->setContent(rt->commentContent);
    comment->setCreateAt(rt->commentCreateAt);
    if (publicFeed) {
        rt->commentRows = P::stringValueInDictionary(extra, QStringLiteral("rows"));
        rt->commentToRows = P::stringValueInDictionary(extra, QStringLiteral("toRows"));
        rt->shareType = OLLibUtils::convertShareType(P::intValueInDictionary(info, QStringLiteral("type")));
        rt->shareSpec = P::stringValueInDictionary(info, QStringLiteral("spec"));
        rt->shareUserId = P::stringValueInDictionary(info, QStringLiteral("userId"));
        comment->setRows(rt->commentRows);
        comment->setToRows(rt->commentToRows);
        comment->setPicUrl(rt->commentUserPortrait);
        // Marks the comment as listed by the service, which lets adjustCommentsSort use its time
        // when it judges the order.
        comment->setIsHttped(true);
    }
    return {rt, comment};
}

// ---- own posts and comments ----

void OLFeedPager::ownShareAdded(int role, const OLSharePtr& share)
{
    // The service may tell its new-post notice before the post's reply arrives.
    m_earlyOwnIds.applyTo(*share);
    // The ids have to be on the post before it enters the channels, where lookups by share id or
    // object id would otherwise miss it.
    OLChannelBag::getInstance()->addShareForAll(role, share);
    m_eventShareUserUpdate.invokeInMainThread(OLAsyncResult::success(ownUserId()));
    m_eventShareCommonUpdate.invokeInMainThread(OLAsyncResult::success());
}

bool OLFeedPager::postOwnShare(int role, const OLFeedRequest& request, const OLSharePtr& share,
                               const OLAsyncCallback& callback, OLError* error)
{
    const quint64 generation = m_generation;
    return OLPostFeedRequest(m_guard, request, callback, [=, this](const QJsonObject& json) {
        share->setTid(OLJsonParser::stringValueInDictionary(json, QStringLiteral("tid")));
        share->setCreateAt(OLJsonParser::int64ValueInDictionary(json, QStringLiteral("createAt")));
        // When the generation has moved on, the caller still gets the post, but the channels and
        // events are left alone.
        if (isCurrent(generation))
            ownShareAdded(role, share);
        callback.invokeInMainThread(OLAsyncResult::success(QVariant::fromValue(share)));
    }, error);
}

std::optional<QJsonObject> OLFeedPager::noticeExtra(const OLSipNotification& notification)
{
    if (!notification.extra().isObject())
        return std::nullopt;
    return notification.extra().toObject();
}

void OLFeedPager::ownShareNoticed(int role, const QString& tid, const QString& shareId, const QString& objectId)
{
    const QList<OLSharePtr> waiting = OLChannelBag::getInstance()->getNewSharesByShareTid(role, tid);
    for (const auto& s : waiting) {
        s->setShareId(shareId);
        s->setObjectId(objectId);
    }
    // No waiting copy under this tid means the post has not been added yet, so the ids are kept
    // for ownShareAdded to apply.
    if (waiting.isEmpty())
        m_earlyOwnIds.remember(tid, shareId, objectId);
    m_eventShareUserUpdate.invokeInMainThread(OLAsyncResult::success(ownUserId()));
    m_eventShareCommonUpdate.invokeInMainThread(OLAsyncResult::success());
}

bool OLFeedPager::postPictureUpload(const OLFormFields& fields, const QList<OLFormFile>& files,
                                    const std::shared_ptr<OLAddingShareResult>& adding, const OLAsyncCallback& callback,
                                    std::function<void(const QJsonObject&)> onSent, OLError* error)
{
    return OLPostFeedUpload(m_guard, {QStringLiteral("UploadPicture"), fields, {OLShareError::PicturePost, true},
                                      QStringLiteral("异步添加图片动态失败：%1。"), QStringLiteral("异步添加图片动态成功。"), files},
                            adding, QStringLiteral("异步添加图片动态，进度：%1."), callback, std::move(onSent), {}, error);
}

bool OLFeedPager::postVideoUpload(const OLFormFields& fields, const QList<OLFormFile>& files,
                                  const std::shared_ptr<OLAddingShareResult>& adding, const QString& cuid, const QString& copy,
                                  const OLAsyncCallback& callback, std::function<void(const QJsonObject&)> onSent, OLError* error)
{
    // The copy is removed on two paths: the handler passed in here covers an upload that is
    // refused later, and the check on sent covers one that never starts.
    const bool sent = OLPostFeedUpload(m_guard, {QStringLiteral("UploadVideo"), fields, {OLShareError::VideoPost, true},
                                                 QStringLiteral("异步添加视频动态失败：%1。"), QStringLiteral("异步添加视频动态成功。"), files},
                                       adding, QStringLiteral("异步添加视频动态[%1]，进度：%2.").arg(cuid), callback,
                                       std::move(onSent), [copy] {
        // The cached copy of a refused video would never be played: it goes.
        QFile::remove(copy);
    }, error);
    if (!sent)
        QFile::remove(copy);
    return sent;
}

bool OLFeedPager::postCommentDelete(int role, const OLFormFields& fields, const QString& commentId,
                                    const OLAsyncCallback& callback, OLError* error)
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步删除评论［%1］.").arg(commentId));
    if (commentId.isEmpty())
        return OLFailNow(error, OLShareError::DeleteComment, kInvalidParameter);
    const quint64 generation = m_generation;
    return OLPostFeedRequest(m_guard, {QStringLiteral("commentdel"), fields, {OLShareError::DeleteComment, true},
                                       QStringLiteral("异步删除评论失败：%1。"), QStringLiteral("异步删除评论成功。")},
                             callback, [=, this](const QJsonObject&) {
        // The service has deleted the comment by now, so success is reported even when the local
        // removal is skipped for a stale generation.
        if (isCurrent(generation)) {
            feedCache()->deleteShareCommentFreedomByCommentId(commentId);
            OLChannelBag::getInstance()->deleteShareCommentByCommentId(role, commentId);
        }
        callback.invokeInMainThread(OLAsyncResult::success());
    }, error);
}

void OLFeedPager::shareDeleted(int role, const QString& shareId, bool dropNewComments)
{
    OLChannelBag::getInstance()->deleteShareByShareId(role, shareId);
    m_eventShareUserUpdate.invokeInMainThread(OLAsyncResult::success(ownUserId()));
    m_eventShareCommonUpdate.invokeInMainThread(OLAsyncResult::success());
    if (!dropNewComments)
        return;
    OLFeedCache* cache = feedCache();
    cache->deleteRealTimeCommentByShareId(shareId);
    cache->saveRealTimeCommentList();
    m_eventRealTimeCommentUpdate.invokeInMainThread(OLAsyncResult::success());
}

QString OLFeedPager::commentedAuthor(int role, const QString& objectId) const
{
    const OLSharePtr post = OLChannelBag::getInstance()->getShareByObjectId(role, objectId);
    const OLSharePtr detail = feedCache()->detailShare();
    // A channel's copy is preferred. The open detail post is the fallback for a post held in no
    // channel, and an empty string means that neither knows it.
    return post ? post->userId() : detail->objectId() == objectId ? detail->userId() : QString();
}

void OLFeedPager::takeListedCommentId(int role, const QString& objectId, const OLCommentPtr& comment)
{
    // Comments are matched by tid, skipping the object itself. Once an id has been taken the
    // isEmpty test stops further changes, while a match whose own id is empty leaves the search
    // open for the next copy.
    for (const auto& post : OLChannelBag::getInstance()->getSharesByObjectId(role, objectId))
        for (const auto& listed : post->commentList())
            if (listed != comment && listed->tid() == comment->tid() && comment->commentId().isEmpty())
                comment->setCommentId(listed->commentId());
}

bool OLFeedPager::asyncPraiseUser(const QString& userId, const OLAsyncCallback& callback, OLError* error)
{
    if (userId.isEmpty()) {
        OLLog(OLLogLevelInfo, QStringLiteral("异步赞用户失败，参数错误。"));
        return OLFailNow(error, OLShareError::Praise, kInvalidParameter);
    }
    return OLPostPraise(m_guard, token(), m_user.accounts, userId, userId, 1, callback, error);
}

bool OLFeedPager::asyncCancelPraiseUser(const QString& userId, const OLAsyncCallback& callback, OLError* error)
{
    if (userId.isEmpty()) {
        OLLog(OLLogLevelInfo, QStringLiteral("异步取消赞用户失败，参数错误。"));
        return OLFailNow(error, OLShareError::CancelPraise, kInvalidParameter);
    }
    return OLPostCancelPraise(m_guard, token(), userId, 1, callback, error);
}

// ---- files of posts ----

bool OLFeedPager::pictureSizes(const QStringList& pictureFiles, QList<qint64>& sizes, OLError* error)
{
    // The empty list is tested before first() is called, which needs at least one element;
    // value(0) in the log gives an empty string in that case.
    if (pictureFiles.isEmpty() || !OLLibUtils::isFileExist(pictureFiles.first())) {
        OLLog(OLLogLevelInfo, QStringLiteral("异步添加图片动态失败，首帧文件不存在：［%1］。").arg(pictureFiles.value(0)));
        return OLFailNow(error, OLShareError::PicturePost, kInvalidParameter);
    }
    for (const QString& path : pictureFiles) {
        const QFileInfo info(path);
        if (!info.exists() || !info.isFile()) {
            OLLog(OLLogLevelError, QStringLiteral("异步添加图片动态失败,计算文件大小出错：%1。").arg(path));
            OLSetError(error, OLMakeError(OLShareError::PicturePost, QString(), kInvalidParameter));
            return false;
        }
        // Sizes are appended in file order, so with a list that starts empty sizes[i] belongs to
        // pictureFiles[i], as appendMorePictures expects. A failure part-way leaves the sizes of
        // the earlier files in the list.
        sizes << info.size();
    }
    return true;
}

void OLFeedPager::appendMorePictures(OLFormFields& fields, QList<OLFormFile>& files, const QStringList& pictureFiles,
                                     const QList<qint64>& sizes, const std::function<QString(const QString&)>& contentType)
{
    // Index 0 is left out, so the first picture's fields must come from the caller. Numbering is
    // one-based: index 1 gives picSize2, ratio2 and image2. sizes needs an entry for each file.
    for (qsizetype i = 1; i < pictureFiles.size(); ++i) {
        const QString n = QString::number(i + 1);
        fields.append({QStringLiteral("picSize") + n, QString::number(sizes[i])});
        fields.append({QStringLiteral("ratio") + n, QStringLiteral("0_0")});
        files.append({QStringLiteral("image") + n, pictureFiles[i], QStringLiteral("image") + n, contentType(pictureFiles[i])});
    }
}

QString OLFeedPager::copyVideoForUpload(const QString& videoFile, const QString& firstFrameFile, const QString& cuid,
                                        OLError* error)
{
    if (!OLLibUtils::isFileExist(videoFile)) {
        OLLog(OLLogLevelInfo, QStringLiteral("异步添加视频动态失败，视频文件不存在：［%1］。").arg(videoFile));
        OLFailNow(error, OLShareError::VideoPost, kInvalidParameter);
        return {};
    }
    if (!OLLibUtils::isFileExist(firstFrameFile)) {
        OLLog(OLLogLevelInfo, QStringLiteral("异步添加视频动态失败，首帧文件不存在：［%1］。").arg(firstFrameFile));
        OLFailNow(error, OLShareError::VideoPost, kInvalidParameter);
        return {};
    }
    const QString copy = QDir(OLPersistentHelper::shareVideoPath()).filePath(cuid + QStringLiteral(".mp4"));
    // QFile::copy does not overwrite, so an existing file for the same cuid makes this fail. Each
    // failure path returns an empty string, which callers must test before uploading.
    if (!QFile::copy(videoFile, copy)) {
        OLLog(OLLogLevelError, QStringLiteral("异步添加视频动态失败,复制文件出错：%1。").arg(copy));
        OLFailNow(error, OLShareError::VideoPost, kInvalidParameter);
        return {};
    }
    return copy;
}

void OLFeedPager::downloadShareVideo(OLVideoDownloads& downloads, const QString& url, const OLAsyncCallback& callback)
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步下载动态视频.[网络路径：%1]").arg(url));
    // The temporary name is built from the MD5 of the URL, so downloads of different URLs do not
    // write into one file, and the same URL maps to the same name.
    downloads.download(url, OLShareManager::shareVideoPathOfUrl(url),
                       OLPersistentHelper::tempDirectory() + OLLibUtils::md5OfString(url) + QStringLiteral(".mp4.temp"),
                       callback);
}

void OLFeedPager::appendAnchors(OLFormFields& fields, const QList<OLSharePtr>& anchors)
{
    // Each anchor adds lastId and then its lastCategory under the same repeated names, so only
    // their order pairs them. Two anchors give four fields; an empty list adds none.
    for (const auto& s : anchors) {
        fields.append({QStringLiteral("lastId"), s->shareId()});
        fields.append({QStringLiteral("lastCategory"), QString::number(s->category())});
    }
}

// ---- the new-comment list ----

QList<OLRealTimeCommentPtr> OLFeedPager::getRealTimeCommentList() const { return feedCache()->realTimeCommentList(); }

void OLFeedPager::addRealTimeComment(const OLRealTimeCommentPtr& comment, const OLCommentPtr& made)
{
    changeRealTimeList([comment](OLFeedCache& c) { c.addRealTimeComment(comment); }, made);
}

void OLFeedPager::deleteRealTimeComment(const QString& commentId)
{
    changeRealTimeList([commentId](OLFeedCache& c) { c.deleteRealTimeComment(commentId); });
}

void OLFeedPager::clearRealTimeComments()
{
    changeRealTimeList([](OLFeedCache& c) { c.clearRealTimeComments(); });
}

void OLFeedPager::setRealTimeCommentRead(const QString& commentId)
{
    changeRealTimeList([commentId](OLFeedCache& c) { c.setRealTimeCommentRead(commentId); });
}

int OLFeedPager::countUnreadRealTimeComment() const { return feedCache()->countUnreadRealTimeComment(); }

// Adding, deleting, clearing and marking as read all come through here: the list is changed, then
// saved, then announced, so the save has been made before the event goes out. The event is sent
// even if the change found nothing to alter, and carries a comment only when made is given.
void OLFeedPager::changeRealTimeList(const std::function<void(OLFeedCache&)>& change, const OLCommentPtr& made)
{
    OLFeedCache* cache = feedCache();
    change(*cache);
    cache->saveRealTimeCommentList();
    m_eventUnReadCountChanged.invokeInMainThread(made ? OLAsyncResult::success(QVariant::fromValue(made)) : OLAsyncResult::success());
}
