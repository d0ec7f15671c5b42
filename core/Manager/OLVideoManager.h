#pragma once
// The video manager: joins the camera, the engine (through the bridge) and the two-picture renderer during a
// video call. Camera frames go to the engine (while the call is connected) and to the local picture; decoded
// frames from the engine are converted to BGRA and go to the remote picture. It tells the screens when the
// first frame of a side arrives, when a side's frame size changes and when the peer opens or closes its video,
// and sends the peer the camera information message when a call connects.
//
// Threads: operations and events on the main thread; remote frames on the engine's decoding thread (with its
// video lock held); camera frames on the capture's queue. The first-frame and size state of both sides is
// guarded by m_reportMutex; the renderer is shared (m_presentMutex) so that a frame in flight keeps it alive
// while the screen stops it. Neither frame path waits for drawing.
#include "Base/OLAsyncCallback.h"
#include "Base/OLError.h"
#include "Base/OLEventHandler.h"
#include "Base/OLEvents.h"
#include "Base/OLManagerDelegate.h"
#include "Manager/OLEngineSinks.h"
#include "Media/OLVideoDevices.h"

#include <QObject>
#include <QPointer>
#include <QSizeF>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class SDKManager;
struct _OLVideoDataInfo;

// The argument of the first-frame and size-changed events: the side and its frame size.
class OLVideoChangeArgs {
public:
    bool isRemote() const { return m_isRemote; }
    void setIsRemote(bool v) { m_isRemote = v; }
    QSizeF videoSize() const { return m_videoSize; }
    void setVideoSize(QSizeF v) { m_videoSize = v; }

private:
    bool m_isRemote = false;
    QSizeF m_videoSize{0, 0};
};
using OLVideoChangeArgsPtr = std::shared_ptr<OLVideoChangeArgs>;
Q_DECLARE_METATYPE(OLVideoChangeArgsPtr)

// The argument of the open/close event: true when the peer closed its video.
class OLVideoStatusArgs {
public:
    bool closed() const { return m_closed; }
    void setClosed(bool v) { m_closed = v; }

private:
    bool m_closed = false;
};
using OLVideoStatusArgsPtr = std::shared_ptr<OLVideoStatusArgs>;
Q_DECLARE_METATYPE(OLVideoStatusArgsPtr)

// The largest decoded frame the manager converts and shows, and its conversion buffer's size.
inline constexpr int OLVideoMaxWidth = 1280;
inline constexpr int OLVideoMaxHeight = 720;
inline constexpr int OLVideoBufLength = OLVideoMaxWidth * OLVideoMaxHeight * 4;

class OLVideoManager : public QObject, public OLManagerDelegate, public OLVideoCaptureReceiver, public OLVideoSink {
    Q_OBJECT
public:
    explicit OLVideoManager(QObject* parent = nullptr);
    ~OLVideoManager() override;

    // Allocates the conversion buffer and follows the call manager's status event.
    void initialize() override;
    void reset() override {}

    // The bridge whose calls and frames this manager uses (the composition root sets its own; tests theirs). Wires the
    // bridge's decoded frames and the peer's video state to this manager.
    void setSdkManager(SDKManager* sdk);

    const OLEventHandler& eventVideoFirstFrame() const { return m_eventVideoFirstFrame; }
    const OLEventHandler& eventVideoSizeChanged() const { return m_eventVideoSizeChanged; }
    const OLEventHandler& eventVideoOpenClose() const { return m_eventVideoOpenClose; }

    // The callbacks are not used (the operations finish at once); failures fill `error`.
    bool asyncStartCapture(bool front, const OLAsyncCallback& callback, OLError* error);
    void asyncStopCapture(OLError* error);
    bool asyncSwitchCapture(bool front, const OLAsyncCallback& callback, OLError* error);
    bool asyncStartPresent(const OLPresentParam& param, const OLAsyncCallback& callback, OLError* error);
    void asyncStopPresent();

    // Forwarded to the renderer.
    void present();
    void showLocalVideo(bool show);
    void showRemoteVideo(bool show);
    void updateLocalPresentRect(const QRectF& rect);
    void updateRemotePresentRect(const QRectF& rect);
    void updatePresentRect(const QRectF& local, const QRectF& remote);
    void setLocalZoomMode(bool inner);
    void setLayoutMode(bool special);
    void startAnimation(int type);
    void stopAnimation();
    void updateAnimationProgress(float progress);
    void updateLocalSampleBuf(const OLVideoFramePtr& frame);
    void updateRemoteSampleBuf(const OLVideoFramePtr& frame, int rotation);

    void notifyDeviceOrientationChanged();
    void muteMic(bool mute);
    // Only while the call is connected.
    void closeVideo(bool close);
    void sendConfigAppInfo();
    // 352 x 288 while the camera runs, else 0 x 0.
    QSizeF getLocalVideoSize() const;
    int localVideoRotate() const { return m_localVideoRotate.load(); }
    bool frontCamera() const { return m_frontCamera; }

    // Engine decoding thread: one decoded frame. Frames above 1280 x 720 (or that do not convert) are dropped.
    void receiveEngineVideoData(const _OLVideoDataInfo& info) override;
    // Engine event thread: the peer opened (false) or closed (true) its video.
    void receiveOpenCloseVideo(bool closed) override;
    // Capture queue: one camera frame.
    void captureOutput(const OLVideoFramePtr& frame) override;

    // The engine rotation code of camera frames for a device orientation and camera.
    static int rotationCode(int orientation, bool front);

private:
    void onCallStatusChange(const OLNotification& notification);
    // The first-frame or size-changed event of a side when due.
    void fireVideoEvent(bool remote, QSizeF size);
    std::shared_ptr<OLVideoPresent> presentRef() const;

    OLEventHandler m_eventVideoFirstFrame{QString::fromLatin1(OLEventVideoFirstFrame)};
    OLEventHandler m_eventVideoSizeChanged{QString::fromLatin1(OLEventVideoSizeChanged)};
    OLEventHandler m_eventVideoOpenClose{QString::fromLatin1(OLEventVideoOpenClose)};
    std::atomic<SDKManager*> m_sdk{nullptr};  // the root's bridge, alive for the process

    std::vector<std::uint8_t> m_videoBuf;  // the engine's decoding thread only
    int m_actualVideoBufLen = 0;

    std::mutex m_reportMutex;  // guards the four fields below
    bool m_receivedLocalData = false;
    bool m_receivedRemoteData = false;
    QSizeF m_lastLocalSize{0, 0}, m_lastRemoteSize{0, 0};

    std::atomic<int> m_localVideoRotate{0};
    bool m_frontCamera = true;                        // main thread
    std::unique_ptr<OLVideoCapture> m_videoCapture;  // main thread
    mutable std::mutex m_presentMutex;               // guards m_videoPresent (the pointer, not the renderer)
    std::shared_ptr<OLVideoPresent> m_videoPresent;
};
