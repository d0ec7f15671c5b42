#pragma once
// Chat lists that answer what the test holds in its members; what it leaves unset is asked of `base` (such as
// the registry manager's own lists, OLMessageManager::chatLists()), or read as empty without one. Read marks
// are recorded in boxRead and passed to `base` only when passReadMarks is set.
#include "Manager/OLChatLists.h"

#include <QStringList>
#include <optional>

namespace oltest {

struct FixedChatLists final : OLChatLists {
    OLChatLists* base = nullptr;
    std::optional<QString> boxTid;           // the box's last message id with every peer
    std::optional<QString> conversationTid;  // the conversation list's last message id with every person
    std::optional<bool> relative;            // whether every person is a confirmed relative
    bool passReadMarks = false;
    QStringList boxRead;                     // the peers marked read, in order

    QString lastBoxMessageTid(int role, const QString& peerId) const override
    {
        return boxTid ? *boxTid : base ? base->lastBoxMessageTid(role, peerId) : QString();
    }
    QString lastConversationMessageTid(const QString& peerId) const override
    {
        return conversationTid ? *conversationTid : base ? base->lastConversationMessageTid(peerId) : QString();
    }
    bool isConfirmedRelative(const QString& peerId) const override
    {
        return relative ? *relative : base && base->isConfirmedRelative(peerId);
    }
    void setBoxAllRead(const QString& peerId, int role) override
    {
        boxRead << peerId;
        if (passReadMarks && base)
            base->setBoxAllRead(peerId, role);
    }
};

} // namespace oltest
