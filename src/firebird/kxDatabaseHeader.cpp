/*
 * Reads a database header page, or the start of a gbak backup, from raw bytes without any server.
 * ParseDatabaseHeader checks the page type, page size and major version first, then picks field
 * offsets for that version through ReadFlags and ReadCounters. ImplausibleHeaderField tests the
 * parsed result against the file's size. The backup parsers check the fixed opening bytes before
 * walking any attributes. The Read functions pass them the file's first kHeaderProbeSize bytes,
 * and ChangeForcedWrites rewrites only the two flag bytes in place, after the same parse.
 */
#include "firebird/kxDatabaseHeader.h"

#include <stdexcept>
#include <utility>

#include "platform/kxFileSystem.h"

namespace kx {
namespace {

// Offsets in the header page (page 0); numbers are in the creating machine's byte order, little-endian here.
constexpr std::size_t kPageTypeOffset = 0;
// Checked only for structures before 12, where it must equal kFixedChecksum before the flags may
// be rewritten.
constexpr std::size_t kChecksumOffset = 2;  // before ODS 12
constexpr std::size_t kPageSizeOffset = 16;
constexpr std::size_t kOdsVersionOffset = 18;
// Offset 20 holds the minor version from ODS 14 on, but the RDB$PAGES page number before that, so
// the major version decides which one is read.
constexpr std::size_t kOdsMinorOffsetNew = 20;  // ODS 14 and later
constexpr std::size_t kPagesPageOffset = 20;    // up to ODS 13
constexpr std::size_t kNextHeaderPageOffset = 24;
constexpr std::size_t kOldestTransactionOffset = 28;
constexpr std::size_t kOldestActiveOffset = 32;
constexpr std::size_t kNextTransactionOffset = 36;
constexpr std::size_t kFlagsOffset = 42;
constexpr std::size_t kAttachmentIdOffset = 52;
constexpr std::size_t kOdsMinorOffsetOld = 62;    // up to ODS 11
constexpr std::size_t kOdsMinorOffsetOds12 = 64;  // ODS 12 and 13
constexpr std::size_t kPageBuffersOffset = 68;    // up to ODS 13
// Every offset read below ends at or before this size, so a header at least this long needs no
// further bounds checks.
constexpr std::size_t kHeaderMinimum = 72;

constexpr char kHeaderPageType = 1;
constexpr std::uint32_t kFixedChecksum = 12345;
// The top bit of the version word marks Firebird, and the remaining bits are the major version.
constexpr std::uint16_t kFirebirdFlag = 0x8000;
constexpr int kOldestMajor = 8;

constexpr std::uint16_t kForcedWrites = 0x02;
// Any bit of this mask set in the flags makes shutdown true.
constexpr std::uint16_t kShutdownMask = 0x1080;
// Dialect 3 and read-only moved to other bits with ODS 12, so ReadFlags picks the pair by major
// version.
constexpr std::uint16_t kDialect3Old = 0x100;
constexpr std::uint16_t kReadOnlyOld = 0x200;
constexpr std::uint16_t kDialect3Ods12 = 0x10;
constexpr std::uint16_t kReadOnlyOds12 = 0x20;

// A gbak backup starts with its first record (0) and the attribute "backup format" (2) of 4 bytes. Each
// attribute is its number, a length byte and the value; 0 ends a record. The database record (14) follows,
// holding the page size (5).
constexpr std::string_view kBackupStart("\x00\x02\x04", 3);
constexpr char kBackupDatabaseRecord = 14;
constexpr char kBackupPageSizeAttribute = 5;
constexpr char kBackupAttributeEnd = 0;

// Assembles `length` bytes from `offset`, last byte first, so the first byte lands lowest: bytes
// 00 10 at offset 16 give 0x1000, a page size of 4096. The caller keeps offset plus length within
// the bytes and length at most 4.
std::uint32_t LittleEndian(std::string_view bytes, std::size_t offset, std::size_t length) {
    std::uint32_t value = 0;
    for (std::size_t i = length; i-- > 0;) {
        value = (value << 8) | static_cast<unsigned char>(bytes[offset + i]);
    }
    return value;
}

// Accepts only the six powers of two from 1024 to 32768.
bool ValidPageSize(int size) {
    for (int valid = 1024; valid <= 32768; valid *= 2) {
        if (size == valid) return true;
    }
    return false;
}

void ReadCounters(std::string_view bytes, DatabaseHeader& header) {
    header.oldestTransaction = LittleEndian(bytes, kOldestTransactionOffset, 4);
    header.oldestActive = LittleEndian(bytes, kOldestActiveOffset, 4);
    header.nextTransaction = LittleEndian(bytes, kNextTransactionOffset, 4);
    header.attachmentId = LittleEndian(bytes, kAttachmentIdOffset, 4);
    // Structures from ODS 14 on place the last three fields elsewhere, so these fields stay 0
    // there.
    if (header.odsMajor >= 14) return;
    header.pageBuffers = LittleEndian(bytes, kPageBuffersOffset, 4);
    header.pagesPage = LittleEndian(bytes, kPagesPageOffset, 4);
    header.nextHeaderPage = LittleEndian(bytes, kNextHeaderPageOffset, 4);
}

// Needs odsMajor set first, since the bit positions depend on it. For ODS 14 and later, dialect
// stays 0 and the booleans stay false.
void ReadFlags(DatabaseHeader& header) {
    const std::uint16_t flags = header.flags;
    if (header.odsMajor >= 14) return;  // the layout of the flags changed; nothing read from them
    const bool ods12 = header.odsMajor >= 12;
    // Dialect is 3 when its bit is set and 1 otherwise. For example, ODS 11 flags 0x0102 give
    // dialect 3, not read-only, forced writes on, not shut down.
    header.dialect = (flags & (ods12 ? kDialect3Ods12 : kDialect3Old)) ? 3 : 1;
    header.readOnly = flags & (ods12 ? kReadOnlyOds12 : kReadOnlyOld);
    header.forcedWrites = flags & kForcedWrites;
    header.shutdown = flags & kShutdownMask;
}

}  // namespace

std::optional<DatabaseHeader> ParseDatabaseHeader(std::string_view bytes) {
    // Fewer than 72 bytes, or a first byte other than the header page type, is not a header.
    if (bytes.size() < kHeaderMinimum || bytes[kPageTypeOffset] != kHeaderPageType) return std::nullopt;
    DatabaseHeader header;
    header.pageSize = static_cast<int>(LittleEndian(bytes, kPageSizeOffset, 2));
    const auto ods = static_cast<std::uint16_t>(LittleEndian(bytes, kOdsVersionOffset, 2));
    // For example, a version word of 0x800B gives firebird true and major 11.
    header.firebird = ods & kFirebirdFlag;
    header.odsMajor = ods & ~kFirebirdFlag;
    // Page size and major version are checked before any offset depends on them; an unknown page
    // size or a major below 8 rejects the bytes.
    if (!ValidPageSize(header.pageSize) || header.odsMajor < kOldestMajor) return std::nullopt;
    // The minor version sits at one of three offsets: 20 from ODS 14, 64 for ODS 12 and 13, and 62
    // below that.
    const std::size_t minorOffset = header.odsMajor >= 14   ? kOdsMinorOffsetNew
                                    : header.odsMajor >= 12 ? kOdsMinorOffsetOds12
                                                            : kOdsMinorOffsetOld;
    header.odsMinor = static_cast<int>(LittleEndian(bytes, minorOffset, 2));
    header.flags = static_cast<std::uint16_t>(LittleEndian(bytes, kFlagsOffset, 2));
    // ReadFlags and ReadCounters both rely on odsMajor, which is set above.
    ReadFlags(header);
    ReadCounters(bytes, header);
    return header;
}

std::optional<std::string> ImplausibleHeaderField(const DatabaseHeader& header, std::uint64_t fileSize) {
    // ParseDatabaseHeader leaves the page fields of ODS 14 and later unread, so nothing is judged
    // for them.
    if (header.odsMajor >= 14) return std::nullopt;  // a layout this reader does not know
    // Counts whole pages, and pageSize must be nonzero, as a parsed header's is. A file of 819200
    // bytes at page size 8192 has 100 pages, numbered 0 to 99, so a pagesPage of 100 is reported.
    const std::uint64_t pages = fileSize / static_cast<std::uint64_t>(header.pageSize);
    const auto beyond = [&](const char* what, std::uint32_t page) {
        return std::string(what) + " " + std::to_string(page) + " is beyond the file's " +
               std::to_string(pages) + " pages";
    };
    if (header.pagesPage == 0) return std::string("the page of RDB$PAGES is 0, the header page itself");
    if (header.pagesPage >= pages) return beyond("the page of RDB$PAGES", header.pagesPage);
    // A nextHeaderPage of 0, meaning there is none, always passes here.
    if (header.nextHeaderPage >= pages) return beyond("the next header page", header.nextHeaderPage);
    // The counters may be equal, and the oldest active one past the next by one while a transaction starts.
    const std::uint64_t next = header.nextTransaction;
    for (const auto& [what, value] :
         {std::pair{"the oldest interesting transaction", header.oldestTransaction},
          std::pair{"the oldest active transaction", header.oldestActive}}) {
        // With next at 50, an oldest value of 51 passes and 52 is reported. Next is widened to 64
        // bits, so next + 1 cannot wrap.
        if (value > next + 1) {
            return std::string(what) + " " + std::to_string(value) + " is past the next one, " +
                   std::to_string(next);
        }
    }
    return std::nullopt;
}

std::optional<int> ParseBackupFormat(std::string_view bytes) {
    // Needs the three opening bytes and the 4-byte version after them; for example, 00 02 04 0A 00
    // 00 00 gives format 10.
    if (bytes.size() < kBackupStart.size() + 4 || bytes.substr(0, kBackupStart.size()) != kBackupStart) {
        return std::nullopt;
    }
    const auto version = static_cast<int>(LittleEndian(bytes, kBackupStart.size(), 4));
    // A version of 0, or one whose top bit makes it negative as an int, is refused.
    if (version <= 0) return std::nullopt;
    return version;
}

std::optional<int> ParseBackupPageSize(std::string_view bytes) {
    // Only a file with a valid backup format is walked.
    if (!ParseBackupFormat(bytes)) return std::nullopt;
    // Each step reads an attribute number and its length byte, so the format attribute at offset 1
    // is skipped like any other.
    std::size_t at = 1;  // past the first record's number
    bool inDatabaseRecord = false;
    while (at + 2 <= bytes.size()) {
        const char attribute = bytes[at];
        if (attribute == kBackupAttributeEnd) {
            // A record end enters the database record only once, and only when record 14 follows;
            // any other end stops the walk.
            if (inDatabaseRecord || at + 1 >= bytes.size() || bytes[at + 1] != kBackupDatabaseRecord) break;
            inDatabaseRecord = true;
            at += 2;
            continue;
        }
        const auto length = static_cast<unsigned char>(bytes[at + 1]);
        // The page size is read from `length` bytes: 05 02 00 10 gives 4096. An attribute that
        // runs past the bytes is stepped over, which ends the loop.
        if (inDatabaseRecord && attribute == kBackupPageSizeAttribute && at + 2 + length <= bytes.size()) {
            const auto size = static_cast<int>(LittleEndian(bytes, at + 2, length));
            // An invalid size ends the search with nullopt instead of looking further.
            return ValidPageSize(size) ? std::optional<int>(size) : std::nullopt;
        }
        at += 2 + length;
    }
    return std::nullopt;
}

// Delegates to fs::ReadFile with the requested byte count.
std::string ReadFileStart(const std::string& path, std::size_t size) { return fs::ReadFile(path, size); }

std::optional<DatabaseHeader> ReadDatabaseHeader(const std::string& path) {
    return ParseDatabaseHeader(ReadFileStart(path));
}

std::optional<int> ReadBackupFormat(const std::string& path) {
    return ParseBackupFormat(ReadFileStart(path));
}

std::optional<int> ReadBackupPageSize(const std::string& path) {
    return ParseBackupPageSize(ReadFileStart(path));
}

bool ChangeForcedWrites(const std::string& path, bool forced) {
    const std::string bytes = ReadFileStart(path);
    const auto header = ParseDatabaseHeader(bytes);
    // Returns false without writing for bytes that are not a header, for ODS 14 or later, or when
    // the flag already has the wanted value.
    if (!header || header->odsMajor >= 14 || header->forcedWrites == forced) return false;
    // Before ODS 12, any checksum other than the fixed one is a computed one that a changed flag
    // would invalidate, so the file is left alone.
    if (header->odsMajor < 12 && LittleEndian(bytes, kChecksumOffset, 2) != kFixedChecksum) return false;
    const auto flags =
        static_cast<std::uint16_t>(forced ? header->flags | kForcedWrites : header->flags & ~kForcedWrites);
    // Written low byte first, like every number here: flags 0x0100 with forcing turned on become
    // 0x0102, written as bytes 02 01. Only these two bytes of the file change.
    const std::string written = {static_cast<char>(flags & 0xFF), static_cast<char>(flags >> 8)};
    fs::WriteAt(path, kFlagsOffset, written);
    return true;
}

}  // namespace kx
