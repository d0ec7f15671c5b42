#pragma once
// Registers "ConversationTab" of "Conversation", the list of conversations.
void OLRegisterConversationScenes();
