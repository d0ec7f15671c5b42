// Planted: the core in the screen layer.
#include "UIView.h"
#include "Manager/OLPlanted.h"
