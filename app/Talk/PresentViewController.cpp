/*
 * Starts and stops camera and renderer through the video manager and drives the control animation
 * from a self-renewing frame tick. A start goes through startCaptureAndPresent, which waits for
 * the application to be active, resets the state and begins the ticks; each tick runs update and
 * then asks for a drawing. Call events set the connected and received-video flags, and
 * startAnimation does nothing until both are set. The own picture's position flag decides whether
 * the next animation hides or shows.
 */
#include "PresentViewController.h"

#include "Base/OLCall.h"
#include "Base/OLEventHandler.h"
#include "Base/OLEvents.h"
#include "Base/OLFactory.h"
#include "Base/OLLog.h"
#include "Manager/Model/OLCallInfo.h"
#include "Manager/OLVideoManager.h"
#include "Media/OLVideoDevices.h"
#include "TalkStyle.h"

namespace {

OLVideoManager* videoManager() { return OLFactory::GetInstance()->videoManager(); }

constexpr int kConnected = 4;
// Both ends of the range count as ended: 5 and 21 clear the connected flag, 4 sets it.
constexpr int kFirstEnded = 5;
constexpr int kLastEnded = 21;

// The screen's view: the renderer's own view covers it whatever size the call screen gives it (the window's, which
// a person may change during the call).
class VideoAreaView : public UIView {
public:
    using UIView::UIView;
    // Lays out at once, since the view may already have its final size and get no further layout
    // pass.
    void setVideo(QWidget* video)
    {
        m_video = video;
        layoutSubviews();
    }
    void layoutSubviews() override
    {
        UIView::layoutSubviews();
        if (m_video)
            m_video->setGeometry(QRect(QPoint(0, 0), bounds().size().toSize()));
    }

private:
    // Becomes null when the renderer's widget is deleted, which layoutSubviews checks for.
    QPointer<QWidget> m_video;
};

} // namespace

PresentViewController::PresentViewController() = default;

PresentViewController::~PresentViewController()
{
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    OLEventHandler(QLatin1String(OLEventCallStatusChange)).detachEvent(this);
    OLNotificationCenter::defaultCenter().removeObserver(this);
    stopAnimationTimer();
    stopFrames();
}

void PresentViewController::loadView()
{
    auto* view = new VideoAreaView(UIScreen::mainScreen()->bounds());
    view->setBackgroundColor(TalkStyle::screenBackground());
    // The renderer's own view fills this one; a touch anywhere goes to the control animation.
    if (QObject* video = OLVideoDevices::makeView(view)) {
        m_videoView = video;
        if (auto* w = qobject_cast<QWidget*>(video)) {
            view->setVideo(w);
            // Mouse events pass through the renderer's widget to the view below, which holds the
            // tap recognizer; otherwise the widget covering it would take the touches.
            w->setAttribute(Qt::WA_TransparentForMouseEvents);
            w->show();
        }
    }
    view->addGestureRecognizer(new UITapGestureRecognizer(this, [this](UIGestureRecognizer*) { touchesBegan(); }));
    setView(view);
}

void PresentViewController::viewDidLoad()
{
    OLEventHandler(QLatin1String(OLEventCallStatusChange)).attachEvent(this, &PresentViewController::onCallStatusChange);
    OLEventHandler(QLatin1String(OLEventVideoFirstFrame)).attachEvent(this, &PresentViewController::onVideoFirstFrame);
    OLEventHandler(QLatin1String(OLEventVideoSizeChanged)).attachEvent(this, &PresentViewController::onVideoSizeChanged);
    m_startWhenActive = false;
    NSNotificationCenter::defaultCenter()->addObserver(this, UIApplicationDidBecomeActiveNotification,
                                                       [this](const NSNotification&) { afterActive(); });
}

// Forgets the delegate, the animation and the call's connected state. As startCaptureAndPresent
// runs this, a status given through setVideoConnectedStatus has to come after the start, or it is
// lost.
void PresentViewController::intialize()
{
    m_frontCamera = true;
    m_animationType = kAnimationNone;
    m_animationPercent = 0;
    m_localVideoNormalPos = true;
    m_animationDelegate = nullptr;
    m_conneted = false;
    m_receivedVideo = false;
    stopAnimationTimer();
}

void PresentViewController::startCaptureAndPresent(const CGRect& local, VideoAnimationDelegate* delegate)
{
    // Forces the view to load first. viewDidLoad clears m_startWhenActive, so loading it later
    // would drop a start that had just been put on hold.
    view();
    if (UIApplication::sharedApplication()->applicationState() != UIApplicationStateActive) {
        m_animationTempDelegate = delegate;
        m_rcTempLocal = local;
        m_startWhenActive = true;
        return;
    }
    m_startWhenActive = false;
    intialize();
    // Set after intialize, which clears the delegate.
    m_animationDelegate = delegate;
    OLPresentParam param;
    param.glkView = m_videoView ? m_videoView.data() : view();
    param.rcExpectedLocal = local;
    param.rcExpectedRemote = CGRect(0, 0, 0, 0);
    param.localZoomInner = false;
    if (OLVideoManager* video = videoManager()) {
        video->asyncStartCapture(true, OLAsyncCallback(), nullptr);
        video->asyncStartPresent(param, OLAsyncCallback(), nullptr);
    }
    m_presenting = true;
    scheduleFrame();
}

// Runs on each activation of the application, so the flag decides whether a start is really
// waiting. It is cleared before the start is repeated with the saved rectangle and delegate.
void PresentViewController::afterActive()
{
    if (!m_startWhenActive)
        return;
    m_startWhenActive = false;
    startCaptureAndPresent(m_rcTempLocal, m_animationTempDelegate);
}

// Also cancels a start that still waits for activation. The video manager is told to stop only if
// a start went through, so a second call sends nothing more.
void PresentViewController::stopCaptureAndPresent()
{
    stopAnimationTimer();
    m_startWhenActive = false;
    stopFrames();
    if (!m_presenting)
        return;
    m_presenting = false;
    if (OLVideoManager* video = videoManager()) {
        video->asyncStopCapture(nullptr);
        video->asyncStopPresent();
    }
}

void PresentViewController::switchCamera()
{
    m_frontCamera = !m_frontCamera;
    if (OLVideoManager* video = videoManager()) {
        video->asyncSwitchCapture(m_frontCamera, OLAsyncCallback(), nullptr);
        video->notifyDeviceOrientationChanged();
    }
}

void PresentViewController::updateLocalPresentRect(const CGRect& rect) { ol::call(videoManager(), &OLVideoManager::updateLocalPresentRect, rect); }
void PresentViewController::updateRemotePresentRect(const CGRect& rect) { ol::call(videoManager(), &OLVideoManager::updateRemotePresentRect, rect); }
void PresentViewController::updatePresentRect(const CGRect& local, const CGRect& remote)
{
    ol::call(videoManager(), &OLVideoManager::updatePresentRect, local, remote);
}
void PresentViewController::showLocalVideo(bool show) { ol::call(videoManager(), &OLVideoManager::showLocalVideo, show); }
void PresentViewController::showRemoteVideo(bool show) { ol::call(videoManager(), &OLVideoManager::showRemoteVideo, show); }

void PresentViewController::setVideoConnectedStatus(bool connected, bool receivedVideo)
{
    m_conneted = connected;
    m_receivedVideo = receivedVideo;
}

// Status 4 marks the call connected and 5 to 21 clear both flags; other statuses leave them as
// they are. Without both flags a touch or the hide timer has no effect.
void PresentViewController::onCallStatusChange(const OLNotification& notification)
{
    const OLAsyncResult* r = notification.object();
    const OLCallInfoPtr info = r ? r->result().value<OLCallInfoPtr>() : nullptr;
    if (!info)
        return;
    const int status = info->callStatus();
    if (status == kConnected) {
        m_conneted = true;
    } else if (status >= kFirstEnded && status <= kLastEnded) {
        m_conneted = false;
        m_receivedVideo = false;
    }
}

// The own camera's first frame is ignored; the peer's is the moment from which the controls are
// left on screen for one hide period.
void PresentViewController::onVideoFirstFrame(const OLNotification& notification)
{
    const OLAsyncResult* r = notification.object();
    const OLVideoChangeArgsPtr args = r ? r->result().value<OLVideoChangeArgsPtr>() : nullptr;
    if (!args || !args->isRemote())
        return;
    OLLog(OLLogLevelInfo, QStringLiteral("videofirstframe:%1, %2").arg(args->videoSize().width()).arg(args->videoSize().height()));
    m_receivedVideo = true;
    startAnimationTimer();
}

void PresentViewController::onVideoSizeChanged(const OLNotification& notification)
{
    const OLAsyncResult* r = notification.object();
    const OLVideoChangeArgsPtr args = r ? r->result().value<OLVideoChangeArgsPtr>() : nullptr;
    if (args && args->isRemote())
        OLLog(OLLogLevelInfo, QStringLiteral("videosizechange:%1, %2").arg(args->videoSize().width()).arg(args->videoSize().height()));
}

void PresentViewController::startAnimationTimer()
{
    // Drops a running timer first, so calling this again begins a full new period and never leaves
    // two timers.
    stopAnimationTimer();
    // Repeating as the platform's timer is, but its first firing stops it: it acts once.
    m_animationTimer = NSTimer::scheduledTimerWithTimeInterval(TalkStyle::kControlsAutoHideSeconds, this, [this](NSTimer*) {
        stopAnimationTimer();
        startAnimation();
    }, true);
}

// The timer's own callback comes through here, hence deleteLater: the object must outlive the
// function it is running.
void PresentViewController::stopAnimationTimer()
{
    if (!m_animationTimer)
        return;
    m_animationTimer->invalidate();
    m_animationTimer->deleteLater();
    m_animationTimer = nullptr;
}

void PresentViewController::touchesBegan() { startAnimation(); }

// Reached from a touch and from the hide timer. A request during a running animation is dropped,
// so the direction cannot turn halfway. From the normal position it hides, otherwise it shows; the
// flag flips at the start and so tells where the animation is heading.
void PresentViewController::startAnimation()
{
    if (!m_conneted || !m_receivedVideo)
        return;
    stopAnimationTimer();
    if (m_animationType != kAnimationNone)
        return;
    m_animationType = m_localVideoNormalPos ? kAnimationHide : kAnimationShow;
    m_localVideoNormalPos = !m_localVideoNormalPos;
    m_animationPercent = 0;
    m_animationTimeMs = UIClock::nowMs();
    if (m_animationDelegate)
        m_animationDelegate->startAnimation(m_animationType);
    ol::call(videoManager(), &OLVideoManager::startAnimation, m_animationType);
}

void PresentViewController::update()
{
    if (m_animationType == kAnimationNone)
        return;
    // Progress comes from the clock, not from counted ticks, so late frames do not lengthen the
    // animation. With 0.25 s, 100 ms give 0.4, and 300 ms give a raw 1.2 that is reported as 1.0.
    const double t = double(UIClock::nowMs() - m_animationTimeMs) / 1000.0;
    const double raw = t / TalkStyle::kControlAnimationSeconds;
    m_animationPercent = float(qMin(1.0, raw));
    if (m_animationDelegate)
        m_animationDelegate->doAnimation(m_animationPercent, m_animationType);
    ol::call(videoManager(), &OLVideoManager::updateAnimationProgress, m_animationPercent);
    // Checked after the delegate and the video manager have been given the final 1.0, so both
    // reach the end position before the stop.
    if (raw >= 1.0) {
        OLLog(OLLogLevelInfo, QStringLiteral("update-end"));
        stopAnimation();
    }
}

void PresentViewController::stopAnimation()
{
    // Controls that have just come back need a new hide period. The type has to be tested here,
    // before it is reset below.
    if (m_animationType == kAnimationShow)
        startAnimationTimer();
    m_animationType = kAnimationNone;
    if (m_animationDelegate)
        m_animationDelegate->stopAnimation(m_animationType);
    ol::call(videoManager(), &OLVideoManager::stopAnimation);
}

// Returns to the normal position without telling the delegate or the video manager; update has
// nothing to step from then on.
void PresentViewController::resumeToNoAnimation()
{
    m_localVideoNormalPos = true;
    m_animationType = kAnimationNone;
}

void PresentViewController::scheduleFrame()
{
    // A pending tick means the loop already runs; a second one would double the frame rate.
    if (m_frame)
        return;
    // One tick at a time: integer division gives 1000 / 60 = 16 ms. The id is zeroed first in the
    // tick, otherwise the guard above would keep the next one from being scheduled. Once
    // m_presenting is false the loop ends by itself.
    m_frame = UIClock::schedule(this, 1000 / kFramesPerSecond, [this] {
        m_frame = 0;
        if (!m_presenting)
            return;
        update();
        ol::call(videoManager(), &OLVideoManager::present);
        scheduleFrame();
    });
}

void PresentViewController::stopFrames()
{
    if (m_frame)
        UIClock::cancel(m_frame);
    m_frame = 0;
}
