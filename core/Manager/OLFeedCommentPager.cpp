/*
 * Requests one page of a post's comments and folds the reply into the cached copies of that post.
 * page notes the post's order and a fresh serial before sending, and the reply is applied only if
 * the user, the order and the serial still match. The resulting list then goes to the copies in
 * OLChannelBag and to the open detail post, while the callback receives just the fetched page.
 */
#include "Manager/OLFeedCommentPager.h"

#include "Base/OLLog.h"
#include "Manager/Model/OLChannel.h"
#include "Manager/Model/OLFeedCache.h"
#include "Manager/Model/OLShareList.h"
#include "Manager/OLPublicFeedReply.h"
#include "Manager/OLShareManager.h"
#include "Utils/OLJsonParser.h"

#include <algorithm>

void OLFeedCommentPager::adjustCommentsSort(QList<OLCommentPtr>& comments, bool desc)
{
    // The order is read from the comments the service listed (those built here may have no time yet); the
    // whole list is turned, the phone's own comments with it.
    OLCommentPtr first, last;
    for (const auto& c : comments)
        if (c->isHttped()) {
            if (!first)
                first = c;
            last = c;
        }
    // With no listed comment, or just one, there is no order to judge.
    if (!first || first == last)
        return;
    // Only the two ends are compared, and equal times count as sorted. With desc set, a first
    // comment at 100 and a last at 300 fail the test, so the list is reversed.
    if (desc ? first->createAt() >= last->createAt() : first->createAt() <= last->createAt())
        return;
    std::reverse(comments.begin(), comments.end());
}

bool OLFeedCommentPager::page(QObject* guard, const QString& token, const Feed& feed, int count, const OLSharePtr& share,
                              bool more, const OLAsyncCallback& callback, OLError* error)
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步获取评论列表."));
    if (!share || share->objectId().isEmpty())
        return OLFailNow(error, OLShareError::CommentList, QStringLiteral("参数无效！"));
    const QString objectId = share->objectId();
    const bool desc = share->desc();
    if (!more)
        adjustCommentsSort(share->commentList(), desc);
    // The offset of the next page is the number of comments held, the phone's own included: 20
    // held asks from 20.
    const int first = more ? int(share->commentList().size()) : 0;
    const quint64 serial = ++m_serial;
    m_requests.insert(objectId, serial);
    OLFormFields fields;
    if (!token.isEmpty())
        fields.append({QStringLiteral("token"), token});
    fields.append({QStringLiteral("objIds"), objectId});
    if (!feed.types.isEmpty())
        fields.append({QStringLiteral("types"), feed.types});
    fields.append({QStringLiteral("firstNumber"), QString::number(first)});
    fields.append({QStringLiteral("countNumber"), QString::number(count)});
    fields.append({QStringLiteral("forward"), desc ? QStringLiteral("1") : QStringLiteral("0")});
    return OLPostForm(guard, QStringLiteral("commentlist"), fields, {}, [=, this](const OLFormReply& reply) {
        const OLReplyRead read = OLReadPublicFeedReply(reply, {OLShareError::CommentList, false});
        if (!read.ok) {
            OLLog(OLLogLevelError, QStringLiteral("异步获取评论列表失败：%1。").arg(OLPublicFeedErrorText(read.error)));
            callback.invokeInMainThread(OLAsyncResult::failure(read.error));
            return;
        }
        OLLog(OLLogLevelInfo, QStringLiteral("异步获取评论列表成功。"));
        // Serials start at 1 and a missing key reads as 0, so an older reply is still refused
        // after the newest one has removed its entry.
        if (!feed.current() || share->desc() != desc || m_requests.value(objectId) != serial) {
            callback.invokeInMainThread(OLAsyncResult::failure(OLMakeError(kSuperseded, QString(), QString())));
            return;
        }
        m_requests.remove(objectId);
        const auto groups = feed.parse(OLJsonParser::arrayValueInDictionary(read.json, QStringLiteral("usercomments")).value_or(QJsonArray()));
        const QList<OLCommentPtr> page = groups.value(objectId);
        if (more) {
            adjustCommentsSort(share->commentList(), share->desc());
            OLShareList::appendAndMergeComment(share, page);
        } else {
            share->commentList().clear();
            share->commentList().append(page);
            for (const auto& c : page)
                c->setShare(share);
        }
        // The other copies get the list after the merge, together with the order it was fetched
        // in; otherwise they would keep showing the old comments.
        for (const auto& copy : OLChannelBag::getInstance()->getSharesByShareId(feed.role, share->shareId()))
            if (copy != share) {
                copy->setCommentList(share->commentList());
                copy->setDesc(desc);
            }
        const OLSharePtr& detail = feed.cache->detailShare();
        if (detail->objectId() == objectId && detail != share)
            detail->setCommentList(share->commentList());
        callback.invokeInMainThread(OLAsyncResult::success(QVariant::fromValue(page)));
    }, OLShareError::CommentList, error);
}
