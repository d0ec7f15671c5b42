#pragma once
// Logging of the media libraries: the engine's PJ_LOG(level, (sender, format, ...)).
#include "pjlib/log.h"
