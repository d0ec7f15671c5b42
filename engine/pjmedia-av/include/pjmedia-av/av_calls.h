#pragma once
// FFmpeg's and libx264's functions, loaded on first use. This header brings the FFmpeg headers (their types,
// constants and inline helpers); a call goes through lav::, e.g. lav::avcodec_open2(ctx, codec, &opts), which
// loads the module that links the libraries (libolav.so, in the build's modules folder or in a "modules" folder
// beside the program) the first time any of them is called, from any thread.
//
// Nothing of ours but that module links FFmpeg: a process maps FFmpeg and what it brings (about a hundred
// libraries) only once it converts a picture, opens a video coder or reads or writes a movie.
#include <stdint.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/display.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
#include <x264.h>
}

#include <stdint.h>
#include <cstddef>
#include <utility>

// Every function called through the table, one X(name) each. A function FFmpeg's headers define inline
// (av_q2d, av_inv_q, av_cmp_q...) is called directly and is not listed.
#define LAV_FUNCTIONS(X)                                                                                             \
    X(av_audio_fifo_alloc) X(av_audio_fifo_free) X(av_audio_fifo_read) X(av_audio_fifo_size) X(av_audio_fifo_write) \
    X(av_channel_layout_copy) X(av_channel_layout_default) X(av_channel_layout_uninit)                               \
    X(av_dict_free) X(av_dict_get) X(av_dict_set)                                                                    \
    X(av_display_rotation_get) X(av_display_rotation_set)                                                            \
    X(av_find_best_stream) X(av_guess_frame_rate) X(av_image_fill_arrays) X(av_interleaved_write_frame)              \
    X(av_frame_alloc) X(av_frame_free) X(av_frame_get_buffer) X(av_frame_make_writable) X(av_frame_unref)            \
    X(av_log_set_callback) X(av_log_set_level) X(av_opt_set) X(av_opt_set_int)                                       \
    X(av_packet_alloc) X(av_packet_free) X(av_packet_get_side_data) X(av_packet_rescale_ts) X(av_packet_unref)       \
    X(av_read_frame) X(av_rescale_q) X(av_stream_get_side_data) X(av_stream_new_side_data) X(av_strerror)            \
    X(av_write_trailer)                                                                                              \
    X(avcodec_alloc_context3) X(avcodec_find_decoder) X(avcodec_find_decoder_by_name) X(avcodec_find_encoder)        \
    X(avcodec_find_encoder_by_name) X(avcodec_free_context) X(avcodec_open2) X(avcodec_parameters_from_context)      \
    X(avcodec_parameters_to_context) X(avcodec_receive_frame) X(avcodec_receive_packet) X(avcodec_send_frame)        \
    X(avcodec_send_packet)                                                                                           \
    X(avformat_alloc_context) X(avformat_alloc_output_context2) X(avformat_close_input) X(avformat_find_stream_info) \
    X(avformat_free_context) X(avformat_new_stream) X(avformat_open_input) X(avformat_write_header)                  \
    X(avio_closep) X(avio_open)                                                                                      \
    X(swr_alloc_set_opts2) X(swr_convert) X(swr_free) X(swr_get_out_samples) X(swr_init)                             \
    X(sws_freeContext) X(sws_getContext) X(sws_scale)                                                                \
    X(x264_param_default) X(x264_param_parse)

namespace lav {

// The module's table: one pointer per function above, of the function's own type.
struct Calls {
#define LAV_MEMBER(name) decltype(&::name) name;
    LAV_FUNCTIONS(LAV_MEMBER)
#undef LAV_MEMBER
};

// The table, loading the module on the first call; null when it cannot be loaded (logged once with the reason).
// Thread-safe.
const Calls* load();

// The loaded table; a process whose module is missing stops here with the reason (a broken install, as a missing
// shared library would be). Paths that can do without pictures and movies ask load() first.
const Calls& calls();

#define LAV_FORWARD(name)                                                                                            \
    template <class... Args>                                                                                         \
    inline decltype(auto) name(Args&&... args)                                                                       \
    {                                                                                                                \
        return calls().name(std::forward<Args>(args)...);                                                            \
    }
LAV_FUNCTIONS(LAV_FORWARD)
#undef LAV_FORWARD

} // namespace lav

// The module's entry: its table when SIZE is the size of the table this program was built with, else null.
extern "C" const lav::Calls* ol_lav_calls(std::size_t size);
