// Qt WebEngine's page with the view's veto on main-frame navigations and the one trusted certificate.
#include "web/UIWebPage.h"

#include <QCryptographicHash>
#include <QPointer>
#include <QSslCertificate>
#include <QWebEngineCertificateError>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

#include <type_traits>

namespace {

// Types without a case of their own, such as redirects and typed addresses, arrive as
// UIWebViewNavigationTypeOther. UIWebViewNavigationTypeFormResubmitted is never returned here.
UIWebViewNavigationType navigationType(QWebEnginePage::NavigationType type)
{
    switch (type) {
    case QWebEnginePage::NavigationTypeLinkClicked: return UIWebViewNavigationTypeLinkClicked;
    case QWebEnginePage::NavigationTypeFormSubmitted: return UIWebViewNavigationTypeFormSubmitted;
    case QWebEnginePage::NavigationTypeBackForward: return UIWebViewNavigationTypeBackForward;
    case QWebEnginePage::NavigationTypeReload: return UIWebViewNavigationTypeReload;
    default: return UIWebViewNavigationTypeOther;
    }
}

// Calls from pages to the application: a path scheme the engine never loads (the delegate refuses it). Registered
// as the module is loaded, which is before the browser engine starts (its first page).
const bool g_schemesRegistered = [] {
    QWebEngineUrlScheme scheme("function");
    // Path syntax means the address has no host part: everything after "function:" is the path.
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    QWebEngineUrlScheme::registerScheme(scheme);
    return true;
}();

// Puts two decisions of the engine to the host: whether a main-frame navigation may start, and
// whether a certificate error is overlooked. Both are answered during the engine's call, so the
// host's functions must return their result directly.
class VetoedPage : public QWebEnginePage {
public:
    VetoedPage(const UIWebPageHost& host, QObject* parent) : QWebEnginePage(parent), m_host(host), m_parent(host.parent)
    {
        connect(this, &QWebEnginePage::certificateError, this, [this](const QWebEngineCertificateError& error) {
            // The signal delivers a const reference, while accepting and rejecting need a
            // non-const object; the copy acts on the same error.
            QWebEngineCertificateError e = error;
            const QList<QSslCertificate> chain = e.certificateChain();
            const QByteArray trusted = m_host.trustedCertificateSha256 ? m_host.trustedCertificateSha256() : QByteArray();
            // The chain starts with the server's own certificate, so the digest must be that one's
            // and not its issuer's. If no digest is set or the chain is empty, the certificate is
            // rejected.
            if (!trusted.isEmpty() && !chain.isEmpty() && chain.first().digest(QCryptographicHash::Sha256) == trusted)
                e.acceptCertificate();
            else
                e.rejectCertificate();
        });
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        // Subframes load without being asked about. The parent is checked before the call because
        // wantsNavigation uses the view through a bare pointer.
        if (!isMainFrame || !m_parent || !m_host.wantsNavigation)
            return true;
        return m_host.wantsNavigation(url, navigationType(type));
    }

private:
    // A copy, because the caller's host is a local variable that ends soon after the page is made.
    UIWebPageHost m_host;
    QPointer<QWidget> m_parent;
};

// Page calls are never loaded: the view's delegate refuses them before they start; should one get this far, it
// fails here.
class RefusingSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override { job->fail(QWebEngineUrlRequestJob::RequestDenied); }
};

// Wraps a QWebEngineView that belongs to the host's parent widget, so destroying this object does
// not delete it. The methods use m_view without a check and may be called only while that parent
// lives.
class UIWebEnginePage : public UIWebPage {
public:
    explicit UIWebEnginePage(const UIWebPageHost& host) : m_view(new QWebEngineView(host.parent))
    {
        QWebEngineProfile* profile = QWebEngineProfile::defaultProfile();
        // The default profile is shared by all pages made here, so the first one installs the
        // handler and later ones find it. Qt does not take ownership of a handler, hence the
        // profile as its parent.
        if (!profile->urlSchemeHandler("function"))
            profile->installUrlSchemeHandler("function", new RefusingSchemeHandler(profile));
        auto* page = new VetoedPage(host, m_view);
        // Must come before the first load, which would otherwise run in the view's default page,
        // without the veto or the certificate check.
        m_view->setPage(page);
        // The view's reports stop with the view's widget (the parent), which owns this page's widget.
        QObject::connect(page, &QWebEnginePage::loadStarted, host.parent, [report = host.didStartLoad] {
            if (report)
                report();
        });
        QObject::connect(page, &QWebEnginePage::loadFinished, host.parent, [report = host.didFinishLoad](bool ok) {
            if (report)
                report(ok, ok ? QString() : QStringLiteral("the page did not load"));
        });
    }
    QWidget* widget() override { return m_view; }
    void load(const QUrl& url) override { m_view->load(url); }
    void reload() override { m_view->reload(); }
    void goBack() override { m_view->back(); }
    bool canGoBack() const override { return m_view->history()->canGoBack(); }
    QUrl url() const override { return m_view->url(); }
    QString title() const override { return m_view->title(); }
    void runScript(const QString& script, std::function<void(const QVariant&)> answer) override
    {
        QPointer<QWebEngineView> guard(m_view);
        // The script runs in another process and its value comes back later. If the widget is gone
        // by then, the answer is dropped, so callers cannot count on being called.
        m_view->page()->runJavaScript(script, [guard, answer](const QVariant& value) {
            if (guard && answer)
                answer(value);
        });
    }

private:
    QPointer<QWebEngineView> m_view;
};

} // namespace

// C linkage keeps the symbol's name unmangled, so it can be looked up as kUIWebEnginePageEntry.
extern "C" UIWebPage* olwebengine_make_page(const UIWebPageHost& host)
{
    // The loading side casts the symbol to this type unchecked, so a changed signature has to stop
    // the build here.
    static_assert(std::is_same_v<decltype(&olwebengine_make_page), UIWebEnginePageEntry>);
    return new UIWebEnginePage(host);
}
