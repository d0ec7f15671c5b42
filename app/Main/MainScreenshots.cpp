#include "MainScreenshots.h"

#include "Main/FYMainViewController.h"
#include "Main/MainViewController.h"
#include "Main/OLCallPresenter.h"

int OLRenderMainScreenshots(OrvaleFaceAppDelegate& delegate, UIWindow& window,
                            const std::function<bool(UIView*, const QString& name)>& save)
{
    int count = 0;
    window.setRootViewController(delegate.loginStory()->instantiateInitialViewController());
    delegate.showMainStory();
    if (FYMainViewController* home = delegate.mainViewController()) {
        count += save(&window, QStringLiteral("Main_homeShare"));
        home->btnBuddyListClicked();
        count += save(&window, QStringLiteral("Main_homeFamily"));
        home->btnShareClicked();
        home->callPresenter()->showDataWarning(QStringLiteral("80001"), true);
        count += save(&window, QStringLiteral("Main_3GWarning"));
        for (UIAlertView* a : UIAlertView::visibleAlerts())
            a->dismissWithClickedButtonIndex(0, false);
    }

    auto* tabs = new MainViewController;
    window.setRootViewController(tabs);
    count += save(&window, QStringLiteral("Main_tabProfileBar"));
    tabs->removeFloatingbar();
    if (FloatingBar* net = tabs->netInfoBar())
        net->setHidden(false); // as shown at status 8
    count += save(&window, QStringLiteral("Main_tabConnectionBar"));
    window.setRootViewController(nullptr);
    return count;
}
