#pragma once
// The capture stand-in: the test movie's pictures as the preview (one every 66 ms on UIClock while running) and,
// at the end of a recording, the test movie of the recording's length on UIClock written to the recording path on
// a worker thread. Options make it a machine without camera access, or one whose movies come out broken.
#include "OLCaptureSession.h"

#include <QPointer>

#include <thread>

class OLTestMovieCaptureSession : public OLCaptureSession {
    Q_OBJECT
public:
    struct Options {
        bool cameraAuthorized = true;
        bool brokenMovies = false; // a recording gives bytes that are no movie
        int width = 640;
        int height = 480;
    };
    explicit OLTestMovieCaptureSession(Options options);
    OLTestMovieCaptureSession() : OLTestMovieCaptureSession(Options{}) {}
    ~OLTestMovieCaptureSession() override;

    bool isCameraAuthorized() const override { return m_options.cameraAuthorized; }
    bool hasMicrophone() const override { return true; }
    OLCaptureDevicePosition cameraPosition() const override { return m_position; }
    bool setCameraPosition(OLCaptureDevicePosition position) override;
    void startRunning() override;
    void stopRunning() override;
    bool isRunning() const override { return m_running; }
    bool startRecording(const QString& path) override;
    void stopRecording() override;
    bool isRecording() const override { return m_recording; }

    int recordingsWritten() const { return m_written; }

private:
    void tick();

    Options m_options;
    OLCaptureDevicePosition m_position = OLCaptureDevicePositionFront;
    bool m_running = false;
    bool m_recording = false;
    qint64 m_startMs = 0;
    QString m_path;
    int m_picture = 0;
    int m_written = 0;
    quint64 m_tick = 0;
    std::thread m_writer;
};
