#pragma once
// Registers the registration, bind-mobile, lottery and mobile-change screens over their placeholders:
// login storyboard "RegisterNavigation" (root "RegMobile"), "RegVerify", "RegNamePwd", "FirstNavigation" (root
// "LotStart", the lottery start screen), "LotBindPhone", "LotSuccess", "LotFailed", "WXBindPhone", "Recommend"; storyboard
// "Me": "ChangeMobileGuide", "ChangeMobileVC", "VerifyMobileVC".
void OLRegisterBindAndRegisterScreens();
