#pragma once
// The chat path between the managers and the engine bridge, one named interface per direction.
//
// OLMessageSender: how a chat message leaves for the engine; the bridge (SDKManager) implements it and the
// composition root hands it to the message manager.
// OLMessageReceiver: what the engine hands back, on the main thread: SIP notices (chat messages among them) and
// the final result of each send; the composition root implements it (notices to the notice manager, results to
// the message manager) and hands it to the bridge.
// OLMessageAnnouncer: where a manager that makes a received chat message of its own hands it; the chat
// manager's (OLMessageManager::receivedAnnouncer) fires "ol.event.messagereceived" with it.
#include "Manager/Model/OLMessage.h"
#include "Manager/Model/OLMessageSendResult.h"
#include "Manager/Model/OLOriginalSipNotice.h"

#include <QString>

class OLError;

class OLMessageSender
{
public:
    virtual ~OLMessageSender() = default;
    // The engine's number of the message, or a negative number when refused (error filled when not null).
    virtual int sendInstantMessage(const QString& number, const QString& content, const QString& type,
                                   OLError* error) = 0;
};

class OLMessageReceiver
{
public:
    virtual ~OLMessageReceiver() = default;
    virtual void receiveSipNotice(const OLOriginalSipNoticePtr& notice) = 0;
    virtual void receiveSendResult(const OLMessageSendResultPtr& result) = 0;
};

class OLMessageAnnouncer
{
public:
    virtual ~OLMessageAnnouncer() = default;
    virtual void announceReceived(const OLMessagePtr& message) = 0;
};
