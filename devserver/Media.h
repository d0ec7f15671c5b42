#pragma once
// Uploaded voice messages and movies: whether their bytes are what the client records. A voice message is an
// AMR-NB file ("#!AMR\n", then whole storage-format frames); a movie is an ISO media file as the client writes it
// (MP4 from its export, QuickTime from its camera): top-level boxes that fill the file exactly, one of them
// "moov", the first "ftyp" (or, for QuickTime without one, a box QuickTime starts with).
#include <string>

namespace devserver {

bool isAmrAudio(const std::string& bytes);
bool isMovie(const std::string& bytes);

} // namespace devserver
