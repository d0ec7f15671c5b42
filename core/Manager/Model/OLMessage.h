#pragma once
// OLMessage: one chat message inside the core library and on its way to the screens: made when the user sends
// something, when a chat text arrives over SIP, from the service's chat records (history pages, message-box
// entries) and from the message store's rows. OLBusinessChannelContent is the card of a type 13 message.
//
// Type codes: -1 not recognised, 0 group status, 1 text, 2 picture, 3 short video, 4 voice (AMR), 8-12 service
// records (9-12 voice calls), 13 business card, 14 surprise sticker, 16-18 service records, 30 forwarded
// anonymous post, 31 baby-show post, 32 shared question, 33 hot-mom post, 50-53 video calls.
#include "Manager/Model/OLShare.h"

#include <QMetaType>
#include <QString>
#include <QtGlobal>
#include <limits>
#include <memory>

class OLArchiveWriter;
class OLArchiveReader;

class OLBusinessChannelContent {
public:
    const QString& title() const { return m_title; }
    void setTitle(const QString& v) { m_title = v; }
    const QString& content() const { return m_content; }
    void setContent(const QString& v) { m_content = v; }
    const QString& picture() const { return m_picture; }
    void setPicture(const QString& v) { m_picture = v; }
    const QString& linkUrl() const { return m_linkUrl; }
    void setLinkUrl(const QString& v) { m_linkUrl = v; }

    // The card archives its four fields, so a type 13 message decodes with its card.
    void encodeWithCoder(OLArchiveWriter& coder) const;
    void initWithCoder(const OLArchiveReader& coder);

private:
    QString m_title;
    QString m_content;
    QString m_picture;
    QString m_linkUrl;
};
using OLBusinessChannelContentPtr = std::shared_ptr<OLBusinessChannelContent>;

namespace OLMessageType {
inline constexpr int Unknown = -1;
inline constexpr int GroupStatus = 0;
inline constexpr int Text = 1;
inline constexpr int Picture = 2;
inline constexpr int Video = 3;
inline constexpr int Audio = 4;
inline constexpr int BusinessChannel = 13;
inline constexpr int Surprise = 14;
inline constexpr int ForwardAnonyShare = 30;
inline constexpr int ForwardBabyShare = 31;
inline constexpr int ShareQuestion = 32;
inline constexpr int ForwardHotMomShare = 33;
} // namespace OLMessageType

namespace OLMessageSendStatus {
inline constexpr int Sending = 1;
inline constexpr int Sent = 2;
inline constexpr int Failed = 3;
} // namespace OLMessageSendStatus

class OLMessage {
public:
    static constexpr qint64 kUnsetTime = std::numeric_limits<qint64>::min();
    static constexpr int kUnsetLength = std::numeric_limits<int>::min();

    const QString& localId() const { return m_localId; }
    void setLocalId(const QString& v) { m_localId = v; }
    // The service's id; equals localId while a send is pending and after it failed.
    const QString& messageTid() const { return m_messageTid; }
    void setMessageTid(const QString& v) { m_messageTid = v; }
    const QString& fromId() const { return m_fromId; }
    void setFromId(const QString& v) { m_fromId = v; }
    const QString& fromMobile() const { return m_fromMobile; }
    void setFromMobile(const QString& v) { m_fromMobile = v; }
    // A user id (role 1) or a group id without prefix (role 2).
    const QString& toId() const { return m_toId; }
    void setToId(const QString& v) { m_toId = v; }
    const QString& toMobile() const { return m_toMobile; }
    void setToMobile(const QString& v) { m_toMobile = v; }
    int type() const { return m_type; }
    void setType(int v) { m_type = v; }
    const QString& content() const { return m_content; }
    void setContent(const QString& v) { m_content = v; }
    // Milliseconds since 1970: when this device made the record / the message's time on the service.
    qint64 localTime() const { return m_localTime; }
    void setLocalTime(qint64 v) { m_localTime = v; }
    qint64 serverTime() const { return m_serverTime; }
    void setServerTime(qint64 v) { m_serverTime = v; }
    bool isMediaPlayed() const { return m_isMediaPlayed; }
    void setIsMediaPlayed(bool v) { m_isMediaPlayed = v; }
    // Seconds of a voice or video message.
    int mediaLength() const { return m_mediaLength; }
    void setMediaLength(int v) { m_mediaLength = v; }
    const QString& firstFrame() const { return m_firstFrame; }
    void setFirstFrame(const QString& v) { m_firstFrame = v; }
    const OLBusinessChannelContentPtr& businessChannelContent() const { return m_businessChannelContent; }
    void setBusinessChannelContent(const OLBusinessChannelContentPtr& v) { m_businessChannelContent = v; }
    int imgWidth() const { return m_imgWidth; }
    void setImgWidth(int v) { m_imgWidth = v; }
    int imgHeight() const { return m_imgHeight; }
    void setImgHeight(int v) { m_imgHeight = v; }
    // 1 sending, 2 sent (every received or stored message too), 3 failed.
    int sendStatus() const { return m_sendStatus; }
    void setSendStatus(int v) { m_sendStatus = v; }
    // True when the logged-in user sent it.
    bool isSend() const;
    // 1 person chat, 2 group chat.
    int role() const { return m_role; }
    void setRole(int v) { m_role = v; }
    int verify() const { return m_verify; }
    void setVerify(int v) { m_verify = v; }
    const OLSharePtr& forward() const { return m_forward; }
    void setForward(const OLSharePtr& v) { m_forward = v; }
    // Not archived: rebuilt from the content when a page is answered.
    const OLQuestionPtr& shareQuestion() const { return m_shareQuestion; }
    void setShareQuestion(const OLQuestionPtr& v) { m_shareQuestion = v; }
    const QString& senderName() const { return m_senderName; }
    void setSenderName(const QString& v) { m_senderName = v; }
    const QString& senderPortrait() const { return m_senderPortrait; }
    void setSenderPortrait(const QString& v) { m_senderPortrait = v; }

    // Decoding starts from an empty record (0, NO, absent), not from the values of plain creation.
    void encodeWithCoder(OLArchiveWriter& coder) const;
    void initWithCoder(const OLArchiveReader& coder);

private:
    QString m_localId;
    QString m_messageTid;
    QString m_fromId;
    QString m_fromMobile;
    QString m_toId;
    QString m_toMobile;
    int m_type = -1;
    QString m_content;
    qint64 m_localTime = kUnsetTime;
    qint64 m_serverTime = kUnsetTime;
    bool m_isMediaPlayed = false;
    int m_mediaLength = kUnsetLength;
    QString m_firstFrame;
    OLBusinessChannelContentPtr m_businessChannelContent;
    int m_imgWidth = 0;
    int m_imgHeight = 0;
    int m_sendStatus = OLMessageSendStatus::Sent;
    int m_role = 1;
    int m_verify = 1;
    OLSharePtr m_forward;
    OLQuestionPtr m_shareQuestion;
    QString m_senderName;
    QString m_senderPortrait;
};
using OLMessagePtr = std::shared_ptr<OLMessage>;
using OLMessageList = QList<OLMessagePtr>;
Q_DECLARE_METATYPE(OLMessagePtr)
Q_DECLARE_METATYPE(OLMessageList)

// One row of the conversation list (kept by the conversation manager).
class OLConversation {
public:
    const QString& friendId() const { return m_friendId; }
    void setFriendId(const QString& v) { m_friendId = v; }
    const QString& friendMobile() const { return m_friendMobile; }
    void setFriendMobile(const QString& v) { m_friendMobile = v; }
    const QString& friendName() const { return m_friendName; }
    void setFriendName(const QString& v) { m_friendName = v; }
    const QString& friendAliasName() const { return m_friendAliasName; }
    void setFriendAliasName(const QString& v) { m_friendAliasName = v; }
    const QString& friendPortrait() const { return m_friendPortrait; }
    void setFriendPortrait(const QString& v) { m_friendPortrait = v; }
    int friendGender() const { return m_friendGender; }
    void setFriendGender(int v) { m_friendGender = v; }
    const QString& messageTid() const { return m_messageTid; }
    void setMessageTid(const QString& v) { m_messageTid = v; }
    int messageType() const { return m_messageType; }
    void setMessageType(int v) { m_messageType = v; }
    const QString& messageContent() const { return m_messageContent; }
    void setMessageContent(const QString& v) { m_messageContent = v; }
    qint64 messageServerTime() const { return m_messageServerTime; }
    void setMessageServerTime(qint64 v) { m_messageServerTime = v; }
    int messageUnreadCount() const { return m_messageUnreadCount; }
    void setMessageUnreadCount(int v) { m_messageUnreadCount = v; }
    const QString& messageFirstFrame() const { return m_messageFirstFrame; }
    void setMessageFirstFrame(const QString& v) { m_messageFirstFrame = v; }
    bool messageReplied() const { return m_messageReplied; }
    void setMessageReplied(bool v) { m_messageReplied = v; }

    void encodeWithCoder(OLArchiveWriter& coder) const;
    void initWithCoder(const OLArchiveReader& coder);

private:
    QString m_friendId = QStringLiteral("-1");
    QString m_friendMobile;
    QString m_friendName;
    QString m_friendAliasName;
    QString m_friendPortrait;
    int m_friendGender = -1;
    QString m_messageTid;
    int m_messageType = -1;
    QString m_messageContent;
    qint64 m_messageServerTime = 0;
    int m_messageUnreadCount = 0;
    QString m_messageFirstFrame;
    bool m_messageReplied = false;
};
using OLConversationPtr = std::shared_ptr<OLConversation>;
