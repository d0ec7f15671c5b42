#include "ChatScreens.h"

#include "ChatEmotionViewController.h"
#include "uikit/UIStoryboard.h"

void OLRegisterChatScreens()
{
    UIStoryboard::registerScene("Chat", "ChatEmotionView", [] { return new ChatEmotionViewController; });
}
