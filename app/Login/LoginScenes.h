#pragma once
// Registers the login storyboard's screens over their placeholders: the entry and login screens ("LoginEntry", the
// initial scene, "Introduce", "DatingLogin", "LoginNavigation", "FigureCode", "LoginPop"), registration
// ("RegisterNavigation" around "RegMobile", "RegVerify", "RegNamePwd"), the lottery and bind-mobile screens
// ("FirstNavigation" around "LotStart", "LotBindPhone", "LotSuccess", "LotFailed", "WXBindPhone"), "Recommend", and
// the mobile change of storyboard "Me" ("ChangeMobileGuide", "ChangeMobileVC", "VerifyMobileVC").
void OLRegisterLoginScenes();
