// The transaction inventory of a database file, read without any server: what each transaction became.
#pragma once

#include <string>

namespace kx {

/// Whether every transaction from the oldest interesting one to the last that started committed, as the
/// transaction inventory pages of a database file no server has open record it. Then no rolled back, dead or
/// limbo transaction left record versions behind, and what older versions committed work left, a backup
/// collects as it reads: a sweep has nothing to do. False where the file cannot tell: not a database of a
/// known layout, an inventory page missing (in a secondary file, say) or a chain of them that does not hold.
/// Throws std::runtime_error naming the file when it cannot be read.
bool EveryTransactionCommitted(const std::string& path);

}  // namespace kx
