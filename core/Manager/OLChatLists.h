#pragma once
// OLChatLists: what the chat manager reads of the lists beside a chat, and the one mark it sets there: the
// message box's last chat message with a peer and its read mark, the conversation list's last message with a
// person, and whether a person is a confirmed relative (a stranger's chat keeps today's messages only).
// OLSessionChatLists answers from the managers that keep those lists (a missing one reads as empty); tests give
// lists of their own (tests/support/fixed_chat_lists.h).
#include <QString>

class OLBuddyManager;
class OLConversationManagerDelegate;
class OLMessageInfoManager;

class OLChatLists
{
public:
    virtual ~OLChatLists() = default;
    // The message box's last chat message id with a peer (role 1: a person, else a group); empty: none.
    virtual QString lastBoxMessageTid(int role, const QString& peerId) const = 0;
    // The conversation list's last message id with a person; empty: no conversation.
    virtual QString lastConversationMessageTid(const QString& peerId) const = 0;
    virtual bool isConfirmedRelative(const QString& peerId) const = 0;
    // The message box: mark a conversation read at once.
    virtual void setBoxAllRead(const QString& peerId, int role) = 0;
};

class OLSessionChatLists final : public OLChatLists
{
public:
    OLSessionChatLists(OLMessageInfoManager* box, OLConversationManagerDelegate* conversations, OLBuddyManager* buddies)
        : m_box(box), m_conversations(conversations), m_buddies(buddies)
    {
    }
    QString lastBoxMessageTid(int role, const QString& peerId) const override;
    QString lastConversationMessageTid(const QString& peerId) const override;
    // A relative is a buddy of the relatives list with a confirmed relation.
    bool isConfirmedRelative(const QString& peerId) const override;
    void setBoxAllRead(const QString& peerId, int role) override;

private:
    OLMessageInfoManager* m_box;
    OLConversationManagerDelegate* m_conversations;
    OLBuddyManager* m_buddies;
};
