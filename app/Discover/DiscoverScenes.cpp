/*
 * Ties a storyboard scene name to a factory that makes a new page at each call.
 */
#include "DiscoverScenes.h"

#include "DiscoverViewController.h"

void OLRegisterDiscoverScenes()
{
    UIStoryboard::registerScene("Discover", "DiscoverList", [] { return new DiscoverViewController; });
}
