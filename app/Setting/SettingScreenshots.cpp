#include "SettingScreenshots.h"

#include "Setting/SetTvmBindControllers.h"

int OLRenderSettingScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save)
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
    return count;
}
