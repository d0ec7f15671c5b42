#pragma once
// The engine's real user agent: EngineUserAgent over pjsua (one per process, like pjsua itself).
#include "EngineSdk/EngineUserAgent.h"

std::unique_ptr<EngineUserAgent> PjsuaUserAgent_Create();
