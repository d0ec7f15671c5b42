/*
 * Numbers the failures of the account operations, one distinct code per operation. The account
 * manager passes the code along when it posts a request or refuses a parameter, so the values must
 * stay different from one another.
 */
#pragma once
// Failure codes of the account manager's operations (library errors).
#include <QtGlobal>

inline constexpr qint64 OLErrorAccountDetail = 16000000;
inline constexpr qint64 OLErrorUserDetail = 17000000;
inline constexpr qint64 OLErrorModifyAccountDetail = 18000000;
inline constexpr qint64 OLErrorModifyAccountSetting = 19000000;
inline constexpr qint64 OLErrorModifyPortrait = 34000000;
inline constexpr qint64 OLErrorUploadPicture = 35000000;
inline constexpr qint64 OLErrorGetPrivateSetting = 74000000;
inline constexpr qint64 OLErrorSetPrivateSetting = 75000000;
inline constexpr qint64 OLErrorGetNotNoticeNight = 76000000;
inline constexpr qint64 OLErrorSetNotNoticeNight = 77000000;
inline constexpr qint64 OLErrorSearchBuddy = 133000000;
inline constexpr qint64 OLErrorModifyAlias = 141000000;
