/*
 * Ties pairs of storyboard name and scene identifier to small factories that build the matching
 * view controller. Registering builds no page: a controller comes into being when its factory
 * runs, and a second run gives a second, separate controller. The pair is the key under which
 * other code asks a storyboard for a page, so the registration has to come before the first such
 * request.
 */
#include "SettingScenes.h"

#include "ModPrivacyController.h"
#include "PicWallViewController.h"
#include "SetTvmAccountVController.h"
#include "SetTvmBindControllers.h"
#include "SetTvmUserInfoVController.h"
#include "SettingAboutControllers.h"
#include "SettingAcctViewController.h"
#include "SettingEditControllers.h"
#include "SettingPasswordControllers.h"
#include "SettingPrivacyControllers.h"
#include "SettingViewControllers.h"

// The lambdas capture nothing, so the factories stay usable after this function has returned and
// its three name strings are gone.
void OLRegisterSettingScenes()
{
    const QString setting = QStringLiteral("Setting");
    const QString me = QStringLiteral("Me");
    const QString tvm = QStringLiteral("SettingTVM");
    UIStoryboard::registerScene(tvm, QStringLiteral("BindList"), [] { return new SetTvmBindListController; });
    UIStoryboard::registerScene(tvm, QStringLiteral("BindTV"), [] { return new SetTvmBindTypesController; });
    UIStoryboard::registerScene(setting, QStringLiteral("SettingView"), [] { return new SettingViewController; });
    UIStoryboard::registerScene(setting, QStringLiteral("SettingSound"), [] { return new SettingSoundViewController; });
    UIStoryboard::registerScene(setting, QStringLiteral("SettingAbout"), [] { return new SettingAboutViewController; });
    UIStoryboard::registerScene(me, QStringLiteral("MeView"), [] { return new MeViewController; });
    UIStoryboard::registerScene(me, QStringLiteral("MeSet"), [] { return new MeSettingViewController; });
    UIStoryboard::registerScene(me, QStringLiteral("BlackList"), [] { return new SettingBlackTableController; });
    UIStoryboard::registerScene(tvm, QStringLiteral("SetTvmAcct"), [] { return new SetTvmAccountVController; });
    UIStoryboard::registerScene(tvm, QStringLiteral("SettingTvmT"), [] { return new SettingTvmTController; });
    UIStoryboard::registerScene(tvm, QStringLiteral("UserInfo"), [] { return new SetTvmUserInfoVController; });
    UIStoryboard::registerScene(tvm, QStringLiteral("AllowLIst"), [] { return new SetTvmAllowVController; });
    // "SetAbout" of "SettingTVM" and "SettingAbout" of "Setting" lead to different controllers.
    // Both factories return view controllers, so a mix-up would still compile and show up only as
    // the wrong page.
    UIStoryboard::registerScene(tvm, QStringLiteral("SetAbout"), [] { return new SetTvmAboutTController; });
    UIStoryboard::registerScene(tvm, QStringLiteral("SetAboutWX"), [] { return new SetTvmAboutWXController; });
    UIStoryboard::registerScene(setting, QStringLiteral("SettingChgPwd"), [] { return new SettingChgPwdViewController; });
    UIStoryboard::registerScene(setting, QStringLiteral("SettingDisturb"), [] { return new SettingDisturbViewController; });
    UIStoryboard::registerScene(setting, QStringLiteral("SetEditText"), [] { return new SettingAcctDetailVController; });
    UIStoryboard::registerScene(setting, QStringLiteral("SetEditMulti"), [] { return new SettingAcctDetailTController; });
    UIStoryboard::registerScene(setting, QStringLiteral("SetEditBirth"), [] { return new SettingAcctDetailBController; });
    UIStoryboard::registerScene(setting, QStringLiteral("AccoutInfo"), [] { return new SettingAcctViewController; });
    UIStoryboard::registerScene(tvm, QStringLiteral("ModPrivacy"), [] { return new ModPrivacyController; });
    UIStoryboard::registerScene(QStringLiteral("PictureWall"), QStringLiteral("PicWallSBD"), [] { return new PicWallViewController; });
}
