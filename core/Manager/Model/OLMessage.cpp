/*
 * Archives chat messages, business cards and conversation rows, and words the notices about group
 * membership. A message archives its card and its forwarded post as nested objects through their
 * own coder methods. Whether a message was sent by the user is not stored state: it is worked out
 * from the sender's id and the current user at each call. The key texts are the stored format, so
 * each encode and decode pair has to change together.
 */
#include "Manager/Model/OLMessage.h"

#include "Helper/OLPersistentHelper.h"
#include "Manager/Model/OLGroupStatusMessageInfo.h"
#include "Utils/OLKeyedArchiver.h"

// Depends on who is logged in now, so the same record can answer differently after a change of
// user.
bool OLMessage::isSend() const
{
    const QString own = OLPersistentHelper::currentUserId();
    // Without the check for an empty id, a message without a sender would count as sent while no
    // user is known, since two empty texts are equal.
    return !own.isEmpty() && m_fromId == own;
}

void OLMessage::encodeWithCoder(OLArchiveWriter& coder) const
{
    coder.encodeString(QStringLiteral("localId"), m_localId);
    coder.encodeString(QStringLiteral("messageTid"), m_messageTid);
    coder.encodeString(QStringLiteral("fromId"), m_fromId);
    coder.encodeString(QStringLiteral("fromMobile"), m_fromMobile);
    coder.encodeString(QStringLiteral("toId"), m_toId);
    coder.encodeString(QStringLiteral("toMobile"), m_toMobile);
    coder.encodeInt(QStringLiteral("type"), m_type);
    coder.encodeString(QStringLiteral("content"), m_content);
    coder.encodeInt64(QStringLiteral("localTime"), m_localTime);
    coder.encodeInt64(QStringLiteral("serverTime"), m_serverTime);
    coder.encodeBool(QStringLiteral("isMediaPlayed"), m_isMediaPlayed);
    coder.encodeInt(QStringLiteral("mediaLength"), m_mediaLength);
    coder.encodeString(QStringLiteral("firstFrame"), m_firstFrame);
    coder.encodeObject(QStringLiteral("businessChannelContent"), m_businessChannelContent);
    coder.encodeInt(QStringLiteral("imgWidth"), m_imgWidth);
    coder.encodeInt(QStringLiteral("imgHeight"), m_imgHeight);
    coder.encodeInt(QStringLiteral("sendStatus"), m_sendStatus);
    // Written for the archive, but initWithCoder does not read it back: after decoding, isSend()
    // again compares the sender with the current user.
    coder.encodeBool(QStringLiteral("isSend"), isSend());
    coder.encodeInt(QStringLiteral("role"), m_role);
    coder.encodeInt(QStringLiteral("verify"), m_verify);
    coder.encodeObject(QStringLiteral("forward"), m_forward);
    coder.encodeString(QStringLiteral("senderName"), m_senderName);
    coder.encodeString(QStringLiteral("senderPortrait"), m_senderPortrait);
}

// The record is first set back to a new one, which matters for the shared question: it is the one
// member the archive does not carry, and a reused object would otherwise keep the question of its
// former message. The other members are all overwritten below, so for a missing key the reader's
// default counts and not the member's initial value. A newly added member needs a line in both
// coder methods.
void OLMessage::initWithCoder(const OLArchiveReader& coder)
{
    *this = OLMessage();
    m_localId = coder.decodeString(QStringLiteral("localId"));
    m_messageTid = coder.decodeString(QStringLiteral("messageTid"));
    m_fromId = coder.decodeString(QStringLiteral("fromId"));
    m_fromMobile = coder.decodeString(QStringLiteral("fromMobile"));
    m_toId = coder.decodeString(QStringLiteral("toId"));
    m_toMobile = coder.decodeString(QStringLiteral("toMobile"));
    m_type = coder.decodeInt(QStringLiteral("type"));
    m_content = coder.decodeString(QStringLiteral("content"));
    m_localTime = coder.decodeInt64(QStringLiteral("localTime"));
    m_serverTime = coder.decodeInt64(QStringLiteral("serverTime"));
    m_isMediaPlayed = coder.decodeBool(QStringLiteral("isMediaPlayed"));
    m_mediaLength = coder.decodeInt(QStringLiteral("mediaLength"));
    m_firstFrame = coder.decodeString(QStringLiteral("firstFrame"));
    // The template argument names the class to build, and it must be the class that was encoded
    // under this key.
    m_businessChannelContent = coder.decodeObject<OLBusinessChannelContent>(QStringLiteral("businessChannelContent"));
    m_imgWidth = coder.decodeInt(QStringLiteral("imgWidth"));
    m_imgHeight = coder.decodeInt(QStringLiteral("imgHeight"));
    m_sendStatus = coder.decodeInt(QStringLiteral("sendStatus"));
    m_role = coder.decodeInt(QStringLiteral("role"));
    m_verify = coder.decodeInt(QStringLiteral("verify"));
    // The forwarded post comes back as an object of its own, so a decoded message does not share
    // it with the message that was archived.
    m_forward = coder.decodeObject<OLShare>(QStringLiteral("forward"));
    m_senderName = coder.decodeString(QStringLiteral("senderName"));
    m_senderPortrait = coder.decodeString(QStringLiteral("senderPortrait"));
}

// Runs as part of archiving a message that carries a card. Its "content" key repeats a key of the
// message, but here it means the card's own text.
void OLBusinessChannelContent::encodeWithCoder(OLArchiveWriter& coder) const
{
    coder.encodeString(QStringLiteral("title"), m_title);
    coder.encodeString(QStringLiteral("content"), m_content);
    coder.encodeString(QStringLiteral("picture"), m_picture);
    coder.encodeString(QStringLiteral("linkUrl"), m_linkUrl);
}

// Needs no reset beforehand, because the four assignments cover all the card's members.
void OLBusinessChannelContent::initWithCoder(const OLArchiveReader& coder)
{
    m_title = coder.decodeString(QStringLiteral("title"));
    m_content = coder.decodeString(QStringLiteral("content"));
    m_picture = coder.decodeString(QStringLiteral("picture"));
    m_linkUrl = coder.decodeString(QStringLiteral("linkUrl"));
}

// Stores a row with copies of the friend's and the last message's data, so the list can be shown
// from the archive without looking up either. The keys are in snake case, unlike those of
// OLMessage, and must stay so for stored rows to be read.
void OLConversation::encodeWithCoder(OLArchiveWriter& coder) const
{
    coder.encodeString(QStringLiteral("friend_id"), m_friendId);
    coder.encodeString(QStringLiteral("friend_mobile"), m_friendMobile);
    coder.encodeString(QStringLiteral("friend_name"), m_friendName);
    coder.encodeString(QStringLiteral("friend_alias_name"), m_friendAliasName);
    coder.encodeString(QStringLiteral("friend_portrait"), m_friendPortrait);
    coder.encodeInt(QStringLiteral("friend_gender"), m_friendGender);
    coder.encodeString(QStringLiteral("message_tid"), m_messageTid);
    coder.encodeInt(QStringLiteral("message_type"), m_messageType);
    coder.encodeString(QStringLiteral("message_content"), m_messageContent);
    coder.encodeInt64(QStringLiteral("message_server_time"), m_messageServerTime);
    coder.encodeInt(QStringLiteral("message_unread_count"), m_messageUnreadCount);
    coder.encodeString(QStringLiteral("message_first_frame"), m_messageFirstFrame);
    coder.encodeBool(QStringLiteral("message_replied"), m_messageReplied);
}

// Assigns all thirteen members, so a reused row keeps nothing of its old contents. A new member
// must be added here and in encodeWithCoder, or it would survive from the former row.
void OLConversation::initWithCoder(const OLArchiveReader& coder)
{
    m_friendId = coder.decodeString(QStringLiteral("friend_id"));
    m_friendMobile = coder.decodeString(QStringLiteral("friend_mobile"));
    m_friendName = coder.decodeString(QStringLiteral("friend_name"));
    m_friendAliasName = coder.decodeString(QStringLiteral("friend_alias_name"));
    m_friendPortrait = coder.decodeString(QStringLiteral("friend_portrait"));
    m_friendGender = coder.decodeInt(QStringLiteral("friend_gender"));
    m_messageTid = coder.decodeString(QStringLiteral("message_tid"));
    m_messageType = coder.decodeInt(QStringLiteral("message_type"));
    m_messageContent = coder.decodeString(QStringLiteral("message_content"));
    m_messageServerTime = coder.decodeInt64(QStringLiteral("message_server_time"));
    m_messageUnreadCount = coder.decodeInt(QStringLiteral("message_unread_count"));
    m_messageFirstFrame = coder.decodeString(QStringLiteral("message_first_frame"));
    m_messageReplied = coder.decodeBool(QStringLiteral("message_replied"));
}

// Builds the notice from a subject and a status phrase. For status 4 and a user named Li the text
// is "Li退出群"; when Li is the logged-in user, it is "您退出群".
QString OLGroupStatusMessageInfo::toStatusContent(const QString& ownUserId) const
{
    QString status;
    // The phrases are sentence endings and make sense only after a subject; that of status 2 even
    // begins with the possessive 的.
    switch (m_fromUserStatus) {
    case 1: status = QStringLiteral("加入群"); break;
    case 4: status = QStringLiteral("退出群"); break;
    case 3: status = QStringLiteral("已经被群主移除群"); break;
    case 2: status = QStringLiteral("的申请被拒绝"); break;
    // An unknown status adds no phrase, so the notice is then just the name, or 您 for the user's
    // own entry.
    default: status = QString(""); break;
    }
    // An empty own id never matches, so without a known user the notice uses the name, even if the
    // entry has no user id either.
    if (!ownUserId.isEmpty() && m_fromUser == ownUserId)
        return QStringLiteral("您%1").arg(status);
    return m_fromUserName + status;
}
