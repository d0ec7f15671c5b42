/*
 * Puts login screens into a window for pictures and for display on their own. One function walks
 * through fixed states, calling the given save function after each; the other asks the login
 * manager for a picture code and shows the code screen with it. That request is asynchronous, so a
 * small helper keeps the event loop turning until the answer, and later the image, is there.
 */
#include "LoginScreenshots.h"

#include "Login/IntroduceViewController.h"
#include "Login/PicVertifyViewController.h"
#include "Base/OLFactory.h"
#include "Manager/Model/OLLoginRecords.h"
#include "Manager/OLLoginManager.h"
#include "Main/FYMainViewController.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

int OLRenderLoginScreenshots(OrvaleFaceAppDelegate& delegate, UIWindow& window,
                             const std::function<bool(UIView*, const QString& name)>& save)
{
    // SAVE answers a bool, which adds 1 for a written picture and 0 for a failed one.
    int count = 0;
    // The pop-up a feature opens over the home screen.
    window.setRootViewController(delegate.loginStory()->instantiateInitialViewController());
    delegate.showMainStory();
    // Without a home screen this picture is skipped and the others are still made, so at most four
    // are counted.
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
    // Alerts are closed without animation so that none stays up after the last picture.
    for (UIAlertView* a : UIAlertView::visibleAlerts())
        a->dismissWithClickedButtonIndex(0, false);
    return count;
}

namespace {
// Runs the event loop until DONE holds or ten seconds have passed; answers DONE.
bool runUntil(const std::function<bool()>& done)
{
    QDeadlineTimer deadline(10000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The condition is tested once more, so one that became true in the last round of events still
    // counts after the deadline.
    return done();
}
} // namespace

bool OLShowLoginScene(UIViewController* made, UIWindow& window)
{
    auto* figure = qobject_cast<PicVertifyViewController*>(made);
    OLLoginManager* login = OLFactory::GetInstance()->loginManager();
    if (!figure || !login)
        return false;
    QString address;
    // Kept apart from the address so that a refusal ends the wait too: ANSWERED is then true, the
    // address is still empty, and the function answers false without using up the ten seconds.
    bool answered = false;
    if (!login->asyncGetPictureCode(OLAsyncCallback([&](const OLAsyncResult& r) {
            if (const auto picture = r.result().value<OLGetPictureCodeResultPtr>(); r.successed() && picture)
                address = picture->picturePath();
            answered = true;
        }),
                                    nullptr)
        || !runUntil([&] { return answered; }) || address.isEmpty())
        return false;
    figure->setPicUrl(address);
    window.setRootViewController(new UINavigationController(figure));
    window.makeKeyAndVisible();
    // The outcome of this wait is ignored: if the image has not come after ten seconds, the screen
    // is already up and the answer is still true.
    runUntil([&] { return !figure->picCode()->image().isNull(); });
    return true;
}
