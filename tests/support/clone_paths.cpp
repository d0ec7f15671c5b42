// clone_paths.h: the folders this support library was configured for.
#include "clone_paths.h"

namespace oltest {

const std::string& sourceDir()
{
    static const std::string dir(OL_SOURCE_DIR);
    return dir;
}

const std::string& binaryDir()
{
    static const std::string dir(OL_BINARY_DIR);
    return dir;
}

} // namespace oltest
