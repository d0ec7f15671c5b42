#include "UIWebView.h"

#include <QCryptographicHash>
#include <QSslCertificate>
#include <QTimer>
#include <QWebEngineCertificateError>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

namespace {

UIWebPageFactory& pageFactory()
{
    static UIWebPageFactory factory;
    return factory;
}

QByteArray& trustedSha256()
{
    static QByteArray sha;
    return sha;
}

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

// Qt WebEngine's page with the view's veto on main-frame navigations and the one trusted certificate.
class VetoedPage : public QWebEnginePage {
public:
    VetoedPage(UIWebView* owner, QObject* parent) : QWebEnginePage(parent), m_owner(owner)
    {
        connect(this, &QWebEnginePage::certificateError, this, [](const QWebEngineCertificateError& error) {
            QWebEngineCertificateError e = error;
            const QList<QSslCertificate> chain = e.certificateChain();
            const QByteArray trusted = UIWebView::trustedCertificateSha256();
            if (!trusted.isEmpty() && !chain.isEmpty() && chain.first().digest(QCryptographicHash::Sha256) == trusted)
                e.acceptCertificate();
            else
                e.rejectCertificate();
        });
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        if (!isMainFrame || !m_owner)
            return true;
        return m_owner->pageWantsNavigation(url, navigationType(type));
    }

private:
    QPointer<UIWebView> m_owner;
};

// Page calls are never loaded: the view's delegate refuses them before they start; should one get this far, it
// fails here.
class RefusingSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override { job->fail(QWebEngineUrlRequestJob::RequestDenied); }
};

class UIWebEnginePage : public UIWebPage {
public:
    explicit UIWebEnginePage(UIWebView* owner) : m_view(new QWebEngineView(owner))
    {
        QWebEngineProfile* profile = QWebEngineProfile::defaultProfile();
        if (!profile->urlSchemeHandler("function"))
            profile->installUrlSchemeHandler("function", new RefusingSchemeHandler(profile));
        auto* page = new VetoedPage(owner, m_view);
        m_view->setPage(page);
        QPointer<UIWebView> guard(owner);
        QObject::connect(page, &QWebEnginePage::loadStarted, owner, [guard] {
            if (guard)
                guard->pageDidStartLoad();
        });
        QObject::connect(page, &QWebEnginePage::loadFinished, owner, [guard](bool ok) {
            if (guard)
                guard->pageDidFinishLoad(ok, ok ? QString() : QStringLiteral("the page did not load"));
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
        m_view->page()->runJavaScript(script, [guard, answer](const QVariant& value) {
            if (guard && answer)
                answer(value);
        });
    }

private:
    QWebEngineView* m_view;
};

} // namespace

UIWebView::UIWebView(const CGRect& frame) : UIView(frame)
{
    m_page = pageFactory() ? pageFactory()(this) : std::make_unique<UIWebEnginePage>(this);
}

UIWebView::~UIWebView() = default;

void UIWebView::setDelegate(UIWebViewDelegate* delegate, QObject* lifetime)
{
    m_delegate = delegate;
    m_delegateGuard = lifetime;
}

void UIWebView::loadRequest(const QUrl& url) { m_page->load(url); }
void UIWebView::reload() { m_page->reload(); }
void UIWebView::goBack() { m_page->goBack(); }
bool UIWebView::canGoBack() const { return m_page->canGoBack(); }
QUrl UIWebView::url() const { return m_page->url(); }
QString UIWebView::title() const { return m_page->title(); }

void UIWebView::evaluateJavaScript(const QString& script, std::function<void(const QVariant&)> answer)
{
    m_page->runScript(script, std::move(answer));
}

bool UIWebView::pageWantsNavigation(const QUrl& url, UIWebViewNavigationType type)
{
    UIWebViewDelegate* d = delegate();
    return !d || d->webViewShouldStartLoadWithRequest(this, url, type);
}

void UIWebView::pageDidStartLoad()
{
    if (UIWebViewDelegate* d = delegate())
        d->webViewDidStartLoad(this);
}

void UIWebView::pageDidFinishLoad(bool ok, const QString& error)
{
    if (UIWebViewDelegate* d = delegate()) {
        if (ok)
            d->webViewDidFinishLoad(this);
        else
            d->webViewDidFailLoadWithError(this, error);
    }
}

void UIWebView::layoutSubviews()
{
    UIView::layoutSubviews();
    if (QWidget* w = m_page->widget())
        w->setGeometry(rect());
}

void UIWebView::setPageFactory(UIWebPageFactory factory) { pageFactory() = std::move(factory); }
void UIWebView::setTrustedCertificateSha256(const QByteArray& sha256) { trustedSha256() = sha256; }
QByteArray UIWebView::trustedCertificateSha256() { return trustedSha256(); }

void UIWebView::registerSchemes()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // Calls from pages to the application: a path scheme the engine never loads (the delegate refuses it).
    QWebEngineUrlScheme scheme("function");
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    QWebEngineUrlScheme::registerScheme(scheme);
}

void contentHeight(UIWebView* webView, std::function<void(float)> answer)
{
    if (!webView) {
        answer(0);
        return;
    }
    webView->evaluateJavaScript(QStringLiteral("document.body.offsetHeight + document.body.offsetTop;"),
                                [answer](const QVariant& value) {
                                    bool ok = false;
                                    const float h = value.toFloat(&ok);
                                    answer(ok ? h : 0.0f);
                                });
}

// --- UIScriptedWebPage

void UIScriptedWebPage::load(const QUrl& url)
{
    m_loads.append(url);
    m_pending = url;
    m_owner->pageDidStartLoad();
}

void UIScriptedWebPage::reload()
{
    ++m_reloads;
    if (!m_history.isEmpty()) {
        m_pending = m_history.takeLast();
        m_owner->pageDidStartLoad();
    }
}

void UIScriptedWebPage::goBack()
{
    if (m_history.size() < 2)
        return;
    m_history.removeLast();
    m_pending = m_history.takeLast();
    m_owner->pageDidStartLoad();
    finishLoad(true, m_title);
}

void UIScriptedWebPage::runScript(const QString& script, std::function<void(const QVariant&)> answer)
{
    m_scripts.append(script);
    QVariant value = m_answers.value(script);
    if (!value.isValid() && script.trimmed() == QStringLiteral("document.title"))
        value = m_title;
    // Answers come later, as the browser engine's do.
    QTimer::singleShot(0, m_owner, [answer, value] {
        if (answer)
            answer(value);
    });
}

void UIScriptedWebPage::followLink(const QUrl& url)
{
    if (m_owner->pageWantsNavigation(url, UIWebViewNavigationTypeLinkClicked))
        load(url);
}

void UIScriptedWebPage::finishLoad(bool ok, const QString& title)
{
    if (ok && !m_pending.isEmpty()) {
        m_history.append(m_pending);
        m_title = title;
    }
    m_pending = QUrl();
    m_owner->pageDidFinishLoad(ok, ok ? QString() : QStringLiteral("the page did not load"));
}

// --- UIScriptedWebPages

namespace {
UIWebPageFactory& savedFactory()
{
    static UIWebPageFactory saved;
    return saved;
}
} // namespace

UIScriptedWebPages::UIScriptedWebPages()
{
    savedFactory() = pageFactory();
    pageFactory() = [](UIWebView* owner) { return std::make_unique<UIScriptedWebPage>(owner); };
}

UIScriptedWebPages::~UIScriptedWebPages() { pageFactory() = std::move(savedFactory()); }
