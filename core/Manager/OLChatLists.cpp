/*
 * Answers each lookup straight from the manager concerned and keeps no copy, so a result reflects
 * that manager's state at the moment of the call.
 */
#include "Manager/OLChatLists.h"

#include "Manager/OLBuddyManager.h"
#include "Manager/OLConversationManager.h"
#include "Manager/OLMessageInfoManager.h"

QString OLSessionChatLists::lastBoxMessageTid(int role, const QString& peerId) const
{
    const OLMessageInfoPtr entry = m_box ? m_box->getLastMsgInfo(role, peerId) : nullptr;
    return entry ? entry->tid : QString();
}

QString OLSessionChatLists::lastConversationMessageTid(const QString& peerId) const
{
    if (!m_conversations)
        return QString();
    // The first entry with this friend id answers. Its message id can itself be empty, so an empty
    // result does not prove that there is no conversation.
    for (const OLConversationPtr& c : m_conversations->conversationList())
        if (c->friendId() == peerId)
            return c->messageTid();
    return QString();
}

bool OLSessionChatLists::isConfirmedRelative(const QString& peerId) const
{
    const OLBuddyPtr buddy = m_buddies ? m_buddies->getBuddyInList(peerId) : nullptr;
    return buddy && buddy->relationType() == OLBuddy::RelationRelative;
}

void OLSessionChatLists::setBoxAllRead(const QString& peerId, int role)
{
    if (m_box)
        m_box->setMessageAllRead(peerId, role);
}
