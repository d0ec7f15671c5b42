#pragma once
// Endpoint keys of the server configuration used by the login, account and picture-wall managers.
// Each key names a path of the "http-server" address in the configuration that the service (and devserver)
// serves. This table is the one place these keys are defined.
//
// Every call except the login-less ones (login, guest login, outside login, check passport, picture code,
// registration steps) sends the login token first as the field "token".

// Login and logout.
inline constexpr const char* OLEndpointLogin = "Login";                 // passport, password [, randomCode, pictureCode], instanceId
inline constexpr const char* OLEndpointGuestLogin = "GuestLogin";       // token (device-derived), instanceId
inline constexpr const char* OLEndpointThirdLogin = "ThirdLogin";       // token, tokenOrigin (3, 4, 12), openid, instanceId
inline constexpr const char* OLEndpointLogout = "Logout";               // token
inline constexpr const char* OLEndpointCheckPassport = "CheckPassport"; // mobileNo
inline constexpr const char* OLEndpointPictureCode = "PictureCode";     // -> randomCode, pinUrl
inline constexpr const char* OLEndpointModifyPassword = "ModifyPassword"; // token, password, newPassword, source, smsType
// Registration in four steps; the ticket of step 1 goes with each later step.
inline constexpr const char* OLEndpointRegister = "Register";                 // passport -> ticket
inline constexpr const char* OLEndpointRegisterSendCode = "RegisterSendCode"; // ticket, mobileNo
inline constexpr const char* OLEndpointRegisterCheckCode = "RegisterCheckCode"; // ticket, mobileNo, checkCode -> randomCode
inline constexpr const char* OLEndpointRegisterPassword = "RegisterPassword";   // ticket, randomCode, password -> token
// Binding a mobile number to the signed-in account.
inline constexpr const char* OLEndpointSendMobileCode = "SendMobileCode"; // token, mobileNo, thirdApp, countryCode
inline constexpr const char* OLEndpointBindMobile = "BindMobile";         // token, mobileNo, checkCode, thirdApp, countryCode
// The lottery after the bind-mobile step.
inline constexpr const char* OLEndpointLotteryConfig = "LotteryConfig"; // token, type
inline constexpr const char* OLEndpointLottery = "Lottery";             // token, id -> reward
// The own account.
inline constexpr const char* OLEndpointAccountDetail = "AccountDetail";       // token
inline constexpr const char* OLEndpointModifyUserDetail = "ModifyUserDetail"; // token, one field
inline constexpr const char* OLEndpointUserSetting = "UserSetting";           // token, setType, setValue
inline constexpr const char* OLEndpointGetUserSwitch = "GetUserSwitch";       // token, type [, friendId]
inline constexpr const char* OLEndpointSetUserSwitch = "SetUserSwitch";       // token, type, value
inline constexpr const char* OLEndpointUploadPicture = "UploadPicture";       // token, type, pic [, content, ratio]
inline constexpr const char* OLEndpointModifyUserAlias = "ModifyUserAlias";   // token, alias
// Other users.
inline constexpr const char* OLEndpointUserDetail = "GetUserDetail"; // token, type, queryParam, showDevices, locale, mask
inline constexpr const char* OLEndpointSearchUser = "SearchUser";    // token, type, queryParam
// The picture wall.
inline constexpr const char* OLEndpointPicWallList = "PicWallList";     // token [, userId] -> picList
inline constexpr const char* OLEndpointPicWallDelete = "PicWallDelete"; // token, picId
