// The in-app web page: the address it opens (the platform marker everywhere, the token only on a service page over
// https), the "function:" calls a page makes (parsed, run after the veto, dropped from pages outside the service),
// the title rule, back through the page's history and then off the stack, and the waiting overlay's 3-second
// limit, first with a scripted page, then with the browser engine against devserver's TLS and plain pages.
#include "main_fixture.h"

#include "Common/ui/OLProgressHUD.h"
#include "Contact/MayKnownRelativesViewController.h"
#include "OLAppMain.h"
#include "Utils/OLAppInfo.h"
#include "Web/OLWebBridge.h"
#include "Web/WebViewController.h"
#include "web/UIWebView.h"

#include <QUrlQuery>

#include "qstring_print.h"

extern "C" void ol_test_before_application() { OLPrepareWebPages(); }

// The browser engine deletes some of its own objects with a size other than the one it allocated them with (seen
// when a page goes, inside libQt6WebEngineCore); that report is the library's, so this program does not check it.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }

using logintest::AppHarness;

namespace {

TEST(WebBridgeCall, ParsesNamesAndEscapedSeparators)
{
    struct Case {
        const char* address;
        bool isCall;
        const char* action;
        QStringList arguments;
    };
    const Case cases[] = {
        {"function:InviteBuddy", true, "InviteBuddy", {}},
        {"function:TakePart", true, "TakePart", {}},
        {"function:ShareVideo:http://a/v.mp4%7C%7C%7Chttp://a/t.png", true, "ShareVideo:", {"http://a/v.mp4", "http://a/t.png"}},
        {"function:ShareVideo:a%7c%7c%7cb", true, "ShareVideo:", {"a", "b"}},
        {"function:ShareVideo:one", true, "ShareVideo:", {"one"}},
        {"function:ShareVideo:a|||b", true, "ShareVideo:", {"a|||b"}}, // only the escaped form separates
        {"function:ShareVideo:a%20b%7C%7C%7C", true, "ShareVideo:", {"a%20b", ""}},
        {"function:OnTakeVideo:x:y", true, "OnTakeVideo:", {"x:y"}},
        {"function:", true, "", {}},
        {"https://a/function:InviteBuddy", false, "", {}},
        {"Function:InviteBuddy", false, "", {}},
        {"", false, "", {}},
    };
    for (const Case& c : cases) {
        const auto call = OLParseWebBridgeCall(QString::fromUtf8(c.address));
        ASSERT_EQ(call.has_value(), c.isCall) << c.address;
        if (!call)
            continue;
        EXPECT_EQ(call->action, QString::fromUtf8(c.action)) << c.address;
        EXPECT_EQ(call->arguments, c.arguments) << c.address;
    }
}

TEST(WebPageAddress, TokenOnlyOnServicePagesOverHttps)
{
    const QStringList hosts = OLServiceHosts(QStringLiteral("http://conf.example.com:8080/config"),
                                             {QStringLiteral("127.0.0.1:4000"), QStringLiteral("https://Api.Example.com"), QString()});
    EXPECT_EQ(hosts, (QStringList{"conf.example.com", "127.0.0.1", "api.example.com"}));
    struct Case {
        const char* address;
        const char* token; // null: logged out
        const char* expected;
    };
    const Case cases[] = {
        {"https://127.0.0.1:9/act", "tk1", "https://127.0.0.1:9/act?platform=IOS&token=tk1"},
        {"https://api.example.com/act?id=3", "tk1", "https://api.example.com/act?id=3&platform=IOS&token=tk1"},
        {"https://API.example.com/act?id=3#top", "tk1", "https://api.example.com/act?id=3&platform=IOS&token=tk1#top"},
        {"https://127.0.0.1:9/act", nullptr, "https://127.0.0.1:9/act?platform=IOS"},
        {"https://127.0.0.1:9/act?x=1", nullptr, "https://127.0.0.1:9/act?x=1&platform=IOS"},
        {"https://127.0.0.1:9/act", "", "https://127.0.0.1:9/act?platform=IOS&token="},
        {"http://127.0.0.1:9/act", "tk1", "http://127.0.0.1:9/act?platform=IOS"},         // plain http
        {"https://localhost:9/act", "tk1", "https://localhost:9/act?platform=IOS"},       // another host
        {"https://127.0.0.1.evil.com/a", "tk1", "https://127.0.0.1.evil.com/a?platform=IOS"},
        {"https://evil.com/?u=https://127.0.0.1/", "tk1", "https://evil.com/?u=https://127.0.0.1/&platform=IOS"},
        {"https://127.0.0.1:9/a", "a&b=c+d#e", "https://127.0.0.1:9/a?platform=IOS&token=a%26b%3Dc%2Bd%23e"},
    };
    for (const Case& c : cases) {
        const QString token = c.token ? QString::fromUtf8(c.token) : QString();
        EXPECT_EQ(OLWebPageAddress(QString::fromUtf8(c.address), token, hosts).toString(QUrl::FullyEncoded),
                  QString::fromUtf8(c.expected))
            << c.address;
    }
    // A token with delimiters reads back whole.
    const QUrl odd = OLWebPageAddress(QStringLiteral("https://127.0.0.1/a"), QStringLiteral("a&b=c+d#e"), hosts);
    EXPECT_EQ(QUrlQuery(odd).queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded), "a&b=c+d#e");
}

class WebPageTest : public maintest::MainScreenFixture {
protected:
    // Opens ADDRESS from SCREEN as the application does and answers the page (pushed, or presented without a stack).
    WebViewController* open(UIViewController* screen, const QString& address, const QString& title = QString())
    {
        delegate->showWebView(screen, address, title);
        oltest::drainEvents();
        return qobject_cast<WebViewController*>(topScreen());
    }
    QString servicePage(const QString& path) const { return QStringLiteral("https://127.0.0.1:9") + path; }
    static bool waiting(WebViewController* web)
    {
        for (auto* hud : web->view()->findChildren<OLProgressHUD*>())
            if (hud->superview())
                return true;
        return false;
    }
};

class ScriptedWebPageTest : public WebPageTest {
protected:
    UIScriptedWebPages pages;
};

TEST_F(ScriptedWebPageTest, ServicePageGetsTheTokenTakesItsTitleAndItsInviteOpensTheMayKnownScreen)
{
    FYMainViewController* home = signIn();
    ASSERT_TRUE(home);
    const QString token = AppHarness::login()->token();
    ASSERT_FALSE(token.isEmpty());
    WebViewController* web = open(home, servicePage("/act?x=1#top"));
    ASSERT_TRUE(web);
    UIScriptedWebPage* page = UIScriptedWebPages::of(web->webView());
    ASSERT_TRUE(page);
    ASSERT_EQ(page->loads().size(), 1);
    EXPECT_EQ(page->loads().first().toString(QUrl::FullyEncoded),
              servicePage("/act?x=1&platform=IOS&token=") + token + QStringLiteral("#top"));
    EXPECT_FALSE(web->showShareButton());
    EXPECT_TRUE(waiting(web));

    page->finishLoad(true, QStringLiteral("亲情活动"));
    oltest::waitUntil([web] { return !web->navigationTtile().isEmpty(); });
    EXPECT_EQ(web->navigationTtile(), "亲情活动");
    EXPECT_EQ(web->navigationItem()->title(), "亲情活动");
    EXPECT_FALSE(waiting(web));

    // The call is refused at once and acted on afterwards.
    page->followLink(QUrl(QStringLiteral("function:InviteBuddy")));
    EXPECT_EQ(topScreen(), web);
    oltest::drainEvents();
    EXPECT_EQ(page->loads().size(), 1) << "a call is never loaded";
    EXPECT_TRUE(qobject_cast<MayKnownRelativesViewController*>(topScreen())) << "the may-know page";

    // An address with "function:" further on is an ordinary link; unknown calls and a share with one argument
    // change nothing.
    uitest::tapBack(topScreen());
    page->followLink(QUrl(QStringLiteral("https://127.0.0.1:9/go?next=function:InviteBuddy")));
    EXPECT_EQ(page->loads().size(), 2);
    page->finishLoad(true, QStringLiteral("下一页"));
    for (const char* call : {"function:Unknown", "function:TakePart", "function:OnShareVideo:a", "function:ShareVideo:only"})
        page->followLink(QUrl(QString::fromUtf8(call)));
    oltest::drainEvents();
    EXPECT_EQ(page->loads().size(), 2);
    EXPECT_EQ(topScreen(), web);
    EXPECT_TRUE(web->lastVideoShare().videoUrl.isEmpty());
}

TEST_F(ScriptedWebPageTest, ShareVideoLoadsTheThumbnailThroughTheImageLoader)
{
    FYMainViewController* home = signIn();
    WebViewController* web = open(home, servicePage("/act"), QStringLiteral("活动"));
    UIScriptedWebPage* page = UIScriptedWebPages::of(web->webView());
    page->finishLoad(true, QStringLiteral("页面标题"));
    const QString video = h.server()->url("/feedmedia/v.mp4");
    page->followLink(QUrl(QStringLiteral("function:ShareVideo:") + video + QStringLiteral("%7C%7C%7C") +
                          h.server()->url("/fixtures/portrait/1.png")));
    ASSERT_TRUE(oltest::waitUntil([web] { return !web->lastVideoShare().videoUrl.isEmpty(); }, 15000));
    EXPECT_EQ(web->lastVideoShare().videoUrl, video);
    EXPECT_EQ(web->lastVideoShare().webUrl, video);
    EXPECT_TRUE(web->lastVideoShare().hasThumb);
    // A given title stays; the page's is never asked for.
    EXPECT_EQ(web->navigationTtile(), "活动");
    EXPECT_FALSE(page->scripts().contains(QStringLiteral("document.title")));
}

TEST_F(ScriptedWebPageTest, ForeignAndLoggedOutPagesGetNoTokenAndForeignCallsAreDropped)
{
    FYMainViewController* home = signIn();
    for (const QString& address : {QStringLiteral("http://127.0.0.1:9/plain"), QStringLiteral("https://localhost:9/other?a=1")}) {
        WebViewController* web = open(home, address);
        UIScriptedWebPage* page = UIScriptedWebPages::of(web->webView());
        ASSERT_TRUE(page);
        EXPECT_FALSE(page->loads().first().query().contains(QStringLiteral("token"))) << address.toStdString();
        EXPECT_TRUE(page->loads().first().query().endsWith(QStringLiteral("platform=IOS"))) << address.toStdString();
        page->finishLoad(true, QStringLiteral("外部页面"));
        page->followLink(QUrl(QStringLiteral("function:InviteBuddy")));
        oltest::drainEvents();
        EXPECT_EQ(topScreen(), web) << address.toStdString();
        EXPECT_EQ(page->loads().size(), 1);
        uitest::tapBack(topScreen());
    }
    ASSERT_TRUE(AppHarness::get().logout());
    oltest::drainEvents();
    WebViewController* web = open(delegate->mainViewController(), servicePage("/act?x=1"));
    ASSERT_TRUE(web) << (topScreen() ? topScreen()->metaObject()->className() : "none");
    EXPECT_EQ(UIScriptedWebPages::of(web->webView())->loads().first().toString(QUrl::FullyEncoded), servicePage("/act?x=1&platform=IOS"));
}

TEST_F(ScriptedWebPageTest, BackWalksTheHistoryThenLeavesAndTheOverlayEndsAfterThreeSeconds)
{
    FYMainViewController* home = signIn();
    UIClock::setFake(true);
    WebViewController* web = open(home, servicePage("/act"), QStringLiteral("活动"));
    UIScriptedWebPage* page = UIScriptedWebPages::of(web->webView());
    EXPECT_TRUE(waiting(web));
    UIClock::advance(2900);
    EXPECT_TRUE(waiting(web));
    UIClock::advance(200);
    EXPECT_FALSE(waiting(web)) << "a page that neither finishes nor fails";
    page->finishLoad(true, QStringLiteral("一"));
    page->followLink(QUrl(servicePage("/two")));
    page->finishLoad(true, QStringLiteral("二"));
    ASSERT_TRUE(web->webView()->canGoBack());

    uitest::tapBack(web);
    EXPECT_EQ(page->url().path(), "/act");
    EXPECT_EQ(topScreen(), web);
    uitest::tapBack(web);
    EXPECT_EQ(topScreen(), home) << "popped";

    // Presented in its own stack (the caller has none), back dismisses it; a failed load only ends the overlay.
    auto* loose = new UIViewController;
    window->rootViewController()->presentViewController(loose, false);
    WebViewController* presented = open(loose, servicePage("/act"));
    ASSERT_TRUE(presented);
    UIScriptedWebPages::of(presented->webView())->finishLoad(false);
    EXPECT_FALSE(waiting(presented));
    uitest::tapBack(presented);
    EXPECT_EQ(loose->presentedViewController(), nullptr);
    window->rootViewController()->dismissViewControllerAnimated(false);
}

// The browser engine against devserver: the activity page on its TLS listener (the client trusts exactly its
// certificate), the same page as a foreign site on plain http under "localhost".
class EngineWebPageTest : public WebPageTest {
protected:
    void SetUp() override
    {
        WebPageTest::SetUp();
        OLAppInfo::setValueForTesting(QStringLiteral("developmentCertificate"), h.server()->tlsCertificateFile());
        OLTrustDevelopmentCertificate();
    }
    void TearDown() override
    {
        OLAppInfo::setValueForTesting(QStringLiteral("developmentCertificate"), QVariant());
        OLTrustDevelopmentCertificate();
        WebPageTest::TearDown();
    }
    QJsonObject lastLoad(const QString& page) { return h.server()->getJson(QStringLiteral("/test/web/last?page=") + page); }
    static void click(WebViewController* web, const char* id)
    {
        web->webView()->evaluateJavaScript(QStringLiteral("document.getElementById('%1').click()").arg(QLatin1String(id)), nullptr);
    }
};

TEST_F(EngineWebPageTest, ActivityPageOverTlsAndAForeignPageWithoutToken)
{
    FYMainViewController* home = signIn();
    ASSERT_TRUE(home);
    const QString token = AppHarness::login()->token();
    WebViewController* web = open(home, h.server()->tlsUrl("/web/activity"));
    ASSERT_TRUE(web);
    ASSERT_TRUE(oltest::waitUntil([web] { return !web->navigationTtile().isEmpty(); }, 60000)) << "the page did not load";
    EXPECT_EQ(web->navigationTtile(), "亲情活动");
    EXPECT_EQ(lastLoad("activity").value("query").toString(), QStringLiteral("platform=IOS&token=") + token);

    click(web, "invite");
    ASSERT_TRUE(oltest::waitUntil([this] { return qobject_cast<MayKnownRelativesViewController*>(topScreen()) != nullptr; }, 30000))
        << "the may-know page";
    EXPECT_EQ(web->webView()->url().path(), "/web/activity") << "the call did not navigate";
    uitest::tapBack(topScreen());
    // Back on screen, the page loads again; the link is followed once that load is done.
    ASSERT_TRUE(oltest::waitUntil([this] { return lastLoad("activity").value("loads").toInt() == 2; }, 30000));
    ASSERT_TRUE(oltest::waitUntil([web] { return !waiting(web); }, 30000));

    // The second page as the application opens it (a scripted click without a user's gesture would leave an
    // entry the browser engine skips on back).
    web->webView()->loadRequest(QUrl(h.server()->tlsUrl("/web/activity/more")));
    ASSERT_TRUE(oltest::waitUntil([web] { return web->webView()->url().path() == "/web/activity/more" && web->webView()->canGoBack(); }, 30000));
    ASSERT_TRUE(oltest::waitUntil([this, web] { return lastLoad("more").value("loads").toInt() == 1 && !waiting(web); }, 30000));
    uitest::tapBack(web);
    ASSERT_TRUE(oltest::waitUntil([web] { return web->webView()->url().path() == "/web/activity"; }, 30000))
        << web->webView()->url().toString().toStdString();
    EXPECT_EQ(topScreen(), web);
    oltest::waitUntil([web] { return !web->webView()->canGoBack(); }, 10000);
    uitest::tapBack(web);
    EXPECT_EQ(topScreen(), home);

    WebViewController* foreign = open(home, QStringLiteral("http://localhost:%1/web/foreign").arg(h.server()->port()));
    ASSERT_TRUE(oltest::waitUntil([foreign] { return foreign->navigationTtile() == "外部页面"; }, 60000));
    EXPECT_EQ(lastLoad("foreign").value("query").toString(), "platform=IOS");
    click(foreign, "invite");
    ASSERT_TRUE(oltest::waitUntil([foreign] { return foreign->droppedBridgeCalls() == 1; }, 30000));
    oltest::drainEvents();
    EXPECT_EQ(topScreen(), foreign);
    EXPECT_EQ(foreign->webView()->url().path(), "/web/foreign");
}

} // namespace
