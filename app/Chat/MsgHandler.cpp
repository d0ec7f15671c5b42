/*
 * Runs one conversation over the chat manager: sends, history pages, voice downloads, read marks
 * and received messages. A send passes through MsgSender::send, which hands the manager a
 * completion and announces the record; the completion later reports success, progress or failure
 * for that same record. Pages and received messages reach the delegate through onPage and
 * eventMessageReceived, the latter filtered by the subclass's acceptsMessage. The person and group
 * handlers at the end answer who is spoken to, from the buddy, nearby-people or group managers.
 * Callbacks that report to a delegate hold a QPointer to their object, so an answer arriving after
 * its destruction is dropped.
 */
#include "MsgHandler.h"

#include "Base/OLAsyncCallback.h"
#include "Base/OLEventHandler.h"
#include "Base/OLFactory.h"
#include "Common/OLBuddy+Ext.h"
#include "Manager/OLBuddyManager.h"
#include "Manager/OLConfigManager.h"
#include "Manager/OLGroupManager.h"
#include "Manager/OLLocalPeopleManager.h"
#include "Manager/OLMessageManager.h"

#include <QFile>

namespace {
OLMessagePtr messageOf(const QVariant& v) { return v.value<OLMessagePtr>(); }

// Empty when there is no config manager; callers must test for that before comparing ids with it.
QString serviceTeam()
{
    const OLFactory* f = OLFactory::GetInstance();
    return f->configManager() ? f->configManager()->serverConfig().velotaTeam() : QString();
}

// Looks only in what the group manager already holds and requests nothing, so null means the group
// is not known yet or there is no manager.
OLGroupPtr cachedGroup(const QString& id)
{
    OLGroupManager* groups = OLFactory::GetInstance()->groupManager();
    return groups ? groups->findGroupbyId(id) : nullptr;
}
} // namespace

// Whether a manager was given is remembered apart from the pointer, because the QPointer turns
// null once that manager is destroyed. manager() then answers null instead of quietly moving the
// conversation to the registry's manager.
MsgSender::MsgSender(const QString& toID, int role, OLMessageManager* manager, QObject* parent)
    : QObject(parent), m_toID(toID), m_role(role), m_manager(manager), m_ownManagerGiven(manager != nullptr)
{
}

OLMessageManager* MsgSender::manager() const
{
    // The registry's manager is looked up on each call rather than kept, so callers must check for
    // null every time.
    return m_ownManagerGiven ? m_manager.data() : OLFactory::GetInstance()->messageManager();
}

// SENT is a slot shared with send(), which fills it when the manager's call returns. An answer
// that arrives before then finds it empty and falls back on the message carried by the result.
OLAsyncCallback MsgSender::outcome(std::shared_ptr<OLMessagePtr> sent)
{
    return OLAsyncCallback([self = QPointer<MsgSender>(this), sent](const OLAsyncResult& r) {
        if (!self || !self->m_sendDelegate)
            return;
        const OLMessagePtr message = *sent ? *sent : messageOf(r.result());
        if (r.successed())
            self->m_sendDelegate->onSendMsgSucceed(message);
        else
            self->m_sendDelegate->onSendMsgFailed(message, r.error());
    });
}

// Unlike outcome(), this may be called many times for one send. A successful answer with progress
// 0.5 and a state other than 2 yields just onSendProgress; one with state 2 yields onSendProgress
// and then onSendMsgSucceed. A failure skips the progress report.
OLAsyncCallback MsgSender::uploadOutcome(std::shared_ptr<OLMessagePtr> sent)
{
    return OLAsyncCallback([self = QPointer<MsgSender>(this), sent](const OLAsyncResult& r) {
        if (!self || !self->m_sendDelegate)
            return;
        OLMessagePtr message = *sent;
        float progress = 0;
        int state = 0;
        if (r.result().canConvert<OLUploadingPictureResult>()) {
            // The record handed out at the send wins over the one in the result, so the delegate
            // keeps hearing about the object its row was made from.
            const auto up = r.result().value<OLUploadingPictureResult>();
            message = message ? message : up.message, progress = up.progress, state = up.state;
        } else if (r.result().canConvert<OLUploadingVideoResult>()) {
            const auto up = r.result().value<OLUploadingVideoResult>();
            message = message ? message : up.message, progress = up.progress, state = up.state;
        }
        if (!r.successed()) {
            self->m_sendDelegate->onSendMsgFailed(message, r.error());
            return;
        }
        if (message)
            self->m_sendDelegate->onSendProgress(message, progress, state);
        if (state == 2)
            self->m_sendDelegate->onSendMsgSucceed(message);
    });
}

// Shared path of the sends: CALL fills in the record and the error before returning, while the
// completion may answer later. True means a record exists and no error was set, not that the
// message was delivered.
bool MsgSender::send(bool upload, const SendCall& call)
{
    OLMessageManager* m = manager();
    if (!m)
        return false;
    // On the heap and shared, since the completion can outlive this call.
    auto sent = std::make_shared<OLMessagePtr>();
    OLMessagePtr message;
    OLError error;
    call(*m, &message, upload ? uploadOutcome(sent) : outcome(sent), &error);
    // The answer of a refusal may have come already, before the record was known here.
    *sent = message;
    // With no delegate set, the verdict is the same but nobody is told.
    if (!m_sendDelegate)
        return !error && message;
    // A missing record counts as a refusal even when no error was set, so onSendingMsg never gets
    // a null message.
    if (error || !message) {
        m_sendDelegate->onError(error);
        return false;
    }
    m_sendDelegate->onSendingMsg(message);
    return true;
}

bool MsgSender::asyncSendText(const QString& text)
{
    return send(false, [&](OLMessageManager& m, OLMessagePtr* message, const OLAsyncCallback& done, OLError* error) {
        m.asyncSendMessageText(m_toID, m_role, text, message, done, error);
    });
}

bool MsgSender::asyncSendSurprise(const QString& surpriseCode)
{
    return send(false, [&](OLMessageManager& m, OLMessagePtr* message, const OLAsyncCallback& done, OLError* error) {
        m.asyncSendMessageSurprise(m_toID, surpriseCode, message, done, error);
    });
}

bool MsgSender::asyncSendPicture(const QString& file, int width, int height)
{
    return send(true, [&](OLMessageManager& m, OLMessagePtr* message, const OLAsyncCallback& done, OLError* error) {
        m.asyncSendMessagePicture(m_toID, m_role, file, width, height, message, done, error);
    });
}

bool MsgSender::asyncSendVideo(const QString& file, int seconds, int width, int height, const QString& preview)
{
    return send(true, [&](OLMessageManager& m, OLMessagePtr* message, const OLAsyncCallback& done, OLError* error) {
        m.asyncSendMessageVideo(m_toID, file, seconds, width, height, preview, message, done, error);
        // Set before send() announces the record, so a row built in onSendingMsg can already show
        // the preview. A refused send may have no record to set it on.
        if (*message && !*error)
            (*message)->setFirstFrame(preview);
    });
}

// Wraps the completion so the file's removal is tied to the manager's answer. The path is captured
// by value because that answer can come after this method has returned.
bool MsgSender::asyncSendVoice(const QString& file, int seconds)
{
    return send(false, [&](OLMessageManager& m, OLMessagePtr* message, const OLAsyncCallback& done, OLError* error) {
        m.asyncSendMessageAudio(m_toID, m_role, file, seconds, message, OLAsyncCallback([done, file](const OLAsyncResult& r) {
                                    done.invokeInMainThread(r);
                                    // The recording has been uploaded or given up: it is not kept.
                                    QFile::remove(file);
                                }),
                                error);
    });
}

// Subscribes to the manager's received-message event. The parameter hides the method of the same
// name, hence this->manager(), which also covers the registry's manager when none was given.
MsgHandler::MsgHandler(const QString& toID, int role, OLMessageManager* manager, QObject* parent)
    : MsgSender(toID, role, manager, parent)
{
    if (OLMessageManager* m = this->manager())
        m->eventMessageReceived().attachEvent(this, &MsgHandler::eventMessageReceived);
}

MsgHandler::~MsgHandler()
{
    // A given manager that was destroyed first reads as null here, and there is nothing left to
    // detach from.
    if (OLMessageManager* m = manager())
        m->eventMessageReceived().detachEvent(this);
}

void MsgHandler::eventMessageReceived(const OLNotification& notification)
{
    const OLAsyncResult* r = notification.object();
    if (!r || !r->successed())
        return;
    // A result holding some other type converts to a null message and is dropped by the check
    // below. For a person chat with peer "7", a role 2 message from "7" is dropped as well, by
    // acceptsMessage.
    const OLMessagePtr message = messageOf(r->result());
    if (message && acceptsMessage(*message) && m_delegate)
        m_delegate->onReceiveMsg(message);
}

// Common end of both page requests; MORE picks the delegate call, so the screen can tell the first
// page from an older one.
void MsgHandler::onPage(const OLAsyncResult& result, bool more)
{
    if (!m_delegate)
        return;
    if (!result.successed()) {
        // A second pull of a page already under way waits for the first one's answer.
        if (result.error().code() != OLMessageError::TooFrequent)
            m_delegate->onGetMsgListFailed(result.error());
        return;
    }
    const OLMessageList list = result.result().value<OLMessageList>();
    if (more)
        m_delegate->onGetMoreMsgList(list);
    else
        m_delegate->onGetMsgList(list);
}

void MsgHandler::asyncGetMsgList()
{
    // The empty message id marks the first page: it starts from no particular message, whereas the
    // next method passes the id to continue from.
    if (OLMessageManager* m = manager())
        m->asyncGetMessages(toID(), role(), QString(), 0, 8, true, false,
                            OLAsyncCallback([self = QPointer<MsgHandler>(this)](const OLAsyncResult& r) {
                                if (self)
                                    self->onPage(r, false);
                            }));
}

void MsgHandler::asyncGetMoreMsgListFromMsgID(const QString& messageTid)
{
    if (OLMessageManager* m = manager())
        m->asyncGetMessages(toID(), role(), messageTid, 0, 20, false, false,
                            OLAsyncCallback([self = QPointer<MsgHandler>(this)](const OLAsyncResult& r) {
                                if (self)
                                    self->onPage(r, true);
                            }));
}

// ERROR is the caller's own earlier failure, passed straight on to BLOCK without a download. With
// no manager or message, BLOCK gets false together with whatever ERROR holds, possibly none, so
// callers must go by the flag.
void MsgHandler::asyncDownloadVoiceFile(const QString& url, const OLMessagePtr& message, const OLError& error, DownloadBlock block)
{
    OLMessageManager* m = manager();
    if (error || !m || !message) {
        if (block)
            block(false, nullptr, error);
        return;
    }
    // The callback holds BLOCK and the message but not this handler, so BLOCK can run after the
    // handler is gone and must guard whatever it captures. On success it gets the message passed
    // in, not the download's result.
    m->asyncDownloadMessageAudio(url, message->messageTid(), OLAsyncCallback([block, message](const OLAsyncResult& r) {
                                     if (!block)
                                         return;
                                     if (r.successed())
                                         block(true, message, OLError());
                                     else
                                         block(false, nullptr, r.error());
                                 }));
}

void MsgHandler::asyncSetMsgRead()
{
    if (OLMessageManager* m = manager())
        m->asyncSetMessagesRead(toID(), role(), OLAsyncCallback());
}

void MsgHandler::asyncSetMessageAudioPlayed(const OLMessagePtr& message)
{
    // The record is named by sender, receiver, role and id together; a null message is ignored.
    if (OLMessageManager* m = manager(); m && message)
        m->asyncSetMessageAudioPlayed(message->fromId(), message->toId(), role(), message->messageTid(), OLAsyncCallback());
}

QString MsgHandler::getMessageAudioById(const QString& messageTid) const
{
    OLMessageManager* m = manager();
    return m ? m->getMessageAudioById(messageTid) : QString();
}

// ---- person chat ----

bool ChatMsgHandler::acceptsMessage(const OLMessage& message) const
{
    // A group message from the peer has the peer as sender too: only person messages belong here.
    return message.role() == 1 && (message.fromId() == toID() || message.toId() == toID());
}

// Yields exactly one buddy, never null: the buddy manager's record, or else a bare one carrying
// just the id. Unless the relation is RelationRelative, a record from the local people manager
// takes its place when there is one.
QList<OLBuddyPtr> ChatMsgHandler::getSpeakTargets() const
{
    OLFactory* f = OLFactory::GetInstance();
    OLBuddyPtr buddy = f->buddyManager() ? f->buddyManager()->findOrCreateBuddy(toID()) : nullptr;
    if (!buddy) {
        buddy = std::make_shared<OLBuddy>();
        buddy->setFriendId(toID());
    }
    if (buddy->relationType() != OLBuddy::RelationRelative && f->localPeopleManager())
        if (OLBuddyPtr nearby = f->localPeopleManager()->findBuddy(toID()))
            buddy = nearby;
    return {buddy};
}

QString ChatMsgHandler::getSpeakTargetDisplayName() const
{
    const OLBuddyPtr peer = getSpeakTargets().value(0);
    const QString team = serviceTeam();
    // The isEmpty test keeps a peer with an empty id from matching a team that is not configured.
    if (peer && !team.isEmpty() && peer->friendId() == team)
        return QStringLiteral("托维团");
    return peer ? displayMaskName(*peer) : QString();
}

QString ChatMsgHandler::getSpeakTargetPortrait() const
{
    const OLBuddyPtr peer = getSpeakTargets().value(0);
    return peer ? displayPortrait(*peer) : QString();
}

// ---- group chat ----

void GroupMsgHandler::asyncGetSpeakTargetInfo()
{
    OLGroupManager* groups = OLFactory::GetInstance()->groupManager();
    if (!groups)
        return;
    // The name is refreshed before the members, and a group without a member list refreshes the
    // name alone. A failed request leaves the delegate uncalled.
    groups->AsyncGetDetail(toID(), OLAsyncCallback([self = QPointer<GroupMsgHandler>(this)](const OLAsyncResult& r) {
                               if (!self || !r.successed() || !self->delegate())
                                   return;
                               const OLGroupPtr group = r.result().value<OLGroupPtr>();
                               if (!group)
                                   return;
                               self->delegate()->onSpeakTargetDisplayNameRefresh(group->name());
                               if (group->usersList())
                                   self->delegate()->onSpeakTargetsRefresh(*group->usersList());
                           }));
}

// Empty until the group is cached; asyncGetSpeakTargetInfo delivers the name later through the
// delegate.
QString GroupMsgHandler::getSpeakTargetDisplayName() const
{
    const OLGroupPtr g = cachedGroup(toID());
    return g ? g->name() : QString();
}

// Returns a copy of the member list, so changes made to it do not reach the cached group.
QList<OLBuddyPtr> GroupMsgHandler::getSpeakTargets() const
{
    const OLGroupPtr g = cachedGroup(toID());
    return g && g->usersList() ? *g->usersList() : QList<OLBuddyPtr>();
}

QString GroupMsgHandler::getSpeakTargetPortrait() const
{
    const OLGroupPtr g = cachedGroup(toID());
    return g ? g->pic() : QString();
}

// A group that is not cached counts as not in talk, the same as one whose state is other than 1.
bool GroupMsgHandler::isInTalk() const
{
    const OLGroupPtr g = cachedGroup(toID());
    return g && g->myState() == 1;
}
