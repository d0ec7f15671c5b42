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
