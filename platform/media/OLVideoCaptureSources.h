#pragma once
// The camera of video calls (OLVideoCapture) on this machine. The source is chosen by the environment variable
// OL_CAMERA: "camera" (the machine's camera through Qt Multimedia), "synthetic" (a moving pattern with its
// frame number as a block code in its top band, the same pattern the engine's tools send and read back) or
// "file:PATH" (the pictures of a YUV4MPEG2 4:2:0 file, looped). Unset: the camera when the machine has one,
// else the synthetic pattern. Every source gives 352 x 288 BGRA frames at 20 a second.
//
// Threads: start, stop and switch on the main thread. Frames pass through the camera queue ("camera queue"),
// one thread that hands them to the receiver in order and keeps only one pending frame: a frame that arrives
// while another waits replaces it, so a slow receiver gets the newest picture and never a backlog. After
// stopCapture returns no frame reaches the receiver.
#include "Media/OLVideoDevices.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

// The queue between a source and the receiver: one thread, one pending frame.
class OLCameraQueue {
public:
    explicit OLCameraQueue(OLVideoCaptureReceiver* receiver);
    ~OLCameraQueue();
    // Any thread: the newest frame, replacing one still waiting.
    void offer(OLVideoFramePtr frame);
    // Ends the thread; no frame reaches the receiver afterwards.
    void stop();
    // Frames replaced before they were handed over.
    unsigned replaced() const { return m_replaced.load(); }

private:
    void run();

    OLVideoCaptureReceiver* m_receiver;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    OLVideoFramePtr m_pending;
    bool m_stopping = false;
    std::atomic<unsigned> m_replaced{0};
    std::thread m_thread;
};

// A picture source that runs while started and offers its frames to a queue.
class OLFrameSource {
public:
    virtual ~OLFrameSource() = default;
    // false with `why` when the source cannot run (no camera, unreadable file).
    virtual bool start(bool front, OLCameraQueue* queue, QString* why) = 0;
    virtual void stop() = 0;
};

// The source named by OL_CAMERA (see above); `kind` overrides the variable when not empty.
std::unique_ptr<OLFrameSource> olMakeFrameSource(const QString& kind = QString());

class OLPlatformVideoCapture : public OLVideoCapture {
public:
    // `kind` as OL_CAMERA; empty: read the variable at each start.
    explicit OLPlatformVideoCapture(QString kind = QString()) : m_kind(std::move(kind)) {}
    ~OLPlatformVideoCapture() override { stopCapture(nullptr); }

    bool startCapture(bool front, OLVideoCaptureReceiver* receiver, OLError* error) override;
    void stopCapture(OLError* error) override;
    bool switchCapture(bool front, OLError* error) override;
    bool frontCamera() const { return m_frontCamera; }

private:
    QString m_kind;
    OLVideoCaptureReceiver* m_receiver = nullptr;
    bool m_frontCamera = true;
    std::unique_ptr<OLCameraQueue> m_queue;
    std::unique_ptr<OLFrameSource> m_source;
};

// Frame number n of the synthetic pattern as a 352 x 288 BGRA frame.
OLVideoFramePtr olSyntheticVideoFrame(unsigned n);
