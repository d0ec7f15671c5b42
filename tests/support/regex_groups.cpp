// regexGroups (child_process.h): the one place the test support compiles <regex>.
#include "child_process.h"

#include <regex>

namespace oltest {

std::vector<std::string> regexGroups(const std::string& text, const std::string& pattern)
{
    std::smatch m;
    if (!std::regex_search(text, m, std::regex(pattern)))
        return {};
    return std::vector<std::string>(m.begin(), m.end());
}

} // namespace oltest
