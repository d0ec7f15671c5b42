#pragma once
// Stand-ins around the video devices (core/Media/OLVideoDevices.h):
//   RecordingVideoPresent: a renderer that draws nothing and keeps what it is handed (frames and rotation
//     codes of both sides, the local zoom modes, the rectangles asked for last), readable under its mutex from
//     any thread.
//   oltest::bgraLumaAsI420: the luma of a BGRA frame as an I420 picture with neutral chroma, so that the
//     synthetic pattern's block code (pjmedia_vid_pattern_read) can be read from a converted frame.
#include "Media/OLVideoDevices.h"

#include <QRectF>

#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

namespace oltest {

inline std::vector<std::uint8_t> bgraLumaAsI420(const OLVideoFrame& f)
{
    std::vector<std::uint8_t> pic(std::size_t(f.width()) * std::size_t(f.height()) * 3 / 2, 128);
    for (int y = 0; y < f.height(); ++y)
        for (int x = 0; x < f.width(); ++x) {
            const std::uint8_t* p = f.bytes() + y * f.stride() + x * 4;  // B, G, R, A
            pic[std::size_t(y) * std::size_t(f.width()) + std::size_t(x)] =
                std::uint8_t((66 * p[2] + 129 * p[1] + 25 * p[0] + 128) / 256 + 16);
        }
    return pic;
}

struct RecordingVideoPresent : OLVideoPresent {
    std::mutex m;
    std::vector<std::pair<OLVideoFramePtr, int>> remote;
    std::vector<OLVideoFramePtr> local;
    std::vector<bool> zoomModes;
    QRectF localRect, remoteRect;  // asked for last, at the start or since

    bool startPresent(const OLPresentParam& param, OLError*) override
    {
        std::lock_guard l(m);
        localRect = param.rcExpectedLocal;
        remoteRect = param.rcExpectedRemote;
        return true;
    }
    void stopPresent() override {}
    void present() override {}
    void updateLocalVideoDataAndPresent(const OLVideoFramePtr& f) override
    {
        std::lock_guard l(m);
        local.push_back(f);
    }
    void updateRemoteVideoDataAndPresent(const OLVideoFramePtr& f, int rotation) override
    {
        std::lock_guard l(m);
        remote.emplace_back(f, rotation);
    }
    void updateLocalPresentRect(const QRectF& rect) override
    {
        std::lock_guard l(m);
        localRect = rect;
    }
    void updateRemotePresentRect(const QRectF& rect) override
    {
        std::lock_guard l(m);
        remoteRect = rect;
    }
    void updatePresentRect(const QRectF& local, const QRectF& remote) override
    {
        std::lock_guard l(m);
        localRect = local;
        remoteRect = remote;
    }
    std::pair<QRectF, QRectF> rects()
    {
        std::lock_guard l(m);
        return {localRect, remoteRect};
    }
    void showLocalVideo(bool) override {}
    void showRemoteVideo(bool) override {}
    void setLocalZoomMode(bool inner) override
    {
        std::lock_guard l(m);
        zoomModes.push_back(inner);
    }
    void switchCamera(bool) override {}
    void setLayoutMode(bool) override {}
    void notifyDeviceOrientationChanged() override {}
    void startAnimation(int) override {}
    void stopAnimation() override {}
    void updateAnimationProgress(float) override {}

    size_t remoteCount()
    {
        std::lock_guard l(m);
        return remote.size();
    }
    size_t localCount()
    {
        std::lock_guard l(m);
        return local.size();
    }
};

} // namespace oltest
