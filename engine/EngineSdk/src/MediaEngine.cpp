/*
 * A microphone mute call that answers MEDIAENGINE_NOT_AVAILABLE whatever its argument.
 */
#include "EngineSdk/MediaEngine.h"

int mediaengine_mute_mic(int)
{
    return MEDIAENGINE_NOT_AVAILABLE;
}
