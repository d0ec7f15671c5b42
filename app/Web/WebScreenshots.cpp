#include "WebScreenshots.h"

#include "Common/commentHeadView.h"
#include "Helper/OLPersistentHelper.h"
#include "Login/RecommendVController.h"
#include "Main/FYMainViewController.h"
#include "WebViewController.h"

#include "ServiceScreenshots.h"

#include <QDir>
#include <QUrl>

namespace {
// WEB on a navigation stack as WINDOW's root, opening PAGE; answers whether it loaded in time (its title came, and a
// moment for its first frames).
bool showPage(WebViewController* web, UIWindow& window, const QString& page)
{
    if (!page.isEmpty())
        web->setWebUrl(page);
    window.setRootViewController(new UINavigationController(web));
    window.makeKeyAndVisible();
    if (page.isEmpty() || !OLScreenshotSpinUntil([web] { return !web->navigationTtile().isEmpty(); }, 30000))
        return false;
    OLScreenshotSpinUntil([] { return false; }, 1500); // the first frames
    return true;
}

// The service's activity page OL_SCREENSHOT_WEB_PAGE names, or none.
QString activityPage() { return qEnvironmentVariable("OL_SCREENSHOT_WEB_PAGE"); }

// A page of our own for the in-app page's scene when no service page is given.
QString samplePage() { return QUrl::fromLocalFile(QDir(OLPersistentHelper::resourcePath()).filePath(QStringLiteral("web/sample.html"))).toString(); }
} // namespace

int OLRenderWebScreenshots(OrvaleFaceAppDelegate& delegate, UIWindow& window,
                           const std::function<bool(UIView*, const QString& name)>& save)
{
    int count = 0;
    // The address-book step as the login flow shows it.
    auto* recommend = qobject_cast<RecommendVController*>(
        delegate.loginStory()->instantiateViewControllerWithIdentifier(QStringLiteral("Recommend")));
    if (recommend) {
        window.setRootViewController(new UINavigationController(recommend));
        count += save(&window, QStringLiteral("Login_recommendStep"));
    }

    // The area header above a list.
    auto* list = new UIViewController;
    window.setRootViewController(new UINavigationController(list));
    list->setTitle(QStringLiteral("附近的人"));
    commentHeadView* head = commentHeadView::createView(QStringLiteral("看看附近有哪些亲友"));
    head->setFrame(CGRect(0, 0, list->view()->bounds().width(), commentHeadView::kHeight));
    // Without a signed-in user's area, a sample one.
    if (head->lbArea()->text().trimmed().isEmpty())
        head->lbArea()->setText(QStringLiteral("上海 浦东新区"));
    list->view()->addSubview(head);
    count += save(&window, QStringLiteral("Common_areaHeader"));

    if (!activityPage().isEmpty() && showPage(new WebViewController, window, activityPage()))
        count += save(&window, QStringLiteral("Web_activityPage"));
    window.setRootViewController(nullptr);
    return count;
}

bool OLShowWebScene(UIViewController* made, UIWindow& window)
{
    auto* web = qobject_cast<WebViewController*>(made);
    if (!web)
        return false;
    showPage(web, window, activityPage().isEmpty() ? samplePage() : activityPage());
    return true;
}
