/*
 * Keeps one device, built on first use and shared; callers must not delete it.
 */
#include "UIDevice.h"

UIDevice* UIDevice::currentDevice()
{
    static UIDevice device;
    return &device;
}
