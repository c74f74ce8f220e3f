// What a conversion must bring back of a database's metadata, read as lines that compare as a whole. Shared
// by the tests and the metadata benchmark, so it needs nothing of the test framework.
#pragma once

#include <string>
#include <vector>

#include "firebird/kxFbConnection.h"

namespace kxtest {

/// Sources of procedures, triggers, views and computed fields (trimmed), privileges and the column order, a
/// line each; the conversion's own work objects (CNV$) are left out.
extern const std::vector<std::string> kSnapshotQueries;

/// The lines of every snapshot query on the open connection, sorted.
std::vector<std::string> MetadataSnapshot(kx::fb::Connection& connection);

}  // namespace kxtest
