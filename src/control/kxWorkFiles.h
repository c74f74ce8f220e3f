// The files of one conversion: work names that never meet a file of the user's, the files this run created
// (the only ones it ever deletes), and the stamp that shows whether another program changed the source.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/kxFileSystem.h"

namespace kx {

/// The name of a work file: the name the user gave, which must be free, else the default name or, when that
/// is taken, the first free name beside it. Raises std::runtime_error (FileInTheWay) when the name is taken.
std::string ChooseWorkFileName(const std::string& given, const std::string& defaultName);

/// The files one run created.
class WorkFiles {
public:
    /// Creates the file empty, never over anything and never through a link; raises std::runtime_error
    /// (FileInTheWay) when something is at the name.
    void Create(const std::string& path);
    /// As Create; false when something is at the name.
    bool TryCreate(const std::string& path);
    /// Counts a file this run made in another way (a link) as its own.
    void Adopt(const std::string& path);
    /// The file is no longer this run's to delete: it became the result.
    void Release(const std::string& path);
    /// Deletes one file this run created.
    void Delete(const std::string& path);
    /// Deletes every file this run created and still owns; others are never touched.
    void DeleteAll();

private:
    std::vector<std::string> created_;
};

/// What shows whether another program changed a source: the file's size and modification, and for a
/// database the transaction counters of its header.
class SourceStamp {
public:
    static SourceStamp Take(const std::string& path);
    bool operator==(const SourceStamp&) const = default;

private:
    std::optional<fs::FileStamp> file_;
    std::array<std::uint32_t, 4> counters_{};
};

}  // namespace kx
