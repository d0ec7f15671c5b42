// Planted: an engine header above the core (a manager is fine in a screen).
#include "Manager/OLPlanted.h"
#include "pjsip/sip_msg.h"
