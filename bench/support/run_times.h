#pragma once
// Wall times of a benchmark's timed parts, summed by name, so that main can print a part beside its anchor
// from the same run once every benchmark has run.
#include <algorithm>
#include <map>
#include <string>
#include <utility>

namespace olbench {

inline std::map<std::string, std::pair<double, long>>& runTimes() // seconds and runs, by name
{
    static std::map<std::string, std::pair<double, long>> runs;
    return runs;
}

inline void record(const char* name, double seconds)
{
    auto& r = runTimes()[name];
    r.first += seconds;
    r.second += 1;
}

// Mean seconds of one run of NAME (0 when it never ran).
inline double perRun(const char* name)
{
    const auto& r = runTimes()[name];
    return r.first / double(std::max(1L, r.second));
}

} // namespace olbench
