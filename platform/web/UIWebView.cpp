/*
 * Connects a web view to the page behind it: calls on the view go down to the page, and the page's
 * reports come back up to the delegate. The page is chosen once, in the view's constructor, so a
 * factory must be installed before the view is made. The factory and the accepted certificate's
 * digest are shared by the whole process. The scripted page replaces the engine in tests by
 * swapping that factory, and a load there stays pending until finishLoad is called.
 */
#include "UIWebView.h"

#include "module/OLModule.h"

#include <QTimer>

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

// The page of a view when the browser engine's module cannot be loaded: it shows nothing, and every load starts
// and fails on the next pass with the reason.
class UnavailablePage : public UIWebPage {
public:
    explicit UnavailablePage(UIWebView* owner) : m_owner(owner) {}
    QWidget* widget() override { return nullptr; }
    void load(const QUrl&) override { fail(); }
    void reload() override { fail(); }
    void goBack() override {}
    bool canGoBack() const override { return false; }
    QUrl url() const override { return {}; }
    QString title() const override { return {}; }
    void runScript(const QString&, std::function<void(const QVariant&)> answer) override
    {
        // The view is the timer's context, so the answer is dropped if the view goes first.
        // Otherwise the caller still gets an invalid value and is not left waiting.
        QTimer::singleShot(0, m_owner, [answer] {
            if (answer)
                answer(QVariant());
        });
    }

private:
    void fail()
    {
        // Deferring lets loadRequest return before the delegate hears anything, and the delegate
        // sees a start before the failure, as with a real load.
        QTimer::singleShot(0, m_owner, [owner = m_owner] {
            owner->pageDidStartLoad();
            owner->pageDidFinishLoad(false, QStringLiteral("the browser engine is not available"));
        });
    }
    UIWebView* m_owner;
};

// Qt WebEngine's page, from its module (loaded by the first call).
std::unique_ptr<UIWebPage> browserEnginePage(UIWebView* owner)
{
    const auto make = reinterpret_cast<UIWebEnginePageEntry>(ol::moduleEntry(kUIWebEngineModule, kUIWebEnginePageEntry));
    if (!make)
        return std::make_unique<UnavailablePage>(owner);
    UIWebPageHost host;
    host.parent = owner;
    // These functions hold the view as a bare pointer, so the page must not call them once the
    // view is gone.
    host.wantsNavigation = [owner](const QUrl& url, UIWebViewNavigationType type) {
        return owner->pageWantsNavigation(url, type);
    };
    host.didStartLoad = [owner] { owner->pageDidStartLoad(); };
    host.didFinishLoad = [owner](bool ok, const QString& error) { owner->pageDidFinishLoad(ok, error); };
    // The function is passed, not its present value, so a digest set later still counts for pages
    // already made.
    host.trustedCertificateSha256 = &UIWebView::trustedCertificateSha256;
    return std::unique_ptr<UIWebPage>(make(host));
}

} // namespace

UIWebView::UIWebView(const CGRect& frame) : UIView(frame)
{
    // No delegate is set yet, so a report made while the page is being built reaches nobody and a
    // navigation is allowed.
    m_page = pageFactory() ? pageFactory()(this) : browserEnginePage(this);
}

// Members are destroyed before the base class, so the page object goes first and the page's child
// widget follows with the view's other children.
UIWebView::~UIWebView() = default;

void UIWebView::setDelegate(UIWebViewDelegate* delegate, QObject* lifetime)
{
    m_delegate = delegate;
    // The delegate type is not a QObject and cannot be watched itself. With a null lifetime,
    // delegate() returns null and the delegate is never called.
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
// The value is the raw digest, not hex text, since the page compares it with the bytes
// QSslCertificate::digest returns.
void UIWebView::setTrustedCertificateSha256(const QByteArray& sha256) { trustedSha256() = sha256; }
QByteArray UIWebView::trustedCertificateSha256() { return trustedSha256(); }

void contentHeight(UIWebView* webView, std::function<void(float)> answer)
{
    // Without a view the answer comes before this function returns; otherwise it arrives when the
    // script has run.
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
        // The address leaves the history because finishLoad appends it again: [a, b] becomes [a]
        // with b pending, then [a, b].
        m_pending = m_history.takeLast();
        m_owner->pageDidStartLoad();
    }
}

void UIScriptedWebPage::goBack()
{
    if (m_history.size() < 2)
        return;
    m_history.removeLast();
    // From [a, b, c], c is dropped and b becomes pending, leaving [a]; finishLoad then makes it
    // [a, b]. Unlike load and reload, going back finishes at once.
    m_pending = m_history.takeLast();
    m_owner->pageDidStartLoad();
    finishLoad(true, m_title);
}

void UIScriptedWebPage::runScript(const QString& script, std::function<void(const QVariant&)> answer)
{
    m_scripts.append(script);
    // The value is looked up now, so an answer set after this call does not change the one on its
    // way.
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
    // Cleared before the report, so that a load the delegate starts in response keeps its own
    // pending address.
    m_pending = QUrl();
    m_owner->pageDidFinishLoad(ok, ok ? QString() : QStringLiteral("the page did not load"));
}

// --- UIScriptedWebPages

namespace {
// There is one slot, so only one UIScriptedWebPages may live at a time; a second would overwrite
// the saved factory.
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
