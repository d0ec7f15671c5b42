/*
 * Writes shares, their comments and praise, and real-time comment entries to keyed archives, reads
 * them back, and builds a share's web addresses. Each encodeWithCoder is paired with an
 * initWithCoder that has to use the same key and value type for a field; the keys are the stored
 * format and do not depend on member names. A share nests its comments, praise, forwarded share
 * and announcement as objects with their own coding methods. Default portraits and address bases
 * come from the session's OLServerConfig and are empty when there is none.
 */
#include "OLShare.h"

#include "Utils/OLKeyedArchiver.h"
#include "Utils/OLServerConfig.h"

#include <QUrl>

namespace {

// Asked for again on each use instead of being kept, so the helpers follow the current session.
// The result may be null, and the callers here check it.
const OLServerConfig* config() { return OLServerConfig::ofSession(); }

// Evaluated while an object is being constructed: one made without a session config starts with an
// empty portrait and does not pick up a default later.
QString defaultPortrait()
{
    const OLServerConfig* c = config();
    return c ? c->getPortrait(QString(), -1, 3) : QString();
}

// Takes the getter as a member pointer, so that the null check on the config stands in one place
// for whichever address is wanted.
QString endpoint(QString (OLServerConfig::*getter)() const)
{
    const OLServerConfig* c = config();
    return c ? (c->*getter)() : QString();
}

// Percent-encodes the UTF-8 bytes of an id so that it stays one query value: "a&b=1" becomes
// "a%26b%3D1" and cannot start another parameter. The encoded bytes are plain ASCII, so fromLatin1
// loses nothing.
QString encoded(const QString& id) { return QString::fromLatin1(QUrl::toPercentEncoding(id)); }

} // namespace

// The keys mix two spellings, such as to_user_id and toRows. Both belong to the stored format:
// after renaming a key, a value saved under the old one would no longer be found.
void OLComment::encodeWithCoder(OLArchiveWriter& coder) const
{
    coder.encodeString(QStringLiteral("comment_id"), m_commentId);
    coder.encodeString(QStringLiteral("tid"), m_tid);
    coder.encodeString(QStringLiteral("user_id"), m_userId);
    coder.encodeString(QStringLiteral("name"), m_name);
    coder.encodeString(QStringLiteral("alias"), m_alias);
    coder.encodeString(QStringLiteral("to_user_id"), m_toUserId);
    coder.encodeString(QStringLiteral("to_name"), m_toName);
    coder.encodeString(QStringLiteral("to_alias"), m_toAlias);
    coder.encodeString(QStringLiteral("content"), m_content);
    // Written as 64 bits and read with decodeInt64, unlike type below, which uses the plain int
    // pair. Change the width on both sides together.
    coder.encodeInt64(QStringLiteral("create_at"), m_createAt);
    coder.encodeString(QStringLiteral("rows"), m_rows);
    coder.encodeString(QStringLiteral("toRows"), m_toRows);
    coder.encodeString(QStringLiteral("aliasName"), m_aliasName);
    coder.encodeBool(QStringLiteral("bUseAliasName"), m_bUseAliasName);
    coder.encodeInt(QStringLiteral("type"), m_type);
    coder.encodeBool(QStringLiteral("bContact"), m_bContact);
    coder.encodeBool(QStringLiteral("isHttped"), m_isHttped);
}

// The object is first put back to its defaults, so a member that has no key here cannot carry a
// value over from earlier use. The other initWithCoder methods in these classes assign field by
// field without such a reset.
void OLComment::initWithCoder(const OLArchiveReader& coder)
{
    *this = OLComment();
    m_commentId = coder.decodeString(QStringLiteral("comment_id"));
    m_tid = coder.decodeString(QStringLiteral("tid"));
    m_userId = coder.decodeString(QStringLiteral("user_id"));
    m_name = coder.decodeString(QStringLiteral("name"));
    m_alias = coder.decodeString(QStringLiteral("alias"));
    m_toUserId = coder.decodeString(QStringLiteral("to_user_id"));
    m_toName = coder.decodeString(QStringLiteral("to_name"));
    m_toAlias = coder.decodeString(QStringLiteral("to_alias"));
    m_content = coder.decodeString(QStringLiteral("content"));
    m_createAt = coder.decodeInt64(QStringLiteral("create_at"));
    m_rows = coder.decodeString(QStringLiteral("rows"));
    m_toRows = coder.decodeString(QStringLiteral("toRows"));
    m_aliasName = coder.decodeString(QStringLiteral("aliasName"));
    m_bUseAliasName = coder.decodeBool(QStringLiteral("bUseAliasName"));
    m_type = coder.decodeInt(QStringLiteral("type"));
    m_bContact = coder.decodeBool(QStringLiteral("bContact"));
    m_isHttped = coder.decodeBool(QStringLiteral("isHttped"));
}

// The form of one entry in the pusher_list that OLPraise writes; a field added here needs its
// counterpart in initWithCoder below.
void OLPraisePusher::encodeWithCoder(OLArchiveWriter& coder) const
{
    coder.encodeString(QStringLiteral("user_id"), m_userId);
    coder.encodeString(QStringLiteral("name"), m_name);
    coder.encodeString(QStringLiteral("alias"), m_alias);
    coder.encodeString(QStringLiteral("pic_url"), m_picUrl);
}

void OLPraisePusher::initWithCoder(const OLArchiveReader& coder)
{
    m_userId = coder.decodeString(QStringLiteral("user_id"));
    m_name = coder.decodeString(QStringLiteral("name"));
    m_alias = coder.decodeString(QStringLiteral("alias"));
    m_picUrl = coder.decodeString(QStringLiteral("pic_url"));
}

// total, userCount and the pusher list are stored independently. Neither number is computed from
// the list's length, so code that changes the list has to set the numbers itself.
void OLPraise::encodeWithCoder(OLArchiveWriter& coder) const
{
    coder.encodeString(QStringLiteral("object_id"), m_objectId);
    coder.encodeInt(QStringLiteral("total"), m_total);
    coder.encodeBool(QStringLiteral("praised"), m_praised);
    coder.encodeList(QStringLiteral("pusher_list"), m_pusherList);
    coder.encodeInt(QStringLiteral("userCount"), m_userCount);
}

void OLPraise::initWithCoder(const OLArchiveReader& coder)
{
    m_objectId = coder.decodeString(QStringLiteral("object_id"));
    m_total = coder.decodeInt(QStringLiteral("total"));
    m_praised = coder.decodeBool(QStringLiteral("praised"));
    // The element class must be named here, because the call's arguments give just the key;
    // encodeList can take it from the list it is passed.
    m_pusherList = coder.decodeList<OLPraisePusher>(QStringLiteral("pusher_list"));
    m_userCount = coder.decodeInt(QStringLiteral("userCount"));
}

// Gives a newly made share a portrait to show before its own is set; initWithCoder replaces it
// with the archived value.
OLShare::OLShare() : m_portrait(defaultPortrait()) {}

// With category 2, user id "a b" and tid "7" the query reads "?category=2&uid=a%20b&tid=7".
// Encoded ids contain percent signs followed by digits, and chained arg() calls could take the %20
// for a place marker.
QString OLShare::createVideoPlayUrl() const
{
    // One multi-argument call: a value is never scanned again for markers.
    return QStringLiteral("%1?category=%2&uid=%3&tid=%4")
        .arg(endpoint(&OLServerConfig::sharePlayUrl), QString::number(m_category), encoded(m_userId), encoded(m_tid));
}

// Identifies the share by its object id, and the parameter called Type carries the category, not
// m_type. Object id "x/1" with category 2 gives "?id=x%2F1&Type=2" after the base.
QString OLShare::createWebShareUrl() const
{
    const OLServerConfig* c = config();
    // Without a session config the base is empty and the result is the bare query, so a non-empty
    // result does not prove that an address was configured.
    const QString base = c ? c->getHttpAddrByKey(QStringLiteral("global_share")) : QString();
    return QStringLiteral("%1?id=%2&Type=%3").arg(base, encoded(m_objectId), QString::number(m_category));
}

// Uses the share id here, where createWebShareUrl uses the object id; the two are separate fields
// and not interchangeable.
QString OLShare::createbabyShowUrl() const
{
    const OLServerConfig* c = config();
    const QString base = c ? c->getHttpAddrByKey(QStringLiteral("h5_babyshow")) : QString();
    return QStringLiteral("%1?id=%2").arg(base, encoded(m_shareId));
}

// m_deleted is left out on purpose of the format: it has no key, and initWithCoder sets it to
// false. Any other field added to the archive needs a line in both methods.
void OLShare::encodeWithCoder(OLArchiveWriter& coder) const
{
    coder.encodeInt(QStringLiteral("role"), m_role);
    coder.encodeString(QStringLiteral("share_id"), m_shareId);
    coder.encodeString(QStringLiteral("tid"), m_tid);
    coder.encodeString(QStringLiteral("object_id"), m_objectId);
    coder.encodeString(QStringLiteral("user_id"), m_userId);
    coder.encodeString(QStringLiteral("portrait"), m_portrait);
    coder.encodeString(QStringLiteral("name"), m_name);
    coder.encodeString(QStringLiteral("alias"), m_alias);
    coder.encodeInt(QStringLiteral("gender"), m_gender);
    coder.encodeString(QStringLiteral("signature"), m_signature);
    coder.encodeInt(QStringLiteral("category"), m_category);
    coder.encodeInt(QStringLiteral("type"), m_type);
    coder.encodeStringList(QStringLiteral("pictures"), m_pictures);
    coder.encodeString(QStringLiteral("video_url"), m_videoUrl);
    coder.encodeInt(QStringLiteral("length"), m_length);
    coder.encodeInt(QStringLiteral("file_size"), m_fileSize);
    coder.encodeInt(QStringLiteral("horizontal_pixel"), m_horizontalPixel);
    coder.encodeInt(QStringLiteral("vertical_pixel"), m_verticalPixel);
    coder.encodeString(QStringLiteral("content"), m_content);
    coder.encodeString(QStringLiteral("link_url"), m_linkUrl);
    coder.encodeInt64(QStringLiteral("create_at"), m_createAt);
    // This key is spelled differently from the bUseAliasName of OLComment, so the two classes
    // cannot share one key constant.
    coder.encodeBool(QStringLiteral("buse_alias_name"), m_bUseAliasName);
    coder.encodeList(QStringLiteral("comment_list"), m_commentList);
    // Stored beside the comment list, not derived from it, so the count can differ from the number
    // of comments held.
    coder.encodeInt(QStringLiteral("commentCount"), m_commentCount);
    coder.encodeObject(QStringLiteral("praise"), m_praise);
    coder.encodeString(QStringLiteral("spec"), m_spec);
    coder.encodeInt(QStringLiteral("upCount"), m_upCount);
    coder.encodeInt(QStringLiteral("rank"), m_rank);
    coder.encodeInt(QStringLiteral("status"), m_status);
    coder.encodeString(QStringLiteral("relBabyId"), m_relBabyId);
    coder.encodeInt(QStringLiteral("relBabyCount"), m_relBabyCount);
    coder.encodeString(QStringLiteral("refuseReason"), m_refuseReason);
    // The forwarded share is itself an OLShare and is stored as a nested object in this same
    // format, with its own comments and praise.
    coder.encodeObject(QStringLiteral("forward"), m_forwardShare);
    coder.encodeInt(QStringLiteral("visits"), m_visits);
    // A flag despite its text-like name, so it has to be read with decodeBool.
    coder.encodeBool(QStringLiteral("desc"), m_desc);
    coder.encodeInt(QStringLiteral("flower"), m_flowerCount);
    coder.encodeObject(QStringLiteral("announcement"), m_announcement);
}

// Values are looked up by key, so the order of these lines need not follow encodeWithCoder; the
// key and the type of each call must.
void OLShare::initWithCoder(const OLArchiveReader& coder)
{
    m_role = coder.decodeInt(QStringLiteral("role"));
    m_shareId = coder.decodeString(QStringLiteral("share_id"));
    m_tid = coder.decodeString(QStringLiteral("tid"));
    m_objectId = coder.decodeString(QStringLiteral("object_id"));
    m_userId = coder.decodeString(QStringLiteral("user_id"));
    // Overwrites the default portrait from the constructor, also when the archived text is empty.
    m_portrait = coder.decodeString(QStringLiteral("portrait"));
    m_name = coder.decodeString(QStringLiteral("name"));
    m_alias = coder.decodeString(QStringLiteral("alias"));
    m_gender = coder.decodeInt(QStringLiteral("gender"));
    m_signature = coder.decodeString(QStringLiteral("signature"));
    m_category = coder.decodeInt(QStringLiteral("category"));
    m_type = coder.decodeInt(QStringLiteral("type"));
    m_pictures = coder.decodeStringList(QStringLiteral("pictures"));
    m_videoUrl = coder.decodeString(QStringLiteral("video_url"));
    m_length = coder.decodeInt(QStringLiteral("length"));
    m_fileSize = coder.decodeInt(QStringLiteral("file_size"));
    m_horizontalPixel = coder.decodeInt(QStringLiteral("horizontal_pixel"));
    m_verticalPixel = coder.decodeInt(QStringLiteral("vertical_pixel"));
    m_content = coder.decodeString(QStringLiteral("content"));
    m_linkUrl = coder.decodeString(QStringLiteral("link_url"));
    m_createAt = coder.decodeInt64(QStringLiteral("create_at"));
    m_bUseAliasName = coder.decodeBool(QStringLiteral("buse_alias_name"));
    m_commentList = coder.decodeList<OLComment>(QStringLiteral("comment_list"));
    m_commentCount = coder.decodeInt(QStringLiteral("commentCount"));
    m_praise = coder.decodeObject<OLPraise>(QStringLiteral("praise"));
    m_spec = coder.decodeString(QStringLiteral("spec"));
    m_upCount = coder.decodeInt(QStringLiteral("upCount"));
    m_rank = coder.decodeInt(QStringLiteral("rank"));
    m_status = coder.decodeInt(QStringLiteral("status"));
    m_relBabyId = coder.decodeString(QStringLiteral("relBabyId"));
    m_relBabyCount = coder.decodeInt(QStringLiteral("relBabyCount"));
    m_refuseReason = coder.decodeString(QStringLiteral("refuseReason"));
    m_forwardShare = coder.decodeObject<OLShare>(QStringLiteral("forward"));
    m_visits = coder.decodeInt(QStringLiteral("visits"));
    // Not read from the archive, but set explicitly because the object may have been used before.
    // A share marked deleted and then saved therefore comes back unmarked.
    m_deleted = false;
    m_desc = coder.decodeBool(QStringLiteral("desc"));
    m_flowerCount = coder.decodeInt(QStringLiteral("flower"));
    m_announcement = coder.decodeObject<OLAnnouncement>(QStringLiteral("announcement"));
}

// Starts with the same default portrait as OLShare, here for the comment's author, until it is set
// or decoded.
OLRealTimeComment::OLRealTimeComment() : commentUserPortrait(defaultPortrait()) {}

// Flattens one comment and the share it belongs to into a single record. The share's fields are
// copies with keys of their own, so an entry can be read without its OLShare and does not follow
// later changes to it.
void OLRealTimeComment::encodeWithCoder(OLArchiveWriter& coder) const
{
    coder.encodeString(QStringLiteral("share_id"), shareId);
    coder.encodeString(QStringLiteral("share_object_id"), shareObjectId);
    coder.encodeInt(QStringLiteral("share_category"), shareCategory);
    coder.encodeString(QStringLiteral("share_picture"), sharePicture);
    coder.encodeString(QStringLiteral("share_content"), shareContent);
    coder.encodeInt64(QStringLiteral("share_create_at"), shareCreateAt);
    coder.encodeString(QStringLiteral("comment_id"), commentId);
    coder.encodeString(QStringLiteral("comment_tid"), commentTid);
    coder.encodeString(QStringLiteral("comment_content"), commentContent);
    coder.encodeString(QStringLiteral("comment_user_portrait"), commentUserPortrait);
    coder.encodeString(QStringLiteral("comment_user_id"), commentUserId);
    coder.encodeString(QStringLiteral("comment_user_name"), commentUserName);
    coder.encodeString(QStringLiteral("comment_user_alias"), commentUserAlias);
    coder.encodeString(QStringLiteral("comment_user_alias_name"), commentUserAliasName);
    coder.encodeBool(QStringLiteral("comment_user_use_alias_name"), commentUserUseAliasName);
    coder.encodeBool(QStringLiteral("comment_be_contact"), commentBeContact);
    coder.encodeString(QStringLiteral("comment_to_user_id"), commentToUserId);
    coder.encodeString(QStringLiteral("comment_to_user_name"), commentToUserName);
    coder.encodeString(QStringLiteral("comment_to_user_alias"), commentToUserAlias);
    coder.encodeInt64(QStringLiteral("comment_create_at"), commentCreateAt);
    coder.encodeString(QStringLiteral("shareUserId"), shareUserId);
    coder.encodeInt(QStringLiteral("shareType"), shareType);
    coder.encodeString(QStringLiteral("shareSpec"), shareSpec);
    coder.encodeString(QStringLiteral("commentRows"), commentRows);
    coder.encodeString(QStringLiteral("commentToRows"), commentToRows);
    // The read mark is archived with the entry, so an entry already read stays read after loading;
    // save again after changing it.
    coder.encodeBool(QStringLiteral("comment_is_read"), commentIsRead);
}

// Assigns the fields one by one, replacing the constructor's default portrait too. The keys have
// to match the writer's exactly, including the ones in the other spelling, such as shareUserId and
// commentToRows.
void OLRealTimeComment::initWithCoder(const OLArchiveReader& coder)
{
    shareId = coder.decodeString(QStringLiteral("share_id"));
    shareObjectId = coder.decodeString(QStringLiteral("share_object_id"));
    shareCategory = coder.decodeInt(QStringLiteral("share_category"));
    sharePicture = coder.decodeString(QStringLiteral("share_picture"));
    shareContent = coder.decodeString(QStringLiteral("share_content"));
    shareCreateAt = coder.decodeInt64(QStringLiteral("share_create_at"));
    commentId = coder.decodeString(QStringLiteral("comment_id"));
    commentTid = coder.decodeString(QStringLiteral("comment_tid"));
    commentContent = coder.decodeString(QStringLiteral("comment_content"));
    commentUserPortrait = coder.decodeString(QStringLiteral("comment_user_portrait"));
    commentUserId = coder.decodeString(QStringLiteral("comment_user_id"));
    commentUserName = coder.decodeString(QStringLiteral("comment_user_name"));
    commentUserAlias = coder.decodeString(QStringLiteral("comment_user_alias"));
    commentUserAliasName = coder.decodeString(QStringLiteral("comment_user_alias_name"));
    commentUserUseAliasName = coder.decodeBool(QStringLiteral("comment_user_use_alias_name"));
    commentBeContact = coder.decodeBool(QStringLiteral("comment_be_contact"));
    commentToUserId = coder.decodeString(QStringLiteral("comment_to_user_id"));
    commentToUserName = coder.decodeString(QStringLiteral("comment_to_user_name"));
    commentToUserAlias = coder.decodeString(QStringLiteral("comment_to_user_alias"));
    commentCreateAt = coder.decodeInt64(QStringLiteral("comment_create_at"));
    shareUserId = coder.decodeString(QStringLiteral("shareUserId"));
    shareType = coder.decodeInt(QStringLiteral("shareType"));
    shareSpec = coder.decodeString(QStringLiteral("shareSpec"));
    commentRows = coder.decodeString(QStringLiteral("commentRows"));
    commentToRows = coder.decodeString(QStringLiteral("commentToRows"));
    commentIsRead = coder.decodeBool(QStringLiteral("comment_is_read"));
}
