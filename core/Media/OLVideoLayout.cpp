/*
 * Computes where the two pictures of a video call go and with which matrices they are drawn. A
 * change of view size, requested rectangle, frame or device orientation runs through layOutLocal
 * or layOutRemote: the placement rule gives a rectangle, this becomes four vertices, and
 * localMatrix or remoteMatrix then builds the transforms and raises the generation. Inputs and
 * resulting rectangles live in the OLPresentParam the class holds by reference, so its owner sees
 * them too. Until the view has a size, inputs are kept and the layout steps return early;
 * setViewSize then catches up.
 */
#include "Media/OLVideoLayout.h"

#include <cmath>

namespace {

constexpr float kPi = 3.14159265358979323846f;
// The distance the local picture slides, in points.
constexpr float kSlidePoints = 60;

// Float pi is not exact: the sine of 180 degrees comes out near -0.00000009 instead of 0, and the
// snapping below removes such remainders.
void sinCos(float degrees, float* s, float* c)
{
    const float r = degrees * kPi / 180.0f;
    *s = std::sin(r);
    *c = std::cos(r);
    // Exact quarter turns keep exact zeros (the tests compare corners).
    if (std::fabs(*s) < 1e-6f)
        *s = 0;
    if (std::fabs(*c) < 1e-6f)
        *c = 0;
}

// Takes the values row by row, as matrices are written on paper, and stores them by column. The
// fourth value (i = 3: row 0, column 3) lands in m[12], where a translation's x belongs.
OLMatrix4 fromRows(std::initializer_list<float> rows)
{
    OLMatrix4 out;
    int i = 0;
    for (float v : rows) {
        out.m[std::size_t((i % 4) * 4 + i / 4)] = v;
        ++i;
    }
    return out;
}

} // namespace

OLMatrix4 OLMatrix4::identity()
{
    return translation(0, 0, 0);
}

OLMatrix4 OLMatrix4::ortho(float l, float r, float b, float t, float n, float f)
{
    return fromRows({2 / (r - l), 0, 0, -(r + l) / (r - l),
                     0, 2 / (t - b), 0, -(t + b) / (t - b),
                     0, 0, -2 / (f - n), -(f + n) / (f - n),
                     0, 0, 0, 1});
}

OLMatrix4 OLMatrix4::translation(float x, float y, float z)
{
    return fromRows({1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, z, 0, 0, 0, 1});
}

OLMatrix4 OLMatrix4::rotationX(float degrees)
{
    float s, c;
    sinCos(degrees, &s, &c);
    return fromRows({1, 0, 0, 0, 0, c, -s, 0, 0, s, c, 0, 0, 0, 0, 1});
}

OLMatrix4 OLMatrix4::rotationY(float degrees)
{
    float s, c;
    sinCos(degrees, &s, &c);
    return fromRows({c, 0, s, 0, 0, 1, 0, 0, -s, 0, c, 0, 0, 0, 0, 1});
}

OLMatrix4 OLMatrix4::rotationZ(float degrees)
{
    float s, c;
    sinCos(degrees, &s, &c);
    return fromRows({c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
}

// Column vectors make the right operand act first: in a * b a point goes through b, then a. The
// products in localMatrix and remoteMatrix therefore read from right to left.
OLMatrix4 OLMatrix4::operator*(const OLMatrix4& o) const
{
    OLMatrix4 out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += at(r, k) * o.at(k, c);
            out.m[std::size_t(c * 4 + r)] = sum;
        }
    return out;
}

// Leaves out the fourth component without dividing by it. That is exact for the matrices built
// here, whose last row is 0, 0, 0, 1.
std::array<float, 3> OLMatrix4::map(float x, float y, float z) const
{
    std::array<float, 3> out{};
    for (int r = 0; r < 3; ++r)
        out[std::size_t(r)] = at(r, 0) * x + at(r, 1) * y + at(r, 2) * z + at(r, 3);
    return out;
}

bool olVideoOrientationUpright(int orientation)
{
    return orientation != OLDeviceOrientationLandscapeLeft && orientation != OLDeviceOrientationLandscapeRight;
}

QRectF olVideoZoomAspect(QSizeF frame, const QRectF& requested, bool inner, bool local, bool upright,
                         bool specialLayout, int remoteAngle)
{
    const double vw = frame.width(), vh = frame.height(), rw = requested.width(), rh = requested.height();
    // A frame without width would divide by zero in the rules that scale by vh / vw.
    if (vh < 1 || vw < 1 || rw < 1 || rh < 1)
        return QRectF();
    // An odd code is a quarter turn, which swaps the picture's sides on screen. The remainder is
    // compared with 0 rather than 1, so negative odd codes count as well.
    const bool odd = remoteAngle % 2 != 0;
    double w = 0, h = 0;
    // The result is the quad before the matrices turn it. A local 352 x 288 frame in a 100 x 200
    // request, inner and upright, gives w = 100 * 352 / 288 = 122.2 and h = 100; after its quarter
    // turn it shows 100 wide and 122.2 high.
    if (inner && upright) {
        if (local || odd)
            w = rw * vw / vh, h = rw;
        else
            w = rw, h = rw * vh / vw;
    } else if (inner) {
        // With the device on its side the height is what gets matched: the side that ends up
        // vertical takes rh, and the other follows from the frame's proportions.
        if (local || !odd)
            w = rh * vw / vh, h = rh;
        else
            w = rh, h = rh * vh / vw;
    } else if (upright || specialLayout) {
        // Picks the side to match so that the turned picture covers the request. For 352 x 288 in
        // 100 x 200, 1.22 <= 2 gives w = 200 and h = 163.6, shown as 163.6 wide and 200 high;
        // matching the width would leave the height short.
        if (vw / vh <= rh / rw)
            w = rh, h = rh * vh / vw;
        else
            w = rw * vw / vh, h = rw;
    } else {
        w = rh * vw / vh, h = rh;
    }
    const QPointF c = requested.center();
    return QRectF(c.x() - w / 2, c.y() - h / 2, w, h);
}

// Both axes are divided by the height, so a point is equally long in x and y. In a 400 x 800 view
// the right edge is 2 * 200 / 800 = 0.5, the same limit projection() uses. Without a height the
// four corners stay zero.
std::array<OLVideoVertex, 4> olVideoQuadVertices(const QRectF& quad, QSizeF view)
{
    std::array<OLVideoVertex, 4> v{};
    const double H = view.height();
    if (H < 1)
        return v;
    const double cx = view.width() / 2, cy = H / 2;
    auto corner = [&](double x, double y, float s, float t) {
        OLVideoVertex out;
        out.x = float(2 * (x - cx) / H);
        out.y = float(-2 * (y - cy) / H);
        out.s = s;
        out.t = t;
        return out;
    };
    v[0] = corner(quad.right(), quad.bottom(), 1, 0);
    v[1] = corner(quad.right(), quad.top(), 1, 1);
    v[2] = corner(quad.left(), quad.top(), 0, 1);
    v[3] = corner(quad.left(), quad.bottom(), 0, 0);
    return v;
}

void OLVideoLayout::setViewSize(QSizeF size)
{
    if (size == m_view)
        return;
    m_view = size;
    layOutLocal();
    layOutRemote();
}

// The animation is cleared before the layouts because layOutLocal ends in localMatrix, which
// multiplies the current slide into the model-view.
void OLVideoLayout::start()
{
    if (m_param.localVideoSize.width() <= 0)
        m_param.localVideoSize = OLVideoCapture::getLocalVideoSize();
    m_animationType = 0;
    m_animationProgress = 0;
    layOutLocal();
    layOutRemote();
}

void OLVideoLayout::updateLocalPresentRect(const QRectF& rect)
{
    m_param.rcExpectedLocal = rect;
    layOutLocal();
}

void OLVideoLayout::updateRemotePresentRect(const QRectF& rect)
{
    m_param.rcExpectedRemote = rect;
    layOutRemote();
}

// Changes the matrix and leaves the vertices: the placement rule does not depend on which camera
// is in use.
void OLVideoLayout::switchCamera(bool front)
{
    if (front == m_param.frontCamera)
        return;
    m_param.frontCamera = front;
    localMatrix(0);
}

void OLVideoLayout::setLayoutMode(bool special)
{
    m_param.specialLayout = special;
    layOutLocal();
    layOutRemote();
}

// setDeviceOrientation only stores the value; this call applies it. The matrix step has to come
// last, since layOutLocal leaves a matrix for 0 degrees that would otherwise replace the device's
// turn.
void OLVideoLayout::notifyDeviceOrientationChanged()
{
    layOutLocal();
    layOutRemote();
    localMatrix(localDegrees());
}

// Resets the state without rebuilding the matrix: the local model-view keeps its last slide until
// something calls localMatrix again.
void OLVideoLayout::stopAnimation()
{
    m_animationType = 0;
    m_animationProgress = 0;
}

void OLVideoLayout::updateAnimationProgress(float progress)
{
    m_animationProgress = progress;
    localMatrix(localDegrees());
}

// Both values are stored before the single layout, so a frame that changes size and code together
// is laid out once. Before the view has a size the answer can still be true, with the layout left
// to setViewSize.
bool OLVideoLayout::remoteFrame(QSizeF size, int rotation)
{
    bool changed = false;
    if (size != m_param.remoteVideoSize) {
        m_param.remoteVideoSize = size;
        changed = true;
    }
    if (rotation != m_param.remoteAngle) {
        m_param.remoteAngle = rotation;
        changed = true;
    }
    if (changed)
        layOutRemote();
    return changed;
}

int OLVideoLayout::localDegrees() const
{
    if (m_param.specialLayout)
        return 0;
    switch (m_orientation) {
    case OLDeviceOrientationPortraitUpsideDown:
        return 180;
    case OLDeviceOrientationLandscapeLeft:
        return 90;
    case OLDeviceOrientationLandscapeRight:
        return 270;
    default:
        return 0;
    }
}

void OLVideoLayout::layOutLocal()
{
    if (!sized())
        return;
    m_param.rcLocal = olVideoZoomAspect(m_param.localVideoSize, m_param.rcExpectedLocal, m_param.localZoomInner, true,
                                        olVideoOrientationUpright(m_orientation), m_param.specialLayout, 0);
    // The vertices are written before localMatrix, whose generation step then announces vertices
    // and matrices together.
    m_local.vertices = olVideoQuadVertices(m_param.rcLocal, m_view);
    localMatrix(0);
}

void OLVideoLayout::layOutRemote()
{
    if (!sized())
        return;
    // Before the first frame the quad is the requested rectangle; afterwards always the inner rule.
    m_param.rcRemote = m_param.remoteVideoSize.isEmpty()
                           ? m_param.rcExpectedRemote
                           : olVideoZoomAspect(m_param.remoteVideoSize, m_param.rcExpectedRemote, true, false,
                                               olVideoOrientationUpright(m_orientation), m_param.specialLayout,
                                               m_param.remoteAngle);
    m_remote.vertices = olVideoQuadVertices(m_param.rcRemote, m_view);
    remoteMatrix();
}

// Needs a sized view, as it divides by the height. The quads lie at z = 0, exactly on the near
// plane; the half turns about x and y keep them there because sinCos returns a true zero for 180
// degrees.
OLMatrix4 OLVideoLayout::projection() const
{
    const float aspect = float(m_view.width() / m_view.height());
    return OLMatrix4::ortho(-aspect, aspect, -1, 1, 0, 600);
}

std::array<float, 3> OLVideoLayout::centreOffset(const QRectF& quad) const
{
    const double H = m_view.height();
    const QPointF m = quad.center();
    return {float(2 * (m_view.width() / 2 - m.x()) / H), float(2 * (m.y() - H / 2) / H), 0};
}

// One point is 2 / H units, so 2 * kSlidePoints / H is the full slide. Type 2 moves from the
// resting place down, type 1 from below back to it. With H = 600 and type 2 at progress 0.5 the
// offset is -0.1, or 30 points down.
OLMatrix4 OLVideoLayout::animationMatrix() const
{
    const float H = float(m_view.height());
    if (m_animationType == 2)
        return OLMatrix4::translation(0, -2 * kSlidePoints * m_animationProgress / H, 0);
    if (m_animationType == 1)
        return OLMatrix4::translation(0, 2 * kSlidePoints * (m_animationProgress - 1) / H, 0);
    return OLMatrix4::identity();
}

void OLVideoLayout::localMatrix(int degrees)
{
    if (!sized())
        return;
    const auto p = centreOffset(m_param.rcLocal);
    const OLMatrix4 to = OLMatrix4::translation(p[0], p[1], p[2]);
    const OLMatrix4 back = OLMatrix4::translation(-p[0], -p[1], -p[2]);
    const float r = float(degrees);
    m_local.projection = projection();
    // From the right: move the centre to the origin, turn, flip, move back, then slide. The two
    // half turns of the front camera together flip x and y, while the other branch flips y alone,
    // so one picture is the mirror image of the other.
    m_local.modelView = m_param.frontCamera ? animationMatrix() * back * OLMatrix4::rotationY(180) *
                                                  OLMatrix4::rotationX(180) * OLMatrix4::rotationZ(r + 90) * to
                                            : animationMatrix() * back * OLMatrix4::rotationX(180) *
                                                  OLMatrix4::rotationZ(90 - r) * to;
    ++m_generation;
}

void OLVideoLayout::remoteMatrix()
{
    if (!sized())
        return;
    const auto p = centreOffset(m_param.rcRemote);
    // Each step of the code is a quarter turn clockwise: code 1 gives -90 degrees. It is applied
    // after the flip about x; swapping the two would reverse the turn.
    const float d = -90.0f * float(m_param.remoteAngle);
    m_remote.projection = projection();
    m_remote.modelView = OLMatrix4::translation(-p[0], -p[1], -p[2]) * OLMatrix4::rotationZ(d) *
                         OLMatrix4::rotationX(180) * OLMatrix4::translation(p[0], p[1], p[2]);
    ++m_generation;
}
