#pragma once
// What the module's files share.
#include "multimedia/OLMultimedia.h"

class QCameraDevice;

namespace olqtmedia {

// A camera this user may open: present, and its device node readable.
bool usable(const QCameraDevice& device);
OLCameraRecorder* makeCameraRecorder(const OLCameraRecorder::Host& host);

} // namespace olqtmedia
