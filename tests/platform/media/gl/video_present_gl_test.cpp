// The OpenGL renderer drawing into a real view (run under a virtual X display): the background alone before any
// frame, the remote picture upright and placed by its size, turned by the peer's rotation code, the local
// picture on top in its own rectangle, and a hidden side not drawn. Pixels are read back from the view. A renderer
// whose view left its window leaves other contexts' objects alone when it goes.
#include "Media/OLVideoDevices.h"
#include "media/OLGLVideoPresent.h"
#include "media/OLVideoPlatform.h"
#include "ol_test_wait.h"

#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPalette>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// A BGRA frame of four coloured quadrants: red, green on top; blue, white below.
OLVideoFramePtr quadrants(int w, int h)
{
    auto f = std::make_shared<OLVideoFrame>(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool top = y < h / 2, left = x < w / 2;
            const QRgb c = top ? (left ? qRgb(255, 0, 0) : qRgb(0, 255, 0)) : (left ? qRgb(0, 0, 255) : qRgb(255, 255, 255));
            std::uint8_t* p = f->mutableBytes() + y * f->stride() + x * 4;
            p[0] = std::uint8_t(qBlue(c));
            p[1] = std::uint8_t(qGreen(c));
            p[2] = std::uint8_t(qRed(c));
            p[3] = 255;
        }
    return f;
}

OLVideoFramePtr solid(int w, int h, QRgb c)
{
    auto f = std::make_shared<OLVideoFrame>(w, h);
    for (std::size_t i = 0; i < f->byteCount(); i += 4) {
        f->mutableBytes()[i] = std::uint8_t(qBlue(c));
        f->mutableBytes()[i + 1] = std::uint8_t(qGreen(c));
        f->mutableBytes()[i + 2] = std::uint8_t(qRed(c));
        f->mutableBytes()[i + 3] = 255;
    }
    return f;
}

// A renderer started on VIEW once it has its context (null, with a failure, when none comes), the remote picture
// asked in REMOTE and the local one in LOCAL.
std::shared_ptr<OLGLVideoPresent> startOn(OLVideoView* view, const QRectF& remote, const QRectF& local)
{
    if (!oltest::waitUntil([&] { return view->isValid(); })) {
        ADD_FAILURE() << "no OpenGL context (run under xvfb-run)";
        return nullptr;
    }
    auto present = std::dynamic_pointer_cast<OLGLVideoPresent>(OLVideoDevices::makePresent());
    OLPresentParam param;
    param.glkView = view;
    param.rcExpectedRemote = remote;
    param.rcExpectedLocal = local;
    if (!present || !present->startPresent(param, nullptr)) {
        ADD_FAILURE() << "the renderer does not start";
        return nullptr;
    }
    return present;
}

class VideoPresentGL : public ::testing::Test {
protected:
    void SetUp() override
    {
        olInstallVideoDevices();
        view.resize(320, 480);
        view.show();
        ASSERT_TRUE(oltest::waitUntil([&] { return view.isValid(); })) << "no OpenGL context (run under xvfb-run)";
        present = std::dynamic_pointer_cast<OLGLVideoPresent>(OLVideoDevices::makePresent());
        ASSERT_TRUE(present);
        OLPresentParam param;
        param.glkView = &view;
        param.rcExpectedRemote = QRectF(0, 0, 320, 480);
        param.rcExpectedLocal = QRectF(220, 20, 80, 80);
        ASSERT_TRUE(present->startPresent(param, nullptr));
    }
    void TearDown() override
    {
        present.reset();
        OLVideoDevices::install({}, {});
        oltest::drainEvents();
    }
    // Hands a frame over, waits for its upload and for the main thread's layout, then draws and reads back.
    QImage show(bool remote, const OLVideoFramePtr& f, int rotation = 0)
    {
        const unsigned before = present->uploads();
        if (remote)
            present->updateRemoteVideoDataAndPresent(f, rotation);
        else
            present->updateLocalVideoDataAndPresent(f);
        EXPECT_TRUE(oltest::waitUntil([&] { return present->uploads() > before; }));
        oltest::drainEvents();
        return view.grabFramebuffer();
    }
    static std::string colour(const QImage& img, int x, int y)
    {
        const QRgb c = img.pixel(x, y);
        auto level = [](int v) { return v > 200 ? '1' : v < 50 ? '0' : '?'; };
        return {level(qRed(c)), level(qGreen(c)), level(qBlue(c))};
    }

    OLVideoView view;
    std::shared_ptr<OLGLVideoPresent> present;
};

TEST_F(VideoPresentGL, RemotePictureUprightThenTurnedByTheRotationCode)
{
    // No frame yet: the remote quad fills the request, but there is nothing to draw.
    QImage img = view.grabFramebuffer();
    EXPECT_EQ(colour(img, 160, 240), "000");
    EXPECT_EQ(colour(img, 10, 10), "000");

    // 320 x 240 with code 0: full width, 240 high, centred (rows 120 to 360), upright.
    img = show(true, quadrants(320, 240));
    EXPECT_EQ(present->param().rcRemote, QRectF(0, 120, 320, 240));
    EXPECT_EQ(colour(img, 80, 150), "100");
    EXPECT_EQ(colour(img, 240, 150), "010");
    EXPECT_EQ(colour(img, 80, 330), "001");
    EXPECT_EQ(colour(img, 240, 330), "111");
    EXPECT_EQ(colour(img, 160, 60), "000");  // above the picture

    // Code 1: turned a quarter clockwise and placed by the turned rule (320 wide on screen, 426 high).
    img = show(true, quadrants(320, 240), 1);
    EXPECT_EQ(colour(img, 240, 130), "100");
    EXPECT_EQ(colour(img, 240, 350), "010");
    EXPECT_EQ(colour(img, 80, 130), "001");
    EXPECT_EQ(colour(img, 80, 350), "111");
    EXPECT_EQ(colour(img, 160, 10), "000");  // above the turned picture
}

TEST_F(VideoPresentGL, LocalPictureOnTopInItsRectangleAndHiddenSidesAreNotDrawn)
{
    QImage img = show(true, solid(320, 240, qRgb(0, 0, 255)));
    img = show(false, solid(352, 288, qRgb(255, 255, 0)));
    EXPECT_EQ(colour(img, 260, 60), "110");   // the local rectangle's centre, over the background
    EXPECT_EQ(colour(img, 260, 140), "001");  // the local picture covers its own place only
    EXPECT_EQ(colour(img, 100, 240), "001");

    present->showLocalVideo(false);
    img = view.grabFramebuffer();
    EXPECT_EQ(colour(img, 260, 60), "000");
    present->showRemoteVideo(false);
    img = view.grabFramebuffer();
    EXPECT_EQ(colour(img, 100, 240), "000");

    // After the stop frames are ignored.
    present->stopPresent();
    const unsigned before = present->uploads();
    present->updateLocalVideoDataAndPresent(solid(352, 288, qRgb(255, 0, 0)));
    oltest::drainEvents();
    EXPECT_EQ(present->uploads(), before);
}

} // namespace

// The call screen takes its video view out of the window when a call ends, and the view loses its context (its
// objects go with it); the renderer let go afterwards must not delete its names in whatever context is current
// then, which would take another owner's objects of the same names (the window's own textures).
TEST(VideoPresentGLLifetime, ARendererLetGoAfterItsViewLeftItsWindowLeavesOtherContextsObjectsAlone)
{
    olInstallVideoDevices();
    {
        QWidget window;
        window.resize(320, 480);
        auto* view = new OLVideoView(&window);
        view->setGeometry(0, 0, 320, 480);
        window.show();
        auto present = startOn(view, QRectF(0, 0, 320, 480), QRectF(220, 20, 80, 80));
        ASSERT_TRUE(present);
        present->updateRemoteVideoDataAndPresent(solid(64, 48, qRgb(255, 0, 0)), 0);
        present->updateLocalVideoDataAndPresent(solid(48, 64, qRgb(0, 0, 255)));
        ASSERT_TRUE(oltest::waitUntil([&] { return present->uploads() >= 2; }));
        oltest::drainEvents();
        view->grabFramebuffer(); // drawn once: its objects are in use

        // Out of the window, as the call screen's removal does.
        view->hide();
        view->setParent(nullptr);
        oltest::drainEvents();

        // Another owner's textures, current when the renderer goes; their names are the ones a new context
        // hands out first, as the renderer's were.
        QOffscreenSurface surface;
        surface.create();
        QOpenGLContext other;
        ASSERT_TRUE(other.create());
        ASSERT_TRUE(other.makeCurrent(&surface));
        QOpenGLFunctions* gl = other.functions();
        GLuint names[16];
        gl->glGenTextures(16, names);
        for (GLuint n : names)
            gl->glBindTexture(GL_TEXTURE_2D, n);
        present.reset();
        oltest::drainEvents();
        if (QOpenGLContext::currentContext() != &other)
            other.makeCurrent(&surface);
        for (GLuint n : names)
            EXPECT_TRUE(gl->glIsTexture(n)) << "texture " << n << " of another context was deleted";
        other.doneCurrent();
        delete view;
    }
    OLVideoDevices::install({}, {});
    oltest::drainEvents();
}

// The call screen's frame timer asks the renderer to present between the window's paints, when the context current
// is whatever drew last (the window's own, its framebuffer the whole window). The picture must still land only where
// the view shows: here the view is wider than its host, which covers the window's left half; the right half shows
// the window's own white.
TEST(VideoPresentGLPlacement, APresentBetweenPaintsShowsOnlyWhereTheViewsHostLetsItShow)
{
    olInstallVideoDevices();
    QWidget window;
    window.setAutoFillBackground(true);
    QPalette white = window.palette();
    white.setColor(QPalette::Window, Qt::white);
    window.setPalette(white);
    window.resize(400, 300);
    auto* host = new QWidget(&window);
    host->setGeometry(0, 0, 200, 300);
    auto* view = new OLVideoView(host);
    view->setGeometry(0, 0, 400, 300);
    window.show();
    auto present = startOn(view, QRectF(0, 0, 400, 300), QRectF());
    ASSERT_TRUE(present);
    present->updateRemoteVideoDataAndPresent(solid(200, 300, qRgb(255, 0, 0)), 0);
    ASSERT_TRUE(oltest::waitUntil([&] { return present->uploads() >= 1; }));
    // Frames as the timer gives them, each followed by the screen's own repaint.
    for (int i = 0; i < 5; ++i) {
        present->present();
        window.update();
        oltest::drainEvents();
    }
    QScreen* screen = window.screen();
    ASSERT_TRUE(screen);
    const QImage shown = screen->grabWindow(window.winId()).toImage().scaled(window.size());
    ASSERT_EQ(shown.size(), window.size());
    int redOutside = 0, redInside = 0;
    for (int y = 0; y < shown.height(); y += 4)
        for (int x = 0; x < shown.width(); x += 4) {
            const QRgb c = shown.pixel(x, y);
            const bool red = qRed(c) > 200 && qGreen(c) < 50 && qBlue(c) < 50;
            (x < 200 ? redInside : redOutside) += red;
        }
    EXPECT_GT(redInside, 0) << "the picture shows in the view";
    EXPECT_EQ(redOutside, 0) << "nothing of the picture outside the view";
    const QRgb right = shown.pixel(300, 150);
    EXPECT_TRUE(qRed(right) > 200 && qGreen(right) > 200 && qBlue(right) > 200) << "the window's own white beside the view";
    present.reset();
    OLVideoDevices::install({}, {});
    oltest::drainEvents();
}
