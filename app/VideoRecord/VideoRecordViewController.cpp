/*
 * Runs one screen that records a short movie, converts it to MP4, plays it back for review and
 * hands its path to the opener. m_state moves through Preview, Recording, Exporting and Review; a
 * failed or discarded recording returns to Preview through backToPreview. The capture session
 * signals the end of a recording, recordingFinished starts a worker thread for the conversion, and
 * convertFinish takes the result on the main thread. Leaving, going to the background or an
 * incoming call sets m_discard before the recording stops, so recordingFinished drops the movie.
 */
#include "VideoRecordViewController.h"

#include "Base/OLEventHandler.h"
#include "Base/OLEvents.h"
#include "Base/OLFactory.h"
#include "Base/OLLog.h"
#include "Base/OLMainThread.h"
#include "Helper/OLPersistentHelper.h"
#include "Manager/Model/OLCallInfo.h"
#include "Manager/OLAppManager.h"
#include "OLMoviePlayerView.h"
#include "OrvaleFaceAppDelegate.h"
#include "SBCaptureToolKit.h"
#include "VideoRecordScreens.h"
#include "Utils/OLAnalytics.h"
#include "VideoRecordStyle.h"
#include "movie/OLMovieFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPixmap>
#include <QUuid>

using namespace VideoRecordStyle;

namespace {

// The call status onCallStatusChange reacts to; notifications with another status leave the
// recorder alone.
constexpr int kCallIncoming = 1;

// Id128 gives 32 hex digits without braces or dashes, so the result is a plain file name:
// "movie-", the digits, ".mov". A fresh UUID per call keeps a new recording or export from landing
// on an earlier file.
QString uniqueName(const QString& prefix, const QString& ext)
{
    return prefix + QUuid::createUuid().toString(QUuid::Id128) + ext;
}

// Looks the method up by its full signature, parameter types included and written without spaces,
// as indexOfMethod compares the normalised text. A null target offers nothing.
bool offers(QObject* target, const char* signature)
{
    return target && target->metaObject()->indexOfMethod(signature) >= 0;
}

// Follows the chain of presented screens from the root to its end, since a screen that already
// presents another cannot present a second one. Null when there is no window or the window has no
// root.
UIViewController* topScreenOf(UIWindow* window)
{
    UIViewController* vc = window ? window->rootViewController() : nullptr;
    while (vc && vc->presentedViewController())
        vc = vc->presentedViewController();
    return vc;
}

// Looks one level into a navigation controller, where the screen with the actual content sits; an
// empty one, or any other controller, is returned as it is.
UIViewController* innermost(UIViewController* vc)
{
    if (auto* nav = qobject_cast<UINavigationController*>(vc))
        return nav->topViewController() ? nav->topViewController() : vc;
    return vc;
}

// Reports where a touch goes down (a press, not a tap: focus follows the finger at once).
constexpr unsigned kFillArea = UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight;
// Flexible margins at the top and both sides, with a fixed size: on a resize the control keeps its
// distance from the bottom edge and stays centred.
constexpr unsigned kStayAtBottomCentre = UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleLeftMargin |
                                         UIViewAutoresizingFlexibleRightMargin;

class TouchDownRecognizer : public UIGestureRecognizer {
public:
    using UIGestureRecognizer::UIGestureRecognizer;

protected:
    void pressed(const CGPoint&) override { setStateAndFire(UIGestureRecognizerStateRecognized); }
};
} // namespace

VideoRecordViewController::VideoRecordViewController(QObject* parent) : BaseUIViewController(parent) {}

VideoRecordViewController::~VideoRecordViewController()
{
    // Destroying a std::thread that is still joinable ends the program, and the worker's closure
    // holds this. Leaving during a conversion therefore waits here until the export is done.
    if (m_exporter.joinable())
        m_exporter.join();
    // Timers and notifications would otherwise call into a destroyed screen.
    UIClock::cancelAll(this);
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    OLNotificationCenter::defaultCenter().removeObserver(this);
    if (m_session) {
        if (m_session->isTorchOn())
            m_session->openTorch(false);
        m_session->stopRunning();
    }
    // Exports the opener did not take, and the recorded movie, go with the screen.
    for (const QString& file : m_exports)
        if (file != m_usedExport)
            QFile::remove(file);
    if (!m_filePath.isEmpty())
        QFile::remove(m_filePath);
}

// Answers the folder with a trailing slash, so callers can append a bare file name: a user path of
// "/data/u" gives "/data/u/videoRecord/". Without a user path the temporary directory takes its
// place. mkpath also succeeds when the folder is already there.
QString VideoRecordViewController::exportFolder()
{
    const QString user = OLPersistentHelper::userPath();
    QString folder = user.isEmpty() ? OLPersistentHelper::tempDirectory() : user;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    folder += QStringLiteral("videoRecord/");
    QDir().mkpath(folder);
    return folder;
}

void VideoRecordViewController::viewDidLoad()
{
    BaseUIViewController::viewDidLoad();
    UIView* root = view();
    root->setBackgroundColor(UIColor::blackColor());
    // Laid out in the view's own size (under the navigation bar, in whatever window); the preview takes what the
    // button strip leaves and follows the view when it is resized, the strip's controls stay at its bottom.
    const CGFloat w = root->bounds().width();

    m_titleLabel = new UILabel(CGRect(0, 0, kTitleWidth, kTitleHeight));
    m_titleLabel->setBackgroundColor(UIColor::clearColor());
    m_titleLabel->setTextColor(VideoRecordStyle::titleColour());
    m_titleLabel->setTextAlignment(NSTextAlignmentCenter);
    m_titleLabel->setText(QStringLiteral("00:12"));
    navigationItem()->setTitleView(m_titleLabel);
    UIApplication::sharedApplication()->setStatusBarHidden(true);

    // The strip takes 5 + 6 + 60 + 6 = 77 points: a view 480 high leaves 403 for the preview. qMax
    // keeps the height from going negative in a view lower than the strip.
    m_previewView = new AVCamPreviewView(CGRect(0, 0, w, qMax<CGFloat>(0, root->bounds().height() - kButtonStripHeight)));
    m_previewView->setAutoresizingMask(kFillArea);
    root->addSubview(m_previewView);

    m_session = OLCaptureSession::create();
    m_previewView->setSession(m_session.get());
    m_session->setVideoOrientation(OLCaptureVideoOrientation(UIInterfaceRotation::interfaceOrientation()));
    m_deviceAuthorized = m_session->isCameraAuthorized();
    // Without camera permission the screen still opens, but the record button stays disabled and
    // startRecording, changeCamera and touchesBegan return early on the same flag.
    if (!m_deviceAuthorized) {
        auto* alert = new UIAlertView(QStringLiteral("AVCam!"),
                                      QStringLiteral("AVCam doesn't have permission to use Camera, please change privacy settings"),
                                      nullptr, QStringLiteral("OK"));
        alert->show();
    } else {
        m_session->setCameraPosition(OLCaptureDevicePositionFront);
    }
    // These handlers use buttons created further down in this method, so the session must not be
    // started before they exist; viewWillAppear does that later. This one also enables the record
    // button again, which startRecording disables until the session reports the change.
    connect(m_session.get(), &OLCaptureSession::recordingChanged, this, [this](bool recording) {
        updateCameraControls();
        m_recordButton->setImage(UIImage::imageNamed(recording ? QStringLiteral("video_stop_record")
                                                               : QStringLiteral("video_record")),
                                 UIControlStateNormal);
        m_recordButton->setEnabled(true);
    });
    connect(m_session.get(), &OLCaptureSession::recordingFinished, this, &VideoRecordViewController::recordingFinished);
    connect(m_session.get(), &OLCaptureSession::runtimeError, this, [this](const QString&) {
        m_session->startRunning();
        m_recordButton->setImage(UIImage::imageNamed(QStringLiteral("video_record")), UIControlStateNormal);
    });
    connect(m_session.get(), &OLCaptureSession::subjectAreaDidChange, this,
            &VideoRecordViewController::subjectAreaDidChange);
    connect(m_session.get(), &OLCaptureSession::capabilitiesChanged, this,
            &VideoRecordViewController::updateCameraControls);

    // With the preview ending at 403, the record button starts at 403 + 5 + 6 = 414 and ends at
    // 474, which leaves its 6 point gap below in a view 480 high.
    const CGFloat previewBottom = m_previewView->frame().bottom();
    m_recordButton = UIButton::buttonWithType(UIButtonTypeCustom);
    m_recordButton->setFrame(CGRect((w - kRecordButton) / 2, previewBottom + kTrackHeight5 + kRecordButtonGap, kRecordButton, kRecordButton));
    m_recordButton->setImage(UIImage::imageNamed(QStringLiteral("video_record")), UIControlStateNormal);
    m_recordButton->addTarget(this, &VideoRecordViewController::toggleMovieRecording, UIControlEventTouchUpInside);
    m_recordButton->setEnabled(m_deviceAuthorized);
    m_recordButton->setAutoresizingMask(kStayAtBottomCentre);
    root->addSubview(m_recordButton);
    m_cameraButton = UIButton::buttonWithType(UIButtonTypeCustom);
    m_cameraButton->setFrame(CGRect(w - kCameraButton - kCameraButtonGap, kCameraButtonGap, kCameraButton, kCameraButton));
    m_cameraButton->setImage(UIImage::imageNamed(QStringLiteral("video_switch_camera")), UIControlStateNormal);
    m_cameraButton->addTarget(this, &VideoRecordViewController::changeCamera, UIControlEventTouchUpInside);
    m_cameraButton->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    root->addSubview(m_cameraButton);
    m_flashButton = UIButton::buttonWithType(UIButtonTypeCustom);
    m_flashButton->setFrame(CGRect(w - 2 * (kCameraButton + kCameraButtonGap), kCameraButtonGap, kCameraButton,
                                   kCameraButton));
    m_flashButton->setImage(UIImage::imageNamed(QStringLiteral("record_flashlight_normal")), UIControlStateNormal);
    m_flashButton->setImage(UIImage::imageNamed(QStringLiteral("record_flashlight_disable")), UIControlStateDisabled);
    m_flashButton->setImage(UIImage::imageNamed(QStringLiteral("record_flashlight_highlighted")),
                            UIControlStateHighlighted);
    m_flashButton->setImage(UIImage::imageNamed(QStringLiteral("record_flashlight_highlighted")),
                            UIControlStateSelected);
    m_flashButton->addTarget(this, &VideoRecordViewController::pressFlashButton, UIControlEventTouchUpInside);
    m_flashButton->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    root->addSubview(m_flashButton);

    m_focusRectView = new UIImageView(UIImage::imageNamed(QStringLiteral("touch_focus_not")));
    m_focusRectView->setFrame(CGRect(0, 0, kFocusRect, kFocusRect));
    m_focusRectView->setAlpha(0);
    m_previewView->addSubview(m_focusRectView);
    // The recognizer sits on the preview but reports the point in root view coordinates, which is
    // what touchesBegan compares with the preview's frame.
    auto* touch = new TouchDownRecognizer(this, [this](UIGestureRecognizer* g) {
        touchesBegan(g->locationInView(view()));
    });
    m_previewView->addGestureRecognizer(touch);
    // Needs the session and both camera buttons, so it comes after their creation.
    updateCameraControls();

    // Takes its geometry from the preview's frame, so the preview must be laid out first.
    buildTrackAndReview();
    NSNotificationCenter::defaultCenter()->addObserver(this, &VideoRecordViewController::enterBackground,
                                                       OFNotifyEnterBackground);
    OLEventHandler(QLatin1String(OLEventCallStatusChange))
        .attachEvent(this, &VideoRecordViewController::onCallStatusChange);
}

// Adds the time track along the preview's lower edge and the review controls over the preview's
// area. The three callbacks given to OLBuildVideoReview tie the player's controls to pause,
// playAgain and myMovieFinishedCallback; the player and the pause button stay hidden until
// convertFinish shows them.
void VideoRecordViewController::buildTrackAndReview()
{
    UIView* root = view();
    const CGFloat w = root->bounds().width();
    const CGRect area = m_previewView->frame();
    const CGFloat y = area.bottom();
    m_progressBg = new UIView(CGRect(0, y, w, kTrackHeight5));
    m_progressBg->setBackgroundColor(recordTrackColour());
    m_progressBg->setAutoresizingMask(UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleWidth);
    root->addSubview(m_progressBg);
    // Marks the shortest recording on the track: 2 of 12 seconds is a sixth of the width, about 53
    // points in a view 320 wide.
    m_progress2s = new UIView(CGRect(w * kMinSeconds / kMaxSeconds, y, 2, kTrackHeight5));
    m_progress2s->setBackgroundColor(UIColor::clearColor());
    m_progress2s->setAutoresizingMask(UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleLeftMargin |
                                      UIViewAutoresizingFlexibleRightMargin);
    root->addSubview(m_progress2s);
    // Starts with no width and grows over the coloured track as time passes, so the colour still
    // showing is the time left. It has no flexible width because timerUpdate sets its frame from
    // the current view width on each tick.
    m_progressFg = new UIView(CGRect(0, y, 0, kTrackHeight5));
    m_progressFg->setBackgroundColor(UIColor::blackColor());
    m_progressFg->setAutoresizingMask(UIViewAutoresizingFlexibleTopMargin);
    root->addSubview(m_progressFg);

    const OLVideoReviewViews review = OLBuildVideoReview(
        root, area, 20, this, [this] { pause(); }, [this] { playAgain(); }, [this] { myMovieFinishedCallback(); });
    m_player = review.player;
    m_player->setShouldAutoplay(false);
    m_player->setHidden(true);
    m_previewImage = review.previewImage;
    m_pauseButton = review.pauseButton;
    m_pauseButton->setHidden(true);
    m_playButton = review.playButton;
    m_progress = review.progress;
}

void VideoRecordViewController::viewWillAppear(bool animated)
{
    BaseUIViewController::viewWillAppear(animated);
    // In review the camera is off and stays off; the other states need it when the screen comes
    // back.
    if (m_deviceAuthorized && m_state != State::Review)
        m_session->startRunning();
    // viewWillDisappear takes the player out of the view. It goes back in right below the preview
    // image, so that the still covers it while shown.
    if (!m_player->superview()) {
        // Away from the view while the screen was hidden, the player missed any change of its size.
        m_player->setFrame(m_previewImage->frame());
        view()->insertSubviewBelowSubview(m_player, m_previewImage);
    }
}

void VideoRecordViewController::viewDidAppear(bool animated)
{
    BaseUIViewController::viewDidAppear(animated);
    OLAnalyticsBeginPage(kPageName);
}

void VideoRecordViewController::viewWillDisappear(bool animated)
{
    BaseUIViewController::viewWillDisappear(animated);
    m_player->removeFromSuperview();
    m_player->stop();
}

void VideoRecordViewController::viewDidDisappear(bool animated)
{
    BaseUIViewController::viewDidDisappear(animated);
    OLAnalyticsEndPage(kPageName);
    // A recording cut short by leaving is thrown away.
    if (m_session->isRecording())
        m_discard = true;
    stopSession();
}

void VideoRecordViewController::willRotateToInterfaceOrientation(UIInterfaceOrientation orientation, NSTimeInterval)
{
    m_session->setVideoOrientation(OLCaptureVideoOrientation(orientation));
}

// One button starts and stops. In Preview a tap starts a recording, in Recording it ends it, and
// in Exporting or Review it does nothing, so a late tap cannot stop the same recording twice.
void VideoRecordViewController::toggleMovieRecording()
{
    if (m_state == State::Preview) {
        startRecording();
        return;
    }
    if (m_state != State::Recording)
        return;
    // Too short a recording is not stopped: a tap after 1.4 seconds shows the tip and the camera
    // goes on recording.
    if (double(UIClock::nowMs() - m_startMs) / 1000.0 < kMinSeconds) {
        showShortTip();
        m_recordButton->setEnabled(true);
        return;
    }
    // Without this a pending tick would still be waiting when the recording is already being
    // finished.
    UIClock::cancel(m_timer);
    m_recordButton->setHidden(true);
    m_cameraButton->setHidden(true);
    m_flashButton->setHidden(true);
    // Set before stopRecording: should the session report the end during that call, the handler
    // finds Exporting and the state it sets is not overwritten afterwards.
    m_state = State::Exporting;
    m_session->stopRecording();
}

// Moves from Preview to Recording once the session has accepted the target file. m_filePath, the
// state and the timer change after that point, so a refused start has no half-begun recording to
// undo beyond the button and the rotation lock.
void VideoRecordViewController::startRecording()
{
    if (!m_deviceAuthorized)
        return;
    // Blocks a second tap while the session starts; the recordingChanged handler or the failure
    // branch enables it again.
    m_recordButton->setEnabled(false);
    // Held until the recording ends; recordingFinished or backToPreview releases it.
    m_lockInterfaceRotation = true;
    m_session->setFlashMode(OLCaptureFlashModeOff);
    if (!m_filePath.isEmpty())
        QFile::remove(m_filePath);
    const QString path = OLPersistentHelper::tempDirectory() + uniqueName(QStringLiteral("movie-"), QStringLiteral(".mov"));
    if (!m_session->startRecording(path)) {
        m_recordButton->setEnabled(true);
        backToPreview(true);
        return;
    }
    m_filePath = path;
    // An earlier export no longer counts, so onFinish refuses until convertFinish sets a new one.
    m_filePathMp4.clear();
    m_mp4Valid = false;
    m_state = State::Recording;
    updateCameraControls(); // no lens switch from now on
    navigationItem()->setRightBarButtonItem(nullptr);
    m_startMs = UIClock::nowMs();
    // Schedules a single tick after 100 ms; timerUpdate books the next one itself for as long as
    // the recording runs.
    m_timer = UIClock::schedule(this, qint64(kTimerStep * 1000), [this] { timerUpdate(); });
}

// Draws the elapsed time and ends the recording at 12 seconds. A tick that arrives after the state
// has changed does nothing and books no successor.
void VideoRecordViewController::timerUpdate()
{
    if (m_state != State::Recording)
        return;
    // Measured from the start time instead of counting ticks, so late ticks do not add up to an
    // error.
    const double e = double(UIClock::nowMs() - m_startMs) / 1000.0;
    const CGFloat w = view()->bounds().width();
    const CGFloat y = m_previewView->frame().bottom();
    if (e < kMaxSeconds) {
        // After 3 seconds in a view 320 wide the bar covers 3 * 320 / 12 = 80 points.
        m_progressFg->setFrame(CGRect(0, y, e * w / kMaxSeconds, kTrackHeight5));
        m_timer = UIClock::schedule(this, qint64(kTimerStep * 1000), [this] { timerUpdate(); });
        // The 0.8 is added before the fraction is cut off: at 0.5 seconds 12.3 shows as 12, at 5
        // seconds 7.8 shows as 7, and at 11.9 seconds 0.9 shows as 00.
        m_titleLabel->setText(QStringLiteral("00:%1").arg(int(kMaxSeconds - e + 0.8), 2, 10, QLatin1Char('0')));
        return;
    }
    m_titleLabel->setText(QStringLiteral("00:00"));
    m_progressFg->setFrame(CGRect(0, y, w, kTrackHeight5));
    m_recordButton->setEnabled(false);
    // The limit is reached: the same steps as a stop by hand, and recordingFinished takes over
    // from there.
    if (m_session->isRecording()) {
        m_recordButton->setHidden(true);
        m_cameraButton->setHidden(true);
        m_flashButton->setHidden(true);
        m_state = State::Exporting;
        m_session->stopRecording();
    } else {
        m_recordButton->setEnabled(true);
    }
}

void VideoRecordViewController::showShortTip()
{
    // m_tip is null while no tip is shown, so repeated taps neither stack labels nor prolong the
    // one on screen.
    if (m_tip)
        return;
    m_tip = new UILabel;
    m_tip->setText(kShortTip);
    m_tip->setFont(VideoRecordStyle::tipFont());
    m_tip->setTextColor(UIColor::whiteColor());
    m_tip->setTextAlignment(NSTextAlignmentCenter);
    m_tip->setBackgroundColor(VideoRecordStyle::tipBackground());
    m_tip->sizeToFit();
    CGRect f = m_tip->frame();
    // sizeToFit fits the text tightly; the extra 20 and 12 points leave 10 at each side and 6
    // above and below. The centre is set afterwards, as the new frame would move it.
    f.setWidth(f.width() + 20);
    f.setHeight(f.height() + 12);
    m_tip->setFrame(f);
    m_tip->setCenter(m_previewView->center());
    view()->addSubview(m_tip);
    UIClock::schedule(this, qint64(kTipSeconds * 1000), [this] {
        if (m_tip) {
            m_tip->removeFromSuperview();
            m_tip->deleteLater();
            m_tip = nullptr;
        }
    });
}

// Sorts the end of a recording into three cases: an error returns to Preview with an alert, a
// discard returns without one, and otherwise the conversion starts. An error is checked first and
// clears m_discard too, so the flag cannot drop the next recording. Both early exits emit
// exportEnded(false), since no conversion will follow to report.
void VideoRecordViewController::recordingFinished(const QString& path, const QString& error)
{
    if (!error.isEmpty()) {
        OLLog(OLLogLevelError, QStringLiteral("recording failed: %1").arg(error));
        m_discard = false;
        backToPreview(true);
        emit exportEnded(false);
        return;
    }
    if (m_discard) {
        m_discard = false;
        backToPreview(false);
        emit exportEnded(false);
        return;
    }
    m_lockInterfaceRotation = false;
    OLLog(OLLogLevelInfo, QStringLiteral("file length %1").arg(QFileInfo(path).size()));
    encodeMp4File(path);
}

// Converts on a worker thread so the interface stays responsive. The closure copies both paths,
// and the worker leaves the screen's members alone: its result travels to the main thread, where
// convertFinish changes state and views.
void VideoRecordViewController::encodeMp4File(const QString& path)
{
    m_state = State::Exporting;
    m_mp4Valid = false;
    const QString target = exportFolder() + uniqueName(QStringLiteral("video-"), QStringLiteral(".mp4"));
    // Assigning to a std::thread that is still joinable would end the program, so an earlier
    // worker is joined first.
    if (m_exporter.joinable())
        m_exporter.join();
    // The destructor joins the exporter, so the screen outlives it.
    m_exporter = std::thread([this, path, target] {
        const OLMovieExportResult result = OLExportMovieMp4(path, target);
        ol::runOnMain(this, [this, result, target] {
            // The worker has nothing left to do after posting this, so the join is short, and it
            // leaves m_exporter ready for another thread.
            if (m_exporter.joinable())
                m_exporter.join();
            convertFinish(result, target);
        });
    });
}

// Ends the conversion on the main thread. A failure returns to Preview with an alert, and
// backToPreview deletes the recorded movie; success records the new export and turns the screen
// from recording to review.
void VideoRecordViewController::convertFinish(const OLMovieExportResult& result, const QString& target)
{
    m_lastExport = result;
    if (!result.ok) {
        OLLog(OLLogLevelError, QStringLiteral("export failed: %1").arg(result.error));
        backToPreview(true);
        emit exportEnded(false);
        return;
    }
    OLLog(OLLogLevelInfo, QStringLiteral("mp4 file length %1").arg(result.bytes));
    // The screen's earlier export was not used: only the newest is offered.
    for (const QString& old : m_exports)
        QFile::remove(old);
    // The list drives the clean-up in the destructor, which deletes its entries except the one in
    // m_usedExport.
    m_exports = QStringList{target};
    m_filePathMp4 = target;
    m_mp4Valid = true;
    m_state = State::Review;
    auto* use = UIButton::buttonWithType(UIButtonTypeSystem);
    use->setFrame(CGRect(0, 0, kUseButtonWidth, kUseButtonHeight));
    use->setTitle(QStringLiteral("使用"), UIControlStateNormal);
    use->addTarget(this, &VideoRecordViewController::onFinish, UIControlEventTouchUpInside);
    navigationItem()->setRightBarButtonItem(new UIBarButtonItem(use));
    m_titleLabel->setText(QString());
    m_previewView->setHidden(true);
    m_player->setHidden(false);
    m_previewImage->setHidden(false);
    m_pauseButton->setHidden(false);
    m_playButton->setHidden(false);
    m_recordButton->setHidden(true);
    m_cameraButton->setHidden(true);
    m_flashButton->setHidden(true);
    m_progressBg->setHidden(true);
    m_progressFg->setHidden(true);
    m_progress2s->setHidden(true);
    // The first frame serves twice: as the still over the player and as the player's own picture.
    const OLMovieInfo info = OLReadMovieInfo(target);
    m_previewImage->setImage(UIImage(QPixmap::fromImage(info.firstFrame)));
    m_player->setPicture(info.firstFrame);
    m_player->setContentURL(QUrl::fromLocalFile(target));
    // Comes after the change to Review, so the updateCameraControls call inside finds that state
    // and disables both camera buttons.
    stopSession();
    emit exportEnded(true);
}

// Common way back for a refused start, a failed or discarded recording and a failed conversion. It
// resets the clock, the track and the buttons, and deletes the recorded movie; FAILED decides
// whether the user gets an alert.
void VideoRecordViewController::backToPreview(bool failed)
{
    UIClock::cancel(m_timer);
    m_state = State::Preview;
    m_lockInterfaceRotation = false; // a failed or discarded recording ends too
    m_titleLabel->setText(QStringLiteral("00:12"));
    m_progressFg->setFrame(CGRect(0, m_previewView->frame().bottom(), 0, kTrackHeight5));
    m_recordButton->setHidden(false);
    m_cameraButton->setHidden(false);
    m_flashButton->setHidden(false);
    m_recordButton->setEnabled(m_deviceAuthorized);
    // Reads m_state, so it has to follow the change to Preview above.
    updateCameraControls();
    m_recordButton->setImage(UIImage::imageNamed(QStringLiteral("video_record")), UIControlStateNormal);
    if (!m_filePath.isEmpty()) {
        QFile::remove(m_filePath);
        m_filePath.clear();
    }
    if (failed)
        OLVideoAlert(this, kFailed);
}

// Hides the still and the play button to uncover the player, and starts polling its position.
void VideoRecordViewController::playAgain()
{
    m_previewImage->setHidden(true);
    m_playButton->setHidden(true);
    m_progress->setProgress(0);
    m_progress->setHidden(false);
    m_player->play();
    // Play can be pressed again after a pause, while the previous poll is still booked; without
    // the cancel two chains of ticks would run side by side.
    UIClock::cancel(m_reviewTimer);
    m_reviewTimer = UIClock::schedule(this, qint64(kTimerStep * 1000), [this] { updateReviewProgress(); });
}

// Books itself again after each tick until myMovieFinishedCallback cancels it, so it also runs
// during a pause. Position 2 of a duration of 8 gives 0.25; a duration of 0, not yet known for
// instance, gives 0 instead of a division by zero.
void VideoRecordViewController::updateReviewProgress()
{
    const double d = m_player->duration();
    m_progress->setProgress(d > 0 ? float(m_player->currentPlaybackTime() / d) : 0.0f);
    m_reviewTimer = UIClock::schedule(this, qint64(kTimerStep * 1000), [this] { updateReviewProgress(); });
}

void VideoRecordViewController::pause()
{
    m_player->pause();
    m_playButton->setHidden(false);
}

void VideoRecordViewController::myMovieFinishedCallback()
{
    m_previewImage->setHidden(false);
    m_playButton->setHidden(false);
    m_progress->setHidden(true);
    UIClock::cancel(m_reviewTimer);
}

// Hands the export to the opener and closes the screen. It needs a valid MP4 and an m_recordFinish
// callback; without either the user gets an alert and stays here. A network status of 0 also keeps
// the screen open, so the user can try again with the same export.
void VideoRecordViewController::onFinish()
{
    if (m_filePathMp4.isEmpty() || !m_mp4Valid || !m_recordFinish) {
        OLVideoAlert(this, QStringLiteral("您尚未录制视频"));
        return;
    }
    OLAppManager* appManager = OLFactory::GetInstance()->appManager();
    if (appManager && appManager->networkStatus() == 0) {
        OLVideoAlert(this, QStringLiteral("网络无法连接，请稍后再试"));
        return;
    }
    // Set before the callback and the pop, because the pop can destroy this screen and the
    // destructor spares just this file.
    m_usedExport = m_filePathMp4;
    m_recordFinish(m_filePathMp4);
    if (UINavigationController* nav = navigationController())
        nav->popViewControllerAnimated(false);
}

void VideoRecordViewController::changeCamera()
{
    // Only the preview switches: a recording keeps its camera, and the review has none running.
    if (m_state != State::Preview || !m_deviceAuthorized || m_session->isRecording())
        return;
    // Both buttons are off during the switch, so neither a second switch nor a recording can start
    // in the middle of it.
    m_cameraButton->setEnabled(false);
    m_recordButton->setEnabled(false);
    // The torch belongs to the rear camera: it goes out before the front camera takes over.
    if (!m_session->isUsingFrontCamera() && m_session->isTorchOn())
        m_session->openTorch(false);
    if (m_session->switchCamera())
        m_session->setFlashMode(OLCaptureFlashModeAuto);
    m_recordButton->setEnabled(true);
    updateCameraControls();
}

// A tap flips the button's selected state and asks the session for the same torch state.
// updateCameraControls later sets the button from the session again, so it follows the torch when
// something else turns it off.
void VideoRecordViewController::pressFlashButton()
{
    if (!m_flashButton->isEnabled())
        return;
    m_flashButton->setSelected(!m_flashButton->isSelected());
    m_session->openTorch(m_flashButton->isSelected());
}

// Derives both buttons from the state and the session, so call it after a change to either. The
// lens switch needs Preview, no running recording and a front camera; the torch stays available
// while recording, but not with the front camera.
void VideoRecordViewController::updateCameraControls()
{
    const bool live = m_deviceAuthorized && (m_state == State::Preview || m_state == State::Recording);
    m_cameraButton->setEnabled(live && m_state == State::Preview && !m_session->isRecording() &&
                               m_session->isCameraSupported() && m_session->isFrontCameraSupported());
    m_flashButton->setEnabled(live && m_session->isTorchSupported() && !m_session->isUsingFrontCamera());
    m_flashButton->setSelected(m_flashButton->isEnabled() && m_session->isTorchOn());
}

void VideoRecordViewController::stopSession()
{
    // The torch goes out while the session is still running, and the buttons are refreshed last to
    // show the result.
    if (m_session->isTorchOn())
        m_session->openTorch(false);
    m_session->stopRunning();
    updateCameraControls();
}

void VideoRecordViewController::touchesBegan(const CGPoint& location)
{
    // The point goes to the camera as it lies in the root view (the preview starts at its origin).
    if (!m_deviceAuthorized || m_previewView->isHidden() || !m_previewView->frame().contains(location))
        return;
    // The preview stays visible during Exporting, so the hidden check above does not cover that
    // state.
    if (m_state != State::Preview && m_state != State::Recording)
        return;
    m_session->focusInPoint(location, m_previewView->bounds().size());
    showFocusRectAtPoint(location);
}

void VideoRecordViewController::showFocusRectAtPoint(const CGPoint& point)
{
    SBCaptureToolKit::showFocusRect(m_focusRectView, &m_focusSteps, point);
}

// Goes back to the continuous focus and exposure modes when the scene changes, so a point picked
// by touch does not stay in force.
void VideoRecordViewController::subjectAreaDidChange()
{
    m_session->focusWithMode(OLCaptureFocusModeContinuousAutoFocus, OLCaptureExposureModeContinuousAutoExposure,
                             QPointF(0.5, 0.5), false);
}

// Stops playback, and throws away a recording in progress instead of converting it. The clock and
// track are reset at once; the remaining reset follows in backToPreview when recordingFinished
// sees m_discard.
void VideoRecordViewController::enterBackground(const NSNotification&)
{
    if (m_player->isPlaying())
        m_player->stop();
    if (m_state == State::Recording && m_session->isRecording()) {
        UIClock::cancel(m_timer);
        m_titleLabel->setText(QStringLiteral("00:12"));
        m_progressFg->setFrame(CGRect(0, m_previewView->frame().bottom(), 0, kTrackHeight5));
        m_discard = true;
        m_state = State::Exporting; // until the stopped recording is thrown away
        m_session->stopRecording();
    }
}

// Makes way for an incoming call: drops a running recording, releases the camera, leaves the
// screen and has the call screen presented. A notification without call info, or with another
// status, is ignored.
void VideoRecordViewController::onCallStatusChange(const OLNotification& notification)
{
    const OLAsyncResult* r = notification.object();
    const OLCallInfoPtr info = r ? r->result().value<OLCallInfoPtr>() : nullptr;
    if (!info || info->callStatus() != kCallIncoming)
        return;
    if (m_session->isRecording())
        m_discard = true;
    stopSession();
    // Fetched before the pop, since a popped view no longer has a window; the key window stands in
    // if this screen is not on show.
    UIWindow* window = view()->window();
    if (!window)
        window = UIApplication::sharedApplication()->keyWindow();
    if (UINavigationController* nav = navigationController())
        if (nav->topViewController() == this)
            nav->popViewControllerAnimated(false);
    // After the other observers of this event: a root screen that presents calls itself may have done so.
    const QVariant call = QVariant::fromValue(info);
    QPointer<UIWindow> guard(window);
    // Booked on the window and without this, because the pop may destroy the recorder, whose
    // destructor cancels its own timers. The guard covers a window that goes away before the timer
    // fires.
    UIClock::schedule(window, 0, [guard, call] {
        if (guard)
            presentIncomingCall(call, guard);
    });
}

// Presents the call screen on top of whatever is showing, and does nothing when the top screen
// already offers the incoming call method, so one call does not get two screens. It runs after the
// recorder may be gone and so uses no member of it.
void VideoRecordViewController::presentIncomingCall(const QVariant& call, UIWindow* window)
{
    UIViewController* top = topScreenOf(window);
    if (!top || offers(innermost(top), "switchToIncomingCallStatus(QVariant)"))
        return;
    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    UIStoryboardPtr story = app ? app->talkStory() : UIStoryboard::storyboardWithName(QStringLiteral("Talk"));
    UIViewController* talk = story ? story->instantiateInitialViewController() : nullptr;
    if (!OL_SOFT_ASSERT(talk))
        return;
    UIApplication::sharedApplication()->setStatusBarHidden(true);
    QPointer<UIViewController> presented(talk);
    // The call is passed on after the presentation, when the screen is in place, and the guard
    // covers one dismissed before that. A screen without the method gets the call as the property
    // "incomingCall", which Qt adds dynamically if the class does not declare it.
    top->presentViewController(talk, false, [presented, call] {
        if (!presented)
            return;
        if (offers(presented, "switchToIncomingCallStatus(QVariant)"))
            QMetaObject::invokeMethod(presented, "switchToIncomingCallStatus", Q_ARG(QVariant, call));
        else
            presented->setProperty("incomingCall", call);
    });
}
