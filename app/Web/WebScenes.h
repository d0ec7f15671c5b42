#pragma once
// Registers "WebView" of "WebView" (the web page screen) and "WebViewNavigation", the same screen in a navigation.
void OLRegisterWebScenes();
