/*
 * Carries camera frames to the engine and the local picture, and decoded engine frames to the
 * remote picture, raising events on the way. Both frame paths first pass through fireVideoEvent,
 * which decides under m_reportMutex whether a first-frame or size-changed event is due, and then
 * reach the renderer through presentRef. The screen's calls are forwarded to the same renderer and
 * do nothing while there is none. initialize must run before remote frames can be shown, because
 * it allocates the conversion buffer.
 */
#include "Manager/OLVideoManager.h"

#include "Base/OLAsyncCallback.h"
#include "Base/OLLog.h"
#include "Manager/Model/OLCallInfo.h"
#include "Manager/OLCallManager.h"
#include "Manager/SDKManager.h"

#include <cstring>

OLVideoManager::OLVideoManager(QObject* parent) : QObject(parent) {}

OLVideoManager::~OLVideoManager()
{
    // The capture was given this object as its receiver, so it is stopped here, before the members
    // that captureOutput uses are destroyed.
    OLNotificationCenter::defaultCenter().removeObserver(this);
    if (m_videoCapture)
        m_videoCapture->stopCapture(nullptr);
}

void OLVideoManager::initialize()
{
    // 1280 x 720 x 4 = 3,686,400 bytes, allocated once and reused for each remote frame. Until
    // this has run, receiveEngineVideoData finds the buffer too small and drops the picture.
    m_videoBuf.assign(std::size_t(OLVideoBufLength), 0);
    OLEventHandler(QString::fromLatin1(OLEventCallStatusChange)).attachEvent(this, &OLVideoManager::onCallStatusChange);
}

void OLVideoManager::setSdkManager(SDKManager* sdk)
{
    // With null, muteMic, closeVideo, sendConfigAppInfo and the sending of camera frames do
    // nothing.
    m_sdk.store(sdk);
    if (!sdk)
        return;
    sdk->setVideoSink(this);
}

// The landscape codes swap with the camera: landscape left gives 2 for the front camera and 0 for
// the back one, landscape right the reverse. Portrait gives 1 and upside down 3 for both.
int OLVideoManager::rotationCode(int orientation, bool front)
{
    switch (orientation) {
    case OLDeviceOrientationPortraitUpsideDown:
        return 3;
    case OLDeviceOrientationLandscapeLeft:
        return front ? 2 : 0;
    case OLDeviceOrientationLandscapeRight:
        return front ? 0 : 2;
    default:  // portrait, unknown, face up, face down
        return 1;
    }
}

bool OLVideoManager::asyncStartCapture(bool front, const OLAsyncCallback&, OLError* error)
{
    {
        // Clearing the local flag makes the next camera frame raise the first-frame event again.
        // The remote flag is left alone: if it is set, the zeroed remote size makes the next
        // remote frame raise the size-changed event instead.
        std::lock_guard lock(m_reportMutex);
        m_receivedLocalData = false;
        m_lastLocalSize = QSizeF(0, 0);
        m_lastRemoteSize = QSizeF(0, 0);
    }
    m_localVideoRotate.store(rotationCode(OLVideoDevices::deviceOrientation(), m_frontCamera));
    m_frontCamera = true;
    // The old capture is stopped before another is made, so two captures do not deliver frames to
    // this receiver together.
    if (m_videoCapture)
        m_videoCapture->stopCapture(nullptr);
    m_videoCapture = OLVideoDevices::makeCapture();
    if (!m_videoCapture) {
        OLLog(OLLogLevelError, QStringLiteral("asyncStartCapture: no camera installed"));
        OLSetError(error, OLMakeError(OLErrorVideoCaptureDenied, QString(), QStringLiteral("no camera")));
        return false;
    }
    return m_videoCapture->startCapture(front, this, error);
}

void OLVideoManager::asyncStopCapture(OLError* error)
{
    {
        // The next remote frame counts as a first frame again. The local flag is cleared by
        // asyncStartCapture.
        std::lock_guard lock(m_reportMutex);
        m_receivedRemoteData = false;
    }
    if (m_videoCapture)
        m_videoCapture->stopCapture(error);
    m_videoCapture.reset();
}

bool OLVideoManager::asyncSwitchCapture(bool front, const OLAsyncCallback&, OLError* error)
{
    // Without a running capture the side is only recorded and passed to the renderer, and the call
    // returns true.
    m_frontCamera = front;
    bool ok = true;
    if (m_videoCapture)
        ok = m_videoCapture->switchCapture(front, error);
    if (auto p = presentRef())
        p->switchCamera(front);
    return ok;
}

bool OLVideoManager::asyncStartPresent(const OLPresentParam& param, const OLAsyncCallback&, OLError* error)
{
    // The new renderer is started before it is published in m_videoPresent, so frames arriving
    // meanwhile still go to the old one.
    std::shared_ptr<OLVideoPresent> present = OLVideoDevices::makePresent();
    if (!present) {
        OLLog(OLLogLevelError, QStringLiteral("asyncStartPresent: no renderer installed"));
        return false;
    }
    const bool ok = present->startPresent(param, error);
    std::shared_ptr<OLVideoPresent> old;
    {
        // Only the pointer swap happens under the lock. The old renderer is stopped after it is
        // released, so a frame thread in presentRef does not wait for stopPresent.
        std::lock_guard lock(m_presentMutex);
        old = std::exchange(m_videoPresent, present);
    }
    if (old)
        old->stopPresent();
    return ok;
}

void OLVideoManager::asyncStopPresent()
{
    // The move leaves m_videoPresent null, so later frames find no renderer, while a frame that
    // already took its reference finishes with the old one.
    std::shared_ptr<OLVideoPresent> old;
    {
        std::lock_guard lock(m_presentMutex);
        old = std::move(m_videoPresent);
    }
    if (old)
        old->stopPresent();
}

std::shared_ptr<OLVideoPresent> OLVideoManager::presentRef() const
{
    // The lock covers only the copying of the pointer. Callers use their copy with the lock
    // released, so a slow renderer call does not hold up the other threads.
    std::lock_guard lock(m_presentMutex);
    return m_videoPresent;
}

// ---- forwarded to the renderer ----

void OLVideoManager::present()
{
    if (auto p = presentRef())
        p->present();
}
void OLVideoManager::showLocalVideo(bool show)
{
    if (auto p = presentRef())
        p->showLocalVideo(show);
}
void OLVideoManager::showRemoteVideo(bool show)
{
    if (auto p = presentRef())
        p->showRemoteVideo(show);
}
void OLVideoManager::updateLocalPresentRect(const QRectF& rect)
{
    if (auto p = presentRef())
        p->updateLocalPresentRect(rect);
}
void OLVideoManager::updateRemotePresentRect(const QRectF& rect)
{
    if (auto p = presentRef())
        p->updateRemotePresentRect(rect);
}
void OLVideoManager::updatePresentRect(const QRectF& local, const QRectF& remote)
{
    if (auto p = presentRef())
        p->updatePresentRect(local, remote);
}
void OLVideoManager::setLocalZoomMode(bool inner)
{
    if (auto p = presentRef())
        p->setLocalZoomMode(inner);
}
void OLVideoManager::setLayoutMode(bool special)
{
    if (auto p = presentRef())
        p->setLayoutMode(special);
}
void OLVideoManager::startAnimation(int type)
{
    if (auto p = presentRef())
        p->startAnimation(type);
}
void OLVideoManager::stopAnimation()
{
    if (auto p = presentRef())
        p->stopAnimation();
}
void OLVideoManager::updateAnimationProgress(float progress)
{
    if (auto p = presentRef())
        p->updateAnimationProgress(progress);
}
void OLVideoManager::updateLocalSampleBuf(const OLVideoFramePtr& frame)
{
    if (auto p = presentRef())
        p->updateLocalVideoDataAndPresent(frame);
}
void OLVideoManager::updateRemoteSampleBuf(const OLVideoFramePtr& frame, int rotation)
{
    if (auto p = presentRef())
        p->updateRemoteVideoDataAndPresent(frame, rotation);
}

void OLVideoManager::notifyDeviceOrientationChanged()
{
    // captureOutput reads this code on the capture's queue for each frame, hence the atomic.
    // Turning from portrait to landscape left with the front camera changes it from 1 to 2.
    m_localVideoRotate.store(rotationCode(OLVideoDevices::deviceOrientation(), m_frontCamera));
    if (auto p = presentRef())
        p->notifyDeviceOrientationChanged();
}

void OLVideoManager::muteMic(bool mute)
{
    if (SDKManager* sdk = m_sdk.load())
        sdk->muteMic(mute);
}

void OLVideoManager::closeVideo(bool close)
{
    SDKManager* sdk = m_sdk.load();
    if (sdk && sdk->isTalking())
        sdk->closeVideo(close);
}

void OLVideoManager::sendConfigAppInfo()
{
    if (SDKManager* sdk = m_sdk.load())
        sdk->sendConfigAppInfo(m_localVideoRotate.load(), m_frontCamera);
}

QSizeF OLVideoManager::getLocalVideoSize() const
{
    return m_videoCapture ? OLVideoCapture::getLocalVideoSize() : QSizeF(0, 0);
}

// ---- frames ----

void OLVideoManager::fireVideoEvent(bool remote, QSizeF size)
{
    // The event is chosen under the lock and raised after it. For one side, a first frame of 640 x
    // 480 raises the first-frame event, a second of that size raises nothing, and one of 1280 x
    // 720 then raises the size-changed event.
    const OLEventHandler* event = nullptr;
    {
        std::lock_guard lock(m_reportMutex);
        bool& received = remote ? m_receivedRemoteData : m_receivedLocalData;
        QSizeF& last = remote ? m_lastRemoteSize : m_lastLocalSize;
        if (!received) {
            received = true;
            last = size;
            event = &m_eventVideoFirstFrame;
        } else if (size != last) {
            last = size;
            event = &m_eventVideoSizeChanged;
        }
    }
    if (!event)
        return;
    auto args = std::make_shared<OLVideoChangeArgs>();
    args->setIsRemote(remote);
    args->setVideoSize(size);
    event->invokeInMainThread(OLAsyncResult::success(QVariant::fromValue(args)));
}

void OLVideoManager::receiveEngineVideoData(const _OLVideoDataInfo& info)
{
    // The event comes before the size check, so a frame too large to show is still reported. The
    // check goes by area: 720 x 1280 needs 3,686,400 bytes and just fits, while 1920 x 1080 needs
    // 8,294,400 and is dropped. The product is taken in 64 bits so that large dimensions cannot
    // overflow an int.
    fireVideoEvent(true, QSizeF(info.width, info.height));
    // A frame the buffer cannot hold is neither converted nor shown.
    if (info.width <= 0 || info.height <= 0 || qint64(info.width) * info.height * 4 > OLVideoBufLength ||
        m_videoBuf.size() < std::size_t(OLVideoBufLength))
        return;
    if (!SDKManager::convertFormat(info, m_videoBuf.data(), int(m_videoBuf.size())))
        return;
    m_actualVideoBufLen = info.width * info.height * 4;
    // Each picture gets a frame of its own, because the next decoded frame overwrites m_videoBuf
    // while the renderer may still hold this one.
    auto frame = std::make_shared<OLVideoFrame>(info.width, info.height);
    std::memcpy(frame->mutableBytes(), m_videoBuf.data(), std::size_t(m_actualVideoBufLen));
    updateRemoteSampleBuf(frame, info.rotation);
}

void OLVideoManager::receiveOpenCloseVideo(bool closed)
{
    auto args = std::make_shared<OLVideoStatusArgs>();
    args->setClosed(closed);
    m_eventVideoOpenClose.invokeInMainThread(OLAsyncResult::success(QVariant::fromValue(args)));
}

void OLVideoManager::captureOutput(const OLVideoFramePtr& frame)
{
    if (!frame)
        return;
    fireVideoEvent(false, frame->size());
    // bgra only points into the frame's bytes; the frame reference held by the caller keeps them
    // valid during the call. Without a bridge the frame still goes to the local picture.
    if (SDKManager* sdk = m_sdk.load()) {
        OLVideoFrameBGRA bgra;
        bgra.width = frame->width();
        bgra.height = frame->height();
        bgra.stride = frame->stride();
        bgra.bytes = frame->bytes();
        // The engine is given the frame only if its bytes cover stride x height, as it could
        // otherwise read past the end. A stride of 1408 and a height of 288 need 405,504 bytes.
        if (frame->byteCount() >= std::size_t(bgra.stride) * std::size_t(bgra.height))
            sdk->transferVideoDataToEngine(bgra, m_localVideoRotate.load());
    }
    updateLocalSampleBuf(frame);
}

void OLVideoManager::onCallStatusChange(const OLNotification& notification)
{
    // Failed results, results without call information and statuses other than 4 are ignored.
    const OLAsyncResult* r = notification.object();
    if (!r || !r->successed())
        return;
    const OLCallInfoPtr info = r->result().value<OLCallInfoPtr>();
    if (!info || info->callStatus() != 4)
        return;
    setLocalZoomMode(true);
    // Sends the rotation and camera side as they stand at this moment.
    sendConfigAppInfo();
}
