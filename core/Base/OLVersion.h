#pragma once
#include <QString>

// Product identity used in log lines and the HTTP user agent.
namespace OLVersion {
inline QString productCodeName() { return QStringLiteral("OrvaleFace"); }
inline QString version() { return QStringLiteral(OL_APP_VERSION); }
} // namespace OLVersion
