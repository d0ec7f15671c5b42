#pragma once
// The creation gate, run by the create buttons of the group tab and of both group lists: after the login prompt
// ("登录后就可以创建群啦") the waiting overlay shows while the group manager checks the user's points. A failed
// check alerts its error; a banned user (freezen 1 or more) gets the toast "你已经被禁言, 不能创建群"; enough
// points (at least the configured "create_group_score", 0 when absent) open the creation form "GroupCreate",
// fewer the creation check "GroupCreateChk", each pushed with the points.
#include "uikit/UIKit.h"

class OLAsyncResult;

enum class GroupGateOutcome { Alert, Banned, Form, Check };

GroupGateOutcome OLGroupGateOutcome(bool succeeded, qint64 score, qint64 freezen, qint64 createScore);
void OLRunGroupCreationGate(UIViewController* screen);
// The check's answer on SCREEN (the gate's second half).
void OLGroupGateChecked(UIViewController* screen, const OLAsyncResult& result);
