#include "support/kxTmpfsMount.h"

#include <cstdlib>
#include <filesystem>

namespace kxtest {
namespace {

bool Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

}  // namespace

TmpfsMount::TmpfsMount(const std::string& directory, const std::string& size) : directory_(directory) {
    std::error_code ignored;
    std::filesystem::create_directories(directory_, ignored);
    mounted_ = Run("mount -t tmpfs -o size=" + size + " tmpfs '" + directory_ + "'");
}

TmpfsMount::~TmpfsMount() {
    if (mounted_) Run("umount '" + directory_ + "'");
}

bool TmpfsMount::MakeReadOnly() { return mounted_ && Run("mount -o remount,ro '" + directory_ + "'"); }

}  // namespace kxtest
