#pragma once
// What the chat screen needs of a conversation, by kind: the role its messages are requested and sent in, which
// received messages belong to it, who speaks in it, its title and picture, and whether the user may write.
// ChatMsgHandler serves a person chat (role 1), GroupMsgHandler a group chat (role 2). A handler calls the
// chat manager (the registry's unless one is given) and turns its answers and its received-message event into
// calls of its delegate, on the main thread.
#include "Base/OLError.h"
#include "Manager/Model/OLBuddy.h"
#include "Manager/Model/OLMessage.h"
#include "Manager/OLMessageManager.h"

#include <QObject>
#include <QPointer>
#include <functional>

class OLAsyncResult;
class OLNotification;

class MsgHandlerDelegate {
public:
    virtual ~MsgHandlerDelegate() = default;
    virtual void onSendingMsg(const OLMessagePtr& message) = 0;
    virtual void onSendMsgSucceed(const OLMessagePtr& message) = 0;
    virtual void onReceiveMsg(const OLMessagePtr& message) = 0;
    virtual void onGetMsgList(const OLMessageList& list) = 0;
    virtual void onGetMoreMsgList(const OLMessageList& list) = 0;
    virtual void onError(const OLError& error) = 0;
    virtual void onSendMsgFailed(const OLMessagePtr& message, const OLError& error) = 0;
    virtual void onSpeakTargetDisplayNameRefresh(const QString& name) = 0;
    virtual void onSpeakTargetsRefresh(const QList<OLBuddyPtr>& buddies) = 0;
    // A page could not be read (not a second pull of a page already under way, which only waits for the first).
    virtual void onGetMsgListFailed(const OLError& error) { Q_UNUSED(error); }
};

class MsgHandler : public QObject {
    Q_OBJECT
public:
    using DownloadBlock = std::function<void(bool success, const OLMessagePtr& message, const OLError& error)>;

    MsgHandler(const QString& toID, int role, OLMessageManager* manager = nullptr, QObject* parent = nullptr);
    ~MsgHandler() override;

    MsgHandlerDelegate* delegate() const { return m_delegate; }
    void setDelegate(MsgHandlerDelegate* d) { m_delegate = d; }
    const QString& toID() const { return m_toID; }
    int role() const { return m_role; }

    void asyncGetMsgList();
    void asyncGetMoreMsgListFromMsgID(const QString& messageTid);
    void asyncSendText(const QString& text);
    void asyncSendPicture(const QString& file, int width, int height);
    void asyncSendVoice(const QString& file, int seconds);
    void asyncDownloadVoiceFile(const QString& url, const OLMessagePtr& message, const OLError& error, DownloadBlock block);
    void asyncSetMsgRead();
    void asyncSetMessageAudioPlayed(const OLMessagePtr& message);
    QString getMessageAudioById(const QString& messageTid) const;

    virtual void asyncGetSpeakTargetInfo() {}
    virtual QString getSpeakTargetDisplayName() const = 0;
    virtual QList<OLBuddyPtr> getSpeakTargets() const = 0;
    virtual QString getSpeakTargetPortrait() const = 0;
    virtual bool isInTalk() const = 0;
    // Whether a received message belongs to this conversation.
    virtual bool acceptsMessage(const OLMessage& message) const = 0;

    void eventMessageReceived(const OLNotification& notification);

protected:
    OLMessageManager* manager() const;

private:
    void onPage(const OLAsyncResult& result, bool more);
    void handleSendResult(const OLMessagePtr& message, const OLError& error);

    QString m_toID;
    int m_role;
    QPointer<OLMessageManager> m_manager;
    bool m_ownManagerGiven;
    MsgHandlerDelegate* m_delegate = nullptr;
};

class ChatMsgHandler : public MsgHandler {
    Q_OBJECT
public:
    explicit ChatMsgHandler(const QString& toID, OLMessageManager* manager = nullptr, QObject* parent = nullptr)
        : MsgHandler(toID, 1, manager, parent) {}
    QString getSpeakTargetDisplayName() const override;
    QList<OLBuddyPtr> getSpeakTargets() const override;
    QString getSpeakTargetPortrait() const override;
    bool isInTalk() const override { return true; }
    // A person chat's messages: role 1, from the peer or to the peer (sent from another device of the user).
    bool acceptsMessage(const OLMessage& message) const override;
};

class GroupMsgHandler : public MsgHandler {
    Q_OBJECT
public:
    explicit GroupMsgHandler(const QString& toID, OLMessageManager* manager = nullptr, QObject* parent = nullptr)
        : MsgHandler(toID, 2, manager, parent) {}
    void asyncGetSpeakTargetInfo() override;
    QString getSpeakTargetDisplayName() const override;
    QList<OLBuddyPtr> getSpeakTargets() const override;
    QString getSpeakTargetPortrait() const override;
    bool isInTalk() const override;
    bool acceptsMessage(const OLMessage& message) const override { return message.toId() == toID(); }
};
