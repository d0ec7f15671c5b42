// clone_paths.h: the folders and programs this support library was configured for.
#include "clone_paths.h"

namespace oltest {

// Each made once, on first use.
const std::string& sourceDir() { static const std::string v(OL_SOURCE_DIR); return v; }
const std::string& binaryDir() { static const std::string v(OL_BINARY_DIR); return v; }
const std::string& olcoreProgram() { static const std::string v(OL_OLCORE); return v; }
const std::string& olengineProgram() { static const std::string v(OL_OLENGINE); return v; }
const std::string& familyclientProgram() { static const std::string v(OL_FAMILYCLIENT); return v; }

} // namespace oltest
