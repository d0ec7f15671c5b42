// Planted: a manager in a piece that only draws of a feature inside a group folder.
#include "uikit/UIView.h"
#include "Manager/OLPlanted.h"
