// The first screen maps no library it does not show: the browser engine (Qt WebEngine) is mapped into the process
// once a web page screen opens, not while the login storyboard's first scene is built, shown and painted.
#include "Main/OLStoryboards.h"
#include "OLAppMain.h"
#include "OrvaleFaceAppDelegate.h"
#include "Web/WebViewController.h"
#include "ol_test_wait.h"
#include "ui_driving.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <gtest/gtest.h>

extern "C" void ol_test_before_application() { OLPrepareWebPages(); }

// The browser engine deletes some of its own objects with a size other than the one it allocated them with (seen
// when a page goes, inside libQt6WebEngineCore); that report is the library's, so this program does not check it.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }

namespace {

// The files mapped into this process whose name holds PART ("libQt6WebEngineCore").
QStringList mapped(const char* part)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {QStringLiteral("/proc/self/maps unreadable")};
    QStringList files;
    for (const QByteArray& line : maps.readAll().split('\n'))
        if (const int slash = line.indexOf('/'); slash >= 0 && line.indexOf(part, slash) >= 0) {
            const QString file = QString::fromUtf8(line.mid(slash));
            if (!files.contains(file))
                files << file;
        }
    return files;
}

TEST(FirstScreenLibraries, TheBrowserEngineIsMappedWhenAWebPageOpensNotWithTheFirstScreen)
{
    UIView::setAnimationsCompleteImmediately(true);
    OLRegisterStoryboards();
    OrvaleFaceAppDelegate delegate;
    UIWindow window;
    delegate.setWindow(&window);
    QPointer<UIViewController> first = delegate.loginStory()->instantiateInitialViewController();
    window.setRootViewController(first);
    window.makeKeyAndVisible();
    window.repaint();
    QCoreApplication::processEvents();
    EXPECT_EQ(mapped("libQt6WebEngine"), QStringList()) << "the first screen needs no browser engine";

    delegate.showWebView(uitest::topScreenOver(first), QStringLiteral("about:blank"), QStringLiteral("网页"));
    auto* web = qobject_cast<WebViewController*>(uitest::topScreenOver(first));
    ASSERT_TRUE(oltest::waitUntil([&] { return (web = qobject_cast<WebViewController*>(uitest::topScreenOver(first))); }))
        << "the web page screen opened";
    EXPECT_TRUE(web->webView()->page()->widget()) << "the page is the browser engine's, which shows itself";
    EXPECT_FALSE(mapped("libQt6WebEngineCore").isEmpty()) << "the browser engine is mapped with the page";
    window.setRootViewController(nullptr);
}

} // namespace
