#pragma once
// Screenshots of the message board over devserver's fixture (devserver/fixtures/boards.json): the empty board with
// its tip, the full board (text and video messages with their comments), and the invitation popup after a message
// to a relative without an account.
#include "uikit/UIKit.h"

#include <functional>

class OrvaleFaceAppDelegate;

// SAVE renders a view to the named PNG; answers how many were written. The window's root changes. The invitation
// opens through DELEGATE, the application's for that moment.
int OLRenderMessageBoardScreenshots(OrvaleFaceAppDelegate& delegate, UIWindow& window,
                                    const std::function<bool(UIView*, const QString& name)>& save);
