/*
 * Drives the real home and tab screens through a fixed series of states, hands each to the save
 * callback and adds up what it returns. The home part runs only if the delegate has a home
 * controller after showMainStory; the tab part runs in either case. Both work on the caller's
 * window and the current account, so state is changed and put back in place and the order of steps
 * matters.
 */
#include "MainScreenshots.h"

#include "Main/FYMainViewController.h"
#include "Main/MainViewController.h"
#include "Main/OLCallPresenter.h"
#include "Share/ShareViewController.h"

#include "Base/OLFactory.h"
#include "Manager/Model/OLAccount.h"
#include "Manager/OLAccountManager.h"

int OLRenderMainScreenshots(OrvaleFaceAppDelegate& delegate, UIWindow& window,
                            const std::function<bool(UIView*, const QString& name)>& save)
{
    int count = 0;
    window.setRootViewController(delegate.loginStory()->instantiateInitialViewController());
    delegate.showMainStory();
    if (FYMainViewController* home = delegate.mainViewController()) {
        count += save(&window, QStringLiteral("Main_homeShare"));
        // The share page's message box with the account's entries.
        if (auto* share = qobject_cast<ShareViewController*>(home->shareListController())) {
            share->btnMessageClicked();
            count += save(&window, QStringLiteral("Main_homeShare_messagebox"));
            share->btnAnonymClicked();
        }
        home->btnBuddyListClicked();
        count += save(&window, QStringLiteral("Main_homeFamily"));
        home->btnShareClicked();
        home->callPresenter()->showDataWarning(QStringLiteral("80001"), true);
        count += save(&window, QStringLiteral("Main_3GWarning"));
        // Closes every alert before the next root is set, so that the warning does not carry over
        // into the tab pictures.
        for (UIAlertView* a : UIAlertView::visibleAlerts())
            a->dismissWithClickedButtonIndex(0, false);
    }

    // The profile bar shows for an account without a name: a signed-in user's name is left out while it is drawn.
    OLAccountManager* accounts = OLFactory::GetInstance()->accountManager();
    const OLAccountPtr account = accounts ? accounts->account() : nullptr;
    const QString name = account ? account->name() : QString();
    // With an empty name addFloatingBar gets past its early return.
    if (account)
        account->setName(QString());
    auto* tabs = new MainViewController;
    window.setRootViewController(tabs);
    tabs->addFloatingBar();
    count += save(&window, QStringLiteral("Main_tabProfileBar"));
    if (account)
        account->setName(name);
    tabs->removeFloatingbar();
    if (FloatingBar* net = tabs->netInfoBar())
        net->setHidden(false); // as shown at status 8
    // setHidden moves nothing by itself; this pass makes the tabs' inset count the connection bar.
    tabs->layoutFloatingBars();
    count += save(&window, QStringLiteral("Main_tabConnectionBar"));
    window.setRootViewController(nullptr);
    return count;
}
