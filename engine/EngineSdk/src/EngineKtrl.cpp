/*
 * Has pjmedia turn a resolution id into width and height.
 */
#include "EngineSdk/EngineKtrl.h"

#include "pjmedia/vid_resolution.h"

void pjsua_ktrl_resolution_size(int resolution_id, unsigned* width, unsigned* height)
{
    pjmedia_resolution_id_to_size(resolution_id, width, height);
}
