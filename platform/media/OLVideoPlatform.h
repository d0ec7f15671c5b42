#pragma once
// Installs this machine's camera (OLPlatformVideoCapture, source by OL_CAMERA) and OpenGL renderer
// (OLGLVideoPresent) as the makers the video manager uses, and the video view (OLVideoView) the call screens
// place. Called once at start, on the main thread.
void olInstallVideoDevices();
