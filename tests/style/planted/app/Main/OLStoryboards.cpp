// The table of storyboards registers the placeholders: no finding.
void plantedBoards() { UIStoryboard::registerPlaceholderScenes("Chat", {"ChatView"}); }
