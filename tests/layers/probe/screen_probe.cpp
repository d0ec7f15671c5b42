// Compiled as a screen (with olapp's include path): the engine's headers are not there to be found.
#include "Manager/OLLoginManager.h"
#include "EngineSdk/EngineSdk.h"
