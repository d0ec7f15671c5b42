#pragma once
// OLLog(level, message): the one log call of the core library and the screens.
// Levels: 0 errors, 2 information, 3 HTTP traffic. message is a QString (build it with .arg()).
// Secrets in the message (tokens, passwords, codes) are replaced by "***" before the line is built.
#include "Base/OLLogManager.h"

inline constexpr int OLLogLevelError = 0;
inline constexpr int OLLogLevelInfo = 2;
inline constexpr int OLLogLevelHttp = 3;

#define OLLog(level, message) OLLogManager::GetInstance()->write((level), __FILE__, __LINE__, (message))
