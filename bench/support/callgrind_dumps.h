#pragma once
// Instructions counted under callgrind between CALLGRIND_ZERO_STATS and CALLGRIND_DUMP_STATS_AT(trigger): read
// back from this process's dump files in the current folder (callgrind's default names, callgrind.out.PID.N).
// A figure that does not move with the machine's load or the price of a thread's wake.
#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace olbench {

// The instructions of the dump written for TRIGGER; 0 when none is found.
inline double dumpedInstructions(const std::string& trigger)
{
    const std::string prefix = "callgrind.out." + std::to_string(::getpid()) + ".";
    double found = 0;
    DIR* dir = ::opendir(".");
    if (!dir)
        return 0;
    while (dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        std::ifstream in(name);
        bool ours = false;
        double total = 0;
        for (std::string line; std::getline(in, line);) {
            if (line == "desc: Trigger: Client Request: " + trigger)
                ours = true;
            // "summary:" heads the file, "totals:" ends it; the first event is instructions (Ir)
            for (const char* key : {"summary: ", "totals: "})
                if (line.compare(0, std::strlen(key), key) == 0)
                    total = std::strtod(line.c_str() + std::strlen(key), nullptr);
        }
        if (ours)
            found = total;
    }
    ::closedir(dir);
    return found;
}

} // namespace olbench
