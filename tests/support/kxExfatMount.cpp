/*
 * Builds a throwaway exFAT mount from an image file, a loop device and the FUSE driver, and undoes
 * it in reverse order.
 */
#include "support/kxExfatMount.h"

#include <filesystem>

#include "base/kxText.h"
#include "support/kxTestSupport.h"

namespace kxtest {

// Each step returns early on failure, leaving mounted_ false, and loopDevice_ empty if losetup
// never succeeded, so the destructor undoes only what was done.
ExfatMount::ExfatMount(const std::string& directory, int megabytes) : directory_(directory) {
    std::error_code ignored;
    std::filesystem::create_directories(directory_, ignored);
    const std::string image = directory_ + ".img";
    WriteFile(image, "");
    // A size of 16 megabytes gives an image of 16 × 1024 × 1024 = 16777216 bytes.
    std::filesystem::resize_file(image, static_cast<std::uintmax_t>(megabytes) * 1024 * 1024);
    if (RunCommand({"/sbin/mkfs.exfat", image}).exitCode != 0) return;
    const CommandResult loop = RunCommand({"/sbin/losetup", "--find", "--show", image});
    if (loop.exitCode != 0) return;
    loopDevice_ = kx::Trim(loop.output);
    mounted_ = RunCommand({"/sbin/mount.exfat-fuse", loopDevice_, directory_}).exitCode == 0;
}

ExfatMount::~ExfatMount() {
    if (mounted_) RunCommand({"/bin/umount", directory_});
    if (!loopDevice_.empty()) RunCommand({"/sbin/losetup", "--detach", loopDevice_});
}

}  // namespace kxtest
