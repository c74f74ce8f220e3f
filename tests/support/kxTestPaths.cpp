// Where the checkout, its build and the shared fixtures and kits are. The only file that the checkout's paths
// are compiled into: every other one is the same in any clone, for the compiler cache.
#include <string>

#include "support/kxTestSupport.h"

namespace kxtest {

std::string SourcePath(const std::string& relative) { return MORVANE_SOURCE_DIR "/" + relative; }

std::string BuiltProgramDirectory() { return MORVANE_BINARY_DIR; }

std::string FixturePath(const std::string& relative) { return MORVANE_SHARED_DIR "/fixtures/" + relative; }

std::string SharedKitPath(const std::string& relative) { return MORVANE_SHARED_DIR "/kits/" + relative; }

}  // namespace kxtest
