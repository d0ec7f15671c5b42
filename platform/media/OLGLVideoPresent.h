#pragma once
// The two-picture renderer of video calls (OLVideoPresent) over OpenGL: a QOpenGLWidget view (OLVideoView)
// that the screen places and whose paint draws both pictures (present() only asks it for a paint: GL calls
// happen in the view's context alone, never in whatever context is current between paints), and uploads of the BGRA frames as textures on the
// serial queue "texture load queue" with a second context that shares the view's objects (current on a
// QOffscreenSurface). Each side keeps two textures: the front one is drawn, the back one is being filled;
// an upload swaps them under the renderer's lock, which drawing holds too.
//
// Threads: every operation but the two frame updates, and all placement (OLVideoLayout), on the main thread.
// Frame updates queue their upload and return; an upload that meets a new remote size or rotation code hands
// it to the main thread, which lays the remote side out again (the queue never touches the layout). GL set-up
// waits for the view's first draw, since its context exists only then; frames before it are dropped.
#include "Media/OLVideoDevices.h"
#include "Media/OLVideoLayout.h"

#include <QObject>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class OLSerialQueue;
class QOpenGLContext;
class QOffscreenSurface;
class QThread;

// The view a video call screen shows; its draw calls the draw handler (the renderer's draw) with its
// context current.
class OLVideoView : public QOpenGLWidget {
    Q_OBJECT
public:
    explicit OLVideoView(QWidget* parent = nullptr);
    void setDrawHandler(std::function<void()> handler) { m_draw = std::move(handler); }

protected:
    void initializeGL() override;
    void paintGL() override;

private:
    std::function<void()> m_draw;
};

class OLGLVideoPresent : public OLVideoPresent, public std::enable_shared_from_this<OLGLVideoPresent> {
public:
    OLGLVideoPresent();
    ~OLGLVideoPresent() override;

    bool startPresent(const OLPresentParam& param, OLError* error) override;
    void stopPresent() override;
    void present() override;
    void updateLocalVideoDataAndPresent(const OLVideoFramePtr& frame) override;
    void updateRemoteVideoDataAndPresent(const OLVideoFramePtr& frame, int rotation) override;
    void updateLocalPresentRect(const QRectF& rect) override;
    void updateRemotePresentRect(const QRectF& rect) override;
    void updatePresentRect(const QRectF& local, const QRectF& remote) override;
    void showLocalVideo(bool show) override { m_param.showLocal = show; }
    void showRemoteVideo(bool show) override { m_param.showRemote = show; }
    void setLocalZoomMode(bool inner) override { m_param.localZoomInner = inner; }
    void switchCamera(bool front) override { m_layout.switchCamera(front); }
    void setLayoutMode(bool special) override { m_layout.setLayoutMode(special); }
    void notifyDeviceOrientationChanged() override;
    void startAnimation(int type) override { m_layout.startAnimation(type); }
    void stopAnimation() override { m_layout.stopAnimation(); }
    void updateAnimationProgress(float progress) override { m_layout.updateAnimationProgress(progress); }

    // Main thread: the renderer's state (tests read the placement here).
    const OLPresentParam& param() const { return m_param; }
    const OLVideoLayout& layout() const { return m_layout; }
    bool startSucs() const { return m_startSucs.load(); }
    // Frames uploaded so far (any thread).
    unsigned uploads() const { return m_uploads.load(); }

private:
    enum Side { Local = 0, Remote = 1 };
    struct Textures {
        unsigned front = 0, back = 0;
    };

    bool initOpenGL();
    void loadShaders();
    unsigned compileShader(const QString& file, unsigned type);
    void uninitOpenGL();
    void queueUpload(Side side, const OLVideoFramePtr& frame, int rotation);
    void upload(Side side, const OLVideoFramePtr& frame, int rotation);
    void drawSide(Side side);
    void reloadVertexBuffers();
    void draw();

    OLPresentParam m_param;
    OLVideoLayout m_layout{m_param};
    QPointer<OLVideoView> m_view;
    QObject m_guard;  // drops main-thread work queued for a renderer that is gone

    // GL objects of the view's context (main thread).
    QOpenGLFunctions m_gl;
    bool m_glReady = false;
    QPointer<QOpenGLContext> m_glContext; // the context the objects were made in (the view gets another one when it changes window)
    unsigned m_program = 0;
    int m_positionSlot = -1, m_textureCoordSlot = -1, m_textureUniform = -1, m_projectionUniform = -1,
        m_modelViewUniform = -1;
    unsigned m_vertexBuffers[2] = {0, 0};
    unsigned m_indexBuffer = 0;
    unsigned m_loadedGeneration = ~0u;

    // The upload side: the queue, its context and surface.
    std::unique_ptr<OLSerialQueue> m_textureQueue;
    QOpenGLContext* m_workerContext = nullptr;  // owned; lives on the queue's thread once moved there
    QOffscreenSurface* m_surface = nullptr;     // owned (main thread)
    std::atomic<bool> m_workerReady{false};
    std::atomic<bool> m_startSucs{false};
    std::atomic<unsigned> m_uploads{0};
    // The remote frame's size and code as the queue last saw them (queue thread only).
    QSizeF m_queueRemoteSize;
    int m_queueRemoteAngle = 0;

    std::mutex m_lock;  // the renderer's lock: the texture swap against drawing
    Textures m_textures[2];
    bool m_received[2] = {false, false};
};
