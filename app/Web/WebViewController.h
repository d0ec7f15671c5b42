#pragma once
// The in-app web page (scene "WebView" of "WebView", inside "WebViewNavigation" when presented): opens webUrl with
// the platform marker (and the login token on a service page, see OLWebBridge.h), shows the waiting overlay while
// a page loads (3 seconds at most), takes the page's title when none was given, and lets a service page call a
// fixed set of application actions through "function:" navigations, which are never loaded. A page outside the
// service (a user's link, plain http) gets no token and its calls are logged and dropped.
#include "Common/BaseViewController.h"
#include "web/UIWebView.h"

class WebViewController : public BaseUIViewController, public UIWebViewDelegate {
    Q_OBJECT
    Q_PROPERTY(QString webUrl READ webUrl WRITE setWebUrl)
    Q_PROPERTY(QString navigationTtile READ navigationTtile WRITE setNavigationTtile)
public:
    WebViewController();
    ~WebViewController() override;

    QString webUrl() const { return m_webUrl; }
    void setWebUrl(const QString& url) { m_webUrl = url; }
    QString navigationTtile() const { return m_navigationTtile; }
    // Also the navigation item's title.
    void setNavigationTtile(const QString& title);
    bool showShareButton() const { return m_showShareButton; }
    UIWebView* webView() const { return m_webView; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void btnGoBackClicked();
    void btnShareClicked() {}

    // UIWebViewDelegate.
    void webViewDidStartLoad(UIWebView* webView) override;
    void webViewDidFinishLoad(UIWebView* webView) override;
    void webViewDidFailLoadWithError(UIWebView* webView, const QString& error) override;
    bool webViewShouldStartLoadWithRequest(UIWebView* webView, const QUrl& url, UIWebViewNavigationType type) override;

    // The video share of "ShareVideo:": nothing is shared in this application; the last request is kept so that
    // it can be read back.
    struct VideoShare {
        QString videoUrl;
        QString webUrl;
        bool hasThumb = false;
    };
    void Share(const QString& videoUrl, const QString& webUrl, const UIImage& thumbImage);
    VideoShare lastVideoShare() const { return m_lastShare; }
    // Calls from pages outside the service, dropped (and logged) so far.
    int droppedBridgeCalls() const { return m_droppedCalls; }

    // The hosts whose https pages get the token and may call the bridge (the service's, from its configuration).
    static QStringList serviceHosts();

private:
    void runBridgeAction(const QString& action, const QStringList& arguments);
    void InviteBuddy();
    void ShareVideo(const QStringList& arguments);

    QString m_webUrl;
    QString m_navigationTtile;
    bool m_showShareButton = true;
    bool m_loadedOnce = false;
    UIWebView* m_webView = nullptr;
    quint64 m_thumbLoad = 0;
    int m_droppedCalls = 0;
    VideoShare m_lastShare;
};
