// The first screen maps no library it does not show: the browser engine (Qt WebEngine) is mapped into the process
// once a web page screen opens, FFmpeg (and the hundred libraries it brings) once a video message is recorded, Qt
// Multimedia (with the sound server's client) once the recorder's review plays, not while the login storyboard's
// first scene is built, shown and painted.
#include "Main/OLStoryboards.h"
#include "OLAppMain.h"
#include "OrvaleFaceAppDelegate.h"
#include "VideoRecord/OLMoviePlayerView.h"
#include "VideoRecord/VideoRecordViewController.h"
#include "Web/WebViewController.h"
#include "capture/OLCaptureSession.h"
#include "capture/OLTestMovieCaptureSession.h"
#include "movie/OLMovieFile.h"
#include "uikit/UIClock.h"
#include "mapped_files.h"
#include "ol_test_wait.h"
#include "ui_driving.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The recorder's review player runs on Qt Multimedia's FFmpeg back end, as in the recorder's own tests.
extern "C" void ol_test_before_application()
{
    OLPrepareWebPages();
    qputenv("QT_MEDIA_BACKEND", "ffmpeg");
}

// The browser engine deletes some of its own objects with a size other than the one it allocated them with (seen
// when a page goes, inside libQt6WebEngineCore); that report is the library's, so this program does not check it.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }

namespace {

std::string mapped(const char* part) { return oltest::mapped(QStringLiteral("self"), part); }

// The login storyboard's first scene built, shown and painted on WINDOW; the scene.
UIViewController* showFirstScreen(OrvaleFaceAppDelegate& delegate, UIWindow& window)
{
    UIView::setAnimationsCompleteImmediately(true);
    OLRegisterStoryboards();
    delegate.setWindow(&window);
    UIViewController* first = delegate.loginStory()->instantiateInitialViewController();
    window.setRootViewController(first);
    window.makeKeyAndVisible();
    window.repaint();
    QCoreApplication::processEvents();
    return first;
}

// The home screen offers voice messages at once: the media module is mapped as soon as it is up, so that the first
// press of "按住 说话" does not wait for the module (and lose the start of the message); the login screens map none.
TEST(FirstScreenLibraries, TheMediaModuleIsMappedOnceTheHomeScreenIsUpNotWithTheLoginScreens)
{
    OrvaleFaceAppDelegate delegate;
    UIWindow window;
    showFirstScreen(delegate, window);
    for (const char* library : {"libQt6Multimedia", "libolqtmultimedia"})
        EXPECT_EQ(mapped(library), "") << library << " with the login screen";
    delegate.showMainStory();
    ASSERT_TRUE(delegate.mainViewController()) << "the home screen is up";
    EXPECT_TRUE(oltest::waitUntil([] { return !mapped("libolqtmultimedia").empty() && !mapped("libQt6Multimedia").empty(); }))
        << "the media module mapped once the home screen is up";
    window.setRootViewController(nullptr);
}

TEST(FirstScreenLibraries, TheBrowserEngineIsMappedWhenAWebPageOpensNotWithTheFirstScreen)
{
    OrvaleFaceAppDelegate delegate;
    UIWindow window;
    QPointer<UIViewController> first = showFirstScreen(delegate, window);
    EXPECT_EQ(mapped("libQt6WebEngine"), "") << "the first screen needs no browser engine";

    delegate.showWebView(uitest::topScreenOver(first), QStringLiteral("about:blank"), QStringLiteral("网页"));
    auto* web = qobject_cast<WebViewController*>(uitest::topScreenOver(first));
    ASSERT_TRUE(oltest::waitUntil([&] { return (web = qobject_cast<WebViewController*>(uitest::topScreenOver(first))); }))
        << "the web page screen opened";
    EXPECT_TRUE(web->webView()->page()->widget()) << "the page is the browser engine's, which shows itself";
    EXPECT_FALSE(mapped("libQt6WebEngineCore").empty()) << "the browser engine is mapped with the page";
    window.setRootViewController(nullptr);
}

TEST(FirstScreenLibraries, FFmpegAndQtMultimediaAreMappedWhenAVideoMessageIsRecordedAndPlayedNotWithTheFirstScreen)
{
    OrvaleFaceAppDelegate delegate;
    UIWindow window;
    QPointer<UIViewController> first = showFirstScreen(delegate, window);
    for (const char* library : {"libavcodec", "libavformat", "libavutil", "libswscale", "libswresample", "libolav",
                                "libQt6Multimedia", "libolqtmultimedia", "libpulse"})
        EXPECT_EQ(mapped(library), "") << "the first screen needs no " << library;

    // The recorder on the screen, recording the test movie for two seconds of the fake clock; its export writes an
    // MP4 through FFmpeg, loaded on that first use. Recordings go to a folder of this process.
    QTemporaryDir own;
    ASSERT_TRUE(own.isValid());
    qputenv("TMPDIR", QFile::encodeName(own.path()));
    UIClock::setFake(true);
    OLCaptureSession::setFactory([] { return std::make_unique<OLTestMovieCaptureSession>(); });
    auto* nav = new UINavigationController(new UIViewController);
    window.setRootViewController(nav);
    QPointer<VideoRecordViewController> recorder = new VideoRecordViewController;
    nav->pushViewController(recorder, false);
    oltest::drainEvents();
    uitest::tap(recorder->recordButton());
    oltest::drainEvents();
    ASSERT_EQ(recorder->state(), VideoRecordViewController::State::Recording);
    for (int step = 0; step < 20; ++step)
        UIClock::advance(100);
    uitest::tap(recorder->recordButton());
    ASSERT_TRUE(oltest::waitUntil([&] { return recorder->state() == VideoRecordViewController::State::Review; }, 180000))
        << "the recording was exported";
    ASSERT_TRUE(recorder->mp4Valid());
    const OLMovieInfo info = OLReadMovieInfo(recorder->filePathMp4());
    ASSERT_TRUE(info.valid()) << "the export is a movie FFmpeg reads back";
    EXPECT_NEAR(double(info.durationUs) / 1e6, 2.0, 0.2);
    for (const char* library : {"libavcodec", "libavformat", "libswscale", "libolav"})
        EXPECT_FALSE(mapped(library).empty()) << library << " is mapped once a video message is recorded";

    // The review plays the movie through Qt Multimedia, loaded with the review's player.
    ASSERT_FALSE(recorder->playButton()->isHidden());
    uitest::tap(recorder->playButton());
    ASSERT_TRUE(oltest::waitUntil([&] { return recorder->player()->currentPlaybackTime() > 0; }, 180000))
        << "the review plays the recorded movie";
    for (const char* library : {"libQt6Multimedia", "libolqtmultimedia"})
        EXPECT_FALSE(mapped(library).empty()) << library << " is mapped once the review plays";
    uitest::tap(recorder->pauseButton());

    QFile::remove(recorder->filePathMp4());
    nav->popViewControllerAnimated(false);
    delete recorder.data();
    window.setRootViewController(nullptr);
    OLCaptureSession::setFactory({});
    UIClock::setFake(false);
}

} // namespace
