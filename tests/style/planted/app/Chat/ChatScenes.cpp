// The chat feature's scenes file: registering here is no finding.
void plantedChatScenes() { UIStoryboard::registerScene("Chat", "ChatView", [] { return new ChatViewController; }); }
