#pragma once
// OLBuddy(Ext): how the screens name a person. displayName: the alias when set, else the name, else the user id
// of a person with an account, else the mobile number of a relative, else "未知".
#include "Manager/Model/OLBuddy.h"
#include "Manager/Model/OLBuddyOrder.h" // orderName, OLBuddyCompareOrderName: the lists' order

#include <QString>

#include <memory>

QString displayName(const OLBuddy& buddy);
// The name a stranger is shown by: a relative's displayName, else the mask name when set, else the id.
QString displayMaskName(const OLBuddy& buddy);
// The portrait a stranger is shown with: the mask picture of someone who is not a relative when set.
QString displayPortrait(const OLBuddy& buddy);
// The signature a stranger is shown: the mask signature of someone who is not a relative when set.
QString displaySign(const OLBuddy& buddy);
// Whether the chat screen has already been opened with this person (not a relative) in this run: the anonymous
// chat tip is shown once per record. Kept with the record in memory only; false until set.
bool hasTalked(const OLBuddyPtr& buddy);
void setHasTalked(const OLBuddyPtr& buddy, bool talked);
// Whether this person was added or invited from a list of people to add (the address book's, the number search's),
// or was found invited before: the row then reads "已添加" or "已邀请". Kept with the record in memory only.
bool isInvited(const OLBuddyPtr& buddy);
void setInvited(const OLBuddyPtr& buddy, bool invited);
