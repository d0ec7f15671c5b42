#include "DynamicScenes.h"

#include "Dynamic/DynamicTextViewController.h"
#include "uikit/UIKit.h"

void OLRegisterDynamicScenes()
{
    // The video posting screen; the opener sets the recorded file (new mode) or the video share to forward.
    UIStoryboard::registerScene(QStringLiteral("Dynamic"), QStringLiteral("DynamicTextView"),
                                [] { return new DynamicTextViewController; });
}
