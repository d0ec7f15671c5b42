#include "SettingScreenshots.h"

#include "Base/OLFactory.h"
#include "Main/FYMainViewController.h"
#include "Manager/OLAccountManager.h"
#include "Setting/SetTvmAccountVController.h"
#include "Setting/SetTvmBindControllers.h"
#include "Setting/SetTvmUserInfoVController.h"
#include "Setting/SettingAboutControllers.h"
#include "Setting/SettingPrivacyControllers.h"
#include "Setting/SettingViewControllers.h"

#include <QDateTime>

namespace {

// The demo user the settings pages show.
OLAccountPtr demoAccount()
{
    auto a = std::make_shared<OLAccount>();
    a->setUserId(QStringLiteral("10086"));
    a->setName(QStringLiteral("周小川"));
    a->setMobile(QStringLiteral("13912345678"));
    a->setSignature(QStringLiteral("家和万事兴"));
    a->setGender(1);
    a->setBirthYear(QStringLiteral("1986"));
    a->setBirthMonth(QStringLiteral("5"));
    a->setBirthDay(QStringLiteral("17"));
    a->setConstellation(3);
    a->setAreaCode(QStringLiteral("330100"));
    a->setJob(QStringLiteral("中学教师"));
    a->setWeChat(QStringLiteral("zhouxc86"));
    a->setRegisterTime(QDateTime::currentMSecsSinceEpoch());
    return a;
}

} // namespace

int OLRenderSettingScreenshots(OrvaleFaceAppDelegate& delegate, UIWindow& window,
                               const std::function<bool(UIView*, const QString& name)>& save)
{
    int count = 0;
    auto* nav = new UINavigationController(new SetTvmBindListController);
    window.setRootViewController(nav);
    count += save(&window, QStringLiteral("Setting_tvListEmpty"));
    nav->pushViewController(new SetTvmBindTypesController, false);
    count += save(&window, QStringLiteral("Setting_tvBindTypes"));
    auto* form = new SetTvmBindTVViewController;
    form->setPresetAccount(QStringLiteral("60012345678"));
    nav->pushViewController(form, false);
    count += save(&window, QStringLiteral("Setting_tvBindForm"));
    window.setRootViewController(nullptr);

    OLAccountManager* accounts = OLFactory::GetInstance() ? OLFactory::GetInstance()->accountManager() : nullptr;
    const OLAccountPtr previous = accounts ? accounts->account() : nullptr;
    if (accounts)
        accounts->setAccount(demoAccount());
    const struct {
        const char* name;
        std::function<UIViewController*()> make;
    } pages[] = {
        {"Setting_settings", [] { return new SettingViewController; }},
        {"Setting_me", [] { return new MeViewController; }},
        {"Setting_menuPage", [] { return new SettingTvmTController; }},
        {"Setting_userInfo", [] { return new SetTvmUserInfoVController; }},
        {"Setting_accountSettings", [] { return new MeSettingViewController; }},
        {"Setting_blackList", [] { return new SettingBlackTableController; }},
        {"Setting_privacyList", [] { return new SetTvmAllowVController; }},
        {"Setting_privacyAdd", [] { return new SetTvmAllowAddController; }},
        {"Setting_about", [] { return new SettingAboutViewController; }},
        {"Setting_aboutMenu", [] { return new SetTvmAboutTController; }},
        {"Setting_aboutPictures", [] { return new SetTvmAboutWXController; }},
        {"Setting_reminders", [] { return new SettingSoundViewController; }},
    };
    for (const auto& p : pages) {
        auto* stack = new UINavigationController(new UIViewController);
        window.setRootViewController(stack);
        stack->pushViewController(p.make(), false);
        count += save(&window, QLatin1String(p.name));
        window.setRootViewController(nullptr);
    }
    // The side menu opened over the home screen.
    window.setRootViewController(delegate.loginStory()->instantiateInitialViewController());
    delegate.showMainStory();
    if (auto* bar = qobject_cast<OLSideBarController*>(delegate.leftSideBar())) {
        bar->showHideSidebar();
        count += save(&window, QStringLiteral("Setting_sideMenuOverHome"));
        bar->showHideSidebar();
    }
    window.setRootViewController(nullptr);
    if (accounts)
        accounts->setAccount(previous);
    return count;
}
