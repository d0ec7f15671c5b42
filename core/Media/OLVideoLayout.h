#pragma once
// Where the renderer draws the two pictures of a video call, without any drawing: the placement of a picture in
// the rectangle the screen asks for, its quad's vertices in the view's units, and its projection and model-view
// matrices (turns for the camera, the device and the peer, the front camera's mirror, the local picture's
// slide). The platform's renderer keeps one OLVideoLayout on the main thread and draws what it computes.
//
// View units: the view's height spans 2 (y from -1 at the bottom to 1 at the top), its width 2 * W / H; view
// points have y growing downward. A view whose height (or width) is below one point is not laid out: its
// quads stay empty and nothing is drawn until it has a size.
#include "Media/OLVideoDevices.h"

#include <QRectF>
#include <QSizeF>

#include <array>

// A 4 x 4 matrix in column-major order (as OpenGL takes it), applied to column vectors.
struct OLMatrix4 {
    std::array<float, 16> m{};

    static OLMatrix4 identity();
    static OLMatrix4 ortho(float left, float right, float bottom, float top, float nearPlane, float farPlane);
    static OLMatrix4 translation(float x, float y, float z);
    // Rotations about an axis by an angle in degrees (counter-clockwise looking down the axis).
    static OLMatrix4 rotationX(float degrees);
    static OLMatrix4 rotationY(float degrees);
    static OLMatrix4 rotationZ(float degrees);
    OLMatrix4 operator*(const OLMatrix4& o) const;
    // The point (x, y, z, 1) transformed (x, y and z of the result).
    std::array<float, 3> map(float x, float y, float z) const;
    float at(int row, int column) const { return m[std::size_t(column * 4 + row)]; }
};

// One corner of a quad: position (x, y, z), 4 unused bytes, then the texture coordinate (s, t): 24 bytes, the
// texture coordinate 16 bytes from the start.
struct OLVideoVertex {
    float x = 0, y = 0, z = 0, unused = 0;
    float s = 0, t = 0;
};
static_assert(sizeof(OLVideoVertex) == 24);

// The drawing indices of a quad (a triangle strip).
inline constexpr std::array<std::uint8_t, 6> OLVideoQuadIndices{0, 1, 2, 2, 3, 0};

// True when the device counts as upright: portrait, upside down, or none of the four valid orientations.
bool olVideoOrientationUpright(int orientation);

// The rectangle a frame of `frame` size takes in `requested` (centred on it), by the placement rules: `inner`
// or not, the local picture or the remote one with rotation code `remoteAngle`, the device upright or not,
// `specialLayout`. Empty when the frame's height or width, or the requested width or height, is below 1.
QRectF olVideoZoomAspect(QSizeF frame, const QRectF& requested, bool inner, bool local, bool upright,
                         bool specialLayout, int remoteAngle);

// A side's quad corners for a quad rectangle in a view of W x H points: (max x, max y) with texture (1, 0),
// (max x, min y) with (1, 1), (min x, min y) with (0, 1), (min x, max y) with (0, 0).
std::array<OLVideoVertex, 4> olVideoQuadVertices(const QRectF& quad, QSizeF view);

class OLVideoLayout {
public:
    explicit OLVideoLayout(OLPresentParam& param) : m_param(param) {}

    // The view's size in points; a change lays both sides out again.
    void setViewSize(QSizeF size);
    QSizeF viewSize() const { return m_view; }
    bool sized() const { return m_view.height() >= 1 && m_view.width() >= 1; }
    void setDeviceOrientation(int orientation) { m_orientation = orientation; }
    int deviceOrientation() const { return m_orientation; }

    // Start: the local size defaults to 352 x 288, the animation is reset, both sides laid out.
    void start();
    void updateLocalPresentRect(const QRectF& rect);
    void updateRemotePresentRect(const QRectF& rect);
    void switchCamera(bool front);
    void setLayoutMode(bool special);
    void notifyDeviceOrientationChanged();
    void startAnimation(int type) { m_animationType = type; }
    void stopAnimation();
    void updateAnimationProgress(float progress);
    // A remote frame of `size` with rotation code `rotation` was shown: a new size or code lays the remote side
    // out again. Answers whether anything changed.
    bool remoteFrame(QSizeF size, int rotation);

    // The local rotation r in degrees of an orientation (0 with the special layout).
    int localDegrees() const;

    struct Side {
        std::array<OLVideoVertex, 4> vertices{};
        OLMatrix4 projection = OLMatrix4::identity();
        OLMatrix4 modelView = OLMatrix4::identity();
    };
    const Side& local() const { return m_local; }
    const Side& remote() const { return m_remote; }
    // Goes up with every change of a side's vertices or matrices (the renderer reloads its buffers).
    unsigned generation() const { return m_generation; }

private:
    void layOutLocal();
    void layOutRemote();
    void localMatrix(int degrees);
    void remoteMatrix();
    OLMatrix4 animationMatrix() const;
    OLMatrix4 projection() const;
    // The translation p that moves a quad's centre to the origin.
    std::array<float, 3> centreOffset(const QRectF& quad) const;

    OLPresentParam& m_param;
    QSizeF m_view;
    int m_orientation = OLDeviceOrientationPortrait;
    int m_animationType = 0;
    float m_animationProgress = 0;
    Side m_local, m_remote;
    unsigned m_generation = 0;
};
