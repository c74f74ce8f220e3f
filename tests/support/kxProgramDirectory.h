// A scratch program directory: the helper's program directory points at a fresh temporary directory for the
// lifetime of the object, so kits, "Data" and "DefData" can be laid out per test.
#pragma once

#include "engine/kxMorvaneHelper_unit.h"
#include "support/kxTestSupport.h"

namespace kxtest {

class ScopedProgramDirectory {
public:
    ScopedProgramDirectory() { TkxFileSystemHelper::SetProgramDirectory(dir_.Path()); }
    ~ScopedProgramDirectory() { TkxFileSystemHelper::SetProgramDirectory(""); }
    ScopedProgramDirectory(const ScopedProgramDirectory&) = delete;
    ScopedProgramDirectory& operator=(const ScopedProgramDirectory&) = delete;

    /// The directory, with a trailing separator.
    const std::string& Path() const { return dir_.Path(); }
    /// Path() + relative name.
    std::string File(const std::string& name) const { return dir_.File(name); }

private:
    TempDir dir_;
};

}  // namespace kxtest
