#include "DynamicScenes.h"

#include "Dynamic/DynamicInputViewController.h"
#include "Dynamic/DynamicTextViewController.h"
#include "Dynamic/DynamicViewController.h"
#include "uikit/UIKit.h"

void OLRegisterDynamicScenes()
{
    // The video posting screen; the opener sets the recorded file (new mode) or the video share to forward.
    UIStoryboard::registerScene(QStringLiteral("Dynamic"), QStringLiteral("DynamicTextView"),
                                [] { return new DynamicTextViewController; });
    // The timeline's comment input bar, a child screen of the timeline.
    UIStoryboard::registerScene(QStringLiteral("Dynamic"), QStringLiteral("DynamicInputView"),
                                [] { return new DynamicInputViewController; });
    // The timeline, and the storyboard's initial screen: the timeline in a navigation controller for its pushes.
    UIStoryboard::registerScene(QStringLiteral("Dynamic"), QStringLiteral("DynamicViewController"),
                                [] { return new DynamicViewController; });
    UIStoryboard::registerScene(QStringLiteral("Dynamic"), QStringLiteral("DynamicNavigation"),
                                [] { return new UINavigationController(new DynamicViewController); });
}
