#pragma once
// SBVideoRecorder: a short clip recorded in segments with the capture session, one movie file per segment, at most
// 12 seconds in all, and joined at the end into one square MP4 (OLMergeMovieSegments on a worker thread).
//
// Time is counted in 0.05 s ticks on UIClock while a segment records; the tick that brings the total to 12.0 stops
// the segment by itself. The ticks fall due at the segment's start (its start report) plus whole steps of 0.05 s,
// and a tick that comes late (a busy main thread) counts every step that has passed, as does the stop: the count
// stays within a step of the time the camera recorded, however late the calls come. A segment that finishes with
// an error still counts into the total but is not kept. The merged movie must read back as MP4 within 0.2 s of
// the counted total, else the delegate gets an empty path and the error, and the segments stay.
//
// Files: the caller names each segment (SBCaptureToolKit); the recorder deletes segments on deleteLastVideo and
// deleteAllVideo, and a merged file that failed. Everything runs and reports on the main thread.
#include "capture/OLCaptureSession.h"
#include "uikit/UIKit.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <thread>

class AVCamPreviewView;
class SBVideoRecorder;

// One finished segment.
struct SBVideoData {
    double duration = 0; // counted in ticks
    QString fileURL;     // a file path
};

class SBVideoRecorderDelegate {
public:
    virtual ~SBVideoRecorderDelegate() = default;
    virtual void videoRecorderDidStartRecordingToOutPutFileAtURL(SBVideoRecorder*, const QString&) {}
    virtual void videoRecorderDidFinishRecordingToOutPutFileAtURL(SBVideoRecorder*, const QString& /*url*/,
                                                                  double /*duration*/, double /*totalDur*/,
                                                                  const QString& /*error*/)
    {
    }
    virtual void videoRecorderDidRecordingToOutPutFileAtURL(SBVideoRecorder*, const QString& /*url*/,
                                                            double /*duration*/, double /*recordedVideosTotalDur*/)
    {
    }
    virtual void videoRecorderDidRemoveVideoFileAtURL(SBVideoRecorder*, const QString& /*url*/, double /*totalDur*/,
                                                      const QString& /*error*/)
    {
    }
    // URL empty and ERROR set when the merge failed.
    virtual void videoRecorderDidFinishMergingVideosToOutPutFileAtURL(SBVideoRecorder*, const QString& /*url*/,
                                                                      const QString& /*error*/)
    {
    }
};

class SBVideoRecorder : public QObject {
    Q_OBJECT
public:
    static constexpr double kMaxVideoDur = 12.0;
    static constexpr double kTickSeconds = 0.05;
    static constexpr qint64 kTickMs = 50;

    // Builds the capture session (the factory's in tests) and starts it when a rear camera exists.
    explicit SBVideoRecorder(QObject* parent = nullptr);
    ~SBVideoRecorder() override;

    void setDelegate(SBVideoRecorderDelegate* delegate) { m_delegate = delegate; }
    OLCaptureSession* captureSession() const { return m_session.get(); }

    bool isCameraSupported() const { return m_session && m_session->isCameraSupported(); }
    // Without a rear camera nothing is set up, so the front one and a torch count for nothing either.
    bool isFrontCameraSupported() const { return isCameraSupported() && m_session->isFrontCameraSupported(); }
    bool isTorchSupported() const { return isCameraSupported() && m_session->isTorchSupported(); }
    bool isTorchOn() const { return m_session && m_session->isTorchOn(); }
    bool isUsingFrontCamera() const { return m_session && m_session->isUsingFrontCamera(); }

    // Starts a segment into PATH unless 12.0 s are recorded already (false then, and when the camera cannot).
    bool startRecordingToOutputFileURL(const QString& path);
    void stopCurrentVideoRecording();
    bool isRecording() const { return !m_currentFileURL.isEmpty(); }
    void deleteLastVideo();
    void deleteAllVideo();
    // Joins the kept segments (a worker thread); the delegate hears the end.
    void mergeVideoFiles();
    bool isMerging() const { return m_merger.joinable(); }

    double getTotalVideoDuration() const { return m_totalVideoDur; }
    // Counted so far for the segment recording now (0 between segments).
    double currentVideoDuration() const { return isRecording() ? m_currentVideoDur : 0; }
    int getVideoCount() const { return int(m_videoFileDataArray.size()); }
    QList<SBVideoData> videoFileDataArray() const { return m_videoFileDataArray; }

    void switchCamera();
    void openTorch(bool on);
    bool isFocusPointSupported() const { return m_session && m_session->isFocusPointSupported(); }
    // Focus at POINT of a preview of VIEW points (aspect fill).
    void focusInPoint(const QPointF& point, const QSizeF& view);

private:
    void started(const QString& path);
    void scheduleTick();
    void tick();
    // Counts the whole steps passed since the segment's start (never fewer than counted already).
    void countElapsedTicks(int atLeast);
    void finished(const QString& path, const QString& error);

    SBVideoRecorderDelegate* m_delegate = nullptr;
    std::unique_ptr<OLCaptureSession> m_session;
    quint64 m_countDurTimer = 0;
    int m_ticks = 0;
    qint64 m_segmentStartMs = -1; // UIClock time of the segment's start report (-1 before it)
    double m_currentVideoDur = 0;
    QString m_currentFileURL;
    bool m_stopAsked = false;
    double m_totalVideoDur = 0;
    QList<SBVideoData> m_videoFileDataArray;
    std::thread m_merger;
};
