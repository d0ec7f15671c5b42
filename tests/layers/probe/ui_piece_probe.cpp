// Compiled as a piece that only draws (with olapp_ui's include path): a manager header is not there to be found.
#include "Common/OLStyle.h"
#include "Manager/OLLoginManager.h"
