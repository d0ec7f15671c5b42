/*
 * Reads 16-bit PCM wave data into mono samples, converts them to another sampling rate with Speex,
 * and records mono samples to a file. Reading loads the whole file into memory and walks its
 * chunks until the samples are found. Recording goes the other way round: a 44-byte header with
 * empty size fields goes out first, the sample bytes are counted as they are written, and closing
 * fills in the sizes. A recording therefore has a correct header only after close() or the
 * destructor.
 */
#include "pjmedia-audiodev/wav.h"

#include <speex/speex_resampler.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace audiodev {

namespace {

// Only the top byte needs the cast: shifted by 24 as a plain int, a value of 0x80 or more would
// not fit.
uint32_t le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

void put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
void put16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

bool fail(std::string* error, const char* why)
{
    if (error) *error = why;
    return false;
}

} // namespace

// Writes to out only once every check has passed, so a failed parse leaves it as it was.
bool wav_parse(const uint8_t* data, size_t len, wav_data* out, std::string* error)
{
    if (len < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
        return fail(error, "not a RIFF WAVE file");
    size_t pos = 12;
    int channels = 0, rate = 0, bits = 0, format = 0;
    bool have_fmt = false;
    while (pos + 8 <= len) {
        const uint8_t* chunk = data + pos;
        uint32_t size = le32(chunk + 4);
        size_t body = pos + 8;
        // The loop condition guarantees body <= len, so this subtraction cannot wrap.
        size_t avail = len - body;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (size < 16 || avail < 16) return fail(error, "truncated fmt chunk");
            format = le16(data + body);
            channels = le16(data + body + 2);
            rate = int(le32(data + body + 4));
            bits = le16(data + body + 14);
            have_fmt = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // The samples cannot be interpreted without the format, so the order of the two chunks
            // matters.
            if (!have_fmt) return fail(error, "data chunk before fmt chunk");
            // 1 = PCM, 0xFFFE = extensible (taken as PCM when the sample size says 16 bits)
            if ((format != 1 && format != 0xFFFE) || bits != 16) return fail(error, "not 16-bit PCM");
            if (channels < 1 || channels > 2) return fail(error, "only mono or stereo");
            if (rate < 8000 || rate > 192000) return fail(error, "sampling rate out of range");
            size_t bytes = size < avail ? size : avail;  // a short last chunk is read as far as it goes
            // The division drops a partial last frame: 10 bytes of stereo give 2 frames and leave
            // 2 bytes unread.
            size_t frames = bytes / (2u * unsigned(channels));
            out->rate = rate;
            out->samples.resize(frames);
            for (size_t i = 0; i < frames; ++i) {
                const uint8_t* s = data + body + i * 2u * unsigned(channels);
                int v = int16_t(le16(s));
                // The sum is taken in int, so two samples of 32767 add up to 65534 and average to
                // 32767 without overflow.
                if (channels == 2) v = (v + int16_t(le16(s + 2))) / 2;
                out->samples[i] = int16_t(v);
            }
            return true;
        }
        // A chunk that claims more than is left ends the walk, which also keeps pos within the
        // data apart from the padding byte.
        if (size > avail) break;
        // Chunks start on even offsets, so a body of 5 bytes is followed by one padding byte.
        pos = body + size + (size & 1u);
    }
    return fail(error, "no data chunk");
}

bool wav_read_file(const std::string& path, wav_data* out, std::string* error)
{
    std::ifstream f(path, std::ios::binary);
    if (!f) return fail(error, "cannot open the file");
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    return wav_parse(bytes.data(), bytes.size(), out, error);
}

// Equal rates or empty input give back a copy; a resampler that cannot be created gives an empty
// vector.
std::vector<int16_t> wav_resample(const std::vector<int16_t>& in, int from_rate, int to_rate)
{
    if (from_rate == to_rate || in.empty()) return in;
    int err = 0;
    SpeexResamplerState* st = speex_resampler_init(1, spx_uint32_t(from_rate), spx_uint32_t(to_rate), 5, &err);
    if (!st) return {};
    // The expected length plus 64 samples of slack: 160 samples from 8000 to 16000 get room for
    // 384.
    std::vector<int16_t> out(size_t(double(in.size()) * to_rate / from_rate) + 64);
    spx_uint32_t in_len = spx_uint32_t(in.size());
    spx_uint32_t out_len = spx_uint32_t(out.size());
    speex_resampler_process_int(st, 0, in.data(), &in_len, out.data(), &out_len);
    speex_resampler_destroy(st);
    // Speex has replaced out_len with the number of samples it produced, so the unused room is cut
    // off here.
    out.resize(out_len);
    return out;
}

wav_writer::~wav_writer() { close(); }

bool wav_writer::open(const std::string& path, int rate)
{
    // Finishes a recording that is still open, so its sizes are filled in before file_ is
    // replaced.
    close();
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) return false;
    uint8_t h[44] = {};
    std::memcpy(h, "RIFF", 4);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, 1);
    put16(h + 22, 1);
    put32(h + 24, uint32_t(rate));
    put32(h + 28, uint32_t(rate) * 2);
    put16(h + 32, 2);
    put16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    data_bytes_ = 0;
    return std::fwrite(h, 1, sizeof h, file_) == sizeof h;
}

void wav_writer::write(const int16_t* samples, size_t count)
{
    if (!file_) return;
    // Samples are converted in blocks of 480, so 1000 samples go out as 480, 480 and 40.
    uint8_t buf[2 * 480];
    while (count > 0) {
        size_t n = count < 480 ? count : 480;
        for (size_t i = 0; i < n; ++i) put16(buf + 2 * i, uint16_t(samples[i]));
        std::fwrite(buf, 2, n, file_);
        data_bytes_ += uint32_t(2 * n);
        samples += n;
        count -= n;
    }
}

void wav_writer::close()
{
    if (!file_) return;
    uint8_t v[4];
    // The RIFF size leaves out its own first 8 bytes, hence 44 - 8 = 36: with 320 bytes of
    // samples, 356 goes to offset 4 and 320 to offset 40.
    put32(v, 36 + data_bytes_);
    std::fseek(file_, 4, SEEK_SET);
    std::fwrite(v, 1, 4, file_);
    put32(v, data_bytes_);
    std::fseek(file_, 40, SEEK_SET);
    std::fwrite(v, 1, 4, file_);
    std::fclose(file_);
    file_ = nullptr;
}

} // namespace audiodev
