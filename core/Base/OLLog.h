#pragma once
// OLLog(level, message): the one log call of the core library and the screens.
// Levels: 0 errors, 2 information, 3 HTTP traffic. message is a QString (build it with .arg()).
// Secrets in the message (tokens, passwords, codes) are replaced by "***" before the line is built.
#include "Base/OLLogManager.h"

inline constexpr int OLLogLevelError = 0;
inline constexpr int OLLogLevelInfo = 2;
inline constexpr int OLLogLevelHttp = 3;

#define OLLog(level, message) OLLogManager::GetInstance()->write((level), __FILE__, __LINE__, (message))

// OL_SOFT_ASSERT(cond): for app/ and platform/ invariants. A false condition logs its place at level 0 and the
// program goes on; the macro yields the condition so the caller can recover: `if (!OL_SOFT_ASSERT(cell)) return;`.
#define OL_SOFT_ASSERT(cond)                                                                                            \
    ((cond) ? true                                                                                                      \
            : (OLLogManager::GetInstance()->write(OLLogLevelError, __FILE__, __LINE__,                                  \
                                                  QStringLiteral("soft assertion failed: " #cond)),                     \
               false))
