#pragma once
// Registers the chat storyboard's scenes that are built: "ChatEmotionView" (the emoticon keyboard),
// "ChatInputView" (the input bar), "RecordTipVC" (the recording overlay), "SurpriseVC" (the surprise picker), and
// the chat screen "GroupVC", the initial scene of "Group".
void OLRegisterChatScreens();
