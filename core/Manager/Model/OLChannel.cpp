/*
 * Holds the posts of each channel in memory, archives the first of them in a file per channel, and
 * applies comments, praise, flowers and deletions. OLChannelBag makes one OLChannel per key name,
 * reading its file on first request, and passes a change for a role to the channels of that role
 * it already holds. One post can sit in several channels, as one shared record (addShareForAll) or
 * as separate records read from separate files. Changes made directly on an OLChannel stay in
 * memory until saveShareList runs.
 */
#include "OLChannel.h"

#include "Base/OLLog.h"
#include "Helper/OLPersistentHelper.h"
#include "Manager/Model/OLShareList.h"
#include "Utils/OLKeyedArchiver.h"

#include <QSet>

OLChannelPara OLChannelPara::initWith(qint64 role, qint64 channel, const QString& userId, qint64 gender)
{
    OLChannelPara p;
    p.m_role = role;
    p.m_channel = channel;
    p.m_userId = userId;
    p.m_gender = gender;
    return p;
}

// The key names both the channel in the bag and its file, so a changed format would orphan saved
// lists. Only channel 1 is kept apart by user: role 4, channel 1, user "123", gender 0 gives
// "key_r4_u123_c1_g0", while the same role in channel 0 gives "key_r4_c0_g0" for whichever user.
QString OLChannelPara::keyName() const
{
    // Keeps the low 32 bits, read as signed: -1 stays "-1" and 4294967297 becomes "1".
    const auto low = [](qint64 v) { return QString::number(qint32(quint32(quint64(v)))); };
    if (m_channel == 1)
        return QStringLiteral("key_r%1_u%2_c%3_g%4")
            .arg(low(m_role), m_userId.isNull() ? QStringLiteral("(null)") : m_userId, low(m_channel), low(m_gender));
    return QStringLiteral("key_r%1_c%2_g%3").arg(low(m_role), low(m_channel), low(m_gender));
}

// The path is built from m_key, so m_key must stay declared before m_filePath in the class;
// members are initialised in declaration order.
OLChannel::OLChannel(const OLChannelPara& para)
    : m_key(para.keyName()), m_chanType(para.channel()), m_role(para.role()),
      m_filePath(OLPersistentHelper::userShareListChannelPath(m_key, para.channel() == 1 ? para.userId() : QString()))
{
}

// The current list is replaced only once a whole array has been read; without a path, a readable
// file or an array it stays as it was.
void OLChannel::loadShareList()
{
    if (m_filePath.isNull())
        return;
    const auto root = OLArchive::readRoot(m_filePath);
    if (!root)
        return;
    if (!root->isArray()) {
        OLLog(OLLogLevelError, QStringLiteral("channel file %1 holds no list").arg(m_key));
        return;
    }
    QList<OLSharePtr> list;
    for (const QCborValue& item : root->toArray())
        if (item.isMap())
            list.append(OLArchiveReader::decodeRecord<OLShare>(item.toMap()));
    // Decoded comments need the link back to their post: updateRealTimeCommentTid finds the post
    // through it and does nothing when it is null.
    for (const auto& s : list)
        for (const auto& c : s->commentList())
            c->setShare(s);
    m_shareList = list;
}

void OLChannel::saveShareList() const
{
    if (m_filePath.isNull())
        return;
    QCborArray array;
    const QString own = m_role == kAnonymousRole ? OLChannelBag::getInstance()->ownUserId() : QString();
    // Only the first kSavedPosts posts are written, so posts further down are gone after the next
    // load. In the anonymous role each post is written as an anonymised copy, which lives until
    // its record is encoded.
    for (qsizetype i = 0; i < m_shareList.size() && i < kSavedPosts; ++i)
        array.append(OLArchiveWriter::encodeRecord(m_role == kAnonymousRole ? *anonymised(*m_shareList[i], own)
                                                                            : *m_shareList[i]));
    OLArchive::writeRoot(m_filePath, array);
}

// Blanks the names and pictures of everyone but the own user, while user ids stay in the record.
// The result is a copy, so the posts on screen keep their names.
OLSharePtr OLChannel::anonymised(const OLShare& share, const QString& ownUserId)
{
    auto copy = std::make_shared<OLShare>(share);
    if (copy->userId() != ownUserId) {
        copy->setName(QString());
        copy->setSignature(QString());
        copy->setPortrait(QString());
    }
    QList<OLCommentPtr> comments;
    for (const auto& c : share.commentList()) {
        // Copying the post copies only pointers to its comments; each comment is copied too, or
        // clearing a name here would clear it in the live list.
        auto kept = std::make_shared<OLComment>(*c);
        if (kept->userId() != ownUserId) {
            kept->setName(QString());
            kept->setPicUrl(QString());
        }
        // Checked apart from the writer, so a stranger's reply to the own user loses the
        // stranger's name but keeps the own one.
        if (kept->toUserId() != ownUserId)
            kept->setToName(QString());
        comments.append(kept);
    }
    copy->setCommentList(comments);
    return copy;
}

// Replacing takes the page's order and members through mergeShareList. Otherwise the page extends
// the list, and posts already known are left untouched: [A, B] plus page [B, C] gives [A, B, C].
// Adding to the set while looping also drops repeats within the page.
void OLChannel::addShareList(const QList<OLSharePtr>& page, bool isReplace)
{
    if (isReplace) {
        m_shareList = mergeShareList(m_shareList, page);
        return;
    }
    QSet<QString> known;
    for (const auto& s : m_shareList)
        known.insert(s->mergeIdentity());
    for (const auto& s : page)
        if (s && !known.contains(s->mergeIdentity())) {
            known.insert(s->mergeIdentity());
            m_shareList.append(s);
        }
}

// The page decides which posts remain and in what order; a post already held keeps its old record,
// so other holders of it see the refreshed fields. Old [A, B] with page [B, C] gives the old B and
// the new C, and A drops out. An empty page empties the list.
QList<OLSharePtr> OLChannel::mergeShareList(const QList<OLSharePtr>& old, const QList<OLSharePtr>& page) const
{
    if (old.isEmpty())
        return page;
    QHash<QString, OLSharePtr> index;
    for (const auto& s : old)
        index.insert(s->mergeIdentity(), s); // the later of two equal identities wins
    QList<OLSharePtr> out;
    out.reserve(page.size());
    for (const auto& p : page) {
        if (!p)
            continue;
        const OLSharePtr kept = index.value(p->mergeIdentity());
        if (!kept) {
            out.append(p);
            continue;
        }
        // Only these fields and the praise's user count are taken from the page; the rest of the
        // kept record, its comments included, stays.
        kept->setAlias(p->alias());
        kept->setStatus(p->status());
        kept->setRank(p->rank());
        if (p->praise() && kept->praise())
            kept->praise()->setUserCount(p->praise()->userCount());
        out.append(kept);
    }
    return out;
}

void OLChannel::addShare(const OLSharePtr& share)
{
    if (share)
        m_shareList.prepend(share);
}

void OLChannel::deleteShareByShareId(const QString& shareId)
{
    for (qsizetype i = 0; i < m_shareList.size(); ++i)
        if (m_shareList[i]->shareId() == shareId) {
            m_shareList.removeAt(i);
            return;
        }
}

OLSharePtr OLChannel::getShareByShareId(const QString& shareId) const
{
    for (const auto& s : m_shareList)
        if (s->shareId() == shareId)
            return s;
    return nullptr;
}

OLSharePtr OLChannel::getShareByObjectId(const QString& objectId) const
{
    for (const auto& s : m_shareList)
        if (s->objectId() == objectId)
            return s;
    return nullptr;
}

OLSharePtr OLChannel::getShareByObjectIdCategory(const QString& objectId, int category) const
{
    for (const auto& s : m_shareList)
        if (s->objectId() == objectId && s->category() == category)
            return s;
    return nullptr;
}

OLSharePtr OLChannel::getShareByShareTid(const QString& tid) const
{
    for (const auto& s : m_shareList)
        if (s->tid() == tid)
            return s;
    return nullptr;
}

QList<OLSharePtr> OLChannel::getLastCategoryShares() const
{
    return m_shareList.isEmpty() ? QList<OLSharePtr>() : QList<OLSharePtr>{m_shareList.last()};
}

OLCommentPtr OLChannel::getShareCommentByObjectId(const QString& objectId, const QString& commentTid) const
{
    const OLSharePtr s = getShareByObjectId(objectId);
    if (!s)
        return nullptr;
    for (const auto& c : s->commentList())
        if (c->tid() == commentTid)
            return c;
    return nullptr;
}

// The tid decides whether a comment is already there. This also keeps the count right when several
// channels share one post record: the first channel adds the comment, the next one finds it and
// adds nothing.
void OLChannel::addShareCommentByObjectId(const QString& objectId, const OLCommentPtr& comment)
{
    const OLSharePtr s = comment ? getShareByObjectId(objectId) : nullptr;
    if (!s)
        return;
    if (const OLCommentPtr same = getShareCommentByObjectId(objectId, comment->tid())) {
        // A comment stored without an id takes the id of the one arriving later under the same
        // tid; an id already set is not overwritten.
        if (same->commentId().isNull())
            same->setCommentId(comment->commentId());
        return;
    }
    // A post listed in descending order takes the new comment at the front, otherwise at the end.
    if (s->desc())
        s->commentList().prepend(comment);
    else
        s->commentList().append(comment);
    s->setCommentCount(s->commentCount() + 1);
    comment->setShare(s);
}

void OLChannel::addShareComments(const QHash<QString, QList<OLCommentPtr>>& comments)
{
    for (auto it = comments.begin(); it != comments.end(); ++it)
        if (const OLSharePtr s = getShareByObjectId(it.key()))
            OLShareList::bindShareAndComments(s, it.value(), true, false);
}

// Searches the comments of all posts, since the caller gives no post, and stops at the first
// match, so the count falls by one at most.
void OLChannel::deleteShareCommentByCommentId(const QString& commentId)
{
    for (const auto& s : m_shareList) {
        auto& list = s->commentList();
        for (qsizetype i = 0; i < list.size(); ++i)
            if (list[i]->commentId() == commentId) {
                list.removeAt(i);
                s->setCommentCount(s->commentCount() - 1);
                return;
            }
    }
}

void OLChannel::addSharePraise(const QList<OLPraisePtr>& praises)
{
    for (const auto& p : praises)
        if (p)
            if (const OLSharePtr s = getShareByObjectId(p->objectId()))
                s->setPraise(p);
}

// Matches on object id and category together; counts without such a post are dropped.
void OLChannel::addShareCount(const QList<OLShareCountPtr>& counts)
{
    for (const auto& c : counts)
        if (c)
            if (const OLSharePtr s = getShareByObjectIdCategory(c->objectId, c->category))
                OLShareList::setShareCount(s, *c);
}

void OLChannel::increaseSharePraiseByAccountWithPraise(const OLPraisePtr& praise)
{
    const OLSharePtr s = praise ? getShareByObjectId(praise->objectId()) : nullptr;
    if (!s)
        return;
    // The earlier pushers must be read before setPraise replaces the praise that holds them.
    const QList<OLPraisePusherPtr> old = s->praise() ? s->praise()->pusherList() : QList<OLPraisePusherPtr>();
    praise->setPusherList(OLShareList::combinePusherList(old, praise->pusherList()));
    praise->setPraised(true);
    s->setPraise(praise);
    if (s->role() == 4 && praise->userCount() == 0)
        praise->setUserCount(1);
}

void OLChannel::decreaseSharePraiseByAccountByObjectId(const QString& objectId)
{
    const OLSharePtr s = getShareByObjectId(objectId);
    if (!s || !s->praise())
        return;
    // Works on a clone because increaseSharePraise hands one praise object to the posts of several
    // channels; lowering it in place would change their totals as well.
    const OLPraisePtr p = s->praise()->clone();
    if (p->total() >= 1)
        p->setTotal(p->total() - 1);
    p->setPraised(false);
    OLShareList::removePusher(p->pusherList(), OLChannelBag::getInstance()->ownUserId());
    s->setPraise(p);
}

// Answers the new count, or -1 when the channel has no such post: 3 flowers and a count of 2
// answer 5.
int OLChannel::increaseShareFlower(const QString& objectId, int count)
{
    const OLSharePtr s = getShareByObjectId(objectId);
    if (!s)
        return -1;
    s->setFlowerCount(s->flowerCount() + count);
    return s->flowerCount();
}

OLChannelBag* OLChannelBag::getInstance()
{
    static OLChannelBag bag;
    return &bag;
}

// Callers with the same key get the same OLChannel, so they see each other's changes; the file is
// read only when the channel is first made.
OLChannelPtr OLChannelBag::getChannel(const OLChannelPara& para)
{
    const QString key = para.keyName();
    if (const OLChannelPtr c = m_channels.value(key))
        return c;
    auto c = std::make_shared<OLChannel>(para);
    m_channels.insert(key, c);
    c->loadShareList();
    return c;
}

// Called for its effect on the bag: the role methods reach only channels already held, and these
// three are loaded up front.
void OLChannelBag::loadChannelUIData()
{
    m_anonyCommon = getChannel(OLChannelPara::initWith(7, 0));
    getChannel(OLChannelPara::initWith(4, 0));
    getChannel(OLChannelPara::initWith(0, 0));
}

// Drops the bag's references and leaves the files alone; the next getChannel reads the file again,
// without changes that were not saved.
void OLChannelBag::reset()
{
    m_channels.clear();
    m_anonyCommon.reset();
}

QList<OLChannelPtr> OLChannelBag::channelsOf(int role) const
{
    QList<OLChannelPtr> out;
    for (const auto& c : m_channels)
        if (c->role() == role)
            out.append(c);
    return out;
}

// Only channel types 0 and 1 count here; new posts and real-time comments go to these.
QList<OLChannelPtr> OLChannelBag::headChannelsOf(int role) const
{
    QList<OLChannelPtr> out;
    for (const auto& c : m_channels)
        if (c->role() == role && (c->chanType() == 0 || c->chanType() == 1))
            out.append(c);
    return out;
}

OLSharePtr OLChannelBag::getShareByShareId(int role, const QString& shareId) const
{
    for (const auto& c : channelsOf(role))
        if (const OLSharePtr s = c->getShareByShareId(shareId))
            return s;
    return nullptr;
}

QList<OLSharePtr> OLChannelBag::getSharesByShareId(int role, const QString& shareId) const
{
    QList<OLSharePtr> out;
    for (const auto& c : channelsOf(role))
        if (const OLSharePtr s = c->getShareByShareId(shareId))
            out.append(s);
    return out;
}

OLSharePtr OLChannelBag::getShareByObjectId(int role, const QString& objectId) const
{
    for (const auto& c : channelsOf(role))
        if (const OLSharePtr s = c->getShareByObjectId(objectId))
            return s;
    return nullptr;
}

QList<OLSharePtr> OLChannelBag::getSharesByObjectId(int role, const QString& objectId) const
{
    QList<OLSharePtr> out;
    for (const auto& c : channelsOf(role))
        if (const OLSharePtr s = c->getShareByObjectId(objectId))
            out.append(s);
    return out;
}

QList<OLSharePtr> OLChannelBag::getNewSharesByShareTid(int role, const QString& tid) const
{
    QList<OLSharePtr> out;
    for (const auto& c : headChannelsOf(role))
        if (const OLSharePtr s = c->getShareByShareTid(tid))
            out.append(s);
    return out;
}

// Each channel gets the same record, not a copy, so a later change through one channel shows in
// the others.
void OLChannelBag::addShareForAll(int role, const OLSharePtr& share)
{
    for (const auto& c : headChannelsOf(role)) {
        c->addShare(share);
        c->saveShareList();
    }
}

void OLChannelBag::deleteShareByShareId(int role, const QString& shareId)
{
    for (const auto& c : channelsOf(role)) {
        c->deleteShareByShareId(shareId);
        c->saveShareList();
    }
}

void OLChannelBag::addShareCommentByObjectId(int role, const QString& objectId, const OLCommentPtr& comment)
{
    for (const auto& c : channelsOf(role)) {
        c->addShareCommentByObjectId(objectId, comment);
        c->saveShareList();
    }
}

void OLChannelBag::deleteShareCommentByCommentId(int role, const QString& commentId)
{
    for (const auto& c : channelsOf(role)) {
        c->deleteShareCommentByCommentId(commentId);
        c->saveShareList();
    }
}

bool OLChannelBag::decreaseSharePraiseByObjectId(int role, const QString& objectId)
{
    for (const auto& c : channelsOf(role)) {
        c->decreaseSharePraiseByAccountByObjectId(objectId);
        c->saveShareList();
    }
    return true;
}

bool OLChannelBag::increaseSharePraise(int role, const OLPraisePtr& praise)
{
    for (const auto& c : channelsOf(role)) {
        c->increaseSharePraiseByAccountWithPraise(praise);
        c->saveShareList();
    }
    return true;
}

// Sets one total everywhere rather than adding per channel, since the same record may be listed
// twice: with 3 flowers and a count of 2 each ends at 5, where adding twice would give 7. The new
// counts are not saved here.
bool OLChannelBag::increaseShareFlower(int role, const QString& objectId, int count)
{
    const QList<OLSharePtr> shares = getSharesByObjectId(role, objectId);
    const int base = shares.isEmpty() ? 0 : shares.first()->flowerCount();
    for (const auto& s : shares)
        s->setFlowerCount(base + count);
    return !shares.isEmpty();
}

void OLChannelBag::updateRealTimeCommentTid(int role, const QString&, const OLCommentPtr& comment)
{
    const OLSharePtr host = comment ? comment->share() : nullptr;
    if (!host)
        return;
    // Taken before the loop because addShareCommentByObjectId links the comment to the post of
    // each channel it is added to. The channels are not saved here, unlike in the bag's
    // addShareCommentByObjectId.
    const QString objectId = host->objectId();
    for (const auto& c : headChannelsOf(role))
        c->addShareCommentByObjectId(objectId, comment);
}
