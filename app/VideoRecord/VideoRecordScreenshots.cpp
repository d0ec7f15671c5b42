#include "VideoRecordScreenshots.h"

#include "Base/OLAsyncResult.h"
#include "CVideoFile.h"
#include "Manager/OLMessageManager.h"
#include "OLMoviePlayerView.h"
#include "ProgressBar.h"
#include "SBCaptureToolKit.h"
#include "VideoCaptureViewController.h"
#include "VideoPlayViewController.h"
#include "VideoRecordViewController.h"
#include "capture/OLTestMovieCaptureSession.h"
#include "movie/OLMovieFile.h"

#include <QEventLoop>
#include <QFile>
#include <QTimer>

namespace {

void settle(int ms = 50)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The stand-in camera filming one of our own pictures (a family on a video call) in place of the test pattern.
std::unique_ptr<OLCaptureSession> familyCamera(bool torch = false)
{
    OLTestMovieCaptureSession::Options options;
    options.scene = UIImage::imageNamed(QStringLiteral("TalkVideoFamily")).pixmap().toImage();
    options.torch = torch;
    return std::make_unique<OLTestMovieCaptureSession>(options);
}

// Moves the fake clock in the recorder's steps.
void run(double seconds)
{
    for (int i = 0; i < int(seconds * 10 + 0.5); ++i)
        UIClock::advance(100);
}

// Runs the event loop until DONE holds (or the screen goes), for work of other threads (movie writing, the merge).
void settleUntil(QObject* screen, const std::function<bool()>& done)
{
    QPointer<QObject> guard(screen);
    for (int i = 0; i < 6000 && guard && !done(); ++i)
        settle(20);
}

// The clip recorder over the composer: idle with the torch offered, recording (the bar's segment growing at 4.2 s),
// merging, and the tip of a hold too short.
int renderCaptureScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save)
{
    int count = 0;
    OLCaptureSession::setFactory([] { return familyCamera(true); });
    auto* composer = new UIViewController;
    composer->view()->setBackgroundColor(UIColor::whiteColor());
    auto* nav = new UINavigationController(composer);
    window.setRootViewController(nav);
    QPointer<VideoCaptureViewController> capture = new VideoCaptureViewController;
    capture->setCallbackVideoCaptureFinished([](const QString&) {});
    nav->pushViewController(capture, false);
    settle();
    UIClock::advance(300);
    count += save(&window, QStringLiteral("VideoCapture_idle"));

    auto* camera = static_cast<OLTestMovieCaptureSession*>(capture->recorder()->captureSession());
    auto holdFor = [&](double seconds, bool lift) {
        const int written = camera->recordingsWritten();
        capture->touchesBegan(capture->recordButton()->center());
        for (int i = 0; i < int(seconds * 20 + 0.5); ++i)
            UIClock::advance(50);
        if (!lift)
            return;
        capture->touchesEnded();
        settleUntil(capture, [&] { return !capture || camera->recordingsWritten() > written; });
    };
    holdFor(4.2, false);
    settle();
    count += save(&window, QStringLiteral("VideoCapture_recording"));
    capture->touchesEnded();
    settleUntil(capture, [&] { return !capture || capture->isProcessingData(); });
    if (capture && capture->isProcessingData()) {
        count += save(&window, QStringLiteral("VideoCapture_merging"));
        settleUntil(capture, [&] { return !capture || !capture->isProcessingData(); });
    }
    if (capture && nav->topViewController() == capture)
        nav->popViewControllerAnimated(false);
    delete capture.data();

    // A new screen: a hold of a second and a half, thrown away with its tip.
    QPointer<VideoCaptureViewController> brief = new VideoCaptureViewController;
    nav->pushViewController(brief, false);
    settle();
    camera = static_cast<OLTestMovieCaptureSession*>(brief->recorder()->captureSession());
    capture = brief;
    const bool instant = UIView::animationsCompleteImmediately();
    UIView::setAnimationsCompleteImmediately(false); // the tip stays while it fades in
    holdFor(1.5, true);
    UIClock::advance(900);
    settle();
    if (brief)
        count += save(&window, QStringLiteral("VideoCapture_tooShort"));
    UIView::setAnimationsCompleteImmediately(instant);
    delete brief.data();
    window.setRootViewController(nullptr);
    OLCaptureSession::setFactory({});
    return count;
}

} // namespace

bool OLShowVideoRecordScene(UIViewController* made, UIWindow& window)
{
    if (auto* capture = qobject_cast<VideoCaptureViewController*>(made)) {
        // Pushed over the composer as its video entry opens it, the stand-in camera in its preview.
        OLCaptureSession::setFactory([] { return familyCamera(true); });
        capture->setCallbackVideoCaptureFinished([](const QString&) {});
        auto* composer = new UIViewController;
        composer->view()->setBackgroundColor(UIColor::whiteColor());
        auto* nav = new UINavigationController(composer);
        window.setRootViewController(nav);
        window.makeKeyAndVisible();
        nav->pushViewController(capture, false);
        settle(300);
        OLCaptureSession::setFactory({});
        return true;
    }
    auto* recorder = qobject_cast<VideoRecordViewController*>(made);
    if (!recorder)
        return false;
    // Pushed over the chat as its more panel opens it, the stand-in camera in its preview.
    OLCaptureSession::setFactory([] { return familyCamera(); });
    recorder->setRecordFinish([](const QString&) {});
    auto* chat = new UIViewController;
    chat->view()->setBackgroundColor(UIColor::whiteColor());
    auto* nav = new UINavigationController(chat);
    window.setRootViewController(nav);
    window.makeKeyAndVisible();
    nav->pushViewController(recorder, false);
    settle(300); // the camera's first pictures
    OLCaptureSession::setFactory({});
    return true;
}

int OLRenderVideoRecordScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save)
{
    const bool wasFake = UIClock::isFake();
    UIClock::setFake(true);
    OLCaptureSession::setFactory([] { return familyCamera(); });
    int count = 0;

    auto* root = new UIViewController;
    root->view()->setBackgroundColor(UIColor::whiteColor());
    auto* nav = new UINavigationController(root);
    window.setRootViewController(nav);
    QPointer<VideoRecordViewController> recorder = new VideoRecordViewController;
    recorder->setRecordFinish([](const QString&) {});
    nav->pushViewController(recorder, false);
    settle();
    run(0.5);
    count += save(&window, QStringLiteral("VideoRecord_preview"));

    // The rear camera with its torch lit, just after a touch in the preview: the focus rectangle there.
    OLCaptureSession::setFactory([] { return familyCamera(true); });
    QPointer<VideoRecordViewController> lit = new VideoRecordViewController;
    nav->pushViewController(lit, false);
    settle();
    lit->changeCamera();
    lit->pressFlashButton();
    run(0.3);
    const CGRect area = lit->previewView()->frame();
    lit->touchesBegan(CGPoint(area.width() * 0.62, area.height() * 0.4));
    run(0.3);
    settle();
    count += save(&window, QStringLiteral("VideoRecord_torch"));
    nav->popViewControllerAnimated(false);
    settle();
    OLCaptureSession::setFactory([] { return familyCamera(); });
    recorder->toggleMovieRecording();
    settle();
    run(4.3);
    count += save(&window, QStringLiteral("VideoRecord_recording"));
    // The export runs on a worker thread for as long as the build takes (much longer under a sanitizer): the
    // scene waits for its end, or for the screen going.
    {
        QEventLoop exported;
        bool ended = false;
        QObject::connect(recorder, &VideoRecordViewController::exportEnded, &exported, [&] {
            ended = true;
            exported.quit();
        });
        QObject::connect(recorder, &QObject::destroyed, &exported, &QEventLoop::quit);
        recorder->toggleMovieRecording();
        if (!ended && recorder)
            exported.exec();
    }
    QString exported;
    if (recorder && recorder->state() == VideoRecordViewController::State::Review) {
        exported = recorder->filePathMp4();
        settle();
        count += save(&window, QStringLiteral("VideoRecord_review"));
    }

    // The player: a record whose file is not there yet keeps the ring over the first picture.
    const OLMovieInfo info = exported.isEmpty() ? OLMovieInfo() : OLReadMovieInfo(exported);
    const QString frameFile = CVideoFile::firstFramePathFor(QStringLiteral("screenshot-download"));
    if (info.valid())
        info.firstFrame.save(frameFile, "JPEG", 80);
    auto pending = std::make_shared<CVideoFile>(QString(), frameFile, info.width, info.height, 4);
    auto* downloading = new VideoPlayViewController;
    downloading->setTempVFile(pending);
    nav->pushViewController(downloading, false);
    settle();
    OLDownloadingVideoResult progress;
    progress.state = 1;
    progress.progress = 0.45f;
    downloading->asyncDownloadVideoCallback(OLAsyncResult(QVariant::fromValue(progress), true));
    settle();
    count += save(&window, QStringLiteral("VideoPlay_downloading"));
    nav->popViewControllerAnimated(false);

    if (!exported.isEmpty()) {
        auto* paused = new VideoPlayViewController;
        paused->setTempVFile(CVideoFile::getCVideoFromFile(exported));
        nav->pushViewController(paused, false);
        settle();
        paused->player()->setPicture(info.firstFrame);
        paused->pause();
        settle();
        count += save(&window, QStringLiteral("VideoPlay_paused"));
        nav->popViewControllerAnimated(false);
    }

    // The segmented bar of a recording in three clips, on the dark strip under a capture preview.
    auto* host = new UIViewController;
    host->view()->setBackgroundColor(UIColor::colorWithWhite(0.1, 1));
    ProgressBar* bar = ProgressBar::getInstance();
    bar->setFrame(CGRect(0, 300, bar->frame().width(), bar->frame().height()));
    host->view()->addSubview(bar);
    const CGFloat w = bar->frame().width();
    for (double clip : {2.6, 3.1, 1.9}) {
        bar->addProgressView();
        bar->setLastProgressToWidth(clip / 12.0 * w);
    }
    window.setRootViewController(host);
    settle();
    count += save(&window, QStringLiteral("ProgressBar_segments"));

    count += renderCaptureScreenshots(window, save);

    window.setRootViewController(nullptr);
    OLCaptureSession::setFactory({});
    UIClock::setFake(wasFake);
    if (!exported.isEmpty())
        QFile::remove(exported);
    QFile::remove(frameFile);
    return count;
}
