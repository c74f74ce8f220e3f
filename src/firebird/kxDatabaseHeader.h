// What the first bytes of a file tell about it, read without any server: the header page of a database
// (page size, on-disk structure, dialect, state) or the format version of a gbak backup.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kx {

struct DatabaseHeader {
    int pageSize = 0;
    int odsMajor = 0;
    int odsMinor = 0;
    /// Written by Firebird since 2.0; a major of 11 or more without it is InterBase.
    bool firebird = false;
    /// 1 or 3; 0 when the structure is too new to tell.
    int dialect = 0;
    /// The raw header flags; their meaning depends on the structure.
    std::uint16_t flags = 0;
    bool readOnly = false;
    bool forcedWrites = false;
    /// Shut down, or left unfinished by a restore that failed.
    bool shutdown = false;
    /// The transaction counters and the number of the last attachment: every use of the database moves one.
    std::uint32_t oldestTransaction = 0;
    std::uint32_t oldestActive = 0;
    std::uint32_t nextTransaction = 0;
    std::uint32_t attachmentId = 0;
    /// The page cache the database asks for (gfix -buffers); 0 leaves it to the server.
    std::uint32_t pageBuffers = 0;
    /// The first pointer page of RDB$PAGES, where an engine starts to find every other page.
    std::uint32_t pagesPage = 0;
    /// The next header page; 0 when there is none.
    std::uint32_t nextHeaderPage = 0;
};

/// Bytes read from the start of a file: enough for both kinds of header.
constexpr std::size_t kHeaderProbeSize = 1024;

/// The header page of a database of ODS 8 (InterBase 4) or later, from a file's first bytes; nullopt when
/// they are not a database header.
std::optional<DatabaseHeader> ParseDatabaseHeader(std::string_view bytes);
/// What in the header of a database file of `fileSize` bytes no engine can rely on: a page number beyond the
/// file, transaction counters past the next transaction; nullopt when it is plausible. An engine that trusts
/// such a header may crash before it can report anything.
std::optional<std::string> ImplausibleHeaderField(const DatabaseHeader& header, std::uint64_t fileSize);

/// The format version of a gbak backup (6 InterBase 6 and Firebird 1.x ... 10 Firebird 3.0), from a file's
/// first bytes; nullopt when they do not start a backup.
std::optional<int> ParseBackupFormat(std::string_view bytes);
/// The page size of the database a gbak backup was made of; nullopt when the first bytes do not hold it.
std::optional<int> ParseBackupPageSize(std::string_view bytes);

/// The file's first bytes (fewer when it is shorter); throws std::runtime_error naming the file when it
/// cannot be read.
std::string ReadFileStart(const std::string& path, std::size_t size = kHeaderProbeSize);
std::optional<DatabaseHeader> ReadDatabaseHeader(const std::string& path);
std::optional<int> ReadBackupFormat(const std::string& path);
std::optional<int> ReadBackupPageSize(const std::string& path);

/// Sets or clears the forced-writes flag in the header page of a database file no server has open. Done only
/// where no page checksum guards the header (Firebird writes a fixed one before ODS 12 and none since;
/// InterBase 4 computes real ones); true when the flag is changed. Throws std::runtime_error naming the file
/// when it cannot be written.
bool ChangeForcedWrites(const std::string& path, bool forced);

}  // namespace kx
