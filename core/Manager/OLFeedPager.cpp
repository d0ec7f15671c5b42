#include "Manager/OLFeedPager.h"

#include "Base/OLEvents.h"
#include "Base/OLFactory.h"
#include "Manager/Model/OLAnonyShareList.h"
#include "Manager/Model/OLFeedCache.h"
#include "Manager/OLLoginManager.h"
#include "Manager/OLShareManager.h"
#include "Utils/OLJsonParser.h"
#include "Utils/OLLibUtils.h"

OLFeedPager::OLFeedPager(const OLFeedPolicy& policy)
    : m_eventShareUserUpdate(QLatin1String(policy.userUpdate)),
      m_eventShareCommonUpdate(QLatin1String(policy.commonUpdate)),
      m_eventShareCommonNew(QLatin1String(policy.commonNew)),
      m_eventRealTimeCommentUpdate(QLatin1String(policy.realTimeCommentUpdate)),
      m_eventUnReadCountChanged(QLatin1String(OLEventShareUnReadCountChanged)), m_policy(policy)
{
}

OLFeedPager::~OLFeedPager() = default;

QString OLFeedPager::token() const
{
    OLLoginManager* login = OLFactory::GetInstance()->loginManager();
    return login ? login->token() : QString();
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

bool OLFeedPager::fetchPage(const OLChannelPara& para, bool more, const OLAsyncCallback& callback, const ListFetch& fetch,
                            const FollowUps& followUps)
{
    const OLChannelPtr channel = OLChannelBag::getInstance()->getChannel(para);
    const quint64 generation = m_generation;
    const auto anchors = more ? std::optional(channel->getLastCategoryShares()) : std::nullopt;
    return fetch(anchors, OLAsyncCallback([this, channel, generation, callback, more, followUps](const OLAsyncResult& r) {
        if (!r.successed() || !isCurrent(generation)) {
            callback.invokeInMainThread(r.successed() ? OLAsyncResult::failure(OLMakeError(OLShareError::List, QString(), QString())) : r);
            return;
        }
        const auto page = r.result().value<QList<OLSharePtr>>();
        channel->addShareList(page, !more);
        callback.invokeInMainThread(OLAsyncResult::success(QVariant::fromValue(more ? page : channel->shareList())));
        if (!more)
            channel->saveShareList();
        followUps(channel, page);
    }));
}

void OLFeedPager::fetchPageCounts(const OLChannelPtr& channel, const QList<OLSharePtr>& page, const CountsFetch& fetch)
{
    if (page.isEmpty())
        return;
    fetch(OLShareManager::composeObj_Category(page), channelUpdate(channel, [channel](const OLAsyncResult& r) {
        channel->addShareCount(r.result().value<QList<OLShareCountPtr>>());
    }));
}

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
    const auto id = [publicFeed](const QJsonObject& d, const QString& key) {
        return publicFeed ? OLFeedRecords::idOrNull(d, key) : QString::number(P::int64ValueInDictionary(d, key));
    };
    const QJsonObject info = P::dictionaryValueInDictionary(extra, QStringLiteral("objInfo")).value_or(QJsonObject());
    auto rt = std::make_shared<OLRealTimeComment>();
    rt->shareId = id(info, QStringLiteral("id"));
    rt->shareObjectId = id(info, QStringLiteral("objectId"));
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
        comment->setIsHttped(true);
    }
    return {rt, comment};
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

void OLFeedPager::changeRealTimeList(const std::function<void(OLFeedCache&)>& change, const OLCommentPtr& made)
{
    OLFeedCache* cache = feedCache();
    change(*cache);
    cache->saveRealTimeCommentList();
    m_eventUnReadCountChanged.invokeInMainThread(made ? OLAsyncResult::success(QVariant::fromValue(made)) : OLAsyncResult::success());
}
