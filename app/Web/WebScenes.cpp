/*
 * Supplies the storyboard with factories that build a new web page controller per call.
 */
#include "WebScenes.h"

#include "WebViewController.h"

void OLRegisterWebScenes()
{
    UIStoryboard::registerScene("WebView", "WebView", [] { return new WebViewController; });
    UIStoryboard::registerScene("WebView", "WebViewNavigation", [] { return new UINavigationController(new WebViewController); });
}
