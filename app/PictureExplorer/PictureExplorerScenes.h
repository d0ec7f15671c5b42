#pragma once
// Registers the picture explorer of "PictureExplorer": "PictureExplorerVC", the pictures of a feed's picture shares
// full screen (opened by the navigation interface's showPictureExplorer).
void OLRegisterPictureExplorerScenes();
