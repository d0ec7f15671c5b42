#pragma once
// OLMessageManager: the chat manager.
//
// Sending: texts and surprise stickers go as SIP instant messages through the engine bridge; the engine's
// number of each joins the pending pool until its delivery result arrives (processMessageSendResult). An
// entry without a result after kPendingTimeoutMs (the engine's own MESSAGE time-out is 32 s), and every
// entry at logout, fails with 42000000. Pictures, voice and video files are uploaded by form posts; feed posts
// and questions are forwarded by a plain post.
// History: pages are read from the message store; what the store lacks is fetched from the service (fills of
// 500 newer messages, or exactly the missing count of older ones), stored, and the store read again.
// Incoming: chat texts from the notice routing and chat messages of new message-box entries become the event
// "ol.event.messagereceived". Media files of voice and video messages are kept per user, named by the message
// id (an id that cannot name a file is named by its MD5, one rule for every read, write, rename and delete).
//
// Everything runs on the main thread; the store answers on it.
#include "Base/OLAsyncCallback.h"
#include "Base/OLError.h"
#include "Base/OLEventHandler.h"
#include "Base/OLManagerDelegate.h"
#include "Manager/Model/OLGroupStatusMessageInfo.h"
#include "Manager/Model/OLMessage.h"
#include "Manager/Model/OLOriginalSipNotice.h"
#include "Manager/Model/OLMessageSendResult.h"
#include "Base/OLWallClock.h"
#include "Manager/OLChatLists.h"
#include "Manager/OLLoginState.h"
#include "Manager/OLMessageChannel.h"
#include "Manager/OLOwnAccount.h"
#include "Manager/OLSendUsage.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <QVariant>
#include <functional>
#include <optional>

class OLAccountManager;
class OLBuddyManager;
class OLConversationManagerDelegate;
class OLMessageDBHelper;
class OLMessageInfoManager;
class OLNoticeManager;
class OLNotification;
class OLSipNotification;
struct OLFormReply;

// Progress records of uploads and downloads: state 1 under way, 2 done, 3 failed.
struct OLUploadingPictureResult {
    OLMessagePtr message;
    float progress = 0;
    int state = 1;
};
struct OLUploadingVideoResult {
    OLMessagePtr message;
    float progress = 0;
    int state = 1;
};
struct OLDownloadingVideoResult {
    QString filePath;
    float progress = 0;
    int state = 1;
};
Q_DECLARE_METATYPE(OLUploadingPictureResult)
Q_DECLARE_METATYPE(OLUploadingVideoResult)
Q_DECLARE_METATYPE(OLDownloadingVideoResult)

// Library error codes of the messaging operations.
namespace OLMessageError {
inline constexpr qint64 TooFrequent = 21000000;   // the same page is already being fetched
inline constexpr qint64 Voice = 36000000;
inline constexpr qint64 History = 37000000;
inline constexpr qint64 Clear = 38000000;
inline constexpr qint64 Read = 39000000;
inline constexpr qint64 Played = 40000000;
inline constexpr qint64 Delete = 41000000;
inline constexpr qint64 Delivery = 42000000;      // also the forward's unreadable reply
inline constexpr qint64 Video = 47000000;
inline constexpr qint64 ForwardOther = 59000000;
inline constexpr qint64 Picture = 61000000;       // also the forward's mapped refusals
} // namespace OLMessageError

// The managers this one works with, given by the composition root; a missing one reads as empty (and a
// send without a sender fails with 42000000).
struct OLMessageManagerCollaborators {
    OLMessageSender* sender = nullptr;   // the engine bridge
    const OLLoginState* login = nullptr;
    OLAccountManager* accounts = nullptr;
    OLMessageInfoManager* box = nullptr;
    OLConversationManagerDelegate* conversations = nullptr;
    OLBuddyManager* buddies = nullptr;
    OLNoticeManager* notices = nullptr;  // routes chat notices here
};

class OLMessageManager : public QObject, public OLManagerDelegate {
    Q_OBJECT
public:
    static constexpr qint64 kPendingTimeoutMs = 60000;
    static constexpr int kFillPageSize = 500;
    static constexpr qint64 kTrimMarginMs = 3000;

    using Collaborators = OLMessageManagerCollaborators;

    explicit OLMessageManager(Collaborators with = {}, QObject* parent = nullptr);
    ~OLMessageManager() override;

    // What the manager reads of the rest of the system, swapped by tests (null: the default again): the
    // service clock (default: the login collaborator's), this device's clock (the system's), the own account
    // (the login collaborator's token, the account collaborator's user id and mobile number), the lists beside a
    // chat (OLSessionChatLists of the box, conversation and buddy collaborators) and where sends are reported
    // (the usage records).
    void setLoginState(const OLLoginState* login) { m_login = login ? login : m_with.login; }
    void setClock(const OLWallClock* clock) { m_clock = clock ? clock : &OLWallClock::system(); }
    void setOwnAccount(const OLOwnAccount* account);
    void setChatLists(OLChatLists* lists);
    OLChatLists* chatLists() const { return m_lists; }
    void setSendUsage(OLSendUsage* usage) { m_usage = usage ? usage : &OLSendUsage::usageRecords(); }
    // The store this manager uses (default: the process's one).
    void setStore(OLMessageDBHelper* store) { m_store = store; }
    OLMessageDBHelper* store() const { return m_store; }

    void initialize() override;
    // Logout: every pending send fails with 42000000.
    void reset() override;

    const OLEventHandler& eventMessageReceived() const { return m_messageReceived; }
    // Fires "ol.event.messagereceived" with a message (nothing without one):
    // call records and stickers made by other managers reach the chat screens this way.
    static void announceReceived(const OLMessagePtr& message);
    // The same as an announcer other managers are given; it lives for the process.
    static OLMessageAnnouncer& receivedAnnouncer();

    // ---- sending (OLMessageManager.cpp, OLMessageManagerMedia.cpp) ----
    void asyncSendMessageText(const QString& toId, int role, const QString& content, OLMessagePtr* message,
                              const OLAsyncCallback& callback, OLError* error);
    void asyncSendMessageSurprise(const QString& toId, const QString& surpriseCode, OLMessagePtr* message,
                                  const OLAsyncCallback& callback, OLError* error);
    void asyncSendMessage(const QString& toId, int role, const QString& type, const QString& content,
                          OLMessagePtr* message, const OLAsyncCallback& callback, OLError* error);
    void processMessageSendResult(const OLMessageSendResultPtr& result);
    // Fails the pending sends older than kPendingTimeoutMs (a one-second timer calls it).
    void expirePendingSends();
    int pendingSendCount() const { return int(m_pool.size()); }

    void asyncSendMessagePicture(const QString& toId, int role, const QString& pictureFile, int width, int height,
                                 OLMessagePtr* message, const OLAsyncCallback& callback, OLError* error);
    void asyncSendMessageAudio(const QString& toId, int role, const QString& file, int audioLength,
                               OLMessagePtr* message, const OLAsyncCallback& callback, OLError* error);
    void asyncSendMessageVideo(const QString& toId, const QString& videoFile, int videoLength, int width, int height,
                               const QString& firstFrameFile, OLMessagePtr* message, const OLAsyncCallback& callback,
                               OLError* error);
    // share: an OLSharePtr or an OLQuestionPtr.
    void asyncSendMessageShare(const QString& toId, int role, const QVariant& share, const OLAsyncCallback& callback);

    // ---- history (OLMessageManagerHistory.cpp) ----
    void asyncGetMessages(const QString& peerId, int role, const QString& locateId, qint64 locateCreateTime,
                          int count, bool newer, bool ascend, const OLAsyncCallback& callback);
    bool checkNeedNewerData(const OLMessageList& page, const QString& peerId, int role, const QString& locateId,
                            qint64 locateCreateTime, int count);
    void asyncFillLocalDatabase(const QString& peerId, int role, const QString& locateId, qint64 locateCreateTime,
                                bool newer, int count, const OLAsyncCallback& callback);
    void asyncGetServerMessages(const QString& peerId, int role, const QString& locateId, qint64 locateCreateTime,
                                int count, bool newer, bool ascend, const OLAsyncCallback& callback);
    void adjustMessageContent(const QString& peerId, int role, OLMessageList& messages);
    // Brings the store up to date with the service for one chat: the newest stored message is compared with
    // the conversation list's last message with the peer; when they differ, newer messages are filled from it
    // (or from the newest ones when nothing is stored). Calls for the same chat while a run is under way wait on
    // it; every waiting callback gets the run's outcome (no result). Without a store: NO with 37000000.
    void asyncUpdateLocalMessages(const QString& peerId, int role, const OLAsyncCallback& callback);
    // Removes from the end of a list (oldest first) the messages later than the service clock less
    // kTrimMarginMs, stopping at the first that is not: messages the service may still be ordering.
    void trimNewestMsg(OLMessageList& messages) const;
    bool focusRequestServer() const { return m_focusRequestServer; }
    void setFocusRequestServer(bool v) { m_focusRequestServer = v; }

    // ---- incoming ----
    void processNotificationMessageTextReceived(const OLOriginalSipNoticePtr& notice);
    void processNotificationMessageAudioPlayed(const OLSipNotification& notification);
    // A new message-box entry of type 655 (person) or 625 (group) carrying chatMessage.
    void processMessageInfoNew(int entryType, const OLMessagePtr& chatMessage);
    // "ol.event.messageinfonew": the new entry's chat message goes to processMessageInfoNew.
    void onMessageInfoNew(const OLNotification& notification);
    void onLoginStatusChanged(const OLNotification& notification);

    // ---- media files, read marks, deletion (OLMessageManagerMedia.cpp) ----
    // The file name of a message's media: the id followed by ext, or the id's MD5 when the id cannot name a
    // file (characters outside [A-Za-z0-9._-], ".", "..", empty).
    static QString mediaFileName(const QString& messageTid, const QString& ext);
    static QString audioFilePath(const QString& messageTid);
    static QString videoFilePath(const QString& messageTid);
    QString getMessageAudioById(const QString& messageTid) const;
    QString getMessageVideoById(const QString& messageTid) const;
    void asyncDownloadMessageAudio(const QString& url, const QString& messageTid, const OLAsyncCallback& callback);
    void asyncDownloadMessageVideo(const QString& url, const QString& messageTid, const OLAsyncCallback& callback);
    void asyncDeleteMessage(const QString& messageTid, const QString& fromUserId, const QString& toUserId, int type,
                            const OLAsyncCallback& callback);
    void asyncClearMessages(const QString& peerId, const OLAsyncCallback& callback);
    // Roles other than 1 and 2 fail at once with 39000000.
    void asyncSetMessagesRead(const QString& peerId, int role, const OLAsyncCallback& callback);
    void asyncSetMessageAudioPlayed(const QString& fromUserId, const QString& toUserId, int role,
                                    const QString& messageTid, const OLAsyncCallback& callback);

    // ---- readers (OLMessageManagerParse.cpp) ----
    // A service chat record ("id", "tid", "fromUser", "toUser", "toGroup", "content", "createAt", "type",
    // "isPlay", "length", "pic", "ratio" as height "_" width, "fromRealName", "fromPicUrl"); the type passes the
    // code filter (unknown codes become -1). ownUserId words a group status line.
    static OLMessagePtr parseMessageInDictionary(const QJsonObject& dict, const QString& ownUserId = {});
    // The forwarded post (types 30, 31, 33: an OLSharePtr) or shared question (32: an OLQuestionPtr) of a JSON
    // content text; an invalid QVariant for other types or a text that is not a JSON object.
    static QVariant parserShareInfo(const QString& json, int msgType, const QString& pic, int width, int height);
    static OLBusinessChannelContentPtr parseBusinessChannelContent(const QString& json);
    static OLGroupStatusMessageInfoPtr parseGroupStatusInfo(const QString& json);
    // The chat records of a history reply ("chats"), known types only, ordered by serverTime (stable).
    static OLMessageList parseServerMessages(const QJsonObject& reply, bool ascend, const QString& ownUserId = {});

private:
    struct PendingSend {
        OLMessagePtr message;
        OLAsyncCallback callback;
        qint64 startedAt = 0;
    };
    void failPending(const PendingSend& entry, const QString& reason);
    // The common start of an upload's reply: the record's tid goes back to its local id and its time to the
    // service clock; a failure goes to fail, a success reports usageEvent (when named), marks the record sent
    // and answers the reply's JSON.
    std::optional<QJsonObject> takeUploadReply(const OLMessagePtr& m, const OLFormReply& reply, qint64 code,
                                               bool withFriendCheck, const QString& usageEvent,
                                               const std::function<void(const OLError&)>& fail);
    OLMessagePtr newOwnMessage(const QString& toId, int role, int type) const;
    qint64 serverClock() const { return OLServerTimeOf(m_login); }
    void finishPage(const QString& key, const QString& peerId, int role, OLMessageList page,
                    const OLAsyncCallback& callback);
    void readAgain(const QString& key, const QString& peerId, int role, const QString& locateId,
                   qint64 locateCreateTime, int count, bool newer, bool ascend, const OLAsyncCallback& callback);

    // The own account the collaborators give: the login's token, the account manager's user id and mobile.
    struct CollaboratorAccount final : OLOwnAccount {
        const OLLoginState* login = nullptr;
        OLAccountManager* accounts = nullptr;
        QString token() const override { return OLTokenOf(login); }
        QString userId() const override;
        QString mobile() const override;
    };

    Collaborators m_with;
    CollaboratorAccount m_collaboratorAccount;
    OLSessionChatLists m_collaboratorLists;
    const OLLoginState* m_login = nullptr;
    const OLWallClock* m_clock = &OLWallClock::system();
    const OLOwnAccount* m_account = nullptr;
    OLChatLists* m_lists = nullptr;
    OLSendUsage* m_usage = &OLSendUsage::usageRecords();
    OLMessageDBHelper* m_store = nullptr;
    OLEventHandler m_messageReceived;
    QList<PendingSend> m_pool;
    QTimer m_pendingTimer;
    bool m_focusRequestServer = false;
    // Runs of asyncUpdateLocalMessages under way, by chat ("role_peer"), with the callbacks waiting on each.
    QHash<QString, QList<OLAsyncCallback>> m_updateWaiters;
};
