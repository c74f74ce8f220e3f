// The names of the work table in which views and computed fields travel through the backup and restore, with
// the generator and trigger that number its rows: the engine makes and drops them, the metadata pass fills
// and empties the table, and the inventory leaves all three out.
#pragma once

namespace kx::worktable {

inline constexpr const char* kTable = "CNV$DATA";
inline constexpr const char* kGenerator = "CNV$G_ID";
inline constexpr const char* kTrigger = "CNV$BI_DATA";

}  // namespace kx::worktable
