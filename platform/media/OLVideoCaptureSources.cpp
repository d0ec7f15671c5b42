/*
 * Makes 352 x 288 BGRA pictures for a video call and delivers them to a receiver. A source (drawn
 * pictures, a recording or a camera) offers each frame from a thread of its own to a one-slot
 * queue, whose own thread passes the newest one on. The capture class owns both and builds them
 * afresh for every start. Sources keep only a raw pointer to the queue, so a source has to be
 * stopped before its queue goes.
 */
#include "OLVideoCaptureSources.h"

#include "Base/OLLog.h"
#include "Manager/SDKManager.h"
#include "Manager/SDKManagerPictures.h"

#include "multimedia/OLMultimedia.h"

#include <QImage>

#include <chrono>
#include <cstring>
#include <functional>
#include <vector>

namespace {

constexpr int kWidth = 352;
constexpr int kHeight = 288;
constexpr auto kFrameInterval = std::chrono::milliseconds(50);  // 20 frames a second

// A planar 4:2:0 picture as a BGRA frame of its own size; null when it does not convert.
std::shared_ptr<OLVideoFrame> bgraOfI420(const std::vector<std::uint8_t>& i420, int w, int h)
{
    auto frame = std::make_shared<OLVideoFrame>(w, h);
    _OLVideoDataInfo info;
    info.width = w;
    info.height = h;
    info.format = 2;
    // Only points at the caller's buffer, which has to outlive the conversion.
    info.data = i420.data();
    info.length = int(i420.size());
    if (!SDKManager::convertFormat(info, frame->mutableBytes(), int(frame->byteCount())))
        return nullptr;
    return frame;
}

// A BGRA image (QImage's 32-bit ARGB is B, G, R, A in memory on little-endian machines) at 352 x 288.
OLVideoFramePtr frameOfImage(const QImage& image)
{
    if (image.isNull())
        return nullptr;
    // The picture is stretched, not cropped: 640 x 480 (ratio 1.33) is squeezed to ratio 1.22.
    const QImage fitted = image.scaled(kWidth, kHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_ARGB32);
    auto frame = std::make_shared<OLVideoFrame>(kWidth, kHeight);
    // The destination is taken as packed rows of 352 * 4 = 1408 bytes, so row 1 starts at byte
    // 1408.
    for (int y = 0; y < kHeight; ++y)
        std::memcpy(frame->mutableBytes() + std::size_t(y) * kWidth * 4, fitted.constScanLine(y), kWidth * 4);
    return frame;
}

// A source that makes one frame every 50 ms on its own thread.
class PacedSource : public OLFrameSource {
public:
    // The derived part is already destroyed when this joins the thread, so a `next` function must
    // own what it uses and not touch members of its class.
    ~PacedSource() override { stop(); }

    void stop() override
    {
        {
            // Setting the flag under the lock keeps the wake-up from falling between the thread's
            // check and its sleep. The lock is released before the join because the thread needs
            // it to finish its tick.
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

protected:
    // Runs `next` (null: nothing this tick) at 20 frames a second until stopped.
    void run(OLCameraQueue* queue, std::function<OLVideoFramePtr()> next)
    {
        // No thread runs yet, so no lock is needed. An earlier run must have been stopped:
        // assigning over a joinable std::thread ends the program.
        m_stopping = false;
        m_thread = std::thread([this, queue, next = std::move(next)] {
            auto due = std::chrono::steady_clock::now();
            std::unique_lock lock(m_mutex);
            while (!m_stopping) {
                // Unlocked while the frame is made, so stop() can set the flag meanwhile and then
                // waits for at most this one frame.
                lock.unlock();
                if (OLVideoFramePtr f = next())
                    queue->offer(std::move(f));
                lock.lock();
                // Deadlines advance from the start time, not from now, so the work time does not
                // add up as drift. After a frame that took 170 ms, the deadlines at 50, 100 and
                // 150 ms are past and three frames follow without a pause; the next wait is until
                // 200 ms.
                due += kFrameInterval;
                m_wake.wait_until(lock, due, [this] { return m_stopping; });
            }
        });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::thread m_thread;
};

class SyntheticSource : public PacedSource {
public:
    bool start(bool, OLCameraQueue* queue, QString*) override
    {
        // The counter lives in the function, so each start begins at picture 0; after 65535 it
        // wraps to 0, about 55 minutes at 20 a second.
        run(queue, [n = 0u]() mutable { return olSyntheticVideoFrame(n++ & 0xffff); });
        return true;
    }
};

class FileSource : public PacedSource {
public:
    explicit FileSource(QString path) : m_path(std::move(path)) {}
    bool start(bool, OLCameraQueue* queue, QString* why) override
    {
        // Shared because std::function needs a copyable callable, and the reader must outlive this
        // call. Opening it here lets start() report a bad file.
        auto reader = std::make_shared<SDKManagerPictures::Y4MReader>();
        if (!reader->open(m_path)) {
            *why = QStringLiteral("file %1: %2").arg(m_path, reader->error());
            return false;
        }
        run(queue, [reader]() -> OLVideoFramePtr {
            std::vector<std::uint8_t> pic;
            // When no picture can be read, the file is rewound and tried once more, which makes a
            // recording loop; a second failure skips this tick.
            if (!reader->next(pic)) {
                reader->rewind();
                if (!reader->next(pic))
                    return nullptr;
            }
            const int w = int(reader->width()), h = int(reader->height());
            auto frame = bgraOfI420(pic, w, h);
            if (!frame || (w == kWidth && h == kHeight))
                return frame;
            // The QImage borrows the frame's memory, which stays alive until the scaled copy is
            // made.
            return frameOfImage(QImage(frame->bytes(), w, h, frame->stride(), QImage::Format_ARGB32));
        });
        return true;
    }

private:
    QString m_path;
};

// The machine's camera through the multimedia layer (Qt Multimedia, loaded with the first camera). Frames come
// on the multimedia back end's thread, are fitted to 352 x 288 BGRA there and offered to the camera queue; frames
// sooner than 50 ms after the last one taken are left out.
class CameraSource : public OLFrameSource {
public:
    ~CameraSource() override { stop(); }

    bool start(bool front, OLCameraQueue* queue, QString* why) override
    {
        const QList<OLCameraInfo> inputs = ol::cameras();
        if (inputs.isEmpty()) {
            *why = QStringLiteral("no camera");
            return false;
        }
        const OLCameraInfo* device = nullptr;
        // With several cameras on the wanted side, the last one listed wins.
        for (const OLCameraInfo& d : inputs)
            if (front ? d.front : d.back)
                device = &d;
        // A camera of unknown position counts as the front one; asking for a back camera the machine does not
        // have gives a session without input (no frames).
        if (!device && front)
            device = &inputs.first();
        if (!device)
            return true;
        m_frames = ol::makeCameraFrames(device->id);
        if (!m_frames)
            return true;
        m_frames->start([this, queue](const QImage& picture) {
            const auto now = std::chrono::steady_clock::now();
            // The 5 ms of slack lets a 20 a second camera jitter: a gap of 47 ms passes. At 30 a
            // second, 33 ms is dropped and 67 ms taken, giving 15.
            if (now - m_last < kFrameInterval - std::chrono::milliseconds(5))
                return;
            m_last = now;
            if (OLVideoFramePtr frame = frameOfImage(picture))
                queue->offer(std::move(frame));
        });
        return true;
    }

    void stop() override
    {
        // The callback uses this object and the raw queue pointer, so it has to end before either
        // goes.
        if (m_frames)
            m_frames->stop();
        m_frames.reset();
    }

private:
    std::unique_ptr<OLCameraFrames> m_frames;
    std::chrono::steady_clock::time_point m_last{};
};

} // namespace

OLVideoFramePtr olSyntheticVideoFrame(unsigned n)
{
    // A full-size Y plane and two quarter-size colour planes: 352 * 288 * 3 / 2 = 152064 bytes.
    std::vector<std::uint8_t> i420(std::size_t(kWidth) * kHeight * 3 / 2);
    SDKManagerPictures::fillSyntheticPicture(n, kWidth, kHeight, i420.data());
    return bgraOfI420(i420, kWidth, kHeight);
}

std::unique_ptr<OLFrameSource> olMakeFrameSource(const QString& kind)
{
    // An explicit kind wins over the environment; an unknown name is logged and then treated like
    // none, taking a camera if there is one.
    const QString k = kind.isEmpty() ? qEnvironmentVariable("OL_CAMERA") : kind;
    if (k == QLatin1String("synthetic"))
        return std::make_unique<SyntheticSource>();
    if (k.startsWith(QLatin1String("file:")))
        return std::make_unique<FileSource>(k.mid(5));
    if (k == QLatin1String("camera"))
        return std::make_unique<CameraSource>();
    if (!k.isEmpty())
        OLLog(OLLogLevelError, QStringLiteral("OL_CAMERA: unknown source \"%1\"").arg(k));
    if (!ol::cameras().isEmpty())
        return std::make_unique<CameraSource>();
    return std::make_unique<SyntheticSource>();
}

// ---- the camera queue ----

OLCameraQueue::OLCameraQueue(OLVideoCaptureReceiver* receiver) : m_receiver(receiver)
{
    m_thread = std::thread([this] { run(); });
}

OLCameraQueue::~OLCameraQueue() { stop(); }

void OLCameraQueue::offer(OLVideoFramePtr frame)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
        // An undelivered frame is replaced, so a slow receiver skips pictures instead of lagging.
        // If it is busy for 120 ms from time 0, the frame of 100 ms replaces that of 50 ms.
        if (m_pending)
            ++m_replaced;
        m_pending = std::move(frame);
    }
    m_wake.notify_one();
}

// Waits for a delivery in progress, so it must not be called from within captureOutput, where the
// thread would join itself.
void OLCameraQueue::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_pending.reset();
    }
    m_wake.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

void OLCameraQueue::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || m_pending; });
        if (m_stopping)
            return;
        OLVideoFramePtr frame = std::move(m_pending);
        m_pending.reset();
        // Delivery runs unlocked so that offer() does not wait for the receiver.
        lock.unlock();
        if (m_receiver)
            m_receiver->captureOutput(frame);
        lock.lock();
    }
}

// ---- the capture ----

bool OLPlatformVideoCapture::startCapture(bool front, OLVideoCaptureReceiver* receiver, OLError* error)
{
    stopCapture(nullptr);
    std::unique_ptr<OLFrameSource> source = olMakeFrameSource(m_kind);
    auto queue = std::make_unique<OLCameraQueue>(receiver);
    QString why;
    if (!source->start(front, queue.get(), &why)) {
        OLLog(OLLogLevelError, QStringLiteral("startCapture: no camera access: %1").arg(why));
        OLSetError(error, OLMakeError(OLErrorVideoCaptureDenied, QString(), why));
        return false;
    }
    m_frontCamera = front;
    m_receiver = receiver;
    // Moving the pointer leaves the queue at the same address, so the one the source holds stays
    // valid.
    m_queue = std::move(queue);
    m_source = std::move(source);
    return true;
}

void OLPlatformVideoCapture::stopCapture(OLError*)
{
    // The source first, so that nothing is offered to a queue that is gone.
    if (m_source)
        m_source->stop();
    if (m_queue)
        m_queue->stop();
    m_source.reset();
    m_queue.reset();
    m_frontCamera = true;
}

bool OLPlatformVideoCapture::switchCapture(bool front, OLError* error)
{
    // The old session ends before the new one is tried, so a failure leaves no capture running.
    OLVideoCaptureReceiver* receiver = m_receiver;
    stopCapture(nullptr);
    return startCapture(front, receiver, error);
}
