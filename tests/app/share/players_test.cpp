// The two players through the window: a share's first picture on black (a picture share at its own shape, at
// most 300 on its longer side and centred; a share without a size or without pictures keeps the scene's frame and
// shows nothing), the feed row's video cover leading to it and its play button to the movie player; the movie
// player's play button (hidden while playing, back at the end of its own movie, doing nothing without a movie)
// and the composer's video preview leading there.
#include "Common/UIViewController+ShareText.h"
#include "Helper/OLPersistentHelper.h"
#include "Manager/Model/OLShare.h"
#include "Share/NewShareCell.h"
#include "Share/OLShare+NewUI.h"
#include "Share/SharePlayViewController.h"
#include "Share/ShareStyle.h"
#include "Share/ShareTextViewController.h"
#include "Share/VideoPlayerViewController.h"
#include "VideoRecord/OLMoviePlayerView.h"
#include "movie/OLTestMovie.h"

#include "ol_test_wait.h"
#include "screen_host.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Each test gets its own temporary data directory and a signed-in user. Members are destroyed in
// reverse order of declaration, so the screens in shown go before data removes the files they may
// have loaded.
class Players : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The root is set before the user and cleared after it, so no user is set without a data
        // root. Clearing both in TearDown keeps this test's paths out of the next one.
        OLPersistentHelper::setDataRoot(data.path());
        OLPersistentHelper::setCurrentUserId(QStringLiteral("10001"));
    }
    void TearDown() override
    {
        OLPersistentHelper::setCurrentUserId(QString());
        OLPersistentHelper::setDataRoot(QString());
    }
    QString picture(int w, int h)
    {
        // The name comes from the size: picture(40, 30) writes p40x30.png. A second call with the
        // same size rewrites the same file, which is harmless because the content is the same.
        const QString path = QDir(data.path()).filePath(QStringLiteral("p%1x%2.png").arg(w).arg(h));
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void.
        // After a failed save the path is still returned.
        EXPECT_TRUE(image.save(path));
        return path;
    }
    QString movie(double seconds)
    {
        // The name is fixed, so a second call within one test would replace the first clip.
        const QString path = QDir(data.path()).filePath(QStringLiteral("clip.mp4"));
        OLTestMovieSpec spec;
        spec.seconds = seconds;
        spec.width = 160;
        spec.height = 160;
        EXPECT_TRUE(OLWriteTestMovie(path, spec));
        return path;
    }
    // The share is set before the push, so it is there by the time the view is laid out. With no
    // animation and a forced layout, the frames can be read as soon as this returns. Callers that
    // loop pop the screen themselves.
    SharePlayViewController* showShare(const OLSharePtr& s)
    {
        auto* screen = SharePlayViewController::controllerFromStoryboard();
        screen->setShare(s);
        nav->pushViewController(screen, false);
        window->layoutTreeIfNeeded();
        return screen;
    }
    template <class T> T* top() const { return shown.top<T>(); }

    QTemporaryDir data;
    OLTestScreenHost shown;
    // These three are shortcuts into shown and are initialised from it, so they must stay declared
    // after it.
    UIWindow* window = shown.window.get();
    UIViewController* host = shown.host;
    UINavigationController* nav = shown.nav;
};

TEST_F(Players, ASharesPictureIsSizedByItsShapeOrKeepsTheScenesFrame)
{
    struct Case {
        const char* name;
        int type, w, h;
        int fw, fh; // 0 x 0: the scene's frame
    };
    // The longer side is brought down to 300 and the other follows: 1200 x 800 is scaled by 1/4 to
    // 300 x 200, and 400 x 1600 by 3/16 to 75 x 300. A 1 x 1000 picture would come out 0.3 wide,
    // so it falls back to the scene's frame, as a missing side does.
    const Case cases[] = {
        {"wide, clamped to 300 wide", 2, 1200, 800, 300, 200},
        {"tall, clamped to 300 high", 2, 400, 1600, 75, 300},
        {"small, as it is", 2, 200, 100, 200, 100},
        {"no height", 2, 640, 0, 0, 0},
        {"no width", 2, 0, 480, 0, 0},
        {"a sliver narrower than a point", 2, 1, 1000, 0, 0},
        {"a video share", 3, 1200, 800, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = std::make_shared<OLShare>();
        s->setType(c.type);
        s->setHorizontalPixel(c.w);
        s->setVerticalPixel(c.h);
        // The file is 40 x 30 in each case, unlike the sizes in the table, so a matching frame
        // shows that the share's stated pixels decide and not the loaded image.
        s->setPictures({picture(40, 30)});
        SharePlayViewController* screen = showShare(s);
        const CGSize view = screen->view()->bounds().size();
        // The origin is cut to whole points: in a view 320 wide, a picture 75 wide starts at 122
        // and not 122.5. A zero fw selects the scene's frame.
        const CGRect expected = c.fw ? CGRectMake(int((view.width() - c.fw) / 2), int((view.height() - c.fh) / 2), c.fw, c.fh)
                                     : ShareStyle::sharePlayPictureFrame(view);
        EXPECT_EQ(screen->imagePreview()->frame(), expected);
        EXPECT_FALSE(screen->imagePreview()->image().isNull()) << "a local path is read from its file";
        // Popping brings the stack back to where it was, so the cases don't pile up on each other.
        nav->popViewControllerAnimated(false);
    }
}

TEST_F(Players, AShareWithoutPicturesShowsNothing)
{
    // The size is the one that gives 300 x 200 when a picture is present, so here it is the empty
    // picture list that keeps the scene's frame. Type 3 has no video address either, hence no play
    // button.
    for (int type : {2, 3}) {
        auto s = std::make_shared<OLShare>();
        s->setType(type);
        s->setHorizontalPixel(1200);
        s->setVerticalPixel(800);
        SharePlayViewController* screen = showShare(s);
        EXPECT_TRUE(screen->imagePreview()->image().isNull());
        EXPECT_EQ(screen->imagePreview()->frame(), ShareStyle::sharePlayPictureFrame(screen->view()->bounds().size()));
        EXPECT_EQ(screen->playButton(), nullptr) << "no movie to offer";
        nav->popViewControllerAnimated(false);
    }
}

TEST_F(Players, AFeedVideoCoverLeadsToTheShareAndItsPlayButtonToTheMovie)
{
    auto s = std::make_shared<OLShare>();
    s->setRole(0);
    s->setType(3);
    s->setUserId(QStringLiteral("30007"));
    s->setPictures({picture(160, 160)});
    // The address points at the local machine, and the test only compares it, so no clip has to be
    // served.
    s->setVideoUrl(QStringLiteral("http://127.0.0.1:1/share/clip.mp4"));
    auto* row = new NewShareCell;
    // The row height is computed from the share, so the share must be filled in before this line.
    row->setFrame(CGRectMake(0, 0, 320, OLShareNewUI::rowHeight(*s, false)));
    host->view()->addSubview(row);
    row->setShare(s);
    uitest::tap(row->viewImageContainer);
    auto* screen = top<SharePlayViewController>();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->share(), s);
    ASSERT_TRUE(screen->playButton());
    uitest::tap(screen->playButton());
    auto* player = top<VideoPlayerViewController>();
    ASSERT_TRUE(player);
    EXPECT_EQ(player->videoFileURL(), QUrl(s->videoUrl())) << "not downloaded yet: played from its address";
    EXPECT_TRUE(nav->isNavigationBarHidden()) << "the player's own back button stands in the bar's place";
    uitest::tap(player->backButton());
    // Back goes up one level, to the very share screen that opened the player, and the bar hidden
    // for the player returns.
    EXPECT_EQ(nav->topViewController(), screen);
    EXPECT_FALSE(nav->isNavigationBarHidden());
}

TEST_F(Players, ThePlayButtonHidesWhilePlayingAndComesBackAtTheEnd)
{
    // A clip of 0.6 seconds reaches its real end long before the wait below gives up.
    auto* player = new VideoPlayerViewController(QUrl::fromLocalFile(movie(0.6)));
    nav->pushViewController(player, false);
    window->layoutTreeIfNeeded();
    ASSERT_TRUE(player->player());
    const CGFloat a = window->bounds().width();
    // The movie area is a square as wide as the window, 44 points from the top: (0, 44, 320, 320)
    // in a window 320 wide. The play button covers it exactly, so a tap anywhere on the movie
    // counts.
    EXPECT_EQ(player->player()->frame(), CGRectMake(0, 44, a, a));
    EXPECT_EQ(player->playButton()->frame(), player->player()->frame());
    EXPECT_FALSE(player->player()->isPlaying()) << "playback waits for the button";

    uitest::tap(player->playButton());
    // The button is hidden through its alpha, so 0 and 1 are the values to check here, not
    // isHidden.
    EXPECT_EQ(player->playButton()->alpha(), 0);
    ASSERT_TRUE(oltest::waitUntil([&] { return player->playButton()->alpha() == 1; }, 20000)) << "the end of the movie";
    // Another player's end is not this screen's.
    uitest::tap(player->playButton());
    // The foreign end is handed in right after the tap, while this screen's own clip has just
    // started. If the handler didn't compare the sender, the alpha would already be back at 1.
    OLMoviePlayerView other;
    player->avPlayerItemDidPlayToEnd(&other);
    EXPECT_EQ(player->playButton()->alpha(), 0);
    ASSERT_TRUE(oltest::waitUntil([&] { return player->playButton()->alpha() == 1; }, 20000)) << "played again from the start";
}

TEST_F(Players, WithoutAMovieOnlyTheBackButtonDoesAnything)
{
    auto* player = new VideoPlayerViewController;
    nav->pushViewController(player, false);
    window->layoutTreeIfNeeded();
    EXPECT_EQ(player->player(), nullptr);
    EXPECT_EQ(player->playButton()->frame(), CGRectZero);
    // The button's frame is empty, so there is nothing to tap and the handler is called directly.
    // An alpha still at 1 shows that it left the button alone.
    player->pressPlayButton();
    EXPECT_EQ(player->playButton()->alpha(), 1);
    uitest::tap(player->backButton());
    EXPECT_EQ(nav->topViewController(), host);

    // Presented rather than pushed, back dismisses it.
    auto* presented = new VideoPlayerViewController;
    // The back button has two ways out: it pops a pushed player, as above, and dismisses a
    // presented one, which has no stack entry to pop.
    host->presentViewController(presented, false);
    uitest::tap(presented->backButton());
    EXPECT_EQ(host->presentedViewController(), nullptr);
}

TEST_F(Players, TheComposersVideoPreviewsOpenTheMovie)
{
    auto p = std::make_shared<ShareTextViewParam>();
    p->mediaType = 3;
    const QString clip = movie(1.0);
    // The composer gets a plain file path, while the player is expected to hold it as a file URL,
    // hence fromLocalFile in the check below.
    ShareTextViewController* composer = ShareText::openComposer(host, p, {clip});
    ASSERT_TRUE(composer);
    window->layoutTreeIfNeeded();
    uitest::tap(composer->btnPlay);
    auto* player = top<VideoPlayerViewController>();
    ASSERT_TRUE(player);
    EXPECT_EQ(player->videoFileURL(), QUrl::fromLocalFile(clip));
    uitest::tap(player->backButton());

    // A forwarded video share's preview plays the share's video.
    auto s = std::make_shared<OLShare>();
    s->setType(3);
    s->setPictures({picture(160, 160)});
    s->setVideoUrl(QStringLiteral("http://127.0.0.1:1/share/kite.mp4"));
    // The cast gives null if the scene holds another class, and the assertion then stops the test
    // before the pointer is used.
    auto* forward = qobject_cast<ShareTextViewController*>(
        UIStoryboard::storyboardWithName(QStringLiteral("Share"))->instantiateViewControllerWithIdentifier(QStringLiteral("ShareTextView")));
    ASSERT_TRUE(forward);
    forward->setShare(s);
    nav->pushViewController(forward, false);
    window->layoutTreeIfNeeded();
    uitest::tap(forward->btnPlay);
    player = top<VideoPlayerViewController>();
    ASSERT_TRUE(player);
    // The share's video is a web address, so it is parsed as a URL as it stands, not turned into a
    // file URL.
    EXPECT_EQ(player->videoFileURL(), QUrl(s->videoUrl()));
}

} // namespace
