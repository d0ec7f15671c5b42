/*
 * Reads the posts, comments and vote counts of a feed whose role the caller supplies, and keeps a
 * list of posts to leave out of voting. That list lasts for one day: ignoresLoad brings it back
 * from disk, ignoreRefresh empties it when the day has changed, ignoreAdd extends it in memory and
 * ignoresSave writes it. getShareListVoting only filters by the list as it stands and does not
 * check the day, so loading and refreshing have to come first.
 */
#include "Manager/Model/OLBabyShareList.h"

#include "Base/OLLog.h"
#include "Helper/OLPersistentHelper.h"
#include "Manager/Model/OLAnonyShareList.h"
#include "Manager/Model/OLFeedClock.h"
#include "Utils/OLJsonParser.h"
#include "Utils/OLKeyedArchiver.h"
#include "Utils/OLLibUtils.h"

#include <QCborArray>
#include <QCborMap>

namespace {
using P = OLJsonParser;
namespace R = OLFeedRecords;
} // namespace

OLBabyShareList* OLBabyShareList::getInstance()
{
    static OLBabyShareList instance;
    return &instance;
}

OLBabyShareList::OLBabyShareList() : OLFeedCache({&OLPersistentHelper::babyRealTimeCommentListPath, false, true, true, &R::idOrNull}) {}

// Clears memory only; the saved list stays on disk and ignoresLoad can bring it back. ignoresClear
// is the one that empties the file as well.
void OLBabyShareList::reset()
{
    OLFeedCache::reset();
    m_ignores.clear();
    m_ignoreDate = 0;
}

QList<OLSharePtr> OLBabyShareList::parseShareInArray(int role, const QJsonArray& array) const
{
    return R::recordsOf(array, [this, role](const QJsonObject& d) { return parseShareInDictionary(role, d); });
}

OLSharePtr OLBabyShareList::parseShareInDictionary(int role, const QJsonObject& d) const
{
    const QString id = R::idOrNull(d, QStringLiteral("id"));
    if (id.isNull()) {
        OLLog(OLLogLevelError, QStringLiteral("比赛动态缺少id，丢弃。"));
        return nullptr;
    }
    auto s = std::make_shared<OLShare>();
    s->setShareId(id);
    s->setTid(P::stringValueInDictionary(d, QStringLiteral("tid")));
    s->setObjectId(R::idOrNull(d, QStringLiteral("objectId")));
    s->setUserId(R::idOrNull(d, QStringLiteral("userId")));
    s->setName(P::stringValueInDictionary(d, QStringLiteral("realName")));
    s->setAlias(P::stringValueInDictionary(d, QStringLiteral("aliasName")));
    s->setGender(OLLibUtils::convertGender(P::intValueInDictionary(d, QStringLiteral("gender"))));
    s->setPortrait(R::portraitOf(P::stringValueInDictionary(d, QStringLiteral("picUrl")), s->gender()));
    s->setSignature(P::stringValueInDictionary(d, QStringLiteral("sign")));
    s->setLength(P::intValueInDictionary(d, QStringLiteral("length")));
    // Role 20 fixes the category and ignores the record's own; for other roles the service's
    // number is converted.
    s->setCategory(role == 20 ? 20 : OLLibUtils::convertShareCategory(P::intValueInDictionary(d, QStringLiteral("category"))));
    s->setType(OLLibUtils::convertShareType(P::intValueInDictionary(d, QStringLiteral("type"))));
    s->setFileSize(P::intValueInDictionary(d, QStringLiteral("fsize")));
    R::applyRatio(*s, P::stringValueInDictionary(d, QStringLiteral("ratio")));
    // Pictures, video, text and link sit in a nested object. Without it these four keep the
    // defaults of a new post.
    if (auto info = P::dictionaryValueInDictionary(d, QStringLiteral("info"))) {
        if (auto pics = P::arrayValueInDictionary(*info, QStringLiteral("picUrl"))) {
            QStringList pictures;
            for (const QJsonValue& p : *pics)
                pictures << P::textOf(p);
            // A lone picture is switched to another size, "a_src.jpg" becoming "a_shr_m.jpg"; with
            // two or more the addresses stay as sent.
            if (pictures.size() == 1)
                pictures[0].replace(QStringLiteral("_src."), QStringLiteral("_shr_m."));
            s->setPictures(pictures);
        }
        s->setVideoUrl(P::stringValueInDictionary(*info, QStringLiteral("videoUrl")));
        s->setContent(P::stringValueInDictionary(*info, QStringLiteral("content")));
        s->setLinkUrl(P::stringValueInDictionary(*info, QStringLiteral("linkUrl")));
    }
    s->setCreateAt(P::int64ValueInDictionary(d, QStringLiteral("createAt")));
    s->setUpCount(P::intValueInDictionary(d, QStringLiteral("upCount")));
    s->setRank(P::intValueInDictionary(d, QStringLiteral("rank")));
    const int status = P::intValueInDictionary(d, QStringLiteral("status"));
    // An absent status must not be stored as the reader's absent value, so it becomes 0; the
    // flower count below is treated the same way.
    s->setStatus(status == P::kAbsentInt ? 0 : status);
    s->setRole(role);
    // Votes are kept as the post's praise, with "voteCount" as the total. The object id is copied
    // from the post, so it must have been set before this point.
    auto praise = std::make_shared<OLPraise>();
    praise->setObjectId(s->objectId());
    praise->setTotal(P::intValueInDictionary(d, QStringLiteral("voteCount")));
    praise->setUserCount(P::intValueInDictionary(d, QStringLiteral("userCount")));
    s->setPraise(praise);
    s->setRefuseReason(P::stringValueInDictionary(d, QStringLiteral("showDesc")));
    const int flowers = P::intValueInDictionary(d, QStringLiteral("flowerCount"));
    s->setFlowerCount(flowers == P::kAbsentInt ? 0 : flowers);
    return s;
}

OLCommentPtr OLBabyShareList::parseCommentInDictionary(const QJsonObject& d) const { return R::parseComment(d); }

// The statistics are grouped by category, then by object id: for category 5, {"5": {"101": 12}}
// gives one record with object id "101" and total 12. A missing category gives an empty list.
QList<OLPraisePtr> OLBabyShareList::parsePraiseInDic(const QJsonObject& stats, int category) const
{
    QList<OLPraisePtr> out;
    const auto section = P::dictionaryValueInDictionary(stats, QString::number(category));
    if (!section)
        return out;
    for (auto it = section->begin(); it != section->end(); ++it) {
        auto p = std::make_shared<OLPraise>();
        p->setObjectId(it.key());
        p->setTotal(P::intValueInDictionary(*section, it.key()));
        out.append(p);
    }
    return out;
}

QString OLBabyShareList::ignoreKey(qint64 role, qint64 channel, const QString& objectId)
{
    // Role 20, channel 3 and object 55 give "r20_c3_i55". The object id is filled in last, so a
    // percent sign in it can't be taken for a placeholder. These keys are also saved, so a new
    // format would no longer match stored entries.
    return QStringLiteral("r%1_c%2_i%3").arg(role).arg(channel).arg(objectId);
}

void OLBabyShareList::ignoreAdd(const QString& objectId, const OLChannelPara& para)
{
    // Posts with a null object id would all share one key, and ignoring one would hide the others.
    // The entry is only in memory until ignoresSave is called.
    if (!objectId.isNull())
        m_ignores.insert(ignoreKey(para.role(), para.channel(), objectId), objectId);
}

void OLBabyShareList::ignoreRefresh()
{
    const qint64 today = OLFeedClock::utcDay();
    // The date starts at 0, so a call before ignoresLoad sees a new day and overwrites the saved
    // list with an empty one. Load first, then refresh.
    if (today == m_ignoreDate)
        return;
    // Set before saving, because ignoresSave writes this date along with the list.
    m_ignoreDate = today;
    m_ignores.clear();
    ignoresSave();
}

void OLBabyShareList::ignoresClear()
{
    m_ignores.clear();
    // Day 0 makes the next ignoreRefresh treat the list as outdated and stamp it with the current
    // day.
    m_ignoreDate = 0;
    ignoresSave();
}

void OLBabyShareList::ignoresLoad()
{
    const QString path = OLPersistentHelper::babyShareIgnoresPath();
    if (path.isNull())
        return;
    const auto root = OLArchive::readRoot(path);
    if (!root)
        return;
    const QCborArray array = root->toArray();
    // The file must hold exactly two items, a day number and a map. Everything is checked before
    // the members are touched, so a file of another shape leaves the list in memory unchanged.
    if (!root->isArray() || array.size() != 2 || !array.at(0).isInteger() || !array.at(1).isMap()) {
        OLLog(OLLogLevelError, QStringLiteral("加载本地忽略列表失败：%1.").arg(QStringLiteral("not a day and a list")));
        return;
    }
    // The stored day is taken over even if it is past; comparing it with today is left to
    // ignoreRefresh.
    m_ignoreDate = array.at(0).toInteger();
    m_ignores.clear();
    const QCborMap map = array.at(1).toMap();
    // Pairs that are not text on both sides are skipped, and the rest of the list is still loaded.
    for (auto it = map.begin(); it != map.end(); ++it)
        if (it.key().isString() && it.value().isString())
            m_ignores.insert(it.key().toString(), it.value().toString());
}

void OLBabyShareList::ignoresSave() const
{
    const QString path = OLPersistentHelper::babyShareIgnoresPath();
    if (path.isNull())
        return;
    QCborMap map;
    for (auto it = m_ignores.begin(); it != m_ignores.end(); ++it)
        map.insert(it.key(), it.value());
    // Must stay in the order and shape that ignoresLoad checks: first the day, then the map.
    OLArchive::writeRoot(path, QCborArray{m_ignoreDate, map});
}

QList<OLSharePtr> OLBabyShareList::getShareListVoting(const OLChannelPara& para) const
{
    QList<OLSharePtr> out;
    // The key takes its role from the post but its channel from para, while ignoreAdd takes both
    // from para. An ignored post is therefore left out only if its own role equals the role it was
    // ignored under. The channel's order is kept.
    for (const auto& s : OLChannelBag::getInstance()->getChannel(para)->shareList())
        if (!m_ignores.contains(ignoreKey(s->role(), para.channel(), s->objectId())))
            out.append(s);
    return out;
}
