#pragma once
// Registers the chat storyboard's scenes that are built ("ChatEmotionView", the emoticon keyboard; "SurpriseVC",
// the surprise picker).
void OLRegisterChatScreens();
