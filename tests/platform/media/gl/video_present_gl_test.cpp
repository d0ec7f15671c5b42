// The OpenGL renderer drawing into a real view (run under a virtual X display): the background alone before any
// frame, the remote picture upright and placed by its size, turned by the peer's rotation code, the local
// picture on top in its own rectangle, and a hidden side not drawn. Pixels are read back from the view. A renderer
// whose view left its window leaves other contexts' objects alone when it goes; a present asked between the
// window's paints leaves the context current then alone; a call screen closed while frames arrive leaves a window
// that goes on drawing.
#include "Media/OLVideoDevices.h"
#include "media/OLGLVideoPresent.h"
#include "media/OLVideoPlatform.h"
#include "ol_test_wait.h"

#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QPalette>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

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

// A video view filling WINDOW, shown at SIZE.
OLVideoView* shownView(QWidget& window, QSize size)
{
    window.resize(size);
    auto* view = new OLVideoView(&window);
    view->setGeometry(QRect(QPoint(0, 0), size));
    window.show();
    return view;
}

// Hands REMOTE and LOCAL over and draws them once: the renderer's objects then exist and are in use.
bool drawOnce(OLGLVideoPresent& present, OLVideoView* view, const OLVideoFramePtr& remote, const OLVideoFramePtr& local)
{
    present.updateRemoteVideoDataAndPresent(remote, 0);
    present.updateLocalVideoDataAndPresent(local);
    if (!oltest::waitUntil([&] { return present.uploads() >= 2; }))
        return false;
    oltest::drainEvents();
    view->grabFramebuffer();
    return true;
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
        OLVideoView* view = shownView(window, QSize(320, 480));
        auto present = startOn(view, QRectF(0, 0, 320, 480), QRectF(220, 20, 80, 80));
        ASSERT_TRUE(present);
        ASSERT_TRUE(drawOnce(*present, view, solid(64, 48, qRgb(255, 0, 0)), solid(48, 64, qRgb(0, 0, 255))));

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

// ---- beside the window that shows the view: a present asked between the window's paints touches no context but
// the view's own (the window composes its views in a context that keeps track of its own state), and a call
// screen closed while frames still arrive leaves a window that goes on drawing.

namespace {

// What a context shows of its state: the bindings a draw sets, the clear colour and one pixel of its framebuffer.
struct ContextState {
    GLint program = -1, arrayBuffer = -1, elementBuffer = -1, texture = -1;
    unsigned enabledArrays = 0; // one bit an enabled vertex attribute array
    GLfloat clear[4] = {};
    QRgb pixel = 0;
    bool operator==(const ContextState& o) const
    {
        return program == o.program && arrayBuffer == o.arrayBuffer && elementBuffer == o.elementBuffer &&
               texture == o.texture && enabledArrays == o.enabledArrays &&
               std::equal(clear, clear + 4, o.clear) && pixel == o.pixel;
    }
};

void PrintTo(const ContextState& s, std::ostream* os)
{
    *os << "program " << s.program << ", array buffer " << s.arrayBuffer << ", element buffer " << s.elementBuffer
        << ", texture " << s.texture << ", enabled attribute arrays " << std::hex << s.enabledArrays << std::dec << ", clear colour "
        << s.clear[0] << "," << s.clear[1] << "," << s.clear[2] << ", pixel " << std::hex << s.pixel << std::dec;
}

ContextState stateOf(QOpenGLExtraFunctions* gl)
{
    ContextState s;
    gl->glGetIntegerv(GL_CURRENT_PROGRAM, &s.program);
    gl->glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &s.arrayBuffer);
    gl->glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &s.elementBuffer);
    gl->glGetIntegerv(GL_TEXTURE_BINDING_2D, &s.texture);
    GLint count = 0;
    gl->glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &count);
    for (GLuint i = 0; i < GLuint(std::min(count, 32)); ++i) {
        GLint enabled = 0;
        gl->glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        s.enabledArrays |= enabled ? 1u << i : 0u;
    }
    gl->glGetFloatv(GL_COLOR_CLEAR_VALUE, s.clear);
    std::uint8_t rgba[4] = {};
    gl->glReadPixels(8, 8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    s.pixel = qRgba(rgba[0], rgba[1], rgba[2], rgba[3]);
    return s;
}

} // namespace

// The call screen's frame clock asks for a present between the window's paints. Whatever context is current then
// (the window's own, which composes the window and tracks its own bindings) keeps its framebuffer, its clear
// colour and its bindings; the picture still reaches the view, at its next paint.
TEST(VideoPresentGLBetweenPaints, APresentBetweenPaintsLeavesTheCurrentContextAlone)
{
    olInstallVideoDevices();
    QWidget window;
    OLVideoView* view = shownView(window, QSize(240, 320));
    auto present = startOn(view, QRectF(0, 0, 240, 320), QRectF(10, 10, 60, 80));
    ASSERT_TRUE(present);
    ASSERT_TRUE(drawOnce(*present, view, solid(120, 160, qRgb(200, 200, 200)), solid(60, 80, qRgb(90, 90, 90))));

    // Another owner's context, current as the window's is between paints: a white framebuffer and bindings of its own.
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext other;
    other.setShareContext(view->context());
    ASSERT_TRUE(other.create());
    ASSERT_TRUE(other.makeCurrent(&surface));
    QOpenGLFramebufferObject target(32, 32);
    ASSERT_TRUE(target.bind());
    QOpenGLExtraFunctions* gl = other.extraFunctions();
    GLuint own[2];
    gl->glGenBuffers(2, own);
    gl->glBindBuffer(GL_ARRAY_BUFFER, own[0]);
    gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, own[1]);
    gl->glClearColor(1, 1, 1, 1);
    gl->glClear(GL_COLOR_BUFFER_BIT);
    const ContextState before = stateOf(gl);

    const QPointer<QOpenGLContext> drawnIn = view->context();
    for (int i = 0; i < 3; ++i)
        present->present();
    ASSERT_EQ(QOpenGLContext::currentContext(), &other) << "the present changed the current context";
    EXPECT_EQ(stateOf(gl), before) << "the present drew in the context current between paints";
    gl->glDeleteBuffers(2, own);
    target.release();
    other.doneCurrent();

    // The view shows the picture at its next paint.
    const QImage shown = view->grabFramebuffer();
    EXPECT_EQ(qRed(shown.pixel(120, 200)), 200) << "the remote picture in the view";
    EXPECT_EQ(qRed(shown.pixel(40, 50)), 90) << "the own picture in its rectangle";
    present.reset();
    OLVideoDevices::install({}, {});
    oltest::drainEvents();
}

// The call screen closes while the frames of the call still arrive: its video area leaves the window (hidden,
// then taken out) and goes at the next pass of the event loop, the renderer a little later, as the video manager
// lets it go. The window, which composes other views all the while, goes on drawing each time.
TEST(VideoPresentGLLifetime, ACallScreenClosedWhileFramesArriveLeavesAWindowThatGoesOnDrawing)
{
    olInstallVideoDevices();
    QWidget window;
    window.resize(240, 320);
    auto* label = new QWidget(&window); // the screen under the call, composed with the video views
    label->setGeometry(0, 0, 240, 320);
    label->setAutoFillBackground(true);
    window.show();
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        auto* area = new QWidget(&window);
        area->setGeometry(0, 0, 240, 320);
        auto* view = new OLVideoView(area);
        view->setGeometry(0, 0, 240, 320);
        area->show();
        auto present = startOn(view, QRectF(0, 0, 240, 320), QRectF(10, 10, 60, 80));
        ASSERT_TRUE(present);

        // Frames from two threads (camera and decoder), each handing the next one over once an upload is done;
        // presents at the screen's clock.
        std::atomic<bool> feeding{true};
        const auto feed = [&](bool remote) {
            for (int i = 0; feeding; ++i) {
                const unsigned done = present->uploads();
                if (remote)
                    present->updateRemoteVideoDataAndPresent(solid(120, 160, qRgb(255 - i % 256, 0, 0)), 0);
                else
                    present->updateLocalVideoDataAndPresent(solid(60, 80, qRgb(0, 0, i % 256)));
                while (feeding && present->uploads() == done)
                    std::this_thread::yield();
            }
        };
        std::thread camera(feed, false);
        std::thread decoder(feed, true);
        QTimer clock;
        QObject::connect(&clock, &QTimer::timeout, [&] {
            present->present();
            window.update();
        });
        clock.start(16);
        ASSERT_TRUE(oltest::waitUntil([&] { return present->uploads() >= 20; }));

        // The call ends: the area leaves the window and goes later; the renderer is stopped and let go after it.
        area->hide();
        area->setParent(nullptr);
        area->deleteLater();
        const unsigned atClose = present->uploads();
        oltest::waitUntil([&] { return present->uploads() >= atClose + 10; }, 2000);
        clock.stop();
        present->stopPresent();
        feeding = false;
        camera.join();
        decoder.join();
        present.reset();
        window.update();
        oltest::drainEvents();
        EXPECT_FALSE(window.grab().isNull()) << "the window draws after the call";
    }
    OLVideoDevices::install({}, {});
    oltest::drainEvents();
}
