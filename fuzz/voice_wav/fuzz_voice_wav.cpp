// Arbitrary bytes as a WAV file, read and resampled to the devices' rate.
#include <pjmedia-audiodev/audiodev.h>
#include <pjmedia-audiodev/wav.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    audiodev::wav_data wav;
    std::string error;
    if (audiodev::wav_parse(data, size, &wav, &error) && wav.samples.size() < 200000)
        (void)audiodev::wav_resample(wav.samples, wav.rate, audiodev::kRate);
    return 0;
}
