#pragma once
// Uploaded pictures: the type an upload claims, and whether its bytes decode as that type (libpng, libjpeg),
// within kMaxPictureSide pixels a side and kMaxPicturePixels in all. The size is read from the picture's header
// before any pixel is decoded, and pixels are decoded a row at a time into one row's buffer.
#include <optional>
#include <string>

namespace devserver {

enum class PictureType { Png, Jpeg };

inline constexpr unsigned kMaxPictureSide = 8192;
// A 16-megapixel picture (4096 x 4096) is more than any camera photo the client sends.
inline constexpr unsigned long long kMaxPicturePixels = 4096ULL * 4096ULL;

// The type a part's content type claims ("image/png", "image/x-png", "image/jpeg", "image/pjpeg"), or nothing.
std::optional<PictureType> claimedPictureType(const std::string& contentType);
bool decodesAs(const std::string& bytes, PictureType type);
// The type the bytes decode as, whatever a part claims; nothing when they are no picture.
std::optional<PictureType> pictureTypeOf(const std::string& bytes);
const char* extensionOf(PictureType type);  // "png", "jpg"
const char* mimeTypeOf(PictureType type);   // "image/png", "image/jpeg"

} // namespace devserver
