#include "pjmedia-av/av_calls.h"

#include "pjlib/log.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace lav {

namespace {
constexpr const char* THIS_FILE = "lav";
constexpr const char* kModuleFile = "libolav.so";

// The folders the module is looked for in: the build's modules folder (a path fixed at build time), then a
// "modules" folder beside the program. Nothing from outside the program chooses either.
std::vector<std::string> folders()
{
    std::vector<std::string> out{OL_MODULE_DIR};
    char exe[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        std::string path(exe, size_t(n));
        if (const size_t slash = path.rfind('/'); slash != std::string::npos)
            out.push_back(path.substr(0, slash) + "/modules");
    }
    return out;
}

const Calls* open_module()
{
    std::string reasons;
    for (const std::string& folder : folders()) {
        const std::string path = folder + "/" + kModuleFile;
        if (access(path.c_str(), F_OK) != 0)
            continue;
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            reasons += std::string(reasons.empty() ? "" : "; ") + dlerror();
            continue;
        }
        using Entry = const Calls* (*)(std::size_t);
        auto entry = reinterpret_cast<Entry>(dlsym(handle, "ol_lav_calls"));
        if (const Calls* table = entry ? entry(sizeof(Calls)) : nullptr)
            return table; // stays loaded for the life of the process
        reasons += std::string(reasons.empty() ? "" : "; ") + path + (entry ? ": a table of another build" : ": no entry");
        dlclose(handle);
    }
    PJ_LOG(1, (THIS_FILE, "cannot load %s from %s or a modules folder beside the program%s%s", kModuleFile,
               OL_MODULE_DIR, reasons.empty() ? "" : ": ", reasons.c_str()));
    return nullptr;
}
} // namespace

const Calls* load()
{
    static const Calls* const table = open_module();
    return table;
}

const Calls& calls()
{
    if (const Calls* table = load())
        return *table;
    std::fprintf(stderr, "FFmpeg's module %s is missing or broken (see the log); pictures and movies cannot go on\n",
                 kModuleFile);
    std::abort();
}

} // namespace lav
