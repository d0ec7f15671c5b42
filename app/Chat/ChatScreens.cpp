/*
 * Binds six chat and group scenes to factories that return a new controller on each run.
 * OLRegisterChatScenes registers the same six pairs, so a renamed scene or changed class must be
 * edited in both to keep them alike.
 */
#include "ChatScreens.h"

#include "ChatEmotionViewController.h"
#include "ChatInputViewController.h"
#include "ChatViewController.h"
#include "GroupVC.h"
#include "RecordTipImpl.h"
#include "SurpriseViewController.h"
#include "uikit/UIStoryboard.h"

void OLRegisterChatScreens()
{
    UIStoryboard::registerScene("Chat", "ChatEmotionView", [] { return new ChatEmotionViewController; });
    UIStoryboard::registerScene("Chat", "SurpriseVC", [] { return new SurpriseViewController; });
    UIStoryboard::registerScene("Chat", "ChatInputView", [] { return new ChatInputViewController; });
    UIStoryboard::registerScene("Chat", "ChatView", [] { return new ChatViewController; });
    UIStoryboard::registerScene("Chat", "RecordTipVC", [] { return new RecordTipViewController; });
    UIStoryboard::registerScene("Group", "GroupVC", [] { return new GroupVC; });
}
