// Where the renderer puts the two pictures, without drawing: the placement rules, the quad corners, the
// matrices (where each corner of a picture lands), the remote side's changes with its frames, and a view
// without height.
#include "Media/OLVideoLayout.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr float kEps = 1e-4f;

TEST(VideoPlacement, RulesOfTheTable)
{
    const QRectF req(0, 0, 100, 200);  // rw 100, rh 200, centre (50, 100)
    const QSizeF f(352, 288);           // vw / vh = 1.2222
    const double vwvh = 352.0 / 288, vhvw = 288.0 / 352;
    struct Case {
        const char* name;
        bool inner, local, upright, special;
        int angle;
        double w, h;
    } cases[] = {
        {"inner upright local (turned)", true, true, true, false, 0, 100 * vwvh, 100},
        {"inner upright remote odd (turned)", true, false, true, false, 1, 100 * vwvh, 100},
        {"inner upright remote even", true, false, true, false, 2, 100, 100 * vhvw},
        {"inner landscape local", true, true, false, false, 0, 200 * vwvh, 200},
        {"inner landscape remote even", true, false, false, false, 0, 200 * vwvh, 200},
        {"inner landscape remote odd (turned)", true, false, false, false, 3, 200, 200 * vhvw},
        // vw / vh = 1.22 > rh / rw = 2 is false: the first turned rule.
        {"outer upright, wide frame in tall rect", false, true, true, false, 0, 200, 200 * vhvw},
        {"outer landscape with special layout", false, true, false, true, 0, 200, 200 * vhvw},
        {"outer landscape", false, true, false, false, 0, 200 * vwvh, 200},
    };
    for (const Case& c : cases) {
        const QRectF r = olVideoZoomAspect(f, req, c.inner, c.local, c.upright, c.special, c.angle);
        EXPECT_NEAR(r.width(), c.w, 1e-3) << c.name;
        EXPECT_NEAR(r.height(), c.h, 1e-3) << c.name;
        EXPECT_NEAR(r.center().x(), 50, 1e-3) << c.name;
        EXPECT_NEAR(r.center().y(), 100, 1e-3) << c.name;
    }
    // The second turned rule: a frame wider than the rectangle's turned shape.
    const QRectF wide = olVideoZoomAspect(QSizeF(400, 100), QRectF(0, 0, 200, 100), false, true, true, false, 0);
    EXPECT_NEAR(wide.width(), 800, 1e-3);
    EXPECT_NEAR(wide.height(), 200, 1e-3);
}

TEST(VideoPlacement, DegenerateSizesGiveAnEmptyQuad)
{
    struct Case {
        QSizeF frame;
        QRectF req;
    } cases[] = {
        {QSizeF(352, 0), QRectF(0, 0, 100, 100)},  {QSizeF(0, 288), QRectF(0, 0, 100, 100)},
        {QSizeF(352, 288), QRectF(0, 0, 0.5, 100)}, {QSizeF(352, 288), QRectF(0, 0, 100, 0)},
    };
    for (const Case& c : cases)
        for (bool inner : {true, false})
            EXPECT_TRUE(olVideoZoomAspect(c.frame, c.req, inner, false, true, false, 0).isEmpty());
    for (bool upright : {true, false})
        EXPECT_TRUE(olVideoOrientationUpright(OLDeviceOrientationFaceUp) && !olVideoOrientationUpright(
            upright ? OLDeviceOrientationLandscapeLeft : OLDeviceOrientationLandscapeRight));
}

TEST(VideoPlacement, QuadCornersInViewUnits)
{
    // A 200 x 400 view: height spans 2 units, width 1; the quad is the view's top-left quarter.
    const auto v = olVideoQuadVertices(QRectF(0, 0, 100, 200), QSizeF(200, 400));
    const float want[4][4] = {{0, 0, 1, 0}, {0, 1, 1, 1}, {-0.5f, 1, 0, 1}, {-0.5f, 0, 0, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(v[i].x, want[i][0], kEps) << i;
        EXPECT_NEAR(v[i].y, want[i][1], kEps) << i;
        EXPECT_EQ(v[i].s, want[i][2]) << i;
        EXPECT_EQ(v[i].t, want[i][3]) << i;
        EXPECT_EQ(v[i].z, 0);
    }
}

// Where the corner with texture coordinate (s, t) lands after the side's model-view.
std::array<float, 3> cornerOf(const OLVideoLayout::Side& side, float s, float t)
{
    for (const OLVideoVertex& v : side.vertices)
        if (v.s == s && v.t == t)
            return side.modelView.map(v.x, v.y, v.z);
    return {NAN, NAN, NAN};
}

class VideoLayoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        param.rcExpectedRemote = QRectF(0, 0, 320, 480);
        param.rcExpectedLocal = QRectF(200, 20, 100, 100);
        layout.setViewSize(QSizeF(320, 480));
        layout.start();
    }
    OLPresentParam param;
    OLVideoLayout layout{param};
};

TEST_F(VideoLayoutTest, RemoteBeforeItsFirstFrameFillsTheRequestAndTurnsWithTheRotationCode)
{
    EXPECT_EQ(param.rcRemote, param.rcExpectedRemote);
    EXPECT_EQ(param.localVideoSize, QSizeF(352, 288));
    const float a = 320.0f / 480;  // half the view's width in units
    // Code 0: the picture's first row (t = 0) at the top: its left end at the top-left corner.
    auto tl = cornerOf(layout.remote(), 0, 0);
    EXPECT_NEAR(tl[0], -a, kEps);
    EXPECT_NEAR(tl[1], 1, kEps);

    EXPECT_TRUE(layout.remoteFrame(QSizeF(352, 288), 0));
    EXPECT_FALSE(layout.remoteFrame(QSizeF(352, 288), 0));  // the same frame again changes nothing
    // Even code, upright device: full width, height by the frame's shape.
    EXPECT_NEAR(param.rcRemote.width(), 320, 1e-3);
    EXPECT_NEAR(param.rcRemote.height(), 320 * 288.0 / 352, 1e-3);

    // Code 1: turned by -90 degrees, placed by the turned rule (the quad is wider than the view).
    EXPECT_TRUE(layout.remoteFrame(QSizeF(352, 288), 1));
    EXPECT_NEAR(param.rcRemote.width(), 320 * 352.0 / 288, 1e-3);
    EXPECT_NEAR(param.rcRemote.height(), 320, 1e-3);
    // The picture's first row now runs down the right edge: its left end at the top-right.
    const float halfH = float(param.rcRemote.width() / 480);
    tl = cornerOf(layout.remote(), 0, 0);
    EXPECT_NEAR(tl[0], a, kEps);
    EXPECT_NEAR(tl[1], halfH, kEps);
}

TEST_F(VideoLayoutTest, LocalMatricesMirrorTheFrontCameraAndSlide)
{
    // The quad's centre stays where the screen asked for it, whatever the turn.
    const QPointF c = param.rcLocal.center();
    const float cx = float(2 * (c.x() - 160) / 480), cy = float(-2 * (c.y() - 240) / 480);
    auto centreOf = [](const OLVideoLayout::Side& s) {
        auto a = s.modelView.map(s.vertices[0].x, s.vertices[0].y, 0);
        auto b = s.modelView.map(s.vertices[2].x, s.vertices[2].y, 0);
        return std::array<float, 2>{(a[0] + b[0]) / 2, (a[1] + b[1]) / 2};
    };
    auto front = centreOf(layout.local());
    EXPECT_NEAR(front[0], cx, kEps);
    EXPECT_NEAR(front[1], cy, kEps);
    const auto frontTopLeft = cornerOf(layout.local(), 0, 0);

    layout.switchCamera(false);
    const auto backTopLeft = cornerOf(layout.local(), 0, 0);
    // The back camera's picture is the front one mirrored: the same corner lands on the other side.
    EXPECT_NEAR(backTopLeft[0] - cx, -(frontTopLeft[0] - cx), kEps);
    EXPECT_NEAR(backTopLeft[1], frontTopLeft[1], kEps);

    // Slide type 2 at full progress and type 1 at its start put the picture 60 points (2 * 60 / H units) lower.
    layout.startAnimation(2);
    layout.updateAnimationProgress(1);
    EXPECT_NEAR(centreOf(layout.local())[1], cy - 2 * 60.0f / 480, kEps);
    layout.startAnimation(1);
    layout.updateAnimationProgress(0);
    EXPECT_NEAR(centreOf(layout.local())[1], cy - 2 * 60.0f / 480, kEps);
    layout.stopAnimation();
    layout.updateAnimationProgress(0);
    EXPECT_NEAR(centreOf(layout.local())[1], cy, kEps);

    // The projection maps the view's edges to the clip space's.
    const auto edge = layout.local().projection.map(320.0f / 480, -1, 0);
    EXPECT_NEAR(edge[0], 1, kEps);
    EXPECT_NEAR(edge[1], -1, kEps);
}

TEST_F(VideoLayoutTest, LocalRotationFollowsTheDeviceOnlyWithoutTheSpecialLayout)
{
    layout.setDeviceOrientation(OLDeviceOrientationLandscapeLeft);
    EXPECT_EQ(layout.localDegrees(), 0);
    layout.setLayoutMode(false);
    struct Case {
        int orientation, degrees;
    } cases[] = {{OLDeviceOrientationPortrait, 0}, {OLDeviceOrientationPortraitUpsideDown, 180},
                 {OLDeviceOrientationLandscapeLeft, 90}, {OLDeviceOrientationLandscapeRight, 270},
                 {OLDeviceOrientationFaceDown, 0}};
    for (const Case& c : cases) {
        layout.setDeviceOrientation(c.orientation);
        EXPECT_EQ(layout.localDegrees(), c.degrees) << c.orientation;
    }
}

TEST(VideoLayoutUnsized, AViewWithoutHeightIsLaidOutOnceSized)
{
    OLPresentParam param;
    param.rcExpectedRemote = QRectF(0, 0, 320, 240);
    param.rcExpectedLocal = QRectF(0, 0, 100, 100);
    OLVideoLayout layout(param);
    layout.setViewSize(QSizeF(320, 0));
    layout.start();
    layout.remoteFrame(QSizeF(640, 480), 1);
    EXPECT_FALSE(layout.sized());
    EXPECT_TRUE(param.rcRemote.isNull());
    for (const OLVideoVertex& v : layout.remote().vertices)
        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y));
    for (float f : layout.remote().modelView.m)
        EXPECT_TRUE(std::isfinite(f));
    const unsigned before = layout.generation();

    layout.setViewSize(QSizeF(320, 240));
    EXPECT_TRUE(layout.sized());
    EXPECT_GT(layout.generation(), before);
    EXPECT_FALSE(param.rcRemote.isEmpty());
    EXPECT_FALSE(param.rcLocal.isEmpty());
}

} // namespace
