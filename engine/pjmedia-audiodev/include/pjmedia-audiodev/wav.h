#pragma once
// 16-bit PCM WAV files: a reader that takes any rate and one or two channels (down-mixed to mono), and a
// writer of mono files. A file that is not such a WAV file is refused with a reason; nothing is read past
// its end.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace audiodev {

struct wav_data {
    int rate = 0;
    std::vector<int16_t> samples;  // mono
};

// Reads a WAV image held in memory. Returns false with a reason in *error for anything but 16-bit PCM with
// one or two channels.
bool wav_parse(const uint8_t* data, size_t len, wav_data* out, std::string* error);
bool wav_read_file(const std::string& path, wav_data* out, std::string* error);

// Converts mono samples from one rate to another (speexdsp resampler, quality 5).
std::vector<int16_t> wav_resample(const std::vector<int16_t>& in, int from_rate, int to_rate);

// A mono 16-bit WAV file being written; the header's sizes are fixed when it is closed.
class wav_writer {
public:
    wav_writer() = default;
    ~wav_writer();
    wav_writer(const wav_writer&) = delete;
    wav_writer& operator=(const wav_writer&) = delete;

    bool open(const std::string& path, int rate);
    void write(const int16_t* samples, size_t count);
    void close();
    bool is_open() const { return file_ != nullptr; }

private:
    std::FILE* file_ = nullptr;
    uint32_t data_bytes_ = 0;
};

} // namespace audiodev
