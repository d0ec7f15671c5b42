#pragma once
// Registers the chat storyboard's scenes that are built: "ChatEmotionView" (the emoticon keyboard),
// "ChatInputView" (the input bar), "RecordTipVC" (the recording overlay), "SurpriseVC" (the surprise picker), the
// chat screen "ChatView" and the group chat "GroupVC", the initial scene of "Group"; and "ShareToGroup" of
// "GroupView", a navigation around the group share list that is not built yet.
void OLRegisterChatScenes();
