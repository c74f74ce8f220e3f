#include "support/kxTmpfsMount.h"

#include <filesystem>

#include "support/kxTestSupport.h"

namespace kxtest {
namespace {

bool Run(const std::vector<std::string>& arguments) { return RunCommand(arguments).exitCode == 0; }

}  // namespace

TmpfsMount::TmpfsMount(const std::string& directory, const std::string& size) : directory_(directory) {
    std::error_code ignored;
    std::filesystem::create_directories(directory_, ignored);
    mounted_ = Run({"/bin/mount", "-t", "tmpfs", "-o", "size=" + size, "tmpfs", directory_});
}

TmpfsMount::~TmpfsMount() {
    if (mounted_) Run({"/bin/umount", directory_});
}

bool TmpfsMount::MakeReadOnly() { return mounted_ && Run({"/bin/mount", "-o", "remount,ro", directory_}); }

}  // namespace kxtest
