#include "ChatScreens.h"

#include "ChatEmotionViewController.h"
#include "SurpriseViewController.h"
#include "uikit/UIStoryboard.h"

void OLRegisterChatScreens()
{
    UIStoryboard::registerScene("Chat", "ChatEmotionView", [] { return new ChatEmotionViewController; });
    UIStoryboard::registerScene("Chat", "SurpriseVC", [] { return new SurpriseViewController; });
}
