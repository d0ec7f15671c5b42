#pragma once
// OLBuddy(Ext): how the screens name a person. displayName: the alias when set, else the name, else the user id
// of a person with an account, else the mobile number of a relative, else "未知".
#include "Manager/Model/OLBuddy.h"

#include <QString>

QString displayName(const OLBuddy& buddy);
