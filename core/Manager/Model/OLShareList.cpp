/*
 * Turns the server's JSON into posts, comments and counters, and folds such records into the ones
 * the app already holds. The parsers build new objects and touch no cached post. The merge and
 * bind operations work on shared pointers, so what they write into a post is seen by everyone who
 * holds it. A parsed post has neither comments nor praise: comments arrive through
 * bindShareAndComments or appendAndMergeComment, counters through parseCountsInDic and then
 * setShareCount. The isHttped mark set while parsing a comment later tells server comments from
 * local ones.
 */
#include "OLShareList.h"

#include "Helper/OLPersistentHelper.h"
#include "Manager/Model/OLAnonyShareList.h"
#include "Utils/OLJsonParser.h"
#include "Utils/OLLibUtils.h"

#include <QSet>

namespace {

using P = OLJsonParser;

// Ids are read as 64-bit integers and turned into decimal text, so they compare equal as text
// whatever spelling the reader accepted.
QString idText(const QJsonObject& d, const QString& key)
{
    return QString::number(P::int64ValueInDictionary(d, key));
}

} // namespace

OLShareList* OLShareList::getInstance()
{
    // Created on the first call and owned by the function, so callers must not delete the pointer.
    static OLShareList instance;
    return &instance;
}

OLShareList::OLShareList() : OLFeedCache({&OLPersistentHelper::realTimeCommentListPath, false, false, false, &idText}) {}

QList<OLSharePtr> OLShareList::parseShareInArray(const QJsonArray& array) const
{
    return OLFeedRecords::recordsOf(array, [this](const QJsonObject& d) { return parseShareInDictionary(d); });
}

// Fields with no key here, such as role, praise and the comment count, keep the fresh values of
// OLShare. Ids go through idText, but tid, showId and refId are taken as text.
OLSharePtr OLShareList::parseShareInDictionary(const QJsonObject& d) const
{
    auto s = std::make_shared<OLShare>();
    s->setShareId(idText(d, QStringLiteral("id")));
    s->setObjectId(idText(d, QStringLiteral("objectId")));
    s->setUserId(idText(d, QStringLiteral("userId")));
    s->setTid(P::stringValueInDictionary(d, QStringLiteral("tid")));
    s->setName(P::stringValueInDictionary(d, QStringLiteral("realName")));
    s->setAlias(P::stringValueInDictionary(d, QStringLiteral("aliasName")));
    s->setGender(OLLibUtils::convertGender(P::intValueInDictionary(d, QStringLiteral("gender"))));
    // Needs the gender set just above, because portraitOf is given the converted value and not the
    // raw number.
    s->setPortrait(OLFeedRecords::portraitOf(P::stringValueInDictionary(d, QStringLiteral("picUrl")), s->gender()));
    s->setSignature(P::stringValueInDictionary(d, QStringLiteral("sign")));
    s->setLength(P::intValueInDictionary(d, QStringLiteral("length")));
    s->setCategory(OLLibUtils::convertShareCategory(P::intValueInDictionary(d, QStringLiteral("category"))));
    s->setType(OLLibUtils::convertShareType(P::intValueInDictionary(d, QStringLiteral("type"))));
    s->setFileSize(P::intValueInDictionary(d, QStringLiteral("fsize")));
    // The vertical size comes first: "640_480" gives vertical 640 and horizontal 480. A missing or
    // empty ratio splits into one part, so both fields stay at INT32_MIN, meaning not given.
    const QStringList ratio = P::stringValueInDictionary(d, QStringLiteral("ratio")).split(QLatin1Char('_'));
    if (ratio.size() == 2) {
        s->setVerticalPixel(ratio[0].toInt());
        s->setHorizontalPixel(ratio[1].toInt());
    }
    if (auto info = P::dictionaryValueInDictionary(d, QStringLiteral("info"))) {
        if (auto pics = P::arrayValueInDictionary(*info, QStringLiteral("picUrl"))) {
            QStringList pictures;
            for (const QJsonValue& p : *pics)
                pictures << P::textOf(p);
            s->setPictures(pictures);
        }
        s->setVideoUrl(P::stringValueInDictionary(*info, QStringLiteral("videoUrl")));
        s->setContent(P::stringValueInDictionary(*info, QStringLiteral("content")));
        s->setLinkUrl(P::stringValueInDictionary(*info, QStringLiteral("linkUrl")));
    }
    s->setCreateAt(P::int64ValueInDictionary(d, QStringLiteral("createAt")));
    s->setRelBabyId(P::stringValueInDictionary(d, QStringLiteral("showId")));
    const QString refId = P::stringValueInDictionary(d, QStringLiteral("refId"));
    // A post with a refId is a forward. The forwarded post is only a stub holding its object id
    // and its feed; its content has to be filled in separately.
    if (!refId.isNull()) {
        auto f = std::make_shared<OLShare>();
        f->setObjectId(refId);
        const int refCategory = P::intValueInDictionary(d, QStringLiteral("refCategory"));
        // The reference has its own numbering: 2 becomes role 20 (hot mom), 1 becomes role 4 (baby
        // show), and everything else falls back to 0 (family).
        f->setRole(refCategory == 2 ? 20 : refCategory == 1 ? 4 : 0);
        s->setForwardShare(f);
    }
    s->setRelBabyCount(P::intValueInDictionary(d, QStringLiteral("voteCount")));
    s->setFlowerCount(P::intValueInDictionary(d, QStringLiteral("flowerCount")));
    return s;
}

OLCommentPtr OLShareList::parseCommentInDictionary(const QJsonObject& d) const
{
    auto c = std::make_shared<OLComment>();
    c->setCommentId(idText(d, QStringLiteral("id")));
    c->setUserId(idText(d, QStringLiteral("userId")));
    c->setTid(P::stringValueInDictionary(d, QStringLiteral("tid")));
    c->setContent(P::stringValueInDictionary(d, QStringLiteral("content")));
    c->setPicUrl(P::stringValueInDictionary(d, QStringLiteral("picUrl")));
    c->setName(P::stringValueInDictionary(d, QStringLiteral("realName")));
    c->setAlias(P::stringValueInDictionary(d, QStringLiteral("aliasName")));
    c->setToUserId(P::stringValueInDictionary(d, QStringLiteral("toUser")));
    c->setToName(P::stringValueInDictionary(d, QStringLiteral("toRealName")));
    c->setToAlias(P::stringValueInDictionary(d, QStringLiteral("toAliasName")));
    c->setAliasName(P::stringValueInDictionary(d, QStringLiteral("bAliasName")));
    // A number and a text of its digits give the same time; a missing one gives 0.
    const QString createAt = P::stringValueInDictionary(d, QStringLiteral("createAt"));
    c->setCreateAt(createAt.isNull() ? 0 : createAt.toLongLong());
    // appendAndMergeComment and commentGetLastRightId rely on this mark to recognise comments that
    // came from the server.
    c->setIsHttped(true);
    return c;
}

// Each section maps a category number to an object of object id and count. The sections number
// categories differently, so each key is first brought to a common category, and counts for the
// same category and object then meet in one record. For object 123, "comments" under 8 and
// "visits" under 54 both land in "c4_i123". A counter absent from the answer stays at -1.
QList<OLShareCountPtr> OLShareList::parseCountsInDic(const QJsonObject& dict) const
{
    enum Field { Comments, Praised, Stats, Visits };
    struct Section {
        const char* name;
        Field field;
    };
    static const Section sections[] = {
        {"comments", Comments}, {"mypraise", Praised}, {"stats", Stats}, {"visits", Visits}};
    QHash<QString, OLShareCountPtr> records;
    QList<OLShareCountPtr> order;
    for (const Section& section : sections) {
        const auto byCategory = P::dictionaryValueInDictionary(dict, QLatin1String(section.name));
        if (!byCategory)
            continue;
        for (auto it = byCategory->begin(); it != byCategory->end(); ++it) {
            bool ok = false;
            const int k = it.key().toInt(&ok);
            // Keys that are not numbers and values that are not objects are skipped, so one odd
            // entry does not lose the rest.
            if (!ok || !it.value().isObject())
                continue;
            int category = 0;
            switch (section.field) {
            case Comments:
                // Inside the switch, continue acts on the category loop, so a rejected key adds no
                // record at all.
                if (k > 49 || k == 4)
                    continue;
                // Comments of category 4 are listed under key 8, which is why key 4 is passed over
                // in this section only.
                category = k == 8 ? 4 : k % 50;
                break;
            case Praised:
                if (k > 49 || k == 8)
                    continue;
                category = k % 50;
                break;
            case Stats:
                if (k > 49 || k == 8)
                    continue;
                category = k;
                break;
            case Visits:
                // Visit keys are offset by 50: 57 stands for category 7, and both 50 and 100 give
                // 0.
                if (k < 50 || k > 100)
                    continue;
                category = k % 50;
                break;
            }
            const QJsonObject byObject = it.value().toObject();
            for (auto o = byObject.begin(); o != byObject.end(); ++o) {
                const QString key = QStringLiteral("c%1_i%2").arg(category).arg(o.key());
                // The lookup inserts a null entry for a new key, which is filled at once. The
                // reference may only be used until the next insertion into the hash.
                OLShareCountPtr& r = records[key];
                if (!r) {
                    r = std::make_shared<OLShareCount>();
                    r->category = category;
                    r->objectId = o.key();
                    order.append(r);
                }
                const int n = P::intValueInDictionary(byObject, o.key());
                switch (section.field) {
                case Comments: r->commentCount = n; break;
                case Praised: r->praised = n; break;
                case Stats: r->praiseCount = n; break;
                case Visits: r->visitCount = n; break;
                }
            }
        }
    }
    // The list keeps the order in which records were first met, which the hash would not.
    return order;
}

// The result has the posts and order of the fresh list, but a post already cached under the same
// shareId is represented by its cached object, which keeps its comments and praise. Values of the
// fresh copy are not carried over here; mergeToShare does that. Cached posts absent from the fresh
// list drop out.
QList<OLSharePtr> OLShareList::mergeShareList(const QList<OLSharePtr>& cached, const QList<OLSharePtr>& fresh) const
{
    if (cached.isEmpty())
        return fresh;
    QList<OLSharePtr> out;
    out.reserve(fresh.size());
    for (const auto& f : fresh) {
        OLSharePtr match;
        for (const auto& c : cached)
            if (c->shareId() == f->shareId()) {
                match = c;
                break;
            }
        out.append(match ? match : f);
    }
    return out;
}

// Cached users stay as they are, and fresh ones whose userId is not among them go to the front one
// at a time, which reverses them: cached [C] with fresh [A, B] gives [B, A, C]. Null entries are
// tolerated in the fresh list only.
QList<OLPraisePusherPtr> OLShareList::combinePusherList(const QList<OLPraisePusherPtr>& cached,
                                                        const QList<OLPraisePusherPtr>& fresh)
{
    QSet<QString> known;
    for (const auto& p : cached)
        known.insert(p->userId());
    QList<OLPraisePusherPtr> out = cached;
    for (const auto& p : fresh)
        if (p && !known.contains(p->userId()))
            out.prepend(p);
    return out;
}

// Edits the caller's list in place and stops at the first match; an unknown user leaves it
// unchanged.
void OLShareList::removePusher(QList<OLPraisePusherPtr>& list, const QString& userId)
{
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list[i]->userId() == userId) {
            list.removeAt(i);
            return;
        }
}

// Copies the post's own data into an existing object, so its holders see the new values. The
// target keeps its comment list, praise, spec, forwarded post, alias-use flag and deleted mark.
// The comment count is copied although the list is not, so the two can differ afterwards.
void OLShareList::mergeToShare(const OLSharePtr& t, const OLSharePtr& s)
{
    if (!t || !s || t == s)
        return;
    t->setShareId(s->shareId());
    t->setTid(s->tid());
    t->setObjectId(s->objectId());
    t->setUserId(s->userId());
    t->setPortrait(s->portrait());
    t->setName(s->name());
    t->setAlias(s->alias());
    t->setGender(s->gender());
    t->setSignature(s->signature());
    t->setCategory(s->category());
    t->setType(s->type());
    t->setPictures(s->pictures());
    t->setVideoUrl(s->videoUrl());
    t->setLength(s->length());
    t->setFileSize(s->fileSize());
    t->setHorizontalPixel(s->horizontalPixel());
    t->setVerticalPixel(s->verticalPixel());
    t->setContent(s->content());
    t->setLinkUrl(s->linkUrl());
    t->setCreateAt(s->createAt());
    t->setCommentCount(s->commentCount());
    t->setUpCount(s->upCount());
    t->setStatus(s->status());
    t->setRank(s->rank());
    t->setRelBabyId(s->relBabyId());
    t->setRelBabyCount(s->relBabyCount());
    t->setRefuseReason(s->refuseReason());
    t->setRole(s->role());
    t->setVisits(s->visits());
    t->setFlowerCount(s->flowerCount());
    t->setAnnouncement(s->announcement());
    t->setDesc(s->desc());
}

// With upHost each comment also gets its link back to the post. That link is weak, so post and
// comments do not keep each other alive.
void OLShareList::bindShareAndComments(const OLSharePtr& share, const QList<OLCommentPtr>& comments, bool upHost,
                                       bool syncCount)
{
    if (!share)
        return;
    share->setCommentList(comments);
    if (upHost)
        for (const auto& c : comments)
            c->setShare(share);
    // Without syncCount the former count stays, which matters when only part of a post's comments
    // is loaded.
    if (syncCount)
        share->setCommentCount(int(comments.size()));
}

// Appends the part of the page that follows the overlap with the list. The overlap is found by the
// creation time of the list's last comment: a list ending at 300 and a page of 400, 300, 200
// append only 200. If no time matches, the whole page is appended. The unnamed flag is not read,
// so both sort orders are handled alike.
void OLShareList::mergeCommentList(QList<OLCommentPtr>& list, const QList<OLCommentPtr>& page, bool)
{
    const qint64 last = list.isEmpty() ? 0 : list.last()->createAt();
    qsizetype start = 0;
    for (qsizetype i = 0; i < page.size(); ++i)
        if (page[i]->createAt() == last) {
            start = i + 1;
            break;
        }
    for (qsizetype i = start; i < page.size(); ++i)
        list.append(page[i]);
}

// Adds the next server page while keeping comments added locally at the end. If the list is empty
// or ends with a server comment, the page is appended whole, without an overlap check.
QList<OLCommentPtr> OLShareList::appendAndMergeComment(const OLSharePtr& share, const QList<OLCommentPtr>& page)
{
    if (!share)
        return {};
    auto& list = share->commentList();
    if (list.isEmpty() || list.last()->isHttped()) {
        list.append(page);
    } else {
        // The trailing local comments are set aside so that the page is matched against the last
        // server comment; [s1, s2, local] with page [s2, s3] becomes [s1, s2, s3, local].
        QList<OLCommentPtr> local;
        while (!list.isEmpty() && !list.last()->isHttped())
            local.prepend(list.takeLast());
        mergeCommentList(list, page, share->desc());
        // A local comment with the same creation time as the last server comment now in the list
        // counts as the overlap, so it and the local ones before it are not added again.
        mergeCommentList(list, local, share->desc());
    }
    // The first comment stands for the whole list: if it already points to this post, only the
    // page needs binding. After decoding an archive the links are empty, so every comment is
    // bound.
    const bool bound = !list.isEmpty() && list.first()->share() == share;
    for (const auto& c : bound ? page : list)
        c->setShare(share);
    return list;
}

// Applies one record of parseCountsInDic. The object ids must match, while the category is not
// compared, and a counter of -1 leaves the present value alone.
void OLShareList::setShareCount(const OLSharePtr& share, const OLShareCount& count)
{
    if (!share || share->objectId() != count.objectId)
        return;
    if (count.commentCount != -1)
        share->setCommentCount(count.commentCount);
    // Created even when the record has no praise counters, so praise() is not null after a
    // matching call.
    if (!share->praise()) {
        auto p = std::make_shared<OLPraise>();
        p->setObjectId(count.objectId);
        share->setPraise(p);
    }
    if (count.praiseCount != -1)
        share->praise()->setTotal(count.praiseCount);
    if (count.praised != -1)
        share->praise()->setPraised(count.praised != 0);
    if (count.visitCount != -1)
        share->setVisits(count.visitCount);
}

// Gives the rows value, as a number, of the last server comment in the list, passing over local
// ones behind it. The result is 0 if none is found or its rows text is no number.
int OLShareList::commentGetLastRightId(const QList<OLCommentPtr>& comments)
{
    // Looks at no more than the last 100 entries: with 250 comments, indexes 249 down to 150.
    const qsizetype stop = std::max<qsizetype>(0, comments.size() - 100);
    for (qsizetype i = comments.size() - 1; i >= stop; --i)
        if (comments[i]->isHttped())
            return comments[i]->rows().toInt();
    return 0;
}
