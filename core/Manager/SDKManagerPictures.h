#pragma once
// The engine's picture helpers that the camera stand-ins use, through the bridge so that no layer above the core
// sees an engine header: the synthetic test pattern (its picture number drawn as a block code) and a reader of
// YUV4MPEG2 files of 4:2:0 pictures.
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace SDKManagerPictures {

// Fills an I420 picture of width x height (even sizes) with the synthetic pattern of picture n.
void fillSyntheticPicture(unsigned n, unsigned width, unsigned height, std::uint8_t* i420);

// Reads the pictures of a YUV4MPEG2 file in order; a file that is not 4:2:0, has odd or absurd sizes or ends
// inside a picture gives a clear error and no picture.
class Y4MReader {
public:
    Y4MReader();
    ~Y4MReader();
    Y4MReader(const Y4MReader&) = delete;
    Y4MReader& operator=(const Y4MReader&) = delete;
    // false with error() set when the file cannot be read or its header is not one the reader takes.
    bool open(const QString& path);
    // The next picture into out; false at the end or on a damaged picture.
    bool next(std::vector<std::uint8_t>& out);
    void rewind();
    unsigned width() const;
    unsigned height() const;
    QString error() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace SDKManagerPictures
