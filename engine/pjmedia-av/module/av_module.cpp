// The module behind lav::: the one library of ours that links FFmpeg and libx264, loaded on first use.
#include "pjmedia-av/av_calls.h"

namespace {
const lav::Calls g_calls = {
#define LAV_ADDRESS(name) &::name,
    LAV_FUNCTIONS(LAV_ADDRESS)
#undef LAV_ADDRESS
};
} // namespace

extern "C" __attribute__((visibility("default"))) const lav::Calls* ol_lav_calls(std::size_t size)
{
    return size == sizeof(lav::Calls) ? &g_calls : nullptr;
}
