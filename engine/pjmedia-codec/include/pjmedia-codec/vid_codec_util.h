#pragma once
// Picture-size helpers of video set-up: shrinking a size into a limit while keeping its aspect ratio
// (canvas: for the capture canvas; target: for the encoder's picture), and the encoder complexity
// level chosen by picture size.

// A size inside the limit is returned unchanged. Otherwise the size is scaled down to fit, keeping
// the aspect ratio where exact steps allow, and rounded up to multiples of 4. Out pointers may be null.
void pjmedia_clamp_canvas_size(unsigned w, unsigned h, unsigned limit_w, unsigned limit_h, unsigned* out_w,
                               unsigned* out_h);
void pjmedia_clamp_target_size(unsigned w, unsigned h, unsigned limit_w, unsigned limit_h, unsigned* out_w,
                               unsigned* out_h);

// Complexity level (0 to 10) for a picture of width x height; mode 0 for a single core, 2 for a fast
// multi-core device, other modes in between.
int pjmedia_vid_encoder_complexity(unsigned width, unsigned height, int mode);

// What a device says of itself in the codec parameters (zeros when unknown).
struct pjmedia_vid_codec_device {
    unsigned max_fps = 0;
    unsigned cpu_cores = 0;
    unsigned cpu_mhz = 0;
    unsigned mips = 0;
};

// The encoder level (2 to 8) and thread count the device can carry at width x height: capacity 100,
// 150 or 250 by cores (1, 2 or 4 threads), scaled by MHz / 1000 for 101 to 4999 MHz; load max_fps / 15
// x 100 (100 without a frame rate), scaled by the picture's share of 320 x 240; the highest level L
// from 8 down to 3 whose load x F[L] / 100 fits, with F[3..8] = 80, 100, 120, 140, 160, 180, else 2.
int pjmedia_vid_codec_device_level(const pjmedia_vid_codec_device& dev, unsigned width, unsigned height,
                                   int* threads);
