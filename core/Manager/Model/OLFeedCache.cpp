/*
 * Keeps one feed's open detail post and its list of announced comments, and parses comment and
 * praise JSON for that feed. A feed differs from another only through the Rules given to the
 * constructor and the virtual comment parser. The detail post is a shared object that is changed
 * in place, and methods taking an object id act only when it is the id of the open post. The
 * announced comments live in memory between loadRealTimeCommentList and saveRealTimeCommentList,
 * so a change that is not followed by a save is lost at the next load.
 */
#include "Manager/Model/OLFeedCache.h"

#include "Base/OLLog.h"
#include "Manager/Model/OLAnonyShareList.h"
#include "Manager/Model/OLShareList.h"
#include "Utils/OLKeyedArchiver.h"

#include <QCborArray>

OLFeedCache::OLFeedCache(const Rules& rules) : m_rules(rules), m_detailShare(std::make_shared<OLShare>())
{
}

QHash<QString, QList<OLCommentPtr>> OLFeedCache::parseCommentInArray(const QJsonArray& array) const
{
    // The lambda goes through this, so each group's comments are read by the derived feed's own
    // parseCommentInDictionary.
    return OLFeedRecords::parseCommentGroups(array, [this](const QJsonObject& d) { return parseCommentInDictionary(d); },
                                             m_rules.idOf);
}

QList<OLPraisePtr> OLFeedCache::parsePraiseInArray(const QJsonArray& array) const
{
    return OLFeedRecords::recordsOf(array, [this](const QJsonObject& d) { return parsePraiseInDictionary(d); });
}

OLPraisePtr OLFeedCache::parsePraiseInDictionary(const QJsonObject& d) const { return OLFeedRecords::parsePraise(d, m_rules.idOf); }

OLPraisePusherPtr OLFeedCache::parsePraisePusherInDictionary(const QJsonObject& d) const
{
    return OLFeedRecords::parsePraisePusher(d, m_rules.idOf);
}

void OLFeedCache::reset()
{
    // A new object takes the old one's place instead of the old one being blanked: whoever still
    // holds the earlier pointer keeps the former post and must ask detailShare() again.
    m_detailShare = std::make_shared<OLShare>();
    m_realTimeComments.clear();
}

void OLFeedCache::setdetailShare(const OLSharePtr& share)
{
    // The caller may hand back the detail post itself; merging an object into itself is skipped.
    if (!share || share == m_detailShare)
        return;
    // Merging into the existing object keeps pointers handed out by detailShare() valid, and they
    // see the new data.
    OLShareList::mergeToShare(m_detailShare, share);
    if (m_rules.detailTakesPublic) {
        m_detailShare->setBUseAliasName(share->bUseAliasName());
        m_detailShare->setSpec(share->spec());
        m_detailShare->setForwardShare(share->forwardShare());
    }
    m_detailShare->setCommentList(share->commentList());
    m_detailShare->setPraise(share->praise());
}

OLSharePtr OLFeedCache::freeGetShareByShareId(const QString& shareId) const
{
    return m_detailShare->shareId() == shareId ? m_detailShare : nullptr;
}

OLCommentPtr OLFeedCache::getShareCommentFreedomByObjectId(const QString& objectId, const QString& commentTid) const
{
    if (m_detailShare->objectId() != objectId)
        return nullptr;
    for (const auto& c : m_detailShare->commentList())
        if (c->tid() == commentTid)
            return c;
    return nullptr;
}

void OLFeedCache::addShareCommentFreedomByObjectId(const QString& objectId, const OLCommentPtr& comment)
{
    if (!comment || m_detailShare->objectId() != objectId)
        return;
    // The tid decides whether a comment is already there, so a comment added locally and announced
    // again later stays one entry. An empty comment id never overwrites a listed one.
    if (const OLCommentPtr listed = getShareCommentFreedomByObjectId(objectId, comment->tid())) {
        if (m_rules.tidTakesId && !comment->commentId().isEmpty())
            listed->setCommentId(comment->commentId());
        return;
    }
    m_detailShare->commentList().append(comment);
    // Counted after the append, so the new comment is included: two listed comments plus this one
    // give 3.
    m_detailShare->setCommentCount(int(m_detailShare->commentList().size()));
    comment->setShare(m_detailShare);
}

void OLFeedCache::deleteShareCommentFreedomByCommentId(const QString& commentId)
{
    auto& list = m_detailShare->commentList();
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list[i]->commentId() == commentId) {
            list.removeAt(i);
            // The floor of 0 matters when the post's count is lower than the number of comments
            // listed.
            if (m_rules.deleteLowersCount)
                m_detailShare->setCommentCount(std::max(0, m_detailShare->commentCount() - 1));
            return;
        }
}

void OLFeedCache::loadRealTimeCommentList()
{
    // Cleared before anything can fail, so each early return below leaves an empty list and not
    // the entries of an earlier load.
    m_realTimeComments.clear();
    const QString path = m_rules.listPath();
    if (path.isNull())
        return;
    const auto root = OLArchive::readRoot(path);
    if (!root)
        return;
    if (!root->isArray()) {
        OLLog(OLLogLevelError, QStringLiteral("加载本地实时评论列表失败：%1.").arg(QStringLiteral("not a list")));
        return;
    }
    for (const QCborValue& item : root->toArray())
        if (item.isMap())
            m_realTimeComments.append(OLArchiveReader::decodeRecord<OLRealTimeComment>(item.toMap()));
}

void OLFeedCache::saveRealTimeCommentList() const
{
    const QString path = m_rules.listPath();
    // A null path means there is nowhere to write. An empty list is still written, as an empty
    // array, so cleared entries don't come back at the next load.
    if (path.isNull())
        return;
    QCborArray array;
    for (const auto& c : m_realTimeComments)
        array.append(OLArchiveWriter::encodeRecord(*c));
    OLArchive::writeRoot(path, array);
}

void OLFeedCache::addRealTimeComment(const OLRealTimeCommentPtr& comment)
{
    if (comment)
        m_realTimeComments.append(comment);
}

void OLFeedCache::deleteRealTimeComment(const QString& commentId)
{
    for (qsizetype i = 0; i < m_realTimeComments.size(); ++i)
        if (m_realTimeComments[i]->commentId == commentId) {
            m_realTimeComments.removeAt(i);
            return;
        }
}

void OLFeedCache::deleteRealTimeCommentByShareId(const QString& shareId)
{
    // Removes every entry of the post, unlike deleteRealTimeComment, which stops at the first
    // match.
    m_realTimeComments.removeIf([&](const OLRealTimeCommentPtr& c) { return c->shareId == shareId; });
}

void OLFeedCache::setRealTimeCommentRead(const QString& commentId)
{
    // Entries already read are passed over, so with two unread entries of the same id a first call
    // marks one and a second call the other.
    for (const auto& c : m_realTimeComments)
        if (c->commentId == commentId && !c->commentIsRead) {
            c->commentIsRead = true;
            return;
        }
}

int OLFeedCache::countUnreadRealTimeComment() const
{
    return int(std::count_if(m_realTimeComments.begin(), m_realTimeComments.end(),
                             [](const OLRealTimeCommentPtr& c) { return !c->commentIsRead; }));
}
