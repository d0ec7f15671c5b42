// Planted: a manager in a piece that only draws (the screen layer is fine).
#include "uikit/UIView.h"
#include "Manager/OLPlanted.h"
