#pragma once
// Uploaded pictures: the type an upload claims, and whether its bytes decode as that type (libpng, libjpeg),
// within kMaxPictureSide pixels a side.
#include <optional>
#include <string>

namespace devserver {

enum class PictureType { Png, Jpeg };

inline constexpr unsigned kMaxPictureSide = 8192;

// The type a part's content type claims ("image/png", "image/x-png", "image/jpeg", "image/pjpeg"), or nothing.
std::optional<PictureType> claimedPictureType(const std::string& contentType);
bool decodesAs(const std::string& bytes, PictureType type);
const char* extensionOf(PictureType type);  // "png", "jpg"
const char* mimeTypeOf(PictureType type);   // "image/png", "image/jpeg"

} // namespace devserver
