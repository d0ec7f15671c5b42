#pragma once
// OLGroup(Ext): what the screens ask of a group about the signed-in user. isMine: the group's owner is the
// signed-in user (the owner's user id equals the own account's; false without an account or an owner).
#include "Manager/Model/OLGroup.h"

#include <QString>

// The signed-in user's id, empty without an account.
QString OLOwnUserId();
bool isMine(const OLGroup& group);
