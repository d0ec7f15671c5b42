#pragma once
// Registers the chat storyboard's scenes that are built ("ChatEmotionView", the emoticon keyboard).
void OLRegisterChatScreens();
