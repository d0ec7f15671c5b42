/*
 * Records one segment at a time through a capture session, counts its length against the limit and
 * joins the kept segments on a worker thread. The current path marks a segment as active from the
 * accepted start until the session's finish report, and reports for another path are dropped.
 * Stopping only asks the session to stop: the total and the list of segments change in finished. A
 * joinable worker thread marks a running merge in the same way.
 */
#include "SBVideoRecorder.h"

#include "Base/OLLog.h"
#include "Base/OLMainThread.h"
#include "SBCaptureToolKit.h"
#include "movie/OLMovieMerge.h"
#include "uikit/UIClock.h"

#include <QFile>

#include <algorithm>

namespace {
// Sums of 0.05 s ticks reach 12.0 only up to rounding.
constexpr double kEpsilon = 1e-9;
} // namespace

SBVideoRecorder::SBVideoRecorder(QObject* parent) : QObject(parent), m_session(OLCaptureSession::create())
{
    if (!m_session->isCameraSupported())
        return; // no rear camera: nothing records
    m_session->setCameraPosition(OLCaptureDevicePositionBack);
    // Connected before the session runs, so that none of its reports is missed.
    connect(m_session.get(), &OLCaptureSession::recordingStarted, this, &SBVideoRecorder::started);
    connect(m_session.get(), &OLCaptureSession::recordingFinished, this, &SBVideoRecorder::finished);
    m_session->startRunning();
}

SBVideoRecorder::~SBVideoRecorder()
{
    UIClock::cancelAll(this);
    // Waits for a running merge: the worker uses this object, and destroying a thread that is
    // still joinable ends the program.
    if (m_merger.joinable())
        m_merger.join();
    if (m_session->isTorchOn())
        m_session->openTorch(false);
    m_session->stopRunning();
}

bool SBVideoRecorder::startRecordingToOutputFileURL(const QString& path)
{
    if (m_totalVideoDur >= kMaxVideoDur - kEpsilon) {
        OLLog(OLLogLevelInfo, QStringLiteral("视频总长达到最大"));
        return false;
    }
    if (isRecording() || !m_session->isCameraSupported() || !m_session->startRecording(path))
        return false;
    // The path is set once startRecording has returned, so the start report has to come later;
    // started would drop one sent from inside that call.
    m_currentFileURL = path;
    m_currentVideoDur = 0;
    m_ticks = 0;
    m_segmentStartMs = -1;
    m_stopAsked = false;
    return true;
}

void SBVideoRecorder::started(const QString& path)
{
    if (path != m_currentFileURL || m_stopAsked)
        return; // a segment already stopped
    // Counting begins with the session's report and not with the request, so the camera's delay in
    // starting is not counted.
    m_segmentStartMs = UIClock::nowMs();
    scheduleTick();
    if (m_delegate)
        m_delegate->videoRecorderDidStartRecordingToOutPutFileAtURL(this, path);
}

void SBVideoRecorder::scheduleTick()
{
    // Reckoned from the segment's start, so delays do not add up: with a start at 1000 ms, a
    // fourth tick handled at 1230 is followed by one due at 1250, 20 ms later.
    const qint64 due = m_segmentStartMs + qint64(m_ticks + 1) * kTickMs;
    m_countDurTimer = UIClock::schedule(this, std::max<qint64>(0, due - UIClock::nowMs()), [this] { tick(); });
}

void SBVideoRecorder::countElapsedTicks(int atLeast)
{
    if (m_segmentStartMs < 0)
        return; // not started yet: nothing recorded
    const int passed = int((UIClock::nowMs() - m_segmentStartMs) / kTickMs);
    // With a start at 1000 ms and 2 ticks counted, a call at 1260 finds 5 whole steps and gives
    // 0.25 s. A tick asks for at least one more than before, a stop only for what has passed.
    m_ticks = std::max({m_ticks, atLeast, passed});
    m_currentVideoDur = m_ticks * kTickSeconds;
}

void SBVideoRecorder::tick()
{
    m_countDurTimer = 0;
    countElapsedTicks(m_ticks + 1);
    if (m_delegate)
        m_delegate->videoRecorderDidRecordingToOutPutFileAtURL(this, m_currentFileURL, m_currentVideoDur,
                                                               m_totalVideoDur);
    // After 7.5 s of earlier segments, the 90th tick (4.5 s) reaches the limit.
    if (m_totalVideoDur + m_currentVideoDur >= kMaxVideoDur - kEpsilon) {
        stopCurrentVideoRecording();
        return;
    }
    scheduleTick();
}

void SBVideoRecorder::stopCurrentVideoRecording()
{
    UIClock::cancel(m_countDurTimer);
    m_countDurTimer = 0;
    if (!isRecording() || m_stopAsked)
        return;
    // Refuses a second stop while the finish report is pending, and makes started ignore a start
    // report that comes after the stop.
    m_stopAsked = true;
    countElapsedTicks(m_ticks); // the movie runs until now
    m_session->stopRecording();
}

void SBVideoRecorder::finished(const QString& path, const QString& error)
{
    if (path != m_currentFileURL)
        return;
    UIClock::cancel(m_countDurTimer);
    m_countDurTimer = 0;
    const double duration = m_currentVideoDur;
    m_totalVideoDur += duration;
    m_currentFileURL.clear();
    OLLog(OLLogLevelInfo, QStringLiteral("本段视频长度: %1").arg(duration));
    OLLog(OLLogLevelInfo, QStringLiteral("现在的视频总长度: %1").arg(m_totalVideoDur));
    if (error.isEmpty())
        m_videoFileDataArray << SBVideoData{duration, path};
    else
        QFile::remove(path); // a failed segment is not kept, nor its file
    // Told last, when isRecording is already false and the list is up to date, because the
    // delegate may delete or merge from inside this call.
    if (m_delegate)
        m_delegate->videoRecorderDidFinishRecordingToOutPutFileAtURL(this, path, duration, m_totalVideoDur, error);
}

void SBVideoRecorder::deleteLastVideo()
{
    if (m_videoFileDataArray.isEmpty())
        return;
    const SBVideoData last = m_videoFileDataArray.takeLast();
    // Rounding in the sums must not leave a total below zero.
    m_totalVideoDur = std::max(0.0, m_totalVideoDur - last.duration);
    if (!QFile::exists(last.fileURL))
        return;
    QFile file(last.fileURL);
    const QString error = file.remove() ? QString() : file.errorString();
    if (m_delegate)
        m_delegate->videoRecorderDidRemoveVideoFileAtURL(this, last.fileURL, m_totalVideoDur, error);
}

void SBVideoRecorder::deleteAllVideo()
{
    for (const SBVideoData& data : std::as_const(m_videoFileDataArray)) {
        QFile file(data.fileURL);
        if (file.exists() && !file.remove())
            OLLog(OLLogLevelError, QStringLiteral("deleteAllVideo删除视频文件出错:%1").arg(file.errorString()));
    }
    m_videoFileDataArray.clear();
    m_totalVideoDur = 0;
}

void SBVideoRecorder::mergeVideoFiles()
{
    if (isMerging() || m_videoFileDataArray.isEmpty())
        return;
    QStringList segments;
    // Summed from the kept segments, since m_totalVideoDur also holds the time of failed ones: 3.0
    // and 4.5 s kept with 1.0 s failed give 7.5 here and 8.5 there.
    double total = 0;
    for (const SBVideoData& data : std::as_const(m_videoFileDataArray)) {
        segments << data.fileURL;
        total += data.duration;
    }
    const QString target = SBCaptureToolKit::getVideoMergeFilePathString();
    // The destructor joins the worker, so the recorder outlives it.
    m_merger = std::thread([this, segments, target, total] {
        const OLMovieMergeResult result = OLMergeMovieSegments(segments, target, total);
        ol::runOnMain(this, [this, result, target] {
            // The worker has nothing left to do but return, so this wait is short. It turns
            // isMerging false before the delegate hears, which lets the delegate start another
            // merge.
            if (m_merger.joinable())
                m_merger.join();
            if (m_delegate)
                m_delegate->videoRecorderDidFinishMergingVideosToOutPutFileAtURL(this, result.ok ? target : QString(),
                                                                                 result.error);
        });
    });
}

void SBVideoRecorder::switchCamera()
{
    if (!isRecording())
        m_session->switchCamera();
}

void SBVideoRecorder::openTorch(bool on) { m_session->openTorch(on); }

void SBVideoRecorder::focusInPoint(const QPointF& point, const QSizeF& view)
{
    if (m_session->isFocusPointSupported())
        m_session->focusInPoint(point, view);
}
