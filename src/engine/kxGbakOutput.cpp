#include "engine/kxGbakOutput.h"

#include <array>
#include <cctype>
#include <optional>
#include <string_view>

namespace kx {

namespace {

constexpr std::string_view kGbakPrefix = "gbak:";

// The first words of gbak's verbose messages; its notices begin otherwise ("Skipped trigger", "Reducing the
// database page size", "WARNING:", "ERROR:", "do not recognize", "cannot commit index").
constexpr std::array<std::string_view, 20> kProgressWords{
    "activating", "adding",   "adjusting",     "backup",   "closing", "committing", "created",
    "creating",   "database", "finishing,",    "fixing",   "opened",  "readied",    "restoring",
    "started",    "starting", "transportable", "updating", "writing", "table",
};

constexpr std::string_view kDataWritten = "writing data for table ";
constexpr std::string_view kDataRestored = "restoring data for table ";
constexpr std::string_view kRecordsWritten = " records written";
constexpr std::string_view kRecordsRestored = " records restored";
// A restore declares each index with its table and builds them all at its end.
constexpr std::string_view kIndexDeclared = "restoring index ";
constexpr std::string_view kCreatingIndices = "creating indexes";
constexpr std::string_view kIndexCreated = "activating and creating deferred index ";

// The message without "gbak:" and the blanks that indent it; nullopt for a line that is no gbak message.
std::optional<std::string_view> MessageOf(std::string_view line) {
    if (!line.starts_with(kGbakPrefix)) return std::nullopt;
    line.remove_prefix(kGbakPrefix.size());
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.remove_suffix(1);
    return line;
}

// The count of "N records written" or "N records restored".
std::optional<std::int64_t> RecordCount(std::string_view message) {
    for (const std::string_view tail : {kRecordsWritten, kRecordsRestored}) {
        if (!message.ends_with(tail)) continue;
        const std::string_view digits = message.substr(0, message.size() - tail.size());
        if (digits.empty()) return std::nullopt;
        std::int64_t count = 0;
        for (const char digit : digits) {
            if (digit < '0' || digit > '9') return std::nullopt;
            count = count * 10 + (digit - '0');
        }
        return count;
    }
    return std::nullopt;
}

std::string_view FirstWord(std::string_view message) { return message.substr(0, message.find(' ')); }

// The table of "writing data for table T" or "restoring data for table T".
std::optional<std::string> DataTable(std::string_view message) {
    for (const std::string_view start : {kDataWritten, kDataRestored}) {
        if (message.starts_with(start)) return std::string(message.substr(start.size()));
    }
    return std::nullopt;
}

// gbak begins each of its messages with "gbak:": a line without it is the rest of a message whose text held a
// line feed (a name may hold one), and belongs to it.
std::vector<std::string> Messages(const std::vector<std::string>& lines) {
    std::vector<std::string> messages;
    for (const std::string& line : lines) {
        if (line.empty()) continue;
        if (!line.starts_with(kGbakPrefix) && !messages.empty()) {
            messages.back() += '\n' + line;
        } else {
            messages.push_back(line);
        }
    }
    return messages;
}

}  // namespace

bool IsGbakProgressLine(const std::string& line) {
    const std::optional<std::string_view> message = MessageOf(line);
    if (!message) return false;
    if (RecordCount(*message)) return true;
    const std::string_view word = FirstWord(*message);
    for (const std::string_view progress : kProgressWords) {
        if (word == progress) return true;
    }
    return false;
}

GbakOutput ReadGbakOutput(const std::vector<std::string>& lines) {
    GbakOutput output;
    std::string table;
    for (const std::string& line : Messages(lines)) {
        if (!IsGbakProgressLine(line)) {
            output.Notices.push_back(line);
            continue;
        }
        const std::string_view message = *MessageOf(line);
        if (auto named = DataTable(message)) table = std::move(*named);
        // A large table reports its running total every 10,000 records; the last one is the whole.
        if (const auto count = RecordCount(message); count && !table.empty()) output.Records[table] = *count;
    }
    return output;
}

void GbakProgress::Take(const std::string& line) {
    if (!IsGbakProgressLine(line)) return;
    const std::string_view message = *MessageOf(line);
    if (auto named = DataTable(message); named && *named != table_) {
        table_ = std::move(*named);
        ++tablesStarted_;
    }
    if (message.starts_with(kIndexDeclared)) ++indicesDeclared_;
    if (message == kCreatingIndices) creatingIndices_ = true;
    if (message.starts_with(kIndexCreated)) ++indicesStarted_;
    current_ =
        RecordCount(message) && !table_.empty() ? table_ + ": " + std::string(message) : std::string(message);
}

}  // namespace kx
