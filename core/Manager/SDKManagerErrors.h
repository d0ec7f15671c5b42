#pragma once
// Failure codes of the engine bridge and the call manager (library errors, multiples of 1000000 with a
// sub-code). The texts the screens show go with them in SDKManager.cpp and OLCallManager.cpp.
#include <QtGlobal>

// An instant message without a registered engine account (or a failed delivery).
inline constexpr qint64 OLErrorSendInstantMessage = 42000000;
// A call that ended with a failure: 26000000 + the failure's sub-code (1..15); 26000000 itself is an
// abnormal end without a known reason.
inline constexpr qint64 OLErrorCallEnded = 26000000;
// A call to an empty number.
inline constexpr qint64 OLErrorCallInvalidNumber = 26000020;
// The random-call pool: enter, exit, list members, pick a random callee.
inline constexpr qint64 OLErrorRandomCallEnter = 43000000;
inline constexpr qint64 OLErrorRandomCallExit = 44000000;
inline constexpr qint64 OLErrorRandomCallList = 45000000;
inline constexpr qint64 OLErrorRandomCall = 96000000;
