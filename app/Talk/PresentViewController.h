#pragma once
// The video child of a call screen: a full-screen view in which the video manager's renderer draws the own camera
// picture and the peer's, behind the call screen's controls. It starts and stops the camera and the renderer,
// passes the pictures' rectangles on, and runs the animation that hides the controls 5 s after the peer's first
// frame and brings them back on a touch (0.25 s each way), telling its animation delegate (the call screen moves
// its controls) and the video manager (which moves the own picture) how far it has gone.
//
// The frame loop runs at 60 frames a second on the layer's clock (UIClock) while the renderer runs: each tick
// steps the animation, then asks the video manager to draw. Main thread only.
#include "uikit/UIKit.h"

#include <QPointer>

class OLNotification;

// Told of the control animation: type 2 hides the controls, type 1 brings them back; progress runs 0 to 1.
class VideoAnimationDelegate {
public:
    virtual ~VideoAnimationDelegate() = default;
    virtual void startAnimation(int type) = 0;
    virtual void stopAnimation(int type) = 0;
    virtual void doAnimation(float progress, int type) = 0;
};

class PresentViewController : public UIViewController {
    Q_OBJECT
public:
    static constexpr int kAnimationNone = 0;
    static constexpr int kAnimationShow = 1;
    static constexpr int kAnimationHide = 2;
    static constexpr int kFramesPerSecond = 60;

    PresentViewController();
    ~PresentViewController() override;

    void loadView() override;
    void viewDidLoad() override;

    // Starts the camera and the renderer with the own video in LOCAL, at once when the application is active,
    // else at the next activation (a second waiting start replaces the first).
    void startCaptureAndPresent(const CGRect& local, VideoAnimationDelegate* delegate);
    void stopCaptureAndPresent();
    void switchCamera();

    void updateLocalPresentRect(const CGRect& rect);
    void updateRemotePresentRect(const CGRect& rect);
    void updatePresentRect(const CGRect& local, const CGRect& remote);
    void showLocalVideo(bool show);
    void showRemoteVideo(bool show);
    // For a call connected before this child was made (a random call taken over).
    void setVideoConnectedStatus(bool connected, bool receivedVideo);

    // The control animation: a touch on the view starts it as the auto-hide timer does.
    void startAnimation();
    void stopAnimation();
    void resumeToNoAnimation();
    void startAnimationTimer();
    void stopAnimationTimer();
    // One frame: the animation's step, then the draw request.
    void update();
    void touchesBegan();

    void intialize();
    static bool isValidOrientation(int orientation) { return orientation >= 1 && orientation <= 4; }

    bool frontCamera() const { return m_frontCamera; }
    bool localVideoNormalPos() const { return m_localVideoNormalPos; }
    int animationType() const { return m_animationType; }
    bool isConnected() const { return m_conneted; }
    bool receivedVideo() const { return m_receivedVideo; }
    bool isAnimationTimerRunning() const { return m_animationTimer != nullptr; }
    bool isWaitingForActive() const { return m_startWhenActive; }
    bool isPresenting() const { return m_presenting; }
    // The platform's video view inside this child's view (null without one).
    QObject* videoView() const { return m_videoView.data(); }

private:
    void onCallStatusChange(const OLNotification& notification);
    void onVideoFirstFrame(const OLNotification& notification);
    void onVideoSizeChanged(const OLNotification& notification);
    void afterActive();
    void scheduleFrame();
    void stopFrames();

    bool m_frontCamera = true;
    bool m_localVideoNormalPos = true;
    int m_animationType = kAnimationNone;
    float m_animationPercent = 0;
    qint64 m_animationTimeMs = 0;
    bool m_conneted = false;
    bool m_receivedVideo = false;
    bool m_startWhenActive = false;
    bool m_presenting = false;
    NSTimer* m_animationTimer = nullptr;
    VideoAnimationDelegate* m_animationDelegate = nullptr;
    VideoAnimationDelegate* m_animationTempDelegate = nullptr;
    CGRect m_rcTempLocal;
    quint64 m_frame = 0;
    QPointer<QObject> m_videoView;
};
