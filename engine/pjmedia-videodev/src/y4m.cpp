/*
 * Reads and writes raw 4:2:0 video as YUV4MPEG2 files: one text header line, then for each picture
 * a FRAME line and its planes. The reader's open() parses the header and notes where the pictures
 * begin; next() then takes one picture per call, and rewind() returns to the first. Pictures carry
 * no length, so both sides derive it from the header's width and height.
 */
#include "pjmedia-videodev/y4m.h"

#include <cstdlib>
#include <sstream>

namespace {
constexpr unsigned kMaxSide = 4096;

// Succeeds only when a newline ends the line within max characters; text cut off by the end of the
// file counts as no line.
bool read_line(std::FILE* f, std::string& line, std::size_t max)
{
    line.clear();
    for (int c; (c = std::fgetc(f)) != EOF;) {
        if (c == '\n')
            return true;
        if (line.size() >= max)
            return false;
        line.push_back(char(c));
    }
    return false;
}

bool to_uint(const std::string& s, unsigned* out)
{
    // Nine digits at most keep the value at or below 999999999, so the sum below cannot overflow
    // 32 bits.
    if (s.empty() || s.size() > 9)
        return false;
    unsigned v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + unsigned(c - '0');
    }
    *out = v;
    return true;
}
} // namespace

pjmedia_y4m_reader::~pjmedia_y4m_reader()
{
    if (f_)
        std::fclose(f_);
}

bool pjmedia_y4m_reader::parse_header(const std::string& line)
{
    std::istringstream in(line);
    std::string tok;
    if (!(in >> tok) || tok != "YUV4MPEG2") {
        error_ = "not a YUV4MPEG2 file";
        return false;
    }
    w_ = h_ = 0;
    // Rate used when the header has no F tag; other tags not tested below are skipped.
    fps_num_ = 20, fps_den_ = 1;
    while (in >> tok) {
        const char tag = tok[0];
        const std::string val = tok.substr(1);
        if (tag == 'W' && !to_uint(val, &w_)) {
            error_ = "bad width";
            return false;
        }
        if (tag == 'H' && !to_uint(val, &h_)) {
            error_ = "bad height";
            return false;
        }
        if (tag == 'F') {
            const auto colon = val.find(':');
            unsigned n = 0, d = 0;
            if (colon == std::string::npos || !to_uint(val.substr(0, colon), &n) || !to_uint(val.substr(colon + 1), &d) ||
                n == 0 || d == 0) {
                error_ = "bad frame rate";
                return false;
            }
            fps_num_ = n, fps_den_ = d;
        }
        if (tag == 'C' && val.rfind("420", 0) != 0) {
            error_ = "only 4:2:0 pictures are read";
            return false;
        }
    }
    // Even sides let the half-size chroma planes cover the picture exactly.
    if (w_ == 0 || h_ == 0 || w_ > kMaxSide || h_ > kMaxSide || w_ % 2 || h_ % 2) {
        error_ = "picture size missing, odd or too large";
        return false;
    }
    return true;
}

bool pjmedia_y4m_reader::open(const std::string& path)
{
    f_ = std::fopen(path.c_str(), "rb");
    if (!f_) {
        error_ = "cannot open " + path;
        return false;
    }
    std::string line;
    if (!read_line(f_, line, 1024)) {
        error_ = "no header line";
        return false;
    }
    if (!parse_header(line))
        return false;
    data_start_ = std::ftell(f_);
    return true;
}

void pjmedia_y4m_reader::rewind()
{
    if (f_)
        std::fseek(f_, data_start_, SEEK_SET);
}

// At the end of the file this returns false and leaves error_ alone; a wrong FRAME line or a short
// picture sets it.
bool pjmedia_y4m_reader::next(std::vector<std::uint8_t>& out)
{
    if (!f_)
        return false;
    std::string line;
    if (!read_line(f_, line, 1024))
        return false;  // the end
    // Only the prefix is compared, so parameters after FRAME are accepted.
    if (line.rfind("FRAME", 0) != 0) {
        error_ = "picture without its FRAME line";
        return false;
    }
    // Full-size luma plus two quarter-size chroma planes: 640x480 gives 307200 + 2 * 76800 =
    // 460800 bytes.
    const std::size_t n = std::size_t{w_} * h_ * 3 / 2;
    out.resize(n);
    if (std::fread(out.data(), 1, n, f_) != n) {
        error_ = "the file ends inside a picture";
        return false;
    }
    return true;
}

bool pjmedia_y4m_writer::open(const std::string& path, unsigned w, unsigned h, unsigned fps_num, unsigned fps_den)
{
    // Releases the file of an earlier open() before f_ is overwritten.
    close();
    f_ = std::fopen(path.c_str(), "wb");
    if (!f_)
        return false;
    w_ = w, h_ = h;
    std::fprintf(f_, "YUV4MPEG2 W%u H%u F%u:%u Ip A1:1 C420jpeg\n", w, h, fps_num, fps_den);
    return true;
}

bool pjmedia_y4m_writer::write(const std::uint8_t* i420, std::size_t len)
{
    // A picture of another length would shift every later FRAME line away from where a reader
    // expects it.
    if (!f_ || len != std::size_t{w_} * h_ * 3 / 2)
        return false;
    std::fputs("FRAME\n", f_);
    const bool ok = std::fwrite(i420, 1, len, f_) == len;
    std::fflush(f_);
    return ok;
}

void pjmedia_y4m_writer::close()
{
    if (f_)
        std::fclose(f_);
    // Makes a repeated close() harmless and later write() calls fail.
    f_ = nullptr;
}
