/*
 * Makes the explorer screen available to the storyboard under its scene name.
 */
#include "PictureExplorer/PictureExplorerScenes.h"

#include "PictureExplorer/PictureExplorerVC.h"

void OLRegisterPictureExplorerScenes()
{
    UIStoryboard::registerScene("PictureExplorer", "PictureExplorerVC", [] { return new PictureExplorerVC; });
}
