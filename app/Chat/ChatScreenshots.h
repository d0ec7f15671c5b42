#pragma once
// Renders the chat screen for the screenshot run: a person chat holding every row kind (with the stranger
// banner), the input bar's emoticon panel and text mode, the recording overlay (meter, countdown, too short)
// and the group header waiting for the next question; then the one-to-one chat with every row kind from both
// sides (a picture uploading), its more panel and the phone link's sheet.
#include "uikit/UIKit.h"

#include <functional>

int OLRenderChatScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save);
int OLRenderOneToOneChatScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save);
