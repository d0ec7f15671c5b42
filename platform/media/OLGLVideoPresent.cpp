#include "OLGLVideoPresent.h"

#include "Base/OLLog.h"
#include "Base/OLMainThread.h"
#include "Base/OLSerialQueue.h"
#include "Helper/OLPersistentHelper.h"

#include <QDir>
#include <QFile>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QThread>

#ifndef GL_BGRA
#define GL_BGRA 0x80E1
#endif

// ---- the view ----

OLVideoView::OLVideoView(QWidget* parent) : QOpenGLWidget(parent) {}

void OLVideoView::initializeGL()
{
    context()->functions()->glClearColor(0, 0, 0, 1);
}

void OLVideoView::paintGL()
{
    if (m_draw) {
        m_draw();
        return;
    }
    QOpenGLFunctions* gl = context()->functions();
    gl->glClearColor(0, 0, 0, 1);
    gl->glClear(GL_COLOR_BUFFER_BIT);
}

// ---- the renderer ----

OLGLVideoPresent::OLGLVideoPresent() = default;

OLGLVideoPresent::~OLGLVideoPresent()
{
    m_startSucs = false;
    // The upload context is deleted on its own thread; then the queue ends.
    if (m_textureQueue) {
        m_textureQueue->sync([this] {
            delete m_workerContext;
            m_workerContext = nullptr;
        });
        m_textureQueue.reset();
    }
    // The objects are deleted in the context they were made in, and only there: a view taken out of its window
    // has lost that context (its objects went with it), and deleting the names in whatever context is current
    // then would delete another owner's objects, such as the window's own textures.
    if (m_view && m_glReady && m_glContext && m_view->context() == m_glContext) {
        m_view->makeCurrent();
        for (Textures& t : m_textures) {
            m_gl.glDeleteTextures(1, &t.front);
            m_gl.glDeleteTextures(1, &t.back);
        }
        m_gl.glDeleteBuffers(2, m_vertexBuffers);
        m_gl.glDeleteBuffers(1, &m_indexBuffer);
        if (m_program)
            m_gl.glDeleteProgram(m_program);
        m_view->doneCurrent();
    }
    if (m_view)
        m_view->setDrawHandler({});
    delete m_surface;
}

bool OLGLVideoPresent::startPresent(const OLPresentParam& param, OLError*)
{
    m_param = param;
    m_startSucs = false;
    m_layout.stopAnimation();
    {
        std::lock_guard lock(m_lock);
        m_received[Local] = m_received[Remote] = false;
    }
    m_view = qobject_cast<OLVideoView*>(param.glkView);
    if (!m_view) {
        OLLog(OLLogLevelError, QStringLiteral("startPresent: the view is not a video view"));
        return false;
    }
    m_layout.setDeviceOrientation(OLVideoDevices::deviceOrientation());
    m_layout.setViewSize(m_view->size());
    m_layout.start();
    m_queueRemoteSize = m_param.remoteVideoSize;
    m_queueRemoteAngle = m_param.remoteAngle;
    if (!m_textureQueue)
        m_textureQueue = std::make_unique<OLSerialQueue>(QStringLiteral("texture load queue"));
    std::weak_ptr<OLGLVideoPresent> weak = weak_from_this();
    m_view->setDrawHandler([weak] {
        if (auto self = weak.lock())
            self->draw();
    });
    // With the view's context in place the GL set-up is done now; otherwise at the view's first draw.
    if (m_view->isValid()) {
        m_view->makeCurrent();
        initOpenGL();
        m_view->doneCurrent();
    }
    m_startSucs = true;
    m_view->update();
    return true;
}

void OLGLVideoPresent::stopPresent()
{
    m_startSucs = false;
    uninitOpenGL();
}

void OLGLVideoPresent::uninitOpenGL()
{
    if (m_view && m_glReady)
        m_view->doneCurrent();
}

// Main thread, the view's context current (its first draw).
bool OLGLVideoPresent::initOpenGL()
{
    if (m_glReady)
        return true;
    QOpenGLContext* main = m_view ? m_view->context() : nullptr;
    if (!main)
        return false;
    m_glContext = main;
    m_gl.initializeOpenGLFunctions();
    loadShaders();
    m_gl.glGenBuffers(2, m_vertexBuffers);
    m_gl.glGenBuffers(1, &m_indexBuffer);
    m_gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indexBuffer);
    m_gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(OLVideoQuadIndices.size()), OLVideoQuadIndices.data(),
                      GL_STATIC_DRAW);
    m_gl.glClearColor(0, 0, 0, 1);
    m_glReady = true;

    // The upload context shares the view's objects and is current only on the texture queue's thread.
    m_surface = new QOffscreenSurface();
    m_surface->setFormat(main->format());
    m_surface->create();
    m_workerContext = new QOpenGLContext();
    m_workerContext->setFormat(main->format());
    m_workerContext->setShareContext(main);
    if (!m_workerContext->create()) {
        OLLog(OLLogLevelError, QStringLiteral("Create texture context failed"));
        return true;
    }
    QThread* queueThread = nullptr;
    m_textureQueue->sync([&] { queueThread = QThread::currentThread(); });
    m_workerContext->moveToThread(queueThread);
    m_workerReady = true;
    return true;
}

unsigned OLGLVideoPresent::compileShader(const QString& file, unsigned type)
{
    const bool vertex = type == GL_VERTEX_SHADER;
    QFile f(QDir(OLPersistentHelper::resourcePath()).filePath(file));
    if (!f.open(QIODevice::ReadOnly)) {
        OLLog(OLLogLevelError, vertex ? QStringLiteral("Failed to load vertex shader")
                                      : QStringLiteral("Failed to load fragment shader"));
        return 0;
    }
    const QByteArray text = f.readAll();
    const char* source = text.constData();
    const GLint length = GLint(text.size());
    const unsigned shader = m_gl.glCreateShader(type);
    m_gl.glShaderSource(shader, 1, &source, &length);
    m_gl.glCompileShader(shader);
    GLint ok = 0;
    m_gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[512] = {};
        m_gl.glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        OLLog(OLLogLevelError, (vertex ? QStringLiteral("Failed to compile vertex shader %1")
                                       : QStringLiteral("Failed to compile fragment shader %1"))
                                   .arg(QString::fromUtf8(log)));
        m_gl.glDeleteShader(shader);
        return 0;
    }
    return shader;
}

void OLGLVideoPresent::loadShaders()
{
    const unsigned vsh = compileShader(QStringLiteral("Shader.vsh"), GL_VERTEX_SHADER);
    const unsigned fsh = compileShader(QStringLiteral("Shader.fsh"), GL_FRAGMENT_SHADER);
    m_program = m_gl.glCreateProgram();
    if (vsh)
        m_gl.glAttachShader(m_program, vsh);
    if (fsh)
        m_gl.glAttachShader(m_program, fsh);
    m_gl.glLinkProgram(m_program);
    GLint linked = 0;
    m_gl.glGetProgramiv(m_program, GL_LINK_STATUS, &linked);
    if (!linked) {
        OLLog(OLLogLevelError, QStringLiteral("Failed to link program: %1").arg(m_program));
        m_gl.glDeleteProgram(m_program);
        m_program = 0;
    } else {
        m_gl.glUseProgram(m_program);
        m_positionSlot = m_gl.glGetAttribLocation(m_program, "position");
        m_textureCoordSlot = m_gl.glGetAttribLocation(m_program, "texCoord");
        m_textureUniform = m_gl.glGetUniformLocation(m_program, "videoframe");
        m_projectionUniform = m_gl.glGetUniformLocation(m_program, "Projection");
        m_modelViewUniform = m_gl.glGetUniformLocation(m_program, "Modelview");
    }
    for (unsigned s : {vsh, fsh})
        if (s) {
            if (m_program)
                m_gl.glDetachShader(m_program, s);
            m_gl.glDeleteShader(s);
        }
}

void OLGLVideoPresent::reloadVertexBuffers()
{
    const OLVideoLayout::Side* sides[2] = {&m_layout.local(), &m_layout.remote()};
    for (int i = 0; i < 2; ++i) {
        m_gl.glBindBuffer(GL_ARRAY_BUFFER, m_vertexBuffers[i]);
        m_gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(sizeof(sides[i]->vertices)), sides[i]->vertices.data(),
                          GL_STATIC_DRAW);
    }
    m_loadedGeneration = m_layout.generation();
}

// The call screen's frame clock asks for a picture between the window's paints, when the context current is
// whatever drew last (the window's own, which composes the window's views): drawing there would clear the
// window's framebuffer and leave the renderer's program, buffers and enabled vertex arrays in a context that
// tracks its own state, and whose next composition then reads vertices through them (a crash in the GL driver
// once the renderer's buffers are gone). The view draws at its next paint instead, in its own context.
void OLGLVideoPresent::present()
{
    if (m_view && m_startSucs)
        m_view->update();
}

// Main thread, from the view's paint: its context current, its framebuffer bound.
void OLGLVideoPresent::draw()
{
    if (!m_view || !initOpenGL())
        return;
    m_layout.setViewSize(m_view->size());
    m_gl.glClearColor(0, 0, 0, 1);
    m_gl.glClear(GL_COLOR_BUFFER_BIT);
    // A view without a size has no layout yet: only the background.
    if (m_layout.sized() && m_program) {
        if (m_loadedGeneration != m_layout.generation())
            reloadVertexBuffers();
        std::lock_guard lock(m_lock);
        m_param.receivedLocalData = m_received[Local];
        m_param.receivedRemoteData = m_received[Remote];
        drawSide(Remote);
        drawSide(Local);
    }
    m_gl.glFlush();
}

// Main thread, holding the renderer's lock.
void OLGLVideoPresent::drawSide(Side side)
{
    const bool shown = side == Local ? m_param.showLocal : m_param.showRemote;
    const unsigned texture = m_textures[side].front;
    if (!shown || !m_received[side] || !texture)
        return;
    const OLVideoLayout::Side& s = side == Local ? m_layout.local() : m_layout.remote();
    m_gl.glUseProgram(m_program);
    m_gl.glUniformMatrix4fv(m_projectionUniform, 1, GL_FALSE, s.projection.m.data());
    m_gl.glUniformMatrix4fv(m_modelViewUniform, 1, GL_FALSE, s.modelView.m.data());
    m_gl.glBindBuffer(GL_ARRAY_BUFFER, m_vertexBuffers[side]);
    m_gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indexBuffer);
    m_gl.glEnableVertexAttribArray(GLuint(m_positionSlot));
    m_gl.glEnableVertexAttribArray(GLuint(m_textureCoordSlot));
    m_gl.glVertexAttribPointer(GLuint(m_positionSlot), 3, GL_FLOAT, GL_FALSE, sizeof(OLVideoVertex), nullptr);
    m_gl.glVertexAttribPointer(GLuint(m_textureCoordSlot), 2, GL_FLOAT, GL_FALSE, sizeof(OLVideoVertex),
                               reinterpret_cast<const void*>(offsetof(OLVideoVertex, s)));
    m_gl.glActiveTexture(GL_TEXTURE0);
    m_gl.glBindTexture(GL_TEXTURE_2D, texture);
    m_gl.glUniform1i(m_textureUniform, 0);
    m_gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    m_gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    m_gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    m_gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    m_gl.glDrawElements(GL_TRIANGLE_STRIP, GLsizei(OLVideoQuadIndices.size()), GL_UNSIGNED_BYTE, nullptr);
}

void OLGLVideoPresent::updateLocalVideoDataAndPresent(const OLVideoFramePtr& frame)
{
    queueUpload(Local, frame, 0);
}

void OLGLVideoPresent::updateRemoteVideoDataAndPresent(const OLVideoFramePtr& frame, int rotation)
{
    queueUpload(Remote, frame, rotation);
}

void OLGLVideoPresent::queueUpload(Side side, const OLVideoFramePtr& frame, int rotation)
{
    if (!m_startSucs || !frame || frame->width() <= 0 || frame->height() <= 0 ||
        frame->byteCount() < std::size_t(frame->stride()) * std::size_t(frame->height()))
        return;
    std::weak_ptr<OLGLVideoPresent> weak = weak_from_this();
    m_textureQueue->async([weak, side, frame, rotation] {
        if (auto self = weak.lock())
            self->upload(side, frame, rotation);
    });
}

// The texture queue's thread.
void OLGLVideoPresent::upload(Side side, const OLVideoFramePtr& frame, int rotation)
{
    if (!m_startSucs || !m_workerReady || !m_workerContext->makeCurrent(m_surface))
        return;
    QOpenGLFunctions* gl = m_workerContext->functions();
    {
        std::lock_guard lock(m_lock);
        m_received[side] = true;
    }
    // A new remote size or rotation code is laid out on the main thread.
    if (side == Remote && (frame->size() != m_queueRemoteSize || rotation != m_queueRemoteAngle)) {
        m_queueRemoteSize = frame->size();
        m_queueRemoteAngle = rotation;
        std::weak_ptr<OLGLVideoPresent> weak = weak_from_this();
        const QSizeF size = frame->size();
        ol::runOnMain(&m_guard, [weak, size, rotation] {
            if (auto self = weak.lock())
                self->m_layout.remoteFrame(size, rotation);
        });
    }
    unsigned& back = m_textures[side].back;  // the back texture belongs to the queue
    if (back)
        gl->glDeleteTextures(1, &back);
    gl->glGenTextures(1, &back);
    gl->glBindTexture(GL_TEXTURE_2D, back);
    gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, frame->width(), frame->height(), 0, GL_BGRA, GL_UNSIGNED_BYTE,
                     frame->bytes());
    const GLenum error = gl->glGetError();
    if (error != GL_NO_ERROR)
        OLLog(OLLogLevelError, side == Local ? QStringLiteral("Create local texture failed, %1").arg(error)
                                             : QStringLiteral("Create remote texture failed, %1").arg(error));
    // The main context draws it next: the texture must be complete before the swap.
    gl->glFinish();
    m_workerContext->doneCurrent();
    {
        std::lock_guard lock(m_lock);
        std::swap(m_textures[side].front, m_textures[side].back);
    }
    ++m_uploads;
    QPointer<OLVideoView> view = m_view;
    ol::runOnMain(&m_guard, [view] {
        if (view)
            view->update();
    });
}

void OLGLVideoPresent::updateLocalPresentRect(const QRectF& rect)
{
    m_layout.updateLocalPresentRect(rect);
}

void OLGLVideoPresent::updateRemotePresentRect(const QRectF& rect)
{
    m_layout.updateRemotePresentRect(rect);
}

void OLGLVideoPresent::updatePresentRect(const QRectF& local, const QRectF& remote)
{
    m_layout.updateLocalPresentRect(local);
    m_layout.updateRemotePresentRect(remote);
}

void OLGLVideoPresent::notifyDeviceOrientationChanged()
{
    m_layout.setDeviceOrientation(OLVideoDevices::deviceOrientation());
    m_layout.notifyDeviceOrientationChanged();
}
