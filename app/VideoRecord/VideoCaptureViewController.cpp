/*
 * A screen that records while a finger is held on the record button, shows the clips on a progress
 * bar, merges them and passes the movie to a callback. Touches only start a segment or ask for its
 * stop; the rest follows from the recorder's reports: a start adds a bar segment, ticks widen it,
 * and a finish leads to the short-clip tip, the merge or an alert. While a merge runs,
 * m_isProcessingData holds off touches, deleting and going back. Paths the screen made are kept in
 * m_ownFiles, and the destructor removes those files except the one handed over.
 */
#include "VideoCaptureViewController.h"

#include "ProgressBar.h"
#include "SBCaptureToolKit.h"
#include "VideoRecordScreens.h"
#include "VideoRecordStyle.h"
#include "ui/DeleteButton.h"

#include <QFile>

using namespace VideoRecordStyle;

namespace {

// Reports where the finger goes down and where it lifts, wherever on the root view (a held touch, not a tap).
class HoldRecognizer : public UIGestureRecognizer {
public:
    using UIGestureRecognizer::UIGestureRecognizer;

protected:
    // The handler in viewDidLoad takes every state other than Began as the lift, so these two must
    // remain the only ones fired.
    void pressed(const CGPoint&) override { setStateAndFire(UIGestureRecognizerStateBegan); }
    void released(const CGPoint&) override { setStateAndFire(UIGestureRecognizerStateEnded); }
};

} // namespace

VideoCaptureViewController::VideoCaptureViewController(QObject* parent) : BaseUIViewController(parent) {}

VideoCaptureViewController::~VideoCaptureViewController()
{
    UIClock::cancelAll(this);
    if (m_recorder) {
        // Cut off first, so that no report from the recorder's teardown reaches a screen already
        // being destroyed. The recorder is also a child of this object, but the base class would
        // delete it only after the files below were removed.
        m_recorder->setDelegate(nullptr);
        delete m_recorder; // joins a running merge before the files go
        m_recorder = nullptr;
    }
    // What this screen made and did not hand over goes with it.
    for (const QString& file : std::as_const(m_ownFiles))
        if (file != m_handedOver)
            QFile::remove(file);
}

void VideoCaptureViewController::viewDidLoad()
{
    BaseUIViewController::viewDidLoad();
    UIView* root = view();
    root->setBackgroundColor(captureBackground());
    // The preview is a square of this side, and the progress bar gets the same width.
    const CGFloat a = root->bounds().width();
    SBCaptureToolKit::createVideoFolderIfNotExist();

    m_preview = new AVCamPreviewView(CGRect(0, kCapturePreviewTop, a, a));
    m_preview->setClipsToBounds(true);
    root->addSubview(m_preview);
    m_recorder = new SBVideoRecorder(this);
    m_recorder->setDelegate(this);
    // The session belongs to the recorder; the preview only watches it and holds a pointer that
    // turns null when the session goes.
    m_preview->setSession(m_recorder->captureSession());

    m_progressBar = ProgressBar::getInstance();
    // The bar comes as wide as the main screen and is fitted to this view. Its bottom edge meets
    // the preview's: with a preview ending at 364 and a bar 7 high, the bar starts at 357. Being
    // added after the preview, it is drawn over it.
    SBCaptureToolKit::setViewToSizeWidth(m_progressBar, a);
    SBCaptureToolKit::setViewToOriginY(m_progressBar, m_preview->frame().bottom() - m_progressBar->frame().height());
    root->addSubview(m_progressBar);
    m_progressBar->startShining();

    m_recordButton = UIButton::buttonWithType(UIButtonTypeCustom);
    m_recordButton->setObjectName(QStringLiteral("recordButton"));
    m_recordButton->setFrame(CGRect((a - kRecordButton) / 2, m_progressBar->frame().bottom() + kCaptureRecordGap,
                                    kRecordButton, kRecordButton));
    m_recordButton->setImage(UIImage::imageNamed(QStringLiteral("video_record")), UIControlStateNormal);
    m_recordButton->setUserInteractionEnabled(false); // the root view's touches start and stop segments
    root->addSubview(m_recordButton);

    m_deleteButton = DeleteButton::getInstance();
    m_deleteButton->setObjectName(QStringLiteral("deleteButton"));
    SBCaptureToolKit::setViewToOrigin(m_deleteButton,
                                      CGPoint(m_recordButton->frame().left() - kCaptureDeleteGap - kDeleteButton,
                                              m_recordButton->frame().center().y() - kDeleteButton / 2));
    // Nothing can be deleted until a segment is kept; updateDeleteButton decides from then on.
    m_deleteButton->setButtonStyle(DeleteButton::StyleDisable);
    m_deleteButton->addTarget(this, &VideoCaptureViewController::pressDeleteButton, UIControlEventTouchUpInside);
    root->addSubview(m_deleteButton);

    const CGFloat v = root->bounds().width();
    m_backButton = topButton(kCaptureBackLeft, QStringLiteral("vedio_nav_btn_back_nor"), QString(),
                             QStringLiteral("vedio_nav_btn_back_pre"));
    m_backButton->setObjectName(QStringLiteral("backButton"));
    m_backButton->addTarget(this, &VideoCaptureViewController::pressBackButton, UIControlEventTouchUpInside);
    m_switchButton = topButton(v - kCaptureSwitchFromRight, QStringLiteral("record_lensflip_normal"),
                               QStringLiteral("record_lensflip_disable"), QStringLiteral("record_lensflip_highlighted"));
    m_switchButton->setObjectName(QStringLiteral("switchButton"));
    // False without a rear camera too, as the recorder then sets up nothing; the same holds for
    // the torch button below.
    m_switchButton->setEnabled(m_recorder->isFrontCameraSupported());
    m_switchButton->addTarget(this, &VideoCaptureViewController::pressSwitchButton, UIControlEventTouchUpInside);
    m_flashButton = topButton(v - kCaptureFlashFromRight, QStringLiteral("record_flashlight_normal"),
                              QStringLiteral("record_flashlight_disable"),
                              QStringLiteral("record_flashlight_highlighted"));
    m_flashButton->setObjectName(QStringLiteral("flashButton"));
    m_flashButton->setEnabled(m_recorder->isTorchSupported());
    m_flashButton->addTarget(this, &VideoCaptureViewController::pressFlashButton, UIControlEventTouchUpInside);

    m_focusRectView = new UIImageView(UIImage::imageNamed(QStringLiteral("touch_focus_not")));
    m_focusRectView->setFrame(CGRect(0, 0, kFocusRect, kFocusRect));
    // Invisible until showFocusRect raises the alpha. As a child of the preview it takes points in
    // the preview's coordinates and is clipped at its edges.
    m_focusRectView->setAlpha(0);
    m_focusRectView->setUserInteractionEnabled(false);
    m_preview->addSubview(m_focusRectView);

    m_tipLabel = new UILabel(CGRect((v - kCaptureTipWidth) / 2,
                                    m_progressBar->frame().top() - kCaptureTipGap - kCaptureTipHeight,
                                    kCaptureTipWidth, kCaptureTipHeight));
    m_tipLabel->setBackgroundColor(captureTipBackground());
    m_tipLabel->setTextColor(captureTipColour());
    m_tipLabel->setTextAlignment(NSTextAlignmentCenter);
    m_tipLabel->setFont(captureTipFont());
    m_tipLabel->setHidden(true);
    root->addSubview(m_tipLabel);

    auto* hold = new HoldRecognizer(this, [this](UIGestureRecognizer* g) {
        if (g->state() == UIGestureRecognizerStateBegan)
            touchesBegan(g->locationInView(view()));
        else
            touchesEnded();
    });
    // The recognizer covers the whole root view; if it cancelled touches, the back, switch, flash
    // and delete buttons would lose their presses to it.
    hold->setCancelsTouchesInView(false);
    root->addGestureRecognizer(hold);
}

UIButton* VideoCaptureViewController::topButton(CGFloat x, const QString& image, const QString& disabled,
                                                const QString& highlighted)
{
    UIButton* button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->setFrame(CGRect(x, kCaptureTopButtonTop, kCaptureTopButton, kCaptureTopButton));
    button->setImage(UIImage::imageNamed(image), UIControlStateNormal);
    // The back button passes no disabled picture and keeps its normal one.
    if (!disabled.isEmpty())
        button->setImage(UIImage::imageNamed(disabled), UIControlStateDisabled);
    button->setImage(UIImage::imageNamed(highlighted), UIControlStateHighlighted);
    // The switch and flash buttons stay selected between presses, and the pressed picture shows
    // that state.
    button->setImage(UIImage::imageNamed(highlighted), UIControlStateSelected);
    view()->addSubview(button);
    return button;
}

void VideoCaptureViewController::viewWillAppear(bool animated)
{
    BaseUIViewController::viewWillAppear(animated);
    UIApplication::sharedApplication()->setStatusBarHidden(true);
    if (UINavigationController* nav = navigationController()) {
        // Remembered so that viewWillDisappear puts the bar back as the screen before had it,
        // hidden or not.
        m_barWasHidden = nav->isNavigationBarHidden();
        nav->setNavigationBarHidden(true);
    }
}

void VideoCaptureViewController::viewWillDisappear(bool animated)
{
    BaseUIViewController::viewWillDisappear(animated);
    if (UINavigationController* nav = navigationController())
        nav->setNavigationBarHidden(m_barWasHidden);
}

void VideoCaptureViewController::touchesBegan(const CGPoint& location)
{
    if (m_isProcessingData)
        return;
    // Tested against the frame because the button itself takes no touches.
    if (m_recordButton->frame().contains(location)) {
        // The path joins m_ownFiles only when the recorder accepts it; a refused start, as at the
        // full 12 seconds, leaves nothing to clean up.
        const QString path = SBCaptureToolKit::getVideoSaveFilePathString();
        if (m_recorder->startRecordingToOutputFileURL(path))
            m_ownFiles << path;
    }
    // The point in the preview's own coordinates; the band above it does not focus.
    const CGPoint inPreview = location - m_preview->frame().topLeft();
    // With a preview starting at y 44, a touch at (100, 200) becomes (100, 156), while one at y 30
    // becomes -14 and is left out.
    if (m_preview->bounds().contains(inPreview) && m_recorder->isFocusPointSupported()) {
        m_recorder->focusInPoint(inPreview, m_preview->bounds().size());
        SBCaptureToolKit::showFocusRect(m_focusRectView, &m_focusSteps, inPreview);
    }
}

void VideoCaptureViewController::touchesEnded()
{
    // Runs for every lift, also after a touch that started no segment; the recorder ignores a stop
    // when nothing records.
    if (!m_isProcessingData)
        m_recorder->stopCurrentVideoRecording();
}

void VideoCaptureViewController::pressSwitchButton()
{
    m_switchButton->setSelected(!m_switchButton->isSelected());
    if (m_switchButton->isSelected()) {
        // The front camera has no torch.
        if (m_flashButton->isSelected()) {
            // Put out before switchCamera at the end of this method, while the rear camera is
            // still the one in use.
            m_recorder->openTorch(false);
            m_flashButton->setSelected(false);
        }
        m_flashButton->setEnabled(false);
    } else {
        m_flashButton->setEnabled(m_recorder->isTorchSupported());
    }
    m_recorder->switchCamera();
}

void VideoCaptureViewController::pressFlashButton()
{
    m_flashButton->setSelected(!m_flashButton->isSelected());
    m_recorder->openTorch(m_flashButton->isSelected());
}

void VideoCaptureViewController::pressBackButton()
{
    if (m_isProcessingData)
        return;
    // Stopping is only a request, so the running segment is not yet in the recorder's list and
    // deleteAllVideo passes it over. Its path is in m_ownFiles, where the destructor finds it.
    m_recorder->stopCurrentVideoRecording();
    dropTheVideo();
    if (UINavigationController* nav = navigationController())
        nav->popViewControllerAnimated(false);
}

void VideoCaptureViewController::dropTheVideo()
{
    m_recorder->deleteAllVideo();
    updateDeleteButton();
}

void VideoCaptureViewController::deleteLastVideo()
{
    if (m_recorder->getVideoCount() > 0)
        m_recorder->deleteLastVideo();
}

void VideoCaptureViewController::pressDeleteButton()
{
    // During a segment the last piece of the bar belongs to the clip being recorded, which the
    // recorder has not listed yet.
    if (m_isProcessingData || m_recorder->isRecording())
        return;
    // Deleting takes two presses: the first marks the last segment and arms the button, the second
    // removes it. Afterwards updateDeleteButton offers the next one, or disables the button when
    // none is left.
    if (m_deleteButton->style() == DeleteButton::StyleNormal) {
        m_deleteButton->setButtonStyle(DeleteButton::StyleSure);
        m_progressBar->setLastProgressToStyle(ProgressBar::StyleDelete);
        return;
    }
    if (m_deleteButton->style() != DeleteButton::StyleSure)
        return;
    deleteLastVideo();
    m_progressBar->deleteLastProgress();
    updateDeleteButton();
}

void VideoCaptureViewController::updateDeleteButton()
{
    // Worked out anew from the recorder and the processing flag, so call it after those have
    // changed. It also turns an armed button back to normal, which withdraws a pending question.
    const bool offered = m_recorder->getVideoCount() > 0 && !m_recorder->isRecording() && !m_isProcessingData;
    m_deleteButton->setButtonStyle(offered ? DeleteButton::StyleNormal : DeleteButton::StyleDisable);
}

void VideoCaptureViewController::showTip(const QString& text)
{
    m_tipLabel->setText(text);
    m_tipLabel->setHidden(false);
    // The label is shown while fully transparent, fades in, fades out from the first animation's
    // completion and is hidden at the end; a tip lasts twice the fade time.
    m_tipLabel->setAlpha(0);
    QPointer<UILabel> tip(m_tipLabel);
    UIView::animateWithDuration(kCaptureTipFadeSeconds, [tip] { tip->setAlpha(1); }, [tip](bool) {
        if (!tip)
            return;
        UIView::animateWithDuration(kCaptureTipFadeSeconds, [tip] { tip->setAlpha(0); }, [tip](bool) {
            if (tip)
                tip->setHidden(true);
        });
    });
}

void VideoCaptureViewController::buildHud()
{
    const CGRect bounds = view()->bounds();
    m_hud = new UIView(CGRect((bounds.width() - kCaptureHudWidth) / 2, (bounds.height() - kCaptureHudHeight) / 2,
                              kCaptureHudWidth, kCaptureHudHeight));
    m_hud->setObjectName(QStringLiteral("hud"));
    m_hud->setBackgroundColor(captureHudBackground());
    m_hud->layer()->setCornerRadius(kCaptureHudCorner);
    auto* spinner = new UIActivityIndicatorView(UIActivityIndicatorViewStyleWhiteLarge);
    // Raised by half the label's height to leave room for the text: in a box 100 high with a label
    // of 20, the centre lies at 40.
    spinner->setCenter(CGPoint(kCaptureHudWidth / 2, kCaptureHudHeight / 2 - kCaptureHudLabelHeight / 2));
    spinner->startAnimating();
    m_hud->addSubview(spinner);
    auto* label = new UILabel(CGRect(0, kCaptureHudHeight - kCaptureHudLabelHeight - kCaptureTipGap, kCaptureHudWidth,
                                     kCaptureHudLabelHeight));
    label->setText(kProcessing);
    label->setFont(captureHudFont());
    label->setTextColor(captureTipColour());
    label->setTextAlignment(NSTextAlignmentCenter);
    m_hud->addSubview(label);
    view()->addSubview(m_hud);
}

// Reached from the finish report once a segment is kept. The recorder returns silently when it has
// nothing to merge, and then no report would come to hide the box and clear the flag, so callers
// must check the count first.
void VideoCaptureViewController::pressOKButton()
{
    if (m_isProcessingData)
        return;
    if (!m_hud)
        buildHud();
    m_hud->setHidden(false);
    // Built once and reused, the box may lie below views added since.
    view()->bringSubviewToFront(m_hud);
    // Set before updateDeleteButton, which reads it to disable the button.
    m_isProcessingData = true;
    updateDeleteButton();
    m_recorder->mergeVideoFiles();
}

void VideoCaptureViewController::videoRecorderDidStartRecordingToOutPutFileAtURL(SBVideoRecorder*, const QString&)
{
    // Two orders matter here: the style is read before updateDeleteButton overwrites it, and the
    // colour goes back before addProgressView makes another segment the last one.
    if (m_deleteButton->style() == DeleteButton::StyleSure)
        m_progressBar->setLastProgressToStyle(ProgressBar::StyleNormal); // the question is withdrawn
    updateDeleteButton();
    m_progressBar->addProgressView();
    m_progressBar->stopShining();
}

void VideoCaptureViewController::videoRecorderDidRecordingToOutPutFileAtURL(SBVideoRecorder*, const QString&,
                                                                            double duration, double)
{
    // The width stands for this clip alone, its place having been fixed when it was added: 3 s of
    // 12 on a bar of 320 give 80 points.
    m_progressBar->setLastProgressToWidth(duration / SBVideoRecorder::kMaxVideoDur * m_progressBar->frame().width());
}

void VideoCaptureViewController::videoRecorderDidFinishRecordingToOutPutFileAtURL(SBVideoRecorder*, const QString&,
                                                                                  double, double total,
                                                                                  const QString&)
{
    m_progressBar->stopShining();
    updateDeleteButton();
    // The total covers all segments and already includes this one. The small margin lets a sum of
    // ticks pass that misses the minimum only by rounding.
    if (total < kMinSeconds - 1e-9) {
        showTip(kShortTip);
        m_progressBar->setLastProgressToWidth(0);
        dropTheVideo();
        return;
    }
    // Enough time alone does not prove that there is something to merge, since a failed segment
    // counts into the total without being kept.
    if (m_recorder->getVideoCount() > 0)
        pressOKButton();
    else
        OLVideoAlert(this, kFailed); // the segment failed and nothing is kept to merge
}

void VideoCaptureViewController::videoRecorderDidFinishMergingVideosToOutPutFileAtURL(SBVideoRecorder*,
                                                                                      const QString& url,
                                                                                      const QString&)
{
    if (m_hud)
        m_hud->setHidden(true);
    // Cleared before the button is updated, so that after a failed merge the last segment can be
    // deleted again.
    m_isProcessingData = false;
    updateDeleteButton();
    if (url.isEmpty()) {
        OLVideoAlert(this, kFailed); // the segments stay: recording on merges them again
        return;
    }
    // Listed at once: without a callback the movie stays this screen's own and goes with it.
    m_ownFiles << url;
    if (!m_callback)
        return;
    // Noted before the call, because the callback may destroy this screen and the destructor must
    // then spare the file.
    m_handedOver = url;
    // A copy, so that the running block survives if the screen and its member go during the call;
    // the guarded pointer then tells whether there is still a screen to pop.
    const OLTextBlock callback = m_callback;
    QPointer<VideoCaptureViewController> self(this);
    callback(url);
    if (self)
        if (UINavigationController* nav = navigationController())
            nav->popViewControllerAnimated(false);
}
