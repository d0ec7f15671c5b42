/*
 * Checks the form, both names and the gzip header before touching the disk, then writes the file
 * under a temporary name and renames it to its final one. Any refusal or failure returns early
 * with its status and code; the default result means stored.
 */
#include "LogUpload.h"

#include <cctype>
#include <filesystem>
#include <fstream>

namespace devserver {

namespace {

bool safeName(const std::string& s, std::size_t max)
{
    // Refusing a leading dot rules out "." and ".." as well as hidden names; a slash fails the
    // character test below.
    if (s.empty() || s.size() > max || s[0] == '.')
        return false;
    for (unsigned char c : s)
        if (!(std::isalnum(c) || c == '.' || c == '_' || c == '-' || c == '+'))
            return false;
    return true;
}

} // namespace

LogUploadResult storeUploadedLog(const std::string& dataDir, const httplib::Request& req)
{
    if (!req.is_multipart_form_data() || !req.has_file("file"))
        return {400, "ERROR_LOG_FORM", "multipart form with a file part expected"};
    const auto file = req.get_file_value("file");
    // A missing "no" part and an empty one both end up in the folder "none".
    std::string number = req.has_file("no") ? req.get_file_value("no").content : std::string();
    if (number.empty())
        number = "none";
    const bool gzip = file.content.size() >= 2 && static_cast<unsigned char>(file.content[0]) == 0x1f &&
                      static_cast<unsigned char>(file.content[1]) == 0x8b;
    if (!safeName(number, 40) || !safeName(file.filename, 200) || !gzip)
        return {400, "ERROR_LOG_FILE", "bad number, file name or content"};
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(dataDir) / "logs" / number;
    std::error_code ec;
    // A failure here is not tested: the stream below then cannot open, which gives the 500.
    fs::create_directories(dir, ec);
    const fs::path tmp = dir / ("." + file.filename + ".part");
    {
        // The inner block closes the stream before the rename.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(file.content.data(), static_cast<std::streamsize>(file.content.size()));
        if (!out)
            return {500, "ERROR_LOG_STORE", "cannot store the file"};
    }
    fs::rename(tmp, dir / file.filename, ec);
    if (ec)
        return {500, "ERROR_LOG_STORE", "cannot store the file"};
    return {};
}

} // namespace devserver
