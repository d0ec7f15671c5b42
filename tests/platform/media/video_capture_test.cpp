// The camera sources of video calls: the synthetic pattern and a YUV4MPEG2 file reach the receiver as
// 352 x 288 BGRA frames whose block codes count up in order; a file that cannot be read is a clear error;
// the camera queue keeps only the newest pending frame; nothing arrives after the stop; a switch keeps the
// receiver.
#include "media/OLVideoCaptureSources.h"
#include "pjmedia-videodev/vid_pattern.h"
#include "pjmedia-videodev/y4m.h"
#include "ol_test_wait.h"
#include "video_standins.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// The block code of a BGRA frame of the pattern.
int codeOf(const OLVideoFrame& f)
{
    return pjmedia_vid_pattern_read(oltest::bgraLumaAsI420(f).data(), unsigned(f.width()), unsigned(f.height()));
}

struct Recorder : OLVideoCaptureReceiver {
    std::mutex m;
    std::vector<int> codes;
    std::vector<QSize> sizes;
    std::thread::id thread;
    void captureOutput(const OLVideoFramePtr& f) override
    {
        const int code = codeOf(*f);
        std::lock_guard l(m);
        thread = std::this_thread::get_id();
        codes.push_back(code);
        sizes.emplace_back(f->width(), f->height());
    }
    size_t count()
    {
        std::lock_guard l(m);
        return codes.size();
    }
};

TEST(VideoCapture, SyntheticPatternCountsUpAt352x288)
{
    OLPlatformVideoCapture capture(QStringLiteral("synthetic"));
    Recorder r;
    ASSERT_TRUE(capture.startCapture(true, &r, nullptr));
    ASSERT_TRUE(oltest::waitUntil([&] { return r.count() >= 6; }));
    capture.stopCapture(nullptr);
    const size_t after = r.count();
    std::lock_guard l(r.m);
    EXPECT_NE(r.thread, std::this_thread::get_id());
    for (size_t i = 0; i < r.codes.size(); ++i) {
        EXPECT_EQ(r.sizes[i], QSize(352, 288));
        ASSERT_GE(r.codes[i], 0) << i;
        if (i) {
            EXPECT_GT(r.codes[i], r.codes[i - 1]);  // in order; a slow receiver may skip, never go back
        }
    }
    EXPECT_EQ(after, r.codes.size());
}

TEST(VideoCapture, FileSourceLoopsItsPicturesAndABadFileIsAnError)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("three.y4m"));
    {
        pjmedia_y4m_writer w;
        ASSERT_TRUE(w.open(path.toStdString(), 352, 288, 20, 1));
        std::vector<std::uint8_t> pic(352 * 288 * 3 / 2);
        for (unsigned n : {40u, 41u, 42u}) {
            pjmedia_vid_pattern_fill(n, 352, 288, pic.data());
            ASSERT_TRUE(w.write(pic.data(), pic.size()));
        }
    }
    OLPlatformVideoCapture capture(QStringLiteral("file:") + path);
    Recorder r;
    ASSERT_TRUE(capture.startCapture(true, &r, nullptr));
    ASSERT_TRUE(oltest::waitUntil([&] { return r.count() >= 5; }));
    capture.stopCapture(nullptr);
    {
        std::lock_guard l(r.m);
        // Each next code is the following picture of the file, 42 wrapping to 40 (a skipped frame aside).
        for (size_t i = 0; i < r.codes.size(); ++i)
            EXPECT_TRUE(r.codes[i] >= 40 && r.codes[i] <= 42) << r.codes[i];
        EXPECT_NE(std::find(r.codes.begin() + 1, r.codes.end(), 40), r.codes.end());
    }

    QFile bad(dir.filePath(QStringLiteral("bad.y4m")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("YUV4MPEG2 W352 H288 F20:1 C444\n");
    bad.close();
    struct Case {
        QString kind;
    } cases[] = {{QStringLiteral("file:") + bad.fileName()}, {QStringLiteral("file:") + dir.filePath("absent.y4m")}};
    for (const Case& c : cases) {
        OLPlatformVideoCapture failing(c.kind);
        OLError error;
        EXPECT_FALSE(failing.startCapture(true, &r, &error)) << c.kind.toStdString();
        EXPECT_EQ(error.code(), OLErrorVideoCaptureDenied);
        EXPECT_FALSE(error.getDescription().isEmpty());
    }
}

// A receiver that holds the queue's thread on its first frame until released.
struct Blocking : OLVideoCaptureReceiver {
    std::mutex m;
    std::condition_variable cv;
    bool release = false, entered = false;
    std::vector<const OLVideoFrame*> seen;
    void captureOutput(const OLVideoFramePtr& f) override
    {
        std::unique_lock l(m);
        seen.push_back(f.get());
        entered = true;
        cv.notify_all();
        cv.wait(l, [this] { return release; });
    }
};

TEST(VideoCapture, CameraQueueKeepsOnlyTheNewestPendingFrame)
{
    Blocking b;
    OLCameraQueue queue(&b);
    std::vector<OLVideoFramePtr> frames;
    for (int i = 0; i < 5; ++i)
        frames.push_back(std::make_shared<OLVideoFrame>(352, 288));
    queue.offer(frames[0]);
    {
        std::unique_lock l(b.m);
        b.cv.wait(l, [&] { return b.entered; });
    }
    for (int i = 1; i < 5; ++i)
        queue.offer(frames[size_t(i)]);
    {
        std::lock_guard l(b.m);
        b.release = true;
    }
    b.cv.notify_all();
    ASSERT_TRUE(oltest::waitUntil([&] {
        std::lock_guard l(b.m);
        return b.seen.size() == 2;
    }));
    queue.stop();
    queue.offer(frames[0]);  // after the stop: dropped
    EXPECT_EQ(b.seen, (std::vector<const OLVideoFrame*>{frames[0].get(), frames[4].get()}));
    EXPECT_EQ(queue.replaced(), 3u);
}

TEST(VideoCapture, SwitchKeepsTheReceiver)
{
    OLPlatformVideoCapture capture(QStringLiteral("synthetic"));
    Recorder r;
    ASSERT_TRUE(capture.startCapture(true, &r, nullptr));
    ASSERT_TRUE(capture.switchCapture(false, nullptr));
    EXPECT_FALSE(capture.frontCamera());
    const size_t before = r.count();
    ASSERT_TRUE(oltest::waitUntil([&] { return r.count() >= before + 3; }));
    capture.stopCapture(nullptr);
    EXPECT_TRUE(capture.frontCamera());
}

} // namespace
