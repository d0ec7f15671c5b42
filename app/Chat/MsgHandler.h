#pragma once
// What the chat screens need of a conversation, by kind: the role its messages are requested and sent in, which
// received messages belong to it, who speaks in it, its title and picture, and whether the user may write.
// ChatMsgHandler serves a person chat (role 1), GroupMsgHandler a group chat (role 2). A handler calls the
// chat manager (the registry's unless one is given) and turns its answers and its received-message event into
// calls of its delegate, on the main thread.
// MsgSender is the sending part of a handler, and the one way both chat screens send: the one-to-one screen,
// which pages and receives by itself, sends through a MsgSender of its own, so that its rows learn the outcome
// of each message as the group screen's do.
#include "Base/OLAsyncCallback.h"
#include "Base/OLError.h"
#include "Manager/Model/OLBuddy.h"
#include "Manager/Model/OLMessage.h"
#include "Manager/OLMessageManager.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class OLAsyncResult;
class OLNotification;

// A history page read while a sent message was on its way may hold it under the service's id while its row still
// had the local one, and the page's copy became a row of its own. Once the delivery answer gives the sent message
// that id, the other rows holding it are those copies: they go and the sent row stays. Returns how many went.
template <class Rows>
qsizetype removePageCopiesOfSent(Rows& rows, const OLMessagePtr& sent)
{
    if (!sent || sent->messageTid().isEmpty() || sent->messageTid() == sent->localId())
        return 0;
    return rows.removeIf([&](const auto& row) {
        const OLMessagePtr& m = row->message();
        return m && m != sent && m->messageTid() == sent->messageTid();
    });
}

// How each message a MsgSender sends goes.
class MsgSenderDelegate {
public:
    virtual ~MsgSenderDelegate() = default;
    // The message went out (its row comes now); an upload's progress and end, then its success or failure, follow.
    virtual void onSendingMsg(const OLMessagePtr& message) = 0;
    virtual void onSendMsgSucceed(const OLMessagePtr& message) = 0;
    // MESSAGE is the record handed out at the send (null when none was), marked failed.
    virtual void onSendMsgFailed(const OLMessagePtr& message, const OLError& error) = 0;
    // The send was refused before anything went out: no row.
    virtual void onError(const OLError& error) = 0;
    // A picture's or a video's upload: PROGRESS from 0 to 1 while it runs; the end (state 2) precedes the success.
    virtual void onSendProgress(const OLMessagePtr& message, float progress, int state)
    {
        Q_UNUSED(message); Q_UNUSED(progress); Q_UNUSED(state);
    }
};

class MsgHandlerDelegate : public MsgSenderDelegate {
public:
    virtual void onReceiveMsg(const OLMessagePtr& message) = 0;
    virtual void onGetMsgList(const OLMessageList& list) = 0;
    virtual void onGetMoreMsgList(const OLMessageList& list) = 0;
    virtual void onSpeakTargetDisplayNameRefresh(const QString& name) = 0;
    virtual void onSpeakTargetsRefresh(const QList<OLBuddyPtr>& buddies) = 0;
    // A page could not be read (not a second pull of a page already under way, which only waits for the first).
    virtual void onGetMsgListFailed(const OLError& error) { Q_UNUSED(error); }
};

// Sends the messages of one conversation (to TO_ID in ROLE) through the chat manager (the registry's unless one
// is given) and tells its delegate how each goes. Each send answers whether the message went out.
class MsgSender : public QObject {
    Q_OBJECT
public:
    MsgSender(const QString& toID, int role, OLMessageManager* manager = nullptr, QObject* parent = nullptr);

    MsgSenderDelegate* sendDelegate() const { return m_sendDelegate; }
    void setSendDelegate(MsgSenderDelegate* d) { m_sendDelegate = d; }
    const QString& toID() const { return m_toID; }
    int role() const { return m_role; }

    bool asyncSendText(const QString& text);
    bool asyncSendPicture(const QString& file, int width, int height);
    // The recording FILE is removed once it has been uploaded or given up.
    bool asyncSendVoice(const QString& file, int seconds);
    // A person chat's video message, PREVIEW its first frame's picture.
    bool asyncSendVideo(const QString& file, int seconds, int width, int height, const QString& preview);
    // A person chat's surprise sticker.
    bool asyncSendSurprise(const QString& surpriseCode);

protected:
    OLMessageManager* manager() const;

private:
    // The completion of one send: success or failure of the record handed out (*SENT, once the send returned).
    OLAsyncCallback outcome(std::shared_ptr<OLMessagePtr> sent);
    OLAsyncCallback uploadOutcome(std::shared_ptr<OLMessagePtr> sent);
    // One send: CALL hands the manager's request the record's and the error's places and the completion; the
    // record went out, or the delegate hears the refusal.
    using SendCall = std::function<void(OLMessageManager&, OLMessagePtr*, const OLAsyncCallback&, OLError*)>;
    bool send(bool upload, const SendCall& call);

    QString m_toID;
    int m_role;
    QPointer<OLMessageManager> m_manager;
    bool m_ownManagerGiven;
    MsgSenderDelegate* m_sendDelegate = nullptr;
};

class MsgHandler : public MsgSender {
    Q_OBJECT
public:
    using DownloadBlock = std::function<void(bool success, const OLMessagePtr& message, const OLError& error)>;

    MsgHandler(const QString& toID, int role, OLMessageManager* manager = nullptr, QObject* parent = nullptr);
    ~MsgHandler() override;

    MsgHandlerDelegate* delegate() const { return m_delegate; }
    void setDelegate(MsgHandlerDelegate* d)
    {
        m_delegate = d;
        setSendDelegate(d);
    }

    void asyncGetMsgList();
    void asyncGetMoreMsgListFromMsgID(const QString& messageTid);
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

private:
    void onPage(const OLAsyncResult& result, bool more);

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
