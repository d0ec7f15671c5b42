/*
 * Compares a group's owner with the signed-in account's id, read anew at each call.
 */
#include "OLGroup+Ext.h"

#include "Base/OLFactory.h"
#include "Manager/Model/OLAccount.h"
#include "Manager/OLAccountManager.h"

QString OLOwnUserId()
{
    OLAccountManager* accounts = OLFactory::GetInstance()->accountManager();
    const OLAccountPtr own = accounts ? accounts->account() : nullptr;
    return own ? own->userId() : QString();
}

bool isMine(const OLGroup& group)
{
    const QString own = OLOwnUserId();
    // Without the empty check, a group without an owner would match a missing account.
    return !own.isEmpty() && group.userId() == own;
}
