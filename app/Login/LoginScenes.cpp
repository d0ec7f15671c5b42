/*
 * Fills the storyboards "Login" and "Me" with factories, so that other code can ask for a screen
 * by its identifier without knowing its class. Nothing is built while registering; a factory makes
 * a new controller when its scene is instantiated. Two kinds of scene do more than construct one
 * screen: the entry scene picks its screen from the stored account, and the navigation scenes wrap
 * a root screen in a navigation controller.
 */
#include "LoginScenes.h"

#include "Login/BindMobileViewControllers.h"
#include "Login/ChangeMobileViewControllers.h"
#include "Login/DatingLoginViewController.h"
#include "Login/IntroduceViewController.h"
#include "Login/LoginCommon.h"
#include "Login/LoginPopViewController.h"
#include "Login/LoginViewController.h"
#include "Login/PicVertifyViewController.h"
#include "Login/RecommendVController.h"
#include "Login/RegisterViewControllers.h"
#include "Manager/OLLoginManager.h"

namespace {

// A navigation scene whose root is the scene ROOT of the same storyboard.
UIStoryboard::Factory navigationAround(const QString& storyboard, const QString& root)
{
    // Both names are captured by copy because the factory runs long after this call has returned.
    // The root is looked up by identifier at that moment, so a navigation scene gets whatever is
    // then registered under ROOT, and a new root on each run.
    return [storyboard, root] {
        UIStoryboardPtr sb = UIStoryboard::storyboardWithName(storyboard);
        return new UINavigationController(sb->instantiateViewControllerWithIdentifier(root));
    };
}

} // namespace

void OLRegisterLoginScenes()
{
    const QString login = QStringLiteral("Login");
    // The entry screen: the plain one signs in again by itself when the stored account allows it; otherwise the
    // welcome screen (welcome pages, entry buttons, WeChat sign-in for a stored WeChat account).
    UIStoryboard::registerScene(login, QStringLiteral("LoginEntry"), []() -> UIViewController* {
        // The choice is made when the scene is instantiated, not when it is registered, so a
        // change of the stored account counts the next time. Without a login manager the welcome
        // screen is the answer.
        OLLoginManager* manager = OLLoginScreensLoginManager();
        if (manager && OLLoginCanSignInByItself(manager->loadLoginAccount()))
            return new DatingLoginViewController;
        return new IntroduceViewController;
    });
    UIStoryboard::setInitialScene(login, QStringLiteral("LoginEntry"));
    // The two possible entry screens also have identifiers of their own, which give that screen
    // whatever account is stored.
    UIStoryboard::registerScene(login, QStringLiteral("Introduce"), [] { return new IntroduceViewController; });
    UIStoryboard::registerScene(login, QStringLiteral("DatingLogin"), [] { return new DatingLoginViewController; });
    // The root is constructed here directly, since navigationAround needs an identifier and this
    // function registers none for LoginViewController alone.
    UIStoryboard::registerScene(login, QStringLiteral("LoginNavigation"), [] { return new UINavigationController(new LoginViewController); });
    UIStoryboard::registerScene(login, QStringLiteral("FigureCode"), [] { return new PicVertifyViewController; });
    UIStoryboard::registerScene(login, QStringLiteral("LoginPop"), [] { return new LoginPopViewController; });
    UIStoryboard::registerScene(login, "RegMobile", [] { return new RegMobileViewController; });
    UIStoryboard::registerScene(login, "RegVerify", [] { return new RegVerifyViewController; });
    UIStoryboard::registerScene(login, "RegNamePwd", [] { return new RegNamePwdViewController; });
    // Instantiating this scene gives a navigation controller whose root comes from the "RegMobile"
    // factory above.
    UIStoryboard::registerScene(login, "RegisterNavigation", navigationAround(login, "RegMobile"));
    UIStoryboard::registerScene(login, "LotStart", [] { return new LotStartVController; });
    UIStoryboard::registerScene(login, "LotBindPhone", [] { return new LotBindVController; });
    UIStoryboard::registerScene(login, "LotSuccess", [] { return new LotSuccessVController; });
    UIStoryboard::registerScene(login, "LotFailed", [] { return new LotFailedVController; });
    UIStoryboard::registerScene(login, "WXBindPhone", [] { return new WXBindPhoneVController; });
    UIStoryboard::registerScene(login, "Recommend", [] { return new RecommendVController; });
    UIStoryboard::registerScene(login, "FirstNavigation", navigationAround(login, "LotStart"));
    const QString me = QStringLiteral("Me");
    UIStoryboard::registerScene(me, "ChangeMobileGuide", [] { return new ChangeMobileGuideViewController; });
    UIStoryboard::registerScene(me, "ChangeMobileVC", [] { return new ChangeMobileViewController; });
    UIStoryboard::registerScene(me, "VerifyMobileVC", [] { return new VerifyMobileViewController; });
}
