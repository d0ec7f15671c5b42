/*
 * Turns the service's JSON records into posts, comments and praise. The OLFeedRecords functions
 * hold the reading rules that the baby feed's reader uses as well, so a change there affects both
 * feeds. For the anonymous feed, parseShareInArray passes each object to parseShareInDictionary,
 * which fills the common fields first and then lets the post's type decide what "content" and
 * "extraCon" mean. Announcements and forwarded posts arrive as JSON text inside those members and
 * are parsed a second time.
 */
#include "Manager/Model/OLAnonyShareList.h"

#include "Base/OLLog.h"
#include "Helper/OLPersistentHelper.h"
#include "Utils/OLJsonParser.h"
#include "Utils/OLLibUtils.h"
#include "Utils/OLServerConfig.h"

namespace {
using P = OLJsonParser;
// Serves as both category and role of the feed's posts, and of the inner post of a type 40
// forward.
constexpr int kAnonyRole = 7;

// Takes a comma-separated list: "a_src.jpg,b_src.jpg" gives "a_ppw_m.jpg" and "b_ppw_m.jpg". Empty
// parts are dropped, so an empty text gives an empty list, not one blank picture.
QStringList mediumPictures(const QString& list)
{
    QString text = list;
    text.replace(QStringLiteral("_src."), QStringLiteral("_ppw_m."));
    return text.split(QLatin1Char(','), Qt::SkipEmptyParts);
}
} // namespace

// Skips leading space, takes at most one sign and stops at the first character that is not 0-9: "
// -12ab" gives -12, and "abc" gives 0.
qint64 OLFeedRecords::leadingNumber(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    const bool negative = i < text.size() && text[i] == QLatin1Char('-');
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        ++i;
    qint64 v = 0;
    for (; i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i) {
        const int digit = text[i].unicode() - '0';
        // Tested before the multiplication, because signed overflow is undefined. With v at
        // 922337203685477580 a next digit 7 still fits and gives INT64_MAX, while 8 clamps. The
        // clamp also gives the exact result for the smallest 64-bit number, whose size has no
        // positive counterpart.
        if (v > (INT64_MAX - digit) / 10)
            return negative ? INT64_MIN : INT64_MAX;
        v = v * 10 + digit;
    }
    return negative ? -v : v;
}

QString OLFeedRecords::idOrNull(const QJsonObject& d, const QString& key)
{
    const qint64 v = P::int64ValueInDictionary(d, key);
    // The reader's absent value must not become an id text, so it turns into null, which callers
    // test with isNull(). An id of 0 is kept as "0".
    return v == P::kAbsentInt64 ? QString() : QString::number(v);
}

void OLFeedRecords::applyRatio(OLShare& s, const QString& ratio)
{
    const QStringList parts = ratio.split(QLatin1Char('_'));
    // "800_600" sets vertical 800 and horizontal 600. "800" or "800_600_2" has the wrong number of
    // parts and changes nothing.
    if (ratio.isNull() || parts.size() != 2)
        return;
    s.setVerticalPixel(int(OLFeedRecords::leadingNumber(parts[0])));
    s.setHorizontalPixel(int(OLFeedRecords::leadingNumber(parts[1])));
}

QString OLFeedRecords::portraitOf(const QString& source, int gender)
{
    const OLServerConfig* c = OLServerConfig::ofSession();
    // Without a session configuration the source is returned as it came.
    return c ? c->getPortrait(source, gender, 3) : source;
}

OLPraisePtr OLFeedRecords::parsePraise(const QJsonObject& d, QString (*idOf)(const QJsonObject&, const QString&))
{
    auto p = std::make_shared<OLPraise>();
    p->setObjectId(idOf(d, QStringLiteral("objId")));
    p->setTotal(P::intValueInDictionary(d, QStringLiteral("total")));
    const int praised = P::intValueInDictionary(d, QStringLiteral("praised"));
    // The absent value is excluded by name; testing only against 0 would take a missing member for
    // praise.
    p->setPraised(praised != 0 && praised != P::kAbsentInt);
    // idOf is handed on, so the ids of the people inside follow the same rule as the record's own
    // id.
    if (auto pushers = P::arrayValueInDictionary(d, QStringLiteral("pusers")))
        for (const QJsonValue& v : *pushers)
            if (v.isObject())
                p->pusherList().append(parsePraisePusher(v.toObject(), idOf));
    return p;
}

OLPraisePusherPtr OLFeedRecords::parsePraisePusher(const QJsonObject& d, QString (*idOf)(const QJsonObject&, const QString&))
{
    auto p = std::make_shared<OLPraisePusher>();
    p->setUserId(idOf(d, QStringLiteral("userId")));
    p->setName(P::stringValueInDictionary(d, QStringLiteral("realName")));
    p->setAlias(P::stringValueInDictionary(d, QStringLiteral("aliasName")));
    p->setPicUrl(P::stringValueInDictionary(d, QStringLiteral("picUrl")));
    return p;
}

OLCommentPtr OLFeedRecords::parseComment(const QJsonObject& d)
{
    auto c = std::make_shared<OLComment>();
    c->setCommentId(idOrNull(d, QStringLiteral("id")));
    c->setTid(P::stringValueInDictionary(d, QStringLiteral("tid")));
    c->setUserId(idOrNull(d, QStringLiteral("userId")));
    c->setName(P::stringValueInDictionary(d, QStringLiteral("realName")));
    c->setAlias(P::stringValueInDictionary(d, QStringLiteral("aliasName")));
    c->setToUserId(P::stringValueInDictionary(d, QStringLiteral("toUser")));
    c->setToName(P::stringValueInDictionary(d, QStringLiteral("toRealName")));
    c->setToAlias(P::stringValueInDictionary(d, QStringLiteral("toAliasName")));
    c->setContent(P::stringValueInDictionary(d, QStringLiteral("content")));
    const QString createAt = P::stringValueInDictionary(d, QStringLiteral("createAt"));
    // The time is read as text and then cut to its leading number, so an absent time becomes 0
    // here, not the reader's absent value.
    c->setCreateAt(createAt.isNull() ? 0 : OLFeedRecords::leadingNumber(createAt));
    c->setPicUrl(P::stringValueInDictionary(d, QStringLiteral("picUrl")));
    c->setIsHttped(true);
    return c;
}

// Results of one are appended unchecked, unlike in recordsOf, so one should not return null. A
// group without comments still gets an entry with an empty list, which tells it apart from an
// object that had no group.
QHash<QString, QList<OLCommentPtr>> OLFeedRecords::parseCommentGroups(
    const QJsonArray& array, const std::function<OLCommentPtr(const QJsonObject&)>& one,
    QString (*objectIdOf)(const QJsonObject&, const QString&))
{
    QHash<QString, QList<OLCommentPtr>> out;
    for (const QJsonValue& v : array) {
        if (!v.isObject())
            continue;
        const QJsonObject item = v.toObject();
        QList<OLCommentPtr> comments;
        if (auto list = P::arrayValueInDictionary(item, QStringLiteral("commentList")))
            for (const QJsonValue& c : *list)
                if (c.isObject())
                    comments.append(one(c.toObject()));
        const QString objectId = objectIdOf(item, QStringLiteral("objectId"));
        // insert replaces an existing entry, so when an object id occurs twice the later group
        // wins and the lists are not joined.
        if (!objectId.isNull())
            out.insert(objectId, comments);
    }
    return out;
}

OLAnonyShareList* OLAnonyShareList::getInstance()
{
    static OLAnonyShareList instance;
    return &instance;
}

// The first setting is the path function itself, not its result, so no path is worked out here.
// The last one gives the cache the same id rule that this reader uses.
OLAnonyShareList::OLAnonyShareList() : OLFeedCache({&OLPersistentHelper::anonyRealTimeCommentListPath, true, true, true, &OLFeedRecords::idOrNull}) {}

QList<OLSharePtr> OLAnonyShareList::parseShareInArray(const QJsonArray& array) const
{
    return OLFeedRecords::recordsOf(array, [this](const QJsonObject& d) { return parseShareInDictionary(d); });
}

OLSharePtr OLAnonyShareList::parseShareInDictionary(const QJsonObject& d) const
{
    const QString id = OLFeedRecords::idOrNull(d, QStringLiteral("id"));
    // Checked before anything is built; the null result is what makes recordsOf leave the post out
    // of the list.
    if (id.isNull()) {
        OLLog(OLLogLevelError, QStringLiteral("匿名动态缺少id，丢弃。"));
        return nullptr;
    }
    auto s = std::make_shared<OLShare>();
    s->setShareId(id);
    s->setObjectId(id);
    s->setTid(P::stringValueInDictionary(d, QStringLiteral("tid")));
    s->setUserId(OLFeedRecords::idOrNull(d, QStringLiteral("fromUser")));
    s->setName(P::stringValueInDictionary(d, QStringLiteral("realName")));
    s->setAlias(P::stringValueInDictionary(d, QStringLiteral("aliasName")));
    s->setGender(OLLibUtils::convertGender(P::intValueInDictionary(d, QStringLiteral("gender"))));
    // The gender has to be set before this line, as the portrait is derived from it. No picture
    // from the record is passed in.
    s->setPortrait(OLFeedRecords::portraitOf(QString(), s->gender()));
    s->setSignature(P::stringValueInDictionary(d, QStringLiteral("sign")));
    s->setLength(P::intValueInDictionary(d, QStringLiteral("length")));
    s->setCategory(kAnonyRole);
    s->setFileSize(P::intValueInDictionary(d, QStringLiteral("fsize")));
    OLFeedRecords::applyRatio(*s, P::stringValueInDictionary(d, QStringLiteral("ratio")));
    const QString pic = P::stringValueInDictionary(d, QStringLiteral("pic"));
    // A first choice from the single "pic"; a post of type 2 replaces it in the switch below.
    if (!pic.isEmpty())
        s->setPictures({QString(pic).replace(QStringLiteral("_src."), QStringLiteral("_ppw_m."))});
    s->setVideoUrl(P::stringValueInDictionary(d, QStringLiteral("videoUrl")));
    const QString content = P::stringValueInDictionary(d, QStringLiteral("content"));
    s->setContent(content);
    s->setLinkUrl(P::stringValueInDictionary(d, QStringLiteral("linkUrl")));
    s->setCreateAt(P::int64ValueInDictionary(d, QStringLiteral("createAt")));
    // Any non-zero number marks an alias post (not only a non-zero low byte).
    const qint64 alias = P::int64ValueInDictionary(d, QStringLiteral("bAlias"));
    // The absent value is a non-zero number too, so it needs its own test to read as no alias.
    s->setBUseAliasName(alias != 0 && alias != P::kAbsentInt64);
    s->setType(OLLibUtils::convertShareType(P::intValueInDictionary(d, QStringLiteral("type"))));
    const QString extra = P::stringValueInDictionary(d, QStringLiteral("extraCon"));
    // Switches on the converted type, so setType must come first. The fields set above are
    // defaults that a case may overwrite; content still holds the original text for the cases to
    // use.
    switch (s->type()) {
    // Picture post: the list is in "picAll", or in "content" when that is empty, and the words of
    // the post are in "extraCon".
    case 2: {
        const QString all = P::stringValueInDictionary(d, QStringLiteral("picAll"));
        s->setPictures(mediumPictures(all.isEmpty() ? content : all));
        s->setContent(extra);
        break;
    }
    // Video post: "content" holds the video address, which replaces the "videoUrl" read above, and
    // the words come from "extraCon".
    case 3:
        s->setContent(extra);
        s->setVideoUrl(content);
        break;
    case 19:
        // If the text can't be read, the post stays in the list with type 19 but keeps category 7
        // and gets no announcement, so test announcement() before using it.
        if (auto a = OLAnnouncement::fromText(content)) {
            s->setAnnouncement(a);
            s->setCategory(19);
        }
        break;
    case 40:
    case 41:
        s->setForwardShare(parseForwardShare(extra, s->type()));
        break;
    default:
        break;
    }
    s->setRole(kAnonyRole);
    s->setSpec(P::stringValueInDictionary(d, QStringLiteral("spec")));
    // Only 1 changes the status; otherwise the post keeps the status it was created with.
    if (P::intValueInDictionary(d, QStringLiteral("delType")) == 1)
        s->setStatus(4);
    return s;
}

OLSharePtr OLAnonyShareList::parseForwardShare(const QString& text, int type)
{
    auto f = std::make_shared<OLShare>();
    // Type 41 gives role 20, any other type gives 7. Both fields are set before parsing, so they
    // hold even when the text can't be read.
    const int role = type == 41 ? 20 : kAnonyRole;
    f->setCategory(role);
    f->setRole(role);
    const auto d = text.isNull() ? std::nullopt : P::dictionaryValueInString(text);
    if (!d)
        return f;
    f->setShareId(P::stringValueInDictionary(*d, QStringLiteral("id")));
    f->setContent(P::stringValueInDictionary(*d, QStringLiteral("content")));
    // The inner type is stored as sent, without the conversion applied to the outer post's type.
    f->setType(P::intValueInDictionary(*d, QStringLiteral("type")));
    const QString pic = P::stringValueInDictionary(*d, QStringLiteral("pic"));
    // The picture address is used unchanged, with no "_src." replacement, and the ratio is read
    // only when there is a picture for it to describe.
    if (!pic.isNull()) {
        f->setPictures({pic});
        OLFeedRecords::applyRatio(*f, P::stringValueInDictionary(*d, QStringLiteral("ratio")));
    }
    // Only these entries carry an author and counts. The praise record is created to hold the
    // total alone; its object id is not set.
    if (type == 41) {
        f->setPortrait(P::stringValueInDictionary(*d, QStringLiteral("portrait")));
        f->setName(P::stringValueInDictionary(*d, QStringLiteral("username")));
        f->setUserId(P::stringValueInDictionary(*d, QStringLiteral("userid")));
        auto praise = std::make_shared<OLPraise>();
        praise->setTotal(P::intValueInDictionary(*d, QStringLiteral("praise")));
        f->setPraise(praise);
        f->setFlowerCount(P::intValueInDictionary(*d, QStringLiteral("flower")));
    }
    return f;
}

// Starts from the fields both feeds share and adds the ones this feed needs. The shared reader
// always returns a comment, so c needs no null check.
OLCommentPtr OLAnonyShareList::parseCommentInDictionary(const QJsonObject& d) const
{
    OLCommentPtr c = OLFeedRecords::parseComment(d);
    c->setType(OLLibUtils::convertCommentType(P::intValueInDictionary(d, QStringLiteral("type"))));
    c->setRows(P::stringValueInDictionary(d, QStringLiteral("rows")));
    c->setToRows(P::stringValueInDictionary(d, QStringLiteral("toRows")));
    c->setAliasName(P::stringValueInDictionary(d, QStringLiteral("bAliasName")));
    c->setBUseAliasName(P::boolValueInDictionary(d, QStringLiteral("bAlias")));
    c->setBContact(P::boolValueInDictionary(d, QStringLiteral("isContact")));
    return c;
}
