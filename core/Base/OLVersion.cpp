#include "Base/OLVersion.h"
