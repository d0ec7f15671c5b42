#pragma once
// What a web view needs of the page behind it, in Qt types only: the browser engine's page lives in a module of
// its own (platform/webengine, loaded when the first view asks for it), which sees this header and Qt alone.
#include <QString>
#include <QUrl>
#include <QVariant>
#include <functional>

class QWidget;

enum UIWebViewNavigationType {
    UIWebViewNavigationTypeLinkClicked,
    UIWebViewNavigationTypeFormSubmitted,
    UIWebViewNavigationTypeBackForward,
    UIWebViewNavigationTypeReload,
    UIWebViewNavigationTypeFormResubmitted,
    UIWebViewNavigationTypeOther,
};

// A page reports to the view it was made for through the view's report functions.
class UIWebPage {
public:
    virtual ~UIWebPage() = default;
    // The widget showing the page (the view places it over its bounds); null for a page that shows nothing.
    virtual QWidget* widget() = 0;
    virtual void load(const QUrl& url) = 0;
    virtual void reload() = 0;
    virtual void goBack() = 0;
    virtual bool canGoBack() const = 0;
    // The main frame's address (empty before the first load commits).
    virtual QUrl url() const = 0;
    virtual QString title() const = 0;
    virtual void runScript(const QString& script, std::function<void(const QVariant&)> answer) = 0;
};

// What the browser engine's page is handed by its view: where it shows, the view's reports (main frame only; the
// page calls them on the main thread and never after the parent widget is gone) and the one certificate a page
// accepts despite a certificate error (by the SHA-256 of its DER form; empty: none).
struct UIWebPageHost {
    QWidget* parent = nullptr;
    std::function<bool(const QUrl&, UIWebViewNavigationType)> wantsNavigation;
    std::function<void()> didStartLoad;
    std::function<void(bool ok, const QString& error)> didFinishLoad;
    std::function<QByteArray()> trustedCertificateSha256;
};

// The browser engine module's entry: a new page over Qt WebEngine for HOST (the caller owns it). The module
// registers the application's address schemes as it is loaded, before its first page.
using UIWebEnginePageEntry = UIWebPage* (*)(const UIWebPageHost& host);
inline constexpr char kUIWebEngineModule[] = "olwebengine";
inline constexpr char kUIWebEnginePageEntry[] = "olwebengine_make_page";
