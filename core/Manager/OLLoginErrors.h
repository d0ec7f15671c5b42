#pragma once
// Failure codes of the login manager's operations (library errors).
#include <QtGlobal>

// A login (also: SIP registration failed while logging in, an unreadable lottery answer).
inline constexpr qint64 OLErrorLogin = 10000000;
inline constexpr qint64 OLErrorLoginNeedPictureCode = 10000001;
inline constexpr qint64 OLErrorLoginWrongPassword = 10000002;
inline constexpr qint64 OLErrorSendMobileCode = 12000000;
// Mobile binding (also the lottery's own failures).
inline constexpr qint64 OLErrorValidateMobileCode = 13000000;
inline constexpr qint64 OLErrorPictureCode = 14000000;
// Passport check and the WeChat token exchange.
inline constexpr qint64 OLErrorCheckPassport = 29000000;
inline constexpr qint64 OLErrorCheckPassportExists = 29000001;
inline constexpr qint64 OLErrorCheckPassportInvalid = 29000002;
inline constexpr qint64 OLErrorRegister = 30000000;
inline constexpr qint64 OLErrorRegisterSendCode = 31000000;
inline constexpr qint64 OLErrorRegisterCheckCode = 32000000;
inline constexpr qint64 OLErrorRegisterPassword = 33000000;
inline constexpr qint64 OLErrorModifyPassword = 120000000;
