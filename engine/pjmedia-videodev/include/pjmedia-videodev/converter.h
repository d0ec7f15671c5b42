#pragma once
// Format conversion and scaling of pictures (libswscale, bicubic). A picture whose visible region is
// smaller than the picture is first cut to that region; a destination whose visible region is smaller
// gets the scaled picture in its top-left corner. The scaling context and the intermediate buffers are
// made again only when a format or a size changes; a size change marks the destination size-changed.
#include "pjmedia-videodev/vid_frame.h"

#include <memory>

class pjmedia_converter {
public:
    pjmedia_converter();
    ~pjmedia_converter();
    pjmedia_converter(const pjmedia_converter&) = delete;
    pjmedia_converter& operator=(const pjmedia_converter&) = delete;

    // Converts src into dst: dst.fmt_id, dst.width and dst.height say what is wanted (a zero size takes the
    // source's visible size); dst's own buffer grows as needed and dst.buf points into it. PJ_EINVAL for a
    // source whose buffer is shorter than its format and size need, PJ_ENOTSUP for an unknown format.
    pj_status_t convert(const pjmedia_frame& src, pjmedia_frame& dst);
    unsigned contexts_made() const { return contexts_made_; }

private:
    struct impl;
    std::unique_ptr<impl> d_;
    unsigned contexts_made_ = 0;
};
