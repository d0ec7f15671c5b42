#pragma once
// Renders the chat screen for the screenshot run: a person chat holding every row kind (with the stranger
// banner), the input bar's emoticon panel and text mode, the recording overlay (meter, countdown, too short)
// and the group header waiting for the next question; then the one-to-one chat with every row kind from both
// sides (a picture uploading), its more panel and the phone link's sheet.
#include "uikit/UIKit.h"

#include <functional>

int OLRenderChatScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save);
// With the demo user signed in at the service: the chat with "妈妈" as the service pages it in (the newest rows,
// the shared posts and the quiz question), the copy menu of a text row, the emoticon keyboard with a key held
// (its preview bubble up), and the family group with member names and the answer button waiting after the
// user answered the current question. Answers how many were written.
int OLRenderServiceChatScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save);
// The chat storyboard's scenes in the run over every scene, shown in WINDOW as their openers show them: MADE is a
// screen a storyboard made; answers false (showing nothing) when it is none of the chat's screens.
bool OLShowChatScene(UIViewController* made, UIWindow& window);
int OLRenderOneToOneChatScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save);
