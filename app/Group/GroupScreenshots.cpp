#include "GroupScreenshots.h"

#include "uikit/UIKit.h"

int OLRenderGroupScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save)
{
    int count = 0;
    // Groups: the tab, lists, creation, details and members.

    // The quiz: questions, results, sharing, answers and rankings.

    (void)window;
    (void)save;
    return count;
}
