#pragma once
// A greeting source held in memory for pictures and tests: the list as given, no update event ever posted, clears,
// greetings and read marks refused (nothing changes).
#include "Base/OLEventHandler.h"
#include "Manager/OLGreetingManager.h"

class FixedGreetingList : public OLGreetingManagerDelegate {
public:
    void initialize() override {}
    void reset() override {}
    bool asyncClearGreetings(OLAsyncCallback, OLError*) override { return false; }
    bool asyncGreet(const QString&, const QString&, OLAsyncCallback, OLError*) override { return false; }
    bool asyncSetGreetingsReadByUserId(const QString&, OLAsyncCallback, OLError*) override { return false; }
    OLGreetingList greetingList() const override { return list; }
    const OLEventHandler& eventGreetingListUpdate() const override { return m_event; }

    OLGreetingList list;

private:
    OLEventHandler m_event{QStringLiteral("ol.fixed.greetinglistupdate")};
};
