#pragma once
// The home and tab screens' tests over the login tests' screen fixture: the application's pictures, and a fresh
// account signed in, after which the application delegate makes the home screen the root.
#include "clone_paths.h"
#include "screen_fixture.h"

#include "Login/LoginPopViewController.h"
#include "Main/FYMainViewController.h"

namespace maintest {

class MainScreenFixture : public logintest::ScreenFixture {
protected:
    void SetUp() override
    {
        UIImage::addResourceFolder(QString::fromStdString(oltest::sourcePath("resources/images")));
        ScreenFixture::SetUp();
    }
    FYMainViewController* signIn()
    {
        const bool ok = oltest::registerThroughSteps(logintest::AppHarness::login(), logintest::freshMobile(),
                                                     QStringLiteral("secret12"), [this](const QString& m) { return h.smsCode(m); });
        EXPECT_TRUE(ok && waitStatus(OLLoginStatus::LoggedIn));
        oltest::waitUntil([this] { return delegate->mainViewController() != nullptr; }, 15000);
        return delegate->mainViewController();
    }
    // The home root for a logged-out user.
    FYMainViewController* homeLoggedOut()
    {
        delegate->showMainStory();
        return delegate->mainViewController();
    }
    // The login prompt on screen, or null.
    LoginPopViewController* shownLoginPrompt() const
    {
        for (auto* pop : delegate->findChildren<LoginPopViewController*>())
            if (pop->isViewLoaded() && pop->view()->superview())
                return pop;
        return nullptr;
    }
    // The home screen's navigation stack, and the screen of class T once it is on top of it.
    UINavigationController* stack() const
    {
        FYMainViewController* home = delegate->mainViewController();
        return home ? home->navigationController() : nullptr;
    }
    template <class T>
    T* waitForPushed()
    {
        oltest::waitUntil([this] { return stack() && qobject_cast<T*>(stack()->topViewController()) != nullptr; }, 15000);
        return stack() ? qobject_cast<T*>(stack()->topViewController()) : nullptr;
    }
};

} // namespace maintest
