#pragma once
// The photo album of the desktop: pictures saved by the application go as PNG files into the album folder, the
// "托维玛" folder of the user's Pictures folder (made when missing).
#include "UIImage.h"

// Codes of a failed save.
enum UIPhotoAlbumError { UIPhotoAlbumNoError = 0, UIPhotoAlbumNoPicture = -3301, UIPhotoAlbumNoFolder = -3302, UIPhotoAlbumWriteFailed = -3303 };

// Saves IMAGE under a new name in the album folder; answers 0 or a code above, and the file's path in PATH.
int UIImageWriteToSavedPhotosAlbum(const UIImage& image, QString* path = nullptr);
QString UIPhotoAlbumFolder();
// Tests: the album folder in place of the Pictures folder's (empty: back to it).
void UIPhotoAlbumSetFolderForTesting(const QString& folder);
