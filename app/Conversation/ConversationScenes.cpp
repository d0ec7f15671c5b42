/*
 * Has the scene's factory make a new conversation list controller each time.
 */
#include "ConversationScenes.h"

#include "ConversationListViewController.h"

void OLRegisterConversationScenes()
{
    UIStoryboard::registerScene("Conversation", "ConversationTab", [] { return new ConversationListViewController; });
}
