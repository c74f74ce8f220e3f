// What the verbose output of gbak (the tool or the backup and restore services) says: the records it wrote or
// restored per table, and the lines that are not its progress report.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kx {

/// Records per table name, as gbak names the tables.
using RecordCounts = std::map<std::string, std::int64_t>;

struct GbakOutput {
    RecordCounts Records;
    /// Lines that are not verbose progress: warnings, errors and notices, in order.
    std::vector<std::string> Notices;
};

/// Whether a line is one of gbak's verbose progress lines ("gbak:restoring table T", "gbak:   5 records
/// written"); anything else it says is a notice the user must see.
bool IsGbakProgressLine(const std::string& line);

/// Reads the lines of one verbose backup or restore; empty lines are left out, and a line that does not begin
/// with "gbak:" continues the message before it.
GbakOutput ReadGbakOutput(const std::vector<std::string>& lines);

/// Where a running verbose backup or restore is, from its lines as they come: the table whose data it moves
/// with its records so far ("T: 120000 records restored"), else its last step ("creating indexes").
class GbakProgress {
public:
    void Take(const std::string& line);
    /// Empty before the first progress line.
    const std::string& Current() const { return current_; }
    /// The tables whose data it has begun to move.
    int TablesStarted() const { return tablesStarted_; }
    /// Whether a restore has come to building its indices, which takes long on large tables.
    bool CreatingIndices() const { return creatingIndices_; }
    /// The indices the restore declared, and those it has begun to build since.
    int IndicesDeclared() const { return indicesDeclared_; }
    int IndicesStarted() const { return indicesStarted_; }

private:
    std::string table_;
    int tablesStarted_ = 0;
    bool creatingIndices_ = false;
    int indicesDeclared_ = 0;
    int indicesStarted_ = 0;
    std::string current_;
};

}  // namespace kx
