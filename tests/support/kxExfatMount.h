// A small exFAT file system mounted for one test, so a file system without hard links is real: an image on a
// loop device, through FUSE. Needs root and Debian's exfat-fuse and exfatprogs.
#pragma once

#include <string>

namespace kxtest {

class ExfatMount {
public:
    /// Mounts an exFAT file system of `megabytes` on the directory, creating it when missing; its image lies
    /// beside the directory.
    ExfatMount(const std::string& directory, int megabytes);
    /// Unmounts when mounted, and frees the loop device.
    ~ExfatMount();
    ExfatMount(const ExfatMount&) = delete;
    ExfatMount& operator=(const ExfatMount&) = delete;

    /// Whether the mount succeeded; tests skip themselves when it did not.
    bool Mounted() const { return mounted_; }

private:
    std::string directory_;
    std::string loopDevice_;
    bool mounted_ = false;
};

}  // namespace kxtest
