/*
 * Plays a camera on a clock: while the session runs, tick() draws one numbered picture, emits it
 * and books the next. A recording is only a start time until stopRecording() turns the elapsed
 * time into a movie spec and a worker thread writes the file. The worker posts its result to the
 * main thread, which joins it and emits the finish signals, so the next recording has to wait for
 * that.
 */
#include "OLTestMovieCaptureSession.h"

#include "Base/OLMainThread.h"
#include "movie/OLTestMovie.h"
#include "uikit/UIClock.h"

#include <QFile>

namespace {
// About 15 pictures a second (1000 / 66).
constexpr qint64 kPreviewIntervalMs = 66;
}

OLTestMovieCaptureSession::OLTestMovieCaptureSession(Options options) : m_options(options)
{
    // The front camera wins when there are two. Without camera access the position stays
    // unspecified, and this first choice is not entered in m_camerasUsed.
    if (isCameraAuthorized())
        m_position = m_options.frontCamera ? OLCaptureDevicePositionFront : OLCaptureDevicePositionBack;
}

OLTestMovieCaptureSession::~OLTestMovieCaptureSession()
{
    UIClock::cancel(m_tick);
    // Destroying a joinable std::thread ends the program, so destruction waits for a movie still
    // being written. A recording not yet stopped is dropped without a file.
    if (m_writer.joinable())
        m_writer.join();
}

bool OLTestMovieCaptureSession::setCameraPosition(OLCaptureDevicePosition position)
{
    if (!isCameraAuthorized())
        return false;
    // The camera on the asked side, else the first one listed (the rear camera comes first).
    const bool front = position == OLCaptureDevicePositionFront ? m_options.frontCamera : !m_options.rearCamera;
    // With only a rear camera, asking for the front gives Back; with only a front camera, asking
    // for the back gives !false, so Front.
    m_position = front ? OLCaptureDevicePositionFront : OLCaptureDevicePositionBack;
    m_camerasUsed << m_position;
    // Focus, exposure and subject watching start from the defaults again after each switch.
    m_focus = OLCaptureFocusSetting();
    return true;
}

QSizeF OLTestMovieCaptureSession::pictureSize() const
{
    // A preset with a width or height of 0 or less counts as none.
    return m_preset.isEmpty() ? QSizeF(m_options.width, m_options.height) : QSizeF(m_preset);
}

void OLTestMovieCaptureSession::setPictureSizePreset(const QSize& size)
{
    m_presets << size;
    m_preset = size;
}

void OLTestMovieCaptureSession::setTorch(bool on)
{
    m_torchLit = on;
    m_torchChanges << on;
}

void OLTestMovieCaptureSession::setFlashMode(OLCaptureFlashMode mode)
{
    if (isCameraAuthorized() && m_options.flash)
        m_flashModes << mode;
}

void OLTestMovieCaptureSession::focusWithMode(OLCaptureFocusMode focus, OLCaptureExposureMode exposure,
                                              const QPointF& devicePoint, bool monitorSubjectAreaChange)
{
    if (!isCameraAuthorized())
        return;
    // Each part is taken only when the camera offers it, else the former value stays. The list
    // therefore holds what the camera ended up with, not what was asked.
    if (m_options.focusPointOfInterest)
        m_focus.focusPoint = devicePoint;
    if (m_options.focusModes.contains(focus))
        m_focus.focusMode = focus;
    if (m_options.exposurePointOfInterest)
        m_focus.exposurePoint = devicePoint;
    if (m_options.exposureModes.contains(exposure))
        m_focus.exposureMode = exposure;
    m_focus.monitorSubjectArea = monitorSubjectAreaChange;
    m_focusSettings << m_focus;
}

void OLTestMovieCaptureSession::selectContinuousExposure()
{
    if (m_options.exposureModes.contains(OLCaptureExposureModeContinuousAutoExposure))
        m_focus.exposureMode = OLCaptureExposureModeContinuousAutoExposure;
}

void OLTestMovieCaptureSession::changeSubjectArea()
{
    if (m_focus.monitorSubjectArea)
        emit subjectAreaDidChange();
}

void OLTestMovieCaptureSession::startRunning()
{
    if (m_running || !isCameraAuthorized())
        return;
    // Has to be set before tick(), which does nothing on a stopped session.
    m_running = true;
    tick();
}

void OLTestMovieCaptureSession::stopRunning()
{
    if (m_recording)
        stopRecording();
    m_running = false;
    UIClock::cancel(m_tick);
}

void OLTestMovieCaptureSession::tick()
{
    // A tick that still fires after a stop books no successor, which ends the chain.
    if (!m_running)
        return;
    // The back camera sees the picture mirrored, so a switch shows.
    const QSize size = m_preset.isEmpty() ? QSize(320, 240) : m_preset;
    // The picture number runs on over stops and restarts.
    QImage picture = OLTestMoviePicture(m_picture++, size.width(), size.height(), m_options.scene);
    if (m_position == OLCaptureDevicePositionBack)
        picture = picture.mirrored(true, false);
    emit previewFrame(picture);
    m_tick = UIClock::schedule(this, kPreviewIntervalMs, [this] { tick(); });
}

bool OLTestMovieCaptureSession::startRecording(const QString& path)
{
    // A finished worker stays joinable until its main-thread callback has joined it, and assigning
    // over a joinable std::thread ends the program.
    if (!m_running || m_recording || m_writer.joinable())
        return false;
    QFile::remove(path);
    m_path = path;
    m_startMs = UIClock::nowMs();
    // The turn is fixed here; rotating the device during the recording does not change the movie.
    m_turn = OLCaptureTurnDegrees(videoOrientation());
    m_recording = true;
    // The start time above serves a stop that comes before this report. The path check keeps a
    // late report from moving the start of a recording to another path.
    UIClock::schedule(this, 0, [this, path] {
        // The movie runs from its start report, as a camera's file runs from its first picture.
        if (m_recording && m_path == path)
            m_startMs = UIClock::nowMs();
        emit recordingStarted(path);
        emit recordingChanged(true);
    });
    return true;
}

void OLTestMovieCaptureSession::stopRecording()
{
    if (!m_recording)
        return;
    m_recording = false;
    OLTestMovieSpec spec;
    // A start at 1000 ms and a stop at 3500 ms give a movie of 2.5 seconds.
    spec.seconds = double(UIClock::nowMs() - m_startMs) / 1000.0;
    spec.width = int(pictureSize().width());
    spec.height = int(pictureSize().height());
    spec.rotation = m_turn;
    spec.scene = m_options.scene;
    spec.withTone = m_options.microphone;
    // The worker gets copies, so it reads no member that the main thread may change meanwhile.
    const QString path = m_path;
    const bool broken = m_options.brokenMovies;
    const bool failing = m_options.failingRecordings;
    // The destructor joins the writer, so the session outlives it.
    m_writer = std::thread([this, spec, path, broken, failing] {
        QString error;
        bool ok = true;
        // A broken movie still finishes without an error as long as its 4096 bytes were written.
        if (broken) {
            QFile f(path);
            ok = f.open(QIODevice::WriteOnly) && f.write(QByteArray(4096, 'x')) == 4096;
        } else {
            ok = OLWriteTestMovie(path, spec, &error);
        }
        if (failing) {
            ok = false;
            error = QStringLiteral("the device stopped recording");
        }
        ol::runOnMain(this, [this, path, ok, error] {
            // Joined before the signals, so a handler of recordingFinished can start the next
            // recording at once.
            if (m_writer.joinable())
                m_writer.join();
            m_path.clear();
            ++m_written;
            emit recordingChanged(false);
            emit recordingFinished(path, ok ? QString() : error);
        });
    });
}
