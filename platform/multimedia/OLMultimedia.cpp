/*
 * Forwards each multimedia call to a table of functions supplied by a separate module. The table
 * is looked up on first use through multimedia() and shared by all calls. Without it, the
 * factories give null and the queries give empty or default values, so callers must check what
 * they get.
 */
#include "multimedia/OLMultimedia.h"

#include "module/OLModule.h"

namespace ol {

const OLMultimediaTable* multimedia()
{
    // Initialised once, even with several threads calling. A failed lookup is kept as well: it is
    // not tried again while the program runs.
    static const auto* const table =
        static_cast<const OLMultimediaTable*>(moduleTable(kOLMultimediaModule, kOLMultimediaEntry, kOLMultimediaLayout));
    return table;
}

std::unique_ptr<OLMediaPlayback> makePlayback(const OLMediaPlayback::Host& host)
{
    const OLMultimediaTable* t = multimedia();
    return std::unique_ptr<OLMediaPlayback>(t ? t->makePlayback(host) : nullptr);
}

std::unique_ptr<OLSoundEffectPlayback> makeSoundEffect()
{
    const OLMultimediaTable* t = multimedia();
    return std::unique_ptr<OLSoundEffectPlayback>(t ? t->makeSoundEffect() : nullptr);
}

// An empty list can mean that the module is absent, not just that there is no camera.
QList<OLCameraInfo> cameras()
{
    const OLMultimediaTable* t = multimedia();
    return t ? t->cameras() : QList<OLCameraInfo>();
}

OLCameraInfo defaultCamera()
{
    const OLMultimediaTable* t = multimedia();
    return t ? t->defaultCamera() : OLCameraInfo();
}

std::unique_ptr<OLCameraFrames> makeCameraFrames(const QByteArray& cameraId)
{
    const OLMultimediaTable* t = multimedia();
    return std::unique_ptr<OLCameraFrames>(t ? t->makeCameraFrames(cameraId) : nullptr);
}

std::unique_ptr<OLCameraRecorder> makeCameraRecorder(const OLCameraRecorder::Host& host)
{
    const OLMultimediaTable* t = multimedia();
    return std::unique_ptr<OLCameraRecorder>(t ? t->makeCameraRecorder(host) : nullptr);
}

QList<OLAudioOutputInfo> audioOutputs()
{
    const OLMultimediaTable* t = multimedia();
    return t ? t->audioOutputs() : QList<OLAudioOutputInfo>();
}

// The caller owns the stream; null means no voice output.
std::unique_ptr<OLVoiceStream> makeVoiceOutput(const QByteArray& deviceId, int sampleRate)
{
    const OLMultimediaTable* t = multimedia();
    return std::unique_ptr<OLVoiceStream>(t ? t->makeVoiceOutput(deviceId, sampleRate) : nullptr);
}

std::unique_ptr<OLVoiceStream> makeVoiceInput(int sampleRate)
{
    const OLMultimediaTable* t = multimedia();
    return std::unique_ptr<OLVoiceStream>(t ? t->makeVoiceInput(sampleRate) : nullptr);
}

} // namespace ol
