#pragma once
// YUV4MPEG2 files of 4:2:0 pictures: a reader (header "YUV4MPEG2" with W, H, F and an optional C420*
// colour space; every picture "FRAME" plus its parameters, then width x height x 3/2 bytes) and a writer.
// Files that are not 4:2:0, have odd or absurd sizes (above 4096) or end inside a picture give a clear
// error and no picture.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class pjmedia_y4m_reader {
public:
    // false with error() set when the file cannot be read or its header is not one this reader takes.
    bool open(const std::string& path);
    // Reads the next picture into out; false at the end or on a damaged picture (error() then says which).
    bool next(std::vector<std::uint8_t>& out);
    // Parses a header line (without its line feed); false with error() set.
    bool parse_header(const std::string& line);
    void rewind();
    unsigned width() const { return w_; }
    unsigned height() const { return h_; }
    unsigned fps_num() const { return fps_num_; }
    unsigned fps_den() const { return fps_den_; }
    const std::string& error() const { return error_; }
    ~pjmedia_y4m_reader();

private:
    std::FILE* f_ = nullptr;
    long data_start_ = 0;
    unsigned w_ = 0, h_ = 0, fps_num_ = 20, fps_den_ = 1;
    std::string error_;
};

class pjmedia_y4m_writer {
public:
    bool open(const std::string& path, unsigned w, unsigned h, unsigned fps_num, unsigned fps_den);
    // One picture of the file's size (w x h x 3/2 bytes); false when it has another size or cannot be written.
    bool write(const std::uint8_t* i420, std::size_t len);
    void close();
    ~pjmedia_y4m_writer() { close(); }

private:
    std::FILE* f_ = nullptr;
    unsigned w_ = 0, h_ = 0;
};
