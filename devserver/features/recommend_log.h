#pragma once
// The form of the last recommended-people request, for the test hook that reads it back.
#include "../Server.h"

namespace devserver::recommendLog {

void record(const json& form);
// {} before the first request.
json last();

} // namespace devserver::recommendLog
