/*
 * Does the arithmetic that fits video to limits: sizes are clamped with their aspect ratio kept as
 * nearly as whole numbers allow, and encoder complexity and device level come from small tables
 * indexed by pixel count and processor power. The functions keep no state between calls.
 */
#include "pjmedia-codec/vid_codec_util.h"

#include "pjmedia/log.h"

namespace {
constexpr const char* THIS_FILE = "endpoint";

unsigned round_up4(unsigned v) { return (v + 3u) / 4u * 4u; }

// The two clamps differ in how strict their exact steps are (canvas sizes stay multiples of 4) and in
// whether the result is always rounded to multiples of 4.
void clamp_size(bool canvas, unsigned W, unsigned H, unsigned Lw, unsigned Lh, unsigned* out_w, unsigned* out_h)
{
    unsigned w = W, h = H;
    if (W > Lw || H > Lh) {
        // A zero side leaves no ratio to keep and would divide by zero below, so each side is cut
        // on its own.
        if (W == 0 || H == 0 || Lw == 0 || Lh == 0) {
            w = W > Lw ? Lw : W;
            h = H > Lh ? Lh : H;
        } else {
            // Exact scaling straight to the limiting side.
            if (W > Lw) {
                // Taken only when the other side comes out whole: 1280x720 under 640x640 gives 640
                // * 720 / 1280 = 360, so 640x360.
                const unsigned long long num = 1ull * Lw * H;
                if (num % W == 0 && (!canvas || (num / W % 4 == 0 && Lw % 4 == 0))) {
                    w = Lw;
                    h = static_cast<unsigned>(num / W);
                }
            }
            if (h > Lh) {
                const unsigned long long num = 1ull * Lh * W;
                if (num % H == 0 && (!canvas || (num / H % 4 == 0 && Lh % 4 == 0))) {
                    w = static_cast<unsigned>(num / H);
                    h = Lh;
                }
            }
            // Exact steps of (k - 1) / k.
            for (int round = 0; round < 21 && (w > Lw || h > Lh); ++round) {
                for (unsigned k = 10; k >= 2; --k) {
                    const unsigned d = canvas ? 4 * k : k;
                    if (w % d == 0 && h % d == 0) {
                        w = w / k * (k - 1);
                        h = h / k * (k - 1);
                        break;
                    }
                }
            }
            bool rounded = !canvas;
            if (w > Lw || h > Lh) {
                if (w > Lw) {
                    // Computed from the original size, not the partly reduced one, so earlier
                    // steps add no rounding error.
                    h = static_cast<unsigned>(1ull * Lw * H / W);
                    w = Lw;
                }
                if (h > Lh) {
                    h = Lh;
                    w = static_cast<unsigned>(1ull * Lh * W / H);
                }
                rounded = true;
            }
            if (rounded) {
                w = round_up4(w);
                h = round_up4(h);
            }
        }
        PJ_LOG(4, (THIS_FILE, "clamp %s size frome %ux%u to %ux%u by limit resolution %ux%u.",
                   canvas ? "canvas" : "target", W, H, w, h, Lw, Lh));
    }
    if (out_w)
        *out_w = w;
    if (out_h)
        *out_h = h;
}
} // namespace

void pjmedia_clamp_canvas_size(unsigned w, unsigned h, unsigned lw, unsigned lh, unsigned* ow, unsigned* oh)
{
    clamp_size(true, w, h, lw, lh, ow, oh);
}

void pjmedia_clamp_target_size(unsigned w, unsigned h, unsigned lw, unsigned lh, unsigned* ow, unsigned* oh)
{
    clamp_size(false, w, h, lw, lh, ow, oh);
}

int pjmedia_vid_encoder_complexity(unsigned width, unsigned height, int mode)
{
    const unsigned long long px = 1ull * width * height;
    const int row = px >= 921600 ? 0 : px >= 307200 ? 1 : px >= 76800 ? 2 : 3;
    static constexpr int table[4][3] = {{1, 3, 1}, {1, 4, 3}, {4, 8, 6}, {3, 8, 6}};
    // Modes other than 0 and 2 share the last column. 640x480 in mode 1 has 307200 pixels, so row
    // 1, column 2 gives 3.
    const int col = mode == 0 ? 0 : mode == 2 ? 1 : 2;
    return table[row][col];
}

int pjmedia_vid_codec_device_level(const pjmedia_vid_codec_device& dev, unsigned width, unsigned height, int* threads)
{
    long long capacity = dev.cpu_cores <= 1 ? 100 : dev.cpu_cores <= 3 ? 150 : 250;
    if (threads)
        *threads = dev.cpu_cores <= 1 ? 1 : dev.cpu_cores <= 3 ? 2 : 4;
    // A clock outside this range is ignored, leaving the capacity set by the core count alone.
    if (dev.cpu_mhz > 100 && dev.cpu_mhz < 5000)
        capacity = capacity * dev.cpu_mhz / 1000;
    long long load = dev.max_fps ? 100ll * dev.max_fps / 15 : 100;
    if (width && height)
        load = load * width * height / 76800;
    static constexpr int factor[9] = {0, 0, 0, 80, 100, 120, 140, 160, 180};
    // Tries the costliest level first. Four cores at 2000 MHz give a capacity of 500; 640x480 at
    // 15 fps is a load of 400, so level 6 needs 560, level 5 needs 480, and 5 is returned.
    for (int level = 8; level >= 3; --level)
        if (load * factor[level] / 100 <= capacity)
            return level;
    return 2;
}
