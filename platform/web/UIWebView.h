#pragma once
// UIWebView: a web page in a view. It loads addresses, reports the start, finish and failure of each main-frame
// load to its delegate, lets the delegate veto every navigation of the main frame (links, scripts, redirects) before
// it happens, runs scripts, goes back and reloads. The page behind it is a UIWebPage (web/UIWebPage.h): Qt
// WebEngine's by default, made by the module olwebengine, which the first such view loads (so a process maps the
// browser engine only once it shows a web page); or another one a factory makes (tests install UIScriptedWebPage).
// Without the module a view shows nothing and every load fails with the reason.
//
// Scripts answer asynchronously: Qt WebEngine runs them in the renderer process, so a call that waited for the
// answer would block the main thread.
#include "uikit/UIView.h"
#include "web/UIWebPage.h"

#include <QByteArray>
#include <QHash>
#include <QStringList>
#include <QPointer>
#include <QUrl>
#include <QVariant>
#include <functional>
#include <memory>

class UIWebView;

class UIWebViewDelegate {
public:
    virtual ~UIWebViewDelegate() = default;
    // Answer false to keep the main frame where it is (the request is never loaded).
    virtual bool webViewShouldStartLoadWithRequest(UIWebView*, const QUrl&, UIWebViewNavigationType) { return true; }
    virtual void webViewDidStartLoad(UIWebView*) {}
    virtual void webViewDidFinishLoad(UIWebView*) {}
    virtual void webViewDidFailLoadWithError(UIWebView*, const QString& /*error*/) {}
};

using UIWebPageFactory = std::function<std::unique_ptr<UIWebPage>(UIWebView* owner)>;

class UIWebView : public UIView {
    Q_OBJECT
public:
    explicit UIWebView(const CGRect& frame = CGRect());
    ~UIWebView() override;

    UIWebViewDelegate* delegate() const { return m_delegateGuard ? m_delegate : nullptr; }
    // The delegate is also a QObject (a screen); the view stops calling it when that object is gone.
    void setDelegate(UIWebViewDelegate* delegate, QObject* lifetime);

    void loadRequest(const QUrl& url);
    void reload();
    void goBack();
    bool canGoBack() const;
    QUrl url() const;
    QString title() const;
    // Runs a script in the main frame and hands its value to ANSWER on the main thread (invalid for none).
    void evaluateJavaScript(const QString& script, std::function<void(const QVariant&)> answer);
    UIWebPage* page() const { return m_page.get(); }

    // Reports of the page (main frame only).
    bool pageWantsNavigation(const QUrl& url, UIWebViewNavigationType type);
    void pageDidStartLoad();
    void pageDidFinishLoad(bool ok, const QString& error);

    // The page the views make from now on (null: Qt WebEngine's).
    static void setPageFactory(UIWebPageFactory factory);
    // The one certificate a page accepts despite a certificate error (a development setting: a local service
    // with its own certificate), by the SHA-256 of its DER form; empty: none.
    static void setTrustedCertificateSha256(const QByteArray& sha256);
    static QByteArray trustedCertificateSha256();

protected:
    void layoutSubviews() override;

private:
    std::unique_ptr<UIWebPage> m_page;
    UIWebViewDelegate* m_delegate = nullptr;
    QPointer<QObject> m_delegateGuard;
};

// UIWebView(ContentHeight): the height of the loaded page's content in points ("document.body.offsetHeight +
// document.body.offsetTop"), handed to ANSWER; 0 for an empty or non-numeric answer.
void contentHeight(UIWebView* webView, std::function<void(float)> answer);

// A page that loads nothing: tests script what happens. Loads, reloads and scripts are recorded; a navigation the
// test makes (a tapped link) goes through the view's veto; finishing a load sets the title and the history.
class UIScriptedWebPage : public UIWebPage {
public:
    explicit UIScriptedWebPage(UIWebView* owner) : m_owner(owner) {}
    QWidget* widget() override { return nullptr; }
    void load(const QUrl& url) override;
    void reload() override;
    void goBack() override;
    bool canGoBack() const override { return m_history.size() > 1; }
    QUrl url() const override { return m_history.isEmpty() ? QUrl() : m_history.last(); }
    QString title() const override { return m_title; }
    void runScript(const QString& script, std::function<void(const QVariant&)> answer) override;

    // The test's side: the page's link to URL is followed (the view may veto it; allowed, it loads).
    void followLink(const QUrl& url);
    // The load in progress ends (ok: the page is shown with TITLE, and the address joins the history).
    void finishLoad(bool ok, const QString& title = QString());
    // The value a script answers (by its exact text); "document.title" answers the title unless set.
    void setScriptAnswer(const QString& script, const QVariant& value) { m_answers.insert(script, value); }

    QList<QUrl> loads() const { return m_loads; }
    int reloads() const { return m_reloads; }
    QStringList scripts() const { return m_scripts; }
    QUrl pending() const { return m_pending; }

private:
    UIWebView* m_owner;
    QList<QUrl> m_loads;
    QList<QUrl> m_history;
    QUrl m_pending;
    QString m_title;
    int m_reloads = 0;
    QStringList m_scripts;
    QHash<QString, QVariant> m_answers;
};

// Every view made while it lives gets a UIScriptedWebPage; the previous factory comes back at its end.
class UIScriptedWebPages {
public:
    UIScriptedWebPages();
    ~UIScriptedWebPages();
    UIScriptedWebPages(const UIScriptedWebPages&) = delete;
    UIScriptedWebPages& operator=(const UIScriptedWebPages&) = delete;
    static UIScriptedWebPage* of(UIWebView* view) { return view ? dynamic_cast<UIScriptedWebPage*>(view->page()) : nullptr; }
};
