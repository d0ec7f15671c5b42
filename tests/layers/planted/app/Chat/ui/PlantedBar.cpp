// Planted: the other ways a piece that only draws reaches a manager: a path that leads to a manager header, the
// core's registry, a screen's header (its style header, another piece and the screen layer are fine).
#include "../../../core/Manager/OLPlanted.h"
#include "Base/OLPlantedRegistry.h"
#include "Chat/PlantedScreen.h"
#include "Chat/ChatStyle.h"
#include "PlantedCell.h"
#include "uikit/UIView.h"
