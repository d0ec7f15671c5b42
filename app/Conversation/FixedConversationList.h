#pragma once
// A conversation source held in memory for pictures and measurements: the list as given, no update event ever
// posted, deletes and read marks refused (nothing changes).
#include "Base/OLEventHandler.h"
#include "Manager/OLConversationManager.h"

class FixedConversationList : public OLConversationManagerDelegate {
public:
    void initialize() override {}
    void reset() override {}
    bool asyncDeleteConversation(const QString&, OLAsyncCallback, OLError*) override { return false; }
    bool asyncSetConversationRead(const QString&, OLAsyncCallback, OLError*) override { return false; }
    const OLEventHandler& eventConversationListUpdate() const override { return m_event; }
    OLConversationList conversationList() const override { return list; }

    OLConversationList list;

private:
    OLEventHandler m_event{QStringLiteral("ol.fixed.conversationlistupdate")};
};
