#pragma once
// The relationship screens' tests over the home screens' fixture: the signed-in account's id, and relatives and a
// television given to it by the service and heard by the buddy manager.
#include "main_fixture.h"

#include "Base/OLFactory.h"
#include "Manager/Model/OLAccount.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLBuddyManager.h"

#include <QJsonArray>

namespace reltest {

class RelationshipFixture : public maintest::MainScreenFixture {
protected:
    static QString ownId()
    {
        const OLAccountPtr a = OLFactory::GetInstance()->accountManager()->account();
        return a ? a->userId() : QString();
    }
    static OLBuddyManager* buddies() { return OLFactory::GetInstance()->buddyManager(); }
    static bool holds(int type, int count)
    {
        int n = 0;
        for (const OLBuddyPtr& b : buddies()->buddyList())
            n += b->relationType() == type;
        return n >= count;
    }
    // COUNT confirmed relatives given to the own account by the service, heard by the buddy manager.
    void seedRelatives(int count)
    {
        h.server()->postJson(QStringLiteral("/test/relatives"), QJsonObject{{"user", ownId()}, {"count", count}});
        buddies()->asyncGetBuddyList();
        EXPECT_TRUE(oltest::waitUntil([count] { return holds(OLBuddy::RelationRelative, count); }, 20000));
    }
    // A television bound to the own account.
    void bindTelevision()
    {
        const QJsonObject tv = h.server()->postJson(QStringLiteral("/test/television"), QJsonObject{{"password", "1234"}});
        OLError error;
        EXPECT_TRUE(buddies()->asyncBindTV(tv.value("mobileNo").toString(), QStringLiteral("1234"), OLAsyncCallback(), &error));
        EXPECT_TRUE(oltest::waitUntil([] { return holds(OLBuddy::RelationTV, 1); }, 20000));
    }
};

} // namespace reltest
