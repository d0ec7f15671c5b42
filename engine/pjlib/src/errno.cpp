#include "pj/errno.h"

#include <cstring>

std::string pj_strerror(pj_status_t status)
{
    if (status == PJ_SUCCESS)
        return "Success";
    if (status >= PJ_ERRNO_START_SYS && status < PJ_ERRNO_START_SYS + PJ_ERRNO_SPACE_SIZE)
        return std::strerror(status - PJ_ERRNO_START_SYS);
    return "Unknown error " + std::to_string(status);
}
