/*
 * Ties scene identifiers of the "Login" and "Me" storyboards to factories that return a new view
 * controller. Plain screens use a one-line lambda. The two navigation scenes go through
 * navigationAround, which asks the storyboard for its root screen by identifier and wraps it in a
 * navigation controller.
 */
#include "BindRegisterScenes.h"

#include "Login/BindMobileViewControllers.h"
#include "Login/ChangeMobileViewControllers.h"
#include "Login/RecommendVController.h"
#include "Login/RegisterViewControllers.h"

namespace {

// A navigation scene whose root is the scene ROOT of the same storyboard.
UIStoryboard::Factory navigationAround(const QString& storyboard, const QString& root)
{
    // Both strings are captured by value because the factory outlives this call. The root is
    // looked up only when the factory runs, so its own registration may come before or after this
    // one.
    return [storyboard, root] {
        UIStoryboardPtr sb = UIStoryboard::storyboardWithName(storyboard);
        return new UINavigationController(sb->instantiateViewControllerWithIdentifier(root));
    };
}

} // namespace

void OLRegisterBindAndRegisterScreens()
{
    const QString login = QStringLiteral("Login");
    UIStoryboard::registerScene(login, "RegMobile", [] { return new RegMobileViewController; });
    UIStoryboard::registerScene(login, "RegVerify", [] { return new RegVerifyViewController; });
    UIStoryboard::registerScene(login, "RegNamePwd", [] { return new RegNamePwdViewController; });
    UIStoryboard::registerScene(login, "RegisterNavigation", navigationAround(login, "RegMobile"));
    UIStoryboard::registerScene(login, "LotStart", [] { return new LotStartVController; });
    UIStoryboard::registerScene(login, "LotBindPhone", [] { return new LotBindVController; });
    UIStoryboard::registerScene(login, "LotSuccess", [] { return new LotSuccessVController; });
    UIStoryboard::registerScene(login, "LotFailed", [] { return new LotFailedVController; });
    UIStoryboard::registerScene(login, "WXBindPhone", [] { return new WXBindPhoneVController; });
    UIStoryboard::registerScene(login, "Recommend", [] { return new RecommendVController; });
    UIStoryboard::registerScene(login, "FirstNavigation", navigationAround(login, "LotStart"));
    const QString me = QStringLiteral("Me");
    // ChangeMobileStep::nextStep asks for "ChangeMobileVC" and "VerifyMobileVC" by these strings
    // and casts the result to ChangeMobileStep. A renamed scene or a controller outside that
    // family gives null there, and the button then pushes nothing.
    UIStoryboard::registerScene(me, "ChangeMobileGuide", [] { return new ChangeMobileGuideViewController; });
    UIStoryboard::registerScene(me, "ChangeMobileVC", [] { return new ChangeMobileViewController; });
    UIStoryboard::registerScene(me, "VerifyMobileVC", [] { return new VerifyMobileViewController; });
}
