#pragma once
// What every file of the feed pages suite shares: one local side for the whole program (this test process's
// registry logged in as a guest at one devserver) and one olcore child B beside it, and a fixture with the
// screens' surroundings (OLTestScreenHost), made once the local side's login (registration included) has put the
// application's own screens in place.
#include "clone_paths.h"
#include "olcore_child.h"

#include "Base/OLFactory.h"
#include "Manager/OLLoginManager.h"
#include "OrvaleFaceAppDelegate.h"
#include "Share/NSString+OLShare.h"
#include "pull_driving.h"
#include "screen_host.h"

#include <gtest/gtest.h>
#include <memory>

namespace feedpages {

struct Local : oltest::GuestLocal {
    Local() : GuestLocal("feed pages salt", "ol-feed-pages") {}
};

inline Local& local() { return oltest::suiteLocal<Local>(); }

class Screens : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Its end puts the application's own screens in place, which would replace the test's.
        if (local().ready) {
            EXPECT_TRUE(oltest::waitUntil([] {
                return OLFactory::GetInstance()->loginManager()->currentLoginStatus() == OLLoginStatus::LoggedIn;
            }, 20000));
        }
        QCoreApplication::processEvents();
        OrvaleFaceAppDelegate::setLoginStatusSource([this] { return status; });
        // The pictures the screens name (buttons take their pictures' sizes).
        UIImage::addResourceFolder(QString::fromStdString(oltest::sourcePath("resources/images")));
        screens = std::make_unique<OLTestScreenHost>();
        window = screens->window.get();
        home = screens->host;
        nav = screens->nav;
        window->layoutTreeIfNeeded();
    }
    void TearDown() override
    {
        for (UIActionSheet* s : UIActionSheet::visibleSheets())
            s->dismissWithClickedButtonIndex(s->cancelButtonIndex(), false);
        screens.reset();
        OrvaleFaceAppDelegate::setLoginStatusSource(nullptr);
    }
    // B, the olcore child, logged in; null (the failure reported) when it cannot be.
    static oltest::OlcoreChild* childB()
    {
        Local& l = local();
        if (!l.ready) {
            ADD_FAILURE() << l.server.errorLog();
            return nullptr;
        }
        oltest::OlcoreChild& b = oltest::suiteChildB<Local>();
        if (b.userId().empty()) {
            ADD_FAILURE() << b.log() << l.server.errorLog();
            return nullptr;
        }
        return &b;
    }

    // What the delegate's login check answers (tests start logged-out operations with it).
    OLLoginStatus status = OLLoginStatus::LoggedIn;
    OLShareLayoutScope width{nullptr, 320};
    std::unique_ptr<OLTestScreenHost> screens;
    UIWindow* window = nullptr;
    UIViewController* home = nullptr;
    UINavigationController* nav = nullptr;
    OrvaleFaceAppDelegate& delegate() { return screens->delegate; }
};

} // namespace feedpages
