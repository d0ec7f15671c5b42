/*
 * Runs a web view whose delegate callbacks drive the waiting overlay, the title and the bridge.
 * viewDidLoad builds the final address and starts the load; the finish callback marks the page as
 * loaded, which lets later appearances reload it. Each navigation passes through
 * webViewShouldStartLoadWithRequest, which lets ordinary addresses through and turns bridge calls
 * into queued actions. Work that ends later holds a QPointer to the controller, since the screen
 * may be gone by then.
 */
#include "WebViewController.h"

#include "Base/OLFactory.h"
#include "Base/OLLog.h"
#include "Common/OLStyle.h"
#include "Manager/OLConfigManager.h"
#include "Manager/OLLoginManager.h"
#include "OLWebBridge.h"
#include "OrvaleFaceAppDelegate.h"
#include "Utils/OLAppInfo.h"
#include "Utils/OLServerConfig.h"
#include "Web/WebStyle.h"
#include "uikit/UIKit.h"
#include "uikit/UIWebImage.h"

#include <QTimer>

namespace {
constexpr NSTimeInterval kWaitingAtMost = 3.0;
} // namespace

WebViewController::WebViewController() = default;

WebViewController::~WebViewController()
{
    // Zero means that no thumbnail load was recorded.
    if (m_thumbLoad)
        UIWebImageManager::sharedManager()->cancel(m_thumbLoad);
}

// The list is built anew at each call, for the first address as well as for each bridge check.
// Without a configuration manager it rests on the configuration address alone.
QStringList WebViewController::serviceHosts()
{
    QStringList values;
    if (OLConfigManager* config = OLFactory::GetInstance()->configManager()) {
        values << config->serverConfig().stringValue(QStringLiteral("http-server"))
               << config->serverConfig().stringValue(QStringLiteral("https-server"));
    }
    return OLServiceHosts(OLServerConfig::configAddress(), values);
}

void WebViewController::setNavigationTtile(const QString& title)
{
    m_navigationTtile = title;
    navigationItem()->setTitle(title);
}

void WebViewController::viewDidLoad()
{
    BaseUIViewController::viewDidLoad();
    m_showShareButton = false;
    view()->setBackgroundColor(WebStyle::pageBackground());
    m_webView = new UIWebView(view()->bounds());
    m_webView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_webView->setDelegate(this, this);
    view()->addSubview(m_webView);
    if (!m_navigationTtile.isEmpty())
        navigationItem()->setTitle(m_navigationTtile);

    // The back button walks the page's history first, then leaves the screen.
    UIButton* back = OLStyleBackButton();
    back->addTarget(this, [this](UIControl*) { btnGoBackClicked(); }, UIControlEventTouchUpInside);
    navigationItem()->setLeftBarButtonItem(new UIBarButtonItem(back));

    OLLoginManager* login = OLFactory::GetInstance()->loginManager();
    const bool loggedIn = login && login->currentLoginStatus() == OLLoginStatus::LoggedIn;
    // A null token stands for "not signed in" and keeps the parameter out of the address. A
    // signed-in user's null token is swapped for a non-null string, so a service page still gets
    // the parameter.
    const QString token = loggedIn ? (login->token().isNull() ? QStringLiteral("") : login->token()) : QString();
    const QUrl address = OLWebPageAddress(m_webUrl, token, serviceHosts());
    // From here webUrl() returns the completed address, including what was added to it. A later
    // setWebUrl changes the stored text but loads nothing, so the address must be set before the
    // view loads.
    m_webUrl = address.toString(QUrl::FullyEncoded);
    m_webView->loadRequest(address);
}

void WebViewController::viewWillAppear(bool animated)
{
    BaseUIViewController::viewWillAppear(animated);
    if (navigationController())
        navigationController()->setNavigationBarHidden(false, animated);
    // Fresh content each time the page comes back on screen; the first appearance follows the first load.
    if (m_loadedOnce && m_webView)
        m_webView->reload();
}

void WebViewController::btnGoBackClicked()
{
    if (m_webView && m_webView->canGoBack()) {
        m_webView->goBack();
        return;
    }
    UINavigationController* nav = navigationController();
    if (!nav)
        return;
    // With one controller on the stack there is nothing to pop, so the whole navigation is
    // dismissed.
    if (nav->viewControllers().size() <= 1)
        nav->dismissViewControllerAnimated(true);
    else
        nav->popViewControllerAnimated(true);
}

void WebViewController::webViewDidStartLoad(UIWebView*)
{
    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    if (!app)
        return;
    app->showWaiting(this, QStringLiteral(""));
    QPointer<WebViewController> self(this);
    // Takes the overlay away after 3 seconds even if the page is still loading; the load itself
    // goes on.
    performBlock(this, [self] {
        if (self && OrvaleFaceAppDelegate::shared())
            OrvaleFaceAppDelegate::shared()->hideWaiting(self);
    }, kWaitingAtMost);
}

void WebViewController::webViewDidFinishLoad(UIWebView* webView)
{
    // Set on success alone: if the first load fails, coming back to the screen does not reload.
    m_loadedOnce = true;
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared())
        app->hideWaiting(this);
    // A title that was given, or taken from an earlier page, stays while the user follows links.
    if (!m_navigationTtile.isEmpty())
        return;
    QPointer<WebViewController> self(this);
    // The script's answer arrives through a callback, so the title is checked again there: one set
    // in the meantime wins.
    webView->evaluateJavaScript(QStringLiteral("document.title"), [self](const QVariant& title) {
        if (self && self->m_navigationTtile.isEmpty())
            self->setNavigationTtile(title.toString());
    });
}

void WebViewController::webViewDidFailLoadWithError(UIWebView*, const QString&)
{
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared())
        app->hideWaiting(this);
}

bool WebViewController::webViewShouldStartLoadWithRequest(UIWebView* webView, const QUrl& url, UIWebViewNavigationType)
{
    // The fully encoded form keeps the separator as "%7C%7C%7C", the text the parser splits at.
    const std::optional<OLWebBridgeCall> call = OLParseWebBridgeCall(url.toString(QUrl::FullyEncoded));
    if (!call)
        return true;
    // Only the service's own pages may act in the application; anyone else's call is dropped.
    if (!OLIsServicePage(webView->url(), serviceHosts())) {
        // The check above looks at the page now in the web view, not at the requested "function:"
        // address, which has no host to compare.
        ++m_droppedCalls;
        OLLog(OLLogLevelInfo, QStringLiteral("bridge call %1 from a page outside the service dropped").arg(call->action));
        return false;
    }
    QPointer<WebViewController> self(this);
    const OLWebBridgeCall c = *call;
    // Queued so that the web view gets its answer before the action runs, as an action may bring
    // up another screen. The call is captured by value because the local one ends with this
    // method.
    QTimer::singleShot(0, this, [self, c] {
        if (self)
            self->runBridgeAction(c.action, c.arguments);
    });
    return false;
}

void WebViewController::runBridgeAction(const QString& action, const QStringList& arguments)
{
    if (action == QStringLiteral("InviteBuddy"))
        InviteBuddy();
    else if (action == QStringLiteral("ShareVideo:"))
        ShareVideo(arguments);
    // "OnShareVideo:", "OnTakeVideo:" and "TakePart" are known and do nothing; any other name is ignored.
}

void WebViewController::InviteBuddy()
{
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared())
        app->showMayKnownRelatives(this);
}

void WebViewController::ShareVideo(const QStringList& arguments)
{
    // Exactly two arguments are needed, the video's address and then the thumbnail's:
    // "V%7C%7C%7CT" passes, while "V" alone or three parts are logged and ignored.
    if (arguments.size() != 2) {
        OLLog(OLLogLevelInfo, QStringLiteral("Error params :%1").arg(arguments.join(QStringLiteral(", "))));
        return;
    }
    const QString video = arguments.at(0);
    // A new share replaces a pending one, so m_thumbLoad holds the newest load, the one the
    // destructor cancels.
    if (m_thumbLoad)
        UIWebImageManager::sharedManager()->cancel(m_thumbLoad);
    QPointer<WebViewController> self(this);
    m_thumbLoad = UIWebImageManager::sharedManager()->loadImageWithURL(
        QUrl(arguments.at(1)), UIWebImageOptionsNone, nullptr, [self, video](const UIImage& image, const QString&, UIImageCacheType) {
            if (!self)
                return;
            // Cleared first, as the load has ended and there is nothing left to cancel.
            self->m_thumbLoad = 0;
            self->Share(video, video, image);
        });
}

void WebViewController::Share(const QString& videoUrl, const QString& webUrl, const UIImage& thumbImage)
{
    // A null image still records the share, with hasThumb false.
    m_lastShare = {videoUrl, webUrl, !thumbImage.isNull()};
}
