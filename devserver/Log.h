#pragma once
// devserver's log: one line per event on standard error, "devserver <area>: <text>", written whole even when
// several threads log at once. Nothing logged carries credentials, tokens, codes or message bodies.
#include <string_view>

namespace devserver {

void logLine(std::string_view area, std::string_view text);
// printf-style form of logLine.
void logf(std::string_view area, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Silences (or restores) the log: for the fuzz targets, which feed the server garbage millions of times.
void muteLog(bool muted);

} // namespace devserver
