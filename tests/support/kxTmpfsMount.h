// A small tmpfs mounted for one test, so a full or read-only file system is real. Needs root.
#pragma once

#include <string>

namespace kxtest {

class TmpfsMount {
public:
    /// Mounts a tmpfs of `size` (as mount(8) takes it, "2m") on the directory, creating it when missing.
    TmpfsMount(const std::string& directory, const std::string& size);
    /// Unmounts when mounted.
    ~TmpfsMount();
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    /// Whether the mount succeeded; tests skip themselves when it did not.
    bool Mounted() const { return mounted_; }
    /// Remounts read-only; false when that failed.
    bool MakeReadOnly();

private:
    std::string directory_;
    bool mounted_ = false;
};

}  // namespace kxtest
