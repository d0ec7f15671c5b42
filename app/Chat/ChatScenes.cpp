/*
 * Ties pairs of storyboard name and scene identifier to factories for the chat controllers. The
 * lambdas capture nothing and build a new controller each time they run, so no state is shared
 * between them.
 */
#include "ChatScenes.h"

#include "ChatEmotionViewController.h"
#include "ChatInputViewController.h"
#include "ChatViewController.h"
#include "GroupVC.h"
#include "RecordTipImpl.h"
#include "SurpriseViewController.h"
#include "uikit/UIKit.h"

void OLRegisterChatScenes()
{
    UIStoryboard::registerScene("Chat", "ChatEmotionView", [] { return new ChatEmotionViewController; });
    UIStoryboard::registerScene("Chat", "SurpriseVC", [] { return new SurpriseViewController; });
    UIStoryboard::registerScene("Chat", "ChatInputView", [] { return new ChatInputViewController; });
    UIStoryboard::registerScene("Chat", "ChatView", [] { return new ChatViewController; });
    UIStoryboard::registerScene("Chat", "RecordTipVC", [] { return new RecordTipViewController; });
    UIStoryboard::registerScene("Group", "GroupVC", [] { return new GroupVC; });
    // What comes back is the navigation controller; a caller that wants the list itself must take
    // its root.
    UIStoryboard::registerScene("GroupView", "ShareToGroup", [] {
        return new UINavigationController(new UIPlaceholderViewController("GroupView", "GroupShareListViewController"));
    });
}
