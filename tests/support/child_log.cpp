// ChildLog (child_process.h): a started program's output for a failure's message, as the last lines of each file
// with the path of a kept copy of the whole file.
#include "child_process.h"

#include <algorithm>
#include <system_error>

namespace oltest {

namespace {

// Where the whole file at PATH is kept: failed-logs/ in the working folder, named after the file's path (a later
// failure of the same program copies the file again over the earlier, shorter copy).
std::string keptCopy(const std::string& path)
{
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::current_path(ec) / "failed-logs";
    std::filesystem::create_directories(folder, ec);
    std::string name = std::filesystem::absolute(path, ec).string();
    std::replace(name.begin(), name.end(), '/', '_');
    const std::filesystem::path copy = folder / name.substr(name.find_first_not_of('_'));
    std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing, ec);
    return ec ? std::string("(not copied: ") + ec.message() + ")" : copy.string();
}

} // namespace

ChildLog::ChildLog(std::vector<std::string> paths) : paths_(std::move(paths))
{
    for (const std::string& p : paths_) {
        texts_.push_back(readTextFile(p));
        text_ += texts_.back();
    }
}

std::string ChildLog::tail(std::size_t lines) const
{
    std::string out;
    for (std::size_t i = 0; i < paths_.size(); ++i) {
        const std::string& text = texts_[i];
        if (text.empty()) {
            out += "\n--- " + paths_[i] + ": empty\n";
            continue;
        }
        const std::size_t total = std::size_t(std::count(text.begin(), text.end(), '\n')) + (text.back() == '\n' ? 0 : 1);
        // The start of the last `lines` lines: after the newline that ends the line before them.
        std::size_t start = 0;
        if (total > lines) {
            std::size_t newlines = 0;
            const std::size_t want = total - lines;
            for (std::size_t at = 0; at < text.size(); ++at)
                if (text[at] == '\n' && ++newlines == want) {
                    start = at + 1;
                    break;
                }
        }
        out += "\n--- " + paths_[i] + ": ";
        out += total > lines ? "its last " + std::to_string(lines) + " of " + std::to_string(total) + " lines"
                             : "all " + std::to_string(total) + " lines";
        out += "; the whole file: " + keptCopy(paths_[i]) + "\n";
        out += text.substr(start);
        if (text.back() != '\n')
            out += '\n';
    }
    return out;
}

std::ostream& operator<<(std::ostream& os, const ChildLog& log) { return os << log.tail(); }

} // namespace oltest
