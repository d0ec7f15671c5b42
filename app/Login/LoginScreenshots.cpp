#include "LoginScreenshots.h"

#include "Login/IntroduceViewController.h"
#include "Main/FYMainViewController.h"

int OLRenderLoginScreenshots(OrvaleFaceAppDelegate& delegate, UIWindow& window,
                             const std::function<bool(UIView*, const QString& name)>& save)
{
    int count = 0;
    // The pop-up a feature opens over the home screen.
    window.setRootViewController(delegate.loginStory()->instantiateInitialViewController());
    delegate.showMainStory();
    if (UIViewController* home = delegate.mainViewController()) {
        delegate.tryLogin(home, QStringLiteral("登录后就可以发起聊天进行对话啦"), QStringLiteral("login_icon_share_anoynm"), nullptr);
        count += save(&window, QStringLiteral("Login_popOverHome"));
        if (UIViewController* pop = delegate.logVC())
            pop->view()->removeFromSuperview();
    }

    // The entry view and the welcome pages, as the window's root.
    auto* entry = new IntroduceViewController;
    window.setRootViewController(entry);
    count += save(&window, QStringLiteral("Login_entryView"));
    auto* welcome = new IntroduceViewController;
    window.setRootViewController(welcome);
    welcome->viewWelcome()->setHidden(false);
    count += save(&window, QStringLiteral("Login_welcomePages"));

    // The login screen after a refused password.
    window.setRootViewController(delegate.loginStory()->instantiateViewControllerWithIdentifier(QStringLiteral("LoginNavigation")));
    delegate.showAlert(window.rootViewController(), QStringLiteral("哎，密码好像不对吧?"));
    count += save(&window, QStringLiteral("Login_wrongPassword"));
    for (UIAlertView* a : UIAlertView::visibleAlerts())
        a->dismissWithClickedButtonIndex(0, false);
    return count;
}
