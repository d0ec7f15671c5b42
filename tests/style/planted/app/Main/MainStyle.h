#pragma once
// The shell's style header.
#include "Common/OLStyle.h"
