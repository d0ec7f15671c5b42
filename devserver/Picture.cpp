/*
 * Finds out what a picture is by decoding it with libpng or libjpeg and throwing the pixels away.
 * decodesAs picks one decoder, pictureTypeOf tries both, and claimedPictureType looks only at the
 * content type's text. Both decoders check the dimensions before they allocate a row, and both
 * leave a library error by a jump back to their setjmp, where they release what was made.
 */
#include "Picture.h"

#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cctype>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace devserver {

namespace {

bool withinLimits(unsigned long long width, unsigned long long height)
{
    // With both sides at most 8192 the product cannot overflow. 8192 x 2048 is exactly the pixel
    // limit and passes; 8192 x 2049 does not.
    return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
           width * height <= kMaxPicturePixels;
}

struct PngSource {
    const std::string* bytes;
    std::size_t at;
};

void pngRead(png_structp png, png_bytep out, png_size_t count)
{
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    // The position never exceeds the size, so this subtraction cannot wrap.
    if (source->bytes->size() - source->at < count)
        png_error(png, "the stream ends early");
    std::memcpy(out, source->bytes->data() + source->at, count);
    source->at += count;
}

// libpng requires that an error handler does not return, hence the jump; the message is dropped.
[[noreturn]] void pngFail(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void pngQuiet(png_structp, png_const_charp) {}

// libpng reports errors by a jump out of the failing call; nothing with a destructor lives across it. Every row of
// every pass is decoded (into one row), so that a broken stream anywhere is found.
bool pngDecodes(const std::string& bytes)
{
    if (bytes.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8) != 0)
        return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngFail, pngQuiet);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    // Reading starts at 0 because the signature test above consumed nothing and png_read_info
    // expects the signature itself.
    PngSource source{&bytes, 0};
    // Volatile because it changes after setjmp and is read after the jump; otherwise its value
    // there would be indeterminate.
    png_bytep volatile row = nullptr;
    // A missing info struct shares the cleanup with a decoding error. Calls that can raise an
    // error belong after this point, where the jump target is set.
    if (!info || setjmp(png_jmpbuf(png))) {
        if (row)
            png_free(png, row);
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return false;
    }
    png_set_read_fn(png, &source, pngRead);
    // libpng now refuses an overlong side by itself while reading the header; the pixel total is
    // left to withinLimits.
    png_set_user_limits(png, kMaxPictureSide, kMaxPictureSide);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    if (!withinLimits(width, height))
        png_error(png, "too many pixels");
    // Gives 7 for an interlaced picture and 1 otherwise. It must come before png_read_update_info,
    // which settles the row size used for the allocation.
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    row = static_cast<png_bytep>(png_malloc(png, png_get_rowbytes(png, info)));
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y)
            png_read_row(png, row, nullptr);
    // Reads the chunks after the pixels up to the end marker, so damage there fails the picture as
    // well.
    png_read_end(png, nullptr);
    png_free(png, row);
    row = nullptr;
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

struct JpegError {
    // Must stay the first member: jpegFail gets a pointer to it and casts that to the whole
    // JpegError to reach the jump buffer.
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

[[noreturn]] void jpegFail(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

void jpegQuiet(j_common_ptr, int) {}

// libjpeg reports errors by a jump out of the failing call; nothing with a destructor lives across it.
bool jpegDecodes(const std::string& bytes)
{
    // Zeroed so that, if creation itself fails, jpeg_destroy_decompress finds no memory manager
    // and has nothing to release.
    jpeg_decompress_struct info{};
    JpegError error{};
    // The error manager and the jump target must be in place before jpeg_create_decompress, which
    // can already report an error.
    info.err = jpeg_std_error(&error.mgr);
    error.mgr.error_exit = jpegFail;
    error.mgr.emit_message = jpegQuiet;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || !withinLimits(info.image_width, info.image_height)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    // The output format has to be chosen between reading the header and starting. Gray needs one
    // byte a pixel, enough for pixels nobody keeps.
    info.out_color_space = JCS_GRAYSCALE;
    jpeg_start_decompress(&info);
    // The row comes from the library's image pool and is released with it, so no path here frees
    // it.
    JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                    info.output_width * static_cast<JDIMENSION>(info.output_components), 1);
    while (info.output_scanline < info.output_height)
        jpeg_read_scanlines(&info, row, 1);
    // A stream that ends early is padded by the library with a warning: it does not decode as it claims.
    const bool whole = error.mgr.num_warnings == 0;
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return whole;
}

} // namespace

std::optional<PictureType> claimedPictureType(const std::string& contentType)
{
    // Without a semicolon find gives npos and the whole text is kept. "Image/JPEG ; q=1" becomes
    // "image/jpeg" after the two steps below.
    std::string type = contentType.substr(0, contentType.find(';'));
    std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::tolower(c); });
    type.erase(std::remove_if(type.begin(), type.end(), [](unsigned char c) { return std::isspace(c); }), type.end());
    if (type == "image/png" || type == "image/x-png")
        return PictureType::Png;
    if (type == "image/jpeg" || type == "image/pjpeg" || type == "image/jpg")
        return PictureType::Jpeg;
    return std::nullopt;
}

bool decodesAs(const std::string& bytes, PictureType type)
{
    return type == PictureType::Png ? pngDecodes(bytes) : jpegDecodes(bytes);
}

std::optional<PictureType> pictureTypeOf(const std::string& bytes)
{
    // PNG goes first, and other bytes cost it no more than a signature comparison.
    for (const auto type : {PictureType::Png, PictureType::Jpeg})
        if (decodesAs(bytes, type))
            return type;
    return std::nullopt;
}

const char* extensionOf(PictureType type) { return type == PictureType::Png ? "png" : "jpg"; }

const char* mimeTypeOf(PictureType type) { return type == PictureType::Png ? "image/png" : "image/jpeg"; }

} // namespace devserver
