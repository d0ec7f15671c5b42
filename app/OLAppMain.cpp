#include "OLAppMain.h"

#include "Common/BaseViewController.h"
#include "Login/LoginScreenshots.h"
#include "Main/FYMainViewController.h"
#include "Main/OLStoryboards.h"

#include <QApplication>
#include <QDir>
#include <QFont>

void OLSetUpApplicationLook()
{
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(17);
    QApplication::setFont(font);
    UIImage::addResourceFolder(QStringLiteral(OL_RESOURCES_DIR) + QStringLiteral("/images"));
    UIImage::addResourceFolder(QCoreApplication::applicationDirPath() + QStringLiteral("/resources/images"));
    OLInstallBarItemSpacing();
}

OrvaleFaceAppDelegate* OLStartApplication(const QVariantMap& launchOptions)
{
    OLRegisterStoryboards();
    auto* delegate = new OrvaleFaceAppDelegate;
    UIApplication* app = UIApplication::sharedApplication();
    app->setDelegate(delegate);
    auto* window = new UIWindow;
    delegate->setWindow(window);
    // The launch brings the registry up first: the entry screen signs in again with the stored account as it loads.
    app->launch(launchOptions);
    window->setRootViewController(delegate->loginStory()->instantiateInitialViewController());
    window->makeKeyAndVisible();
    return delegate;
}

namespace {
bool save(UIView* view, const QString& path)
{
    view->layoutTreeIfNeeded();
    QCoreApplication::processEvents();
    view->layoutTreeIfNeeded();
    return view->grab().save(path, "PNG");
}
} // namespace

int OLRenderScreenshots(const QString& folder)
{
    QDir().mkpath(folder);
    OLRegisterStoryboards();
    UIView::setAnimationsCompleteImmediately(true);
    int count = 0;
    for (const QString& board : UIStoryboard::storyboardNames()) {
        UIStoryboardPtr sb = UIStoryboard::storyboardWithName(board);
        for (const QString& scene : UIStoryboard::sceneIdentifiers(board)) {
            UIWindow window;
            UIViewController* vc = sb->instantiateViewControllerWithIdentifier(scene);
            // A screen that is not a container is shown the way it is opened: on a navigation stack.
            if (!qobject_cast<UINavigationController*>(vc) && !qobject_cast<UITabBarController*>(vc))
                vc = new UINavigationController(vc);
            window.setRootViewController(vc);
            window.makeKeyAndVisible();
            count += save(&window, QStringLiteral("%1/%2_%3.png").arg(folder, board, scene));
        }
    }
    // Shell states: the home root with the waiting overlay, an alert and an action sheet.
    OrvaleFaceAppDelegate delegate;
    UIWindow window;
    delegate.setWindow(&window);
    window.setRootViewController(delegate.loginStory()->instantiateInitialViewController());
    window.makeKeyAndVisible();
    delegate.showMainStory();
    UIViewController* home = delegate.mainViewController();
    delegate.showWaiting(home, QStringLiteral("注销中..."));
    count += save(&window, folder + QStringLiteral("/Shell_waiting.png"));
    delegate.hideWaiting(home);
    delegate.showAlert(home, QStringLiteral("网络无法连接，请稍后再试"));
    count += save(&window, folder + QStringLiteral("/Shell_alert.png"));
    for (UIAlertView* a : UIAlertView::visibleAlerts())
        a->dismissWithClickedButtonIndex(0, false);
    auto* sheet = new UIActionSheet(QString(), nullptr, QStringLiteral("取消"), QString(),
                                    {QStringLiteral("分享到微信朋友圈"), QStringLiteral("分享给微信好友"), QStringLiteral("分享到我的群")});
    sheet->showInView(home->view());
    count += save(&window, folder + QStringLiteral("/Shell_actionsheet.png"));
    sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex(), false);
    makeToast(home->view(), QStringLiteral("您不属于该群成员"), 1.5, QStringLiteral("bottom"));
    count += save(&window, folder + QStringLiteral("/Shell_toast.png"));
    count += OLRenderLoginScreenshots(delegate, window, [&folder](UIView* v, const QString& name) {
        return save(v, QStringLiteral("%1/%2.png").arg(folder, name));
    });
    window.setRootViewController(nullptr);
    return count;
}
