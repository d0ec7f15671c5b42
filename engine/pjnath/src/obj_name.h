#pragma once
// The name an object of the library logs under: the caller's, or a prefix and its address.
#include <cstdio>
#include <string>

namespace pjnath_detail {
inline std::string obj_name(const char* name, const char* prefix, const void* obj)
{
    if (name)
        return name;
    char buf[40];
    std::snprintf(buf, sizeof buf, "%s%p", prefix, obj);
    return buf;
}
} // namespace pjnath_detail
