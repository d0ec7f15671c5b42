// The timeline through the window, without a service: the storyboard's initial screen is the timeline in a
// navigation controller, presented by the home screen's showDynamic; the bar's right button records a new video
// (the capture stand-in films the test movie on the layer's fake clock) and, a moment after the recorder has gone,
// the posting screen opens over the recorded file; the back button dismisses the timeline.
#include "Dynamic/DynamicTextViewController.h"
#include "Dynamic/DynamicViewController.h"
#include "Main/MainViewController.h"
#include "VideoRecord/VideoRecordViewController.h"
#include "capture/OLTestMovieCaptureSession.h"

#include "ol_test_wait.h"
#include "screen_host.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The recorder's review plays on Qt Multimedia's FFmpeg back end (the GStreamer one aborts at exit here).
extern "C" void ol_test_before_application() { qputenv("QT_MEDIA_BACKEND", "ffmpeg"); }

namespace {

class DynamicTimeline : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without a signed-in user the recordings go to the temporary folder: one of this process's own.
        ASSERT_TRUE(tmp.isValid());
        qputenv("TMPDIR", QFile::encodeName(tmp.path()));
        UIClock::setFake(true);
        OLCaptureSession::setFactory([] { return std::make_unique<OLTestMovieCaptureSession>(); });
    }
    void TearDown() override
    {
        OLCaptureSession::setFactory({});
        UIClock::setFake(false);
    }
    UIViewController* top() const { return uitest::topScreenOver(shown.window->rootViewController()); }

    QTemporaryDir tmp;
    OLTestScreenHost shown;
};

TEST_F(DynamicTimeline, PresentedInItsStackItRecordsANewPostAndGoesBack)
{
    auto* home = new MainViewController;
    shown.window->setRootViewController(home);
    shown.delegate.showDynamic();
    auto* page = qobject_cast<DynamicViewController*>(top());
    ASSERT_TRUE(page) << "the timeline over the home screen";
    ASSERT_TRUE(page->navigationController());
    EXPECT_EQ(page->navigationController()->presentingViewController(), home);
    EXPECT_TRUE(page->inputContainer->isHidden()) << "the bar starts hidden";

    uitest::tap(page->btnNewDynamic);
    auto* recorder = qobject_cast<VideoRecordViewController*>(top());
    ASSERT_TRUE(recorder);
    oltest::drainEvents();
    uitest::tap(recorder->recordButton());
    oltest::drainEvents();
    for (int i = 0; i < 20; ++i)
        UIClock::advance(100);
    uitest::tap(recorder->recordButton());
    ASSERT_TRUE(oltest::waitUntil([&] { return recorder->state() == VideoRecordViewController::State::Review; }, 180000));
    const QString file = recorder->filePathMp4();
    UIBarButtonItem* use = recorder->navigationItem()->rightBarButtonItem();
    ASSERT_TRUE(use && use->customView());
    uitest::tap(qobject_cast<UIView*>(use->customView()));
    EXPECT_EQ(top(), page) << "the recorder has gone";
    UIClock::advance(100);
    auto* post = qobject_cast<DynamicTextViewController*>(top());
    ASSERT_TRUE(post) << "the posting screen follows";
    EXPECT_EQ(post->videoFileName(), file);
    EXPECT_TRUE(post->isNewMode());
    uitest::tapBack(post);
    ASSERT_EQ(top(), page);

    uitest::tap(qobject_cast<UIView*>(page->navigationItem()->leftBarButtonItem()->customView()));
    EXPECT_EQ(home->presentedViewController(), nullptr) << "back dismisses the timeline";
    QFile::remove(file);
}

} // namespace
