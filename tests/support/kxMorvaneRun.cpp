/*
 * Runs the built morvane program as a child process and makes the Firebird databases those runs
 * convert. RunProgram starts the child with piped input and two callbacks that collect standard
 * output and errors; each output piece goes through ReactToOutput, which can fire the test's
 * action once and send interrupts once. After the child ends, it prints per-step times from report
 * files written beside the /DB sources. MorvaneProgramDirectory lays out a private copy of the
 * program, DefData and kit. Each database helper loads the kit's client, opens an embedded
 * connection and closes it again. SourceUntouched compares a source file page by page.
 */
#include "support/kxMorvaneRun.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "engine/kxLanguageFiles.h"
#include "engine/kxMorvaneHelper_unit.h"
#include "firebird/kxDatabaseHeader.h"
#include "firebird/kxFbClient.h"
#include "firebird/kxFbConnection.h"
#include "firebird/kxFbService.h"
#include "firebird/kxFbStatement.h"
#include "firebird/kxFbTransaction.h"
#include "firebird/kxSqlNames.h"
#include "platform/kxProcess.h"
#include "support/kxFirebirdKit.h"

namespace kxtest {
namespace {

// The language Text loads, matching the uk_UA locale ProgramEnvironment sets.
constexpr const char* kStartLanguage = "Українська";
// Page type of transaction inventory pages, compared with the first byte of each page in
// SourceUntouched.
constexpr int kTransactionInventoryPage = 3;

// The run's own variables, with LC_ALL set unless they set it.
kx::EnvironmentVariables ProgramEnvironment(const MorvaneRunOptions& options) {
    // The test's variables come first; LC_ALL is appended only when they do not already name it.
    kx::EnvironmentVariables variables(options.environment.begin(), options.environment.end());
    const bool localeGiven = std::any_of(options.environment.begin(), options.environment.end(),
                                         [](const auto& variable) { return variable.first == "LC_ALL"; });
    // The start language follows the locale; where uk_UA is not installed the text still goes out as UTF-8.
    if (!localeGiven) variables.emplace_back("LC_ALL", "uk_UA.UTF-8");
    return variables;
}

// Looks at the output so far: the other program's work once, the interrupts once.
void ReactToOutput(const MorvaneRunOptions& options, kx::ChildProcess& child, bool& acted,
                   MorvaneRunResult& result) {
    // Both conditions are asked about the whole output so far, not only the newest piece. `acted`
    // lives in RunProgram, so the action fires once per run even though this runs for every piece.
    if (!acted && options.actWhen && options.actWhen(result.output)) {
        acted = true;
        options.action();
    }
    if (!result.interrupted && options.interruptWhen && options.interruptWhen(result.output)) {
        result.interrupted = true;
        // The first interrupt goes at once, later ones 20 ms apart: interrupts = 3 gives signal,
        // 20 ms, signal, 20 ms, signal.
        for (int i = 0; i < options.interrupts; ++i) {
            if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            child.Interrupt();
        }
    }
}

// Recursive copy; returns the destination so the call can feed a path on.
std::string CopyOf(const std::string& from, const std::string& to) {
    std::filesystem::copy(from, to, std::filesystem::copy_options::recursive);
    return to;
}

// A read-only, read-committed, no-wait transaction; only the first row's first column is returned,
// as text.
std::string QueryText(kx::fb::Connection& connection, const std::string& sql) {
    kx::fb::Transaction transaction(connection, {"read_committed", "rec_version", "nowait", "read"});
    transaction.Start();
    kx::fb::Statement statement(connection, transaction);
    statement.SetSQL(sql);
    statement.Execute();
    return statement.Field(0).AsText();
}

// One EXECUTE BLOCK in its own transaction inserts IDs first … first+count−1, each with a
// 1000-character pad. For example, first = 1000000 and count = 100 gives IDs 1000000 to 1000099.
void InsertRows(kx::fb::Connection& connection, int first, int count) {
    kx::fb::ExecuteInOwnTransaction(
        connection, "EXECUTE BLOCK AS DECLARE i INTEGER = " + std::to_string(first) + "; BEGIN WHILE (i < " +
                        std::to_string(first + count) +
                        ") DO BEGIN INSERT INTO T VALUES (:i, 'Рядок ' || :i, LPAD('', 1000, 'x'));"
                        " i = i + 1; END END");
}

// Where the time of each conversion of the run went, from the reports it wrote beside its sources: a line per
// report on the test's output, so that slow steps show in every test log.
void PrintStepTimes(const MorvaneRunOptions& options, std::filesystem::file_time_type started,
                    std::chrono::steady_clock::duration wall) {
    // Every argument after a "/DB" names a source; its folder is searched. The i + 1 bound skips a
    // "/DB" that ends the list.
    std::set<std::filesystem::path> folders;
    for (std::size_t i = 0; i + 1 < options.arguments.size(); ++i) {
        if (options.arguments[i] == "/DB")
            folders.insert(std::filesystem::path(options.arguments[i + 1]).parent_path());
    }
    for (const auto& folder : folders) {
        std::error_code error;
        // With the error_code overload, a missing folder yields no entries instead of throwing.
        for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
            const std::string name = entry.path().filename().string();
            // Only JSON files whose name contains ".report" count as reports.
            if (!name.ends_with(".json") || name.find(".report") == std::string::npos) continue;
            // Reports written before this run started (less the one-second margin) are from
            // earlier runs and are skipped.
            if (entry.last_write_time(error) < started) continue;
            // Exceptions off: a malformed or half-written file parses to a discarded value and is
            // skipped below.
            const nlohmann::json report =
                nlohmann::json::parse(ReadFile(entry.path().string()), nullptr, false);
            if (report.is_discarded() || !report.contains("steps")) continue;
            std::ostringstream line;
            // The wall time is the whole run's, so it is the same on every report line of one run.
            line << "[ steps    ] " << name << " (" << std::fixed << std::setprecision(1)
                 << std::chrono::duration<double>(wall).count() << " s run):";
            for (const auto& step : report["steps"]) {
                line << " " << step["name"].get<std::string>() << " " << step["seconds"].get<double>() << ";";
            }
            std::cout << line.str() << std::endl;
        }
    }
}

}  // namespace

// Splits on '\n' only, so any '\r' stays. "a\n\nb" gives "a", "", "b"; a trailing newline adds no
// empty last line, and empty output gives no lines.
std::vector<std::string> MorvaneRunResult::OutputLines() const {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < output.size()) {
        const std::size_t end = output.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(output.substr(start));
            break;
        }
        lines.push_back(output.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

MorvaneRunOptions UnattendedConversionOptions(const std::string& source) {
    MorvaneRunOptions options;
    options.arguments = {"/DB", source, "/S"};
    // Twenty "y" answers; once the input is closed, any later question reads end of input.
    for (int answer = 0; answer < 20; ++answer) options.input += "y\n";
    return options;
}

std::string CopyRealFixture(const std::string& fixture, const std::string& path) {
    // Copied by reading and rewriting, so the copy at `path` is a plain file the run may change.
    WriteFile(path, ReadFile(FixturePath("real/" + fixture)));
    return path;
}

MorvaneRunResult RunProgram(const std::string& program, const MorvaneRunOptions& options) {
    std::vector<std::string> arguments{program};
    arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
    // A second early: file times are coarser than the clock on some file systems.
    const auto startedFileTime = std::filesystem::file_time_type::clock::now() - std::chrono::seconds(1);
    const auto started = std::chrono::steady_clock::now();
    MorvaneRunResult result;
    bool acted = false;
    // The output callback needs the child, which does not exist yet when the lambda is made; the
    // pointer is filled in right after construction.
    kx::ChildProcess* running = nullptr;
    kx::StreamToChild input;
    kx::ChildProcess child(
        arguments, ProgramEnvironment(options),
        [&](std::string_view piece) {
            result.output += piece;
            ReactToOutput(options, *running, acted, result);
        },
        &input, [&result](std::string_view piece) { result.errors += piece; });
    running = &child;
    // A program that ends before reading its input leaves the rest unread, as a terminal's would be.
    input.Write(options.input);
    // With keepInputOpen the writer stays open until the wait is over, so the program never sees
    // end of input while running.
    if (!options.keepInputOpen) input.CloseWriter();
    // Wait returns false when the timeout passes; the child is then stopped.
    result.timedOut = !child.Wait(options.timeout);
    if (result.timedOut) child.Stop();
    input.CloseWriter();
    // No exit code is reported as −1.
    result.exitCode = child.ExitCode().value_or(-1);
    PrintStepTimes(options, startedFileTime, std::chrono::steady_clock::now() - started);
    return result;
}

// The program and DefData are copied into the temporary directory first, then the kit is built at
// its root.
MorvaneProgramDirectory::MorvaneProgramDirectory() {
    const std::string built = BuiltProgramDirectory();
    CopyOf(built + "/morvane", Binary());
    CopyOf(built + "/DefData", dir_.File("DefData"));
    MakeFirebirdKit(Path());
}

// The helper's program directory and loaded strings are process-wide state. They point here only
// while the text is read, then the default strings and an empty program directory are restored.
std::string MorvaneProgramDirectory::Text(TkxLocalizedStringID id) const {
    TkxFileSystemHelper::SetProgramDirectory(Path());
    LoadLanguage(kStartLanguage);
    const std::string text = GetLocalizedString(id);
    SetDefaultStrings();
    TkxFileSystemHelper::SetProgramDirectory("");
    return text;
}

std::string MorvaneProgramDirectory::Text(kx::AddedText id) const {
    return kx::GetAddedText(id, kStartLanguage);
}

// The connection speaks UTF8, while the database's default character set is WIN1251, with page
// size 8192.
void CreateDatabase(const std::string& kitDirectory, const std::string& path, int rows) {
    auto client = LoadFirebirdClient(kitDirectory);
    kx::fb::Connection connection(*client);
    connection.Create(path, EmbeddedOptions("UTF8"), 8192, "WIN1251");
    kx::fb::ExecuteInOwnTransaction(
        connection, "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40), PAD VARCHAR(1000))");
    InsertRows(connection, 0, rows);
    connection.Close();
}

// One EXECUTE BLOCK inserts IDs 0 … rows−1 into N in a single transaction.
void AddNarrowTable(const std::string& kitDirectory, const std::string& path, int rows) {
    auto client = LoadFirebirdClient(kitDirectory);
    kx::fb::Connection connection(*client);
    connection.Open(path, EmbeddedOptions("UTF8"));
    kx::fb::ExecuteInOwnTransaction(connection, "CREATE TABLE N (ID INTEGER)");
    kx::fb::ExecuteInOwnTransaction(
        connection, "EXECUTE BLOCK AS DECLARE i INTEGER = 0; BEGIN WHILE (i < " + std::to_string(rows) +
                        ") DO BEGIN INSERT INTO N VALUES (:i); i = i + 1; END END");
    connection.Close();
}

// bulk is bytes/1500 rows, e.g. 15,000,000 bytes gives 10,000 rows in one go. Then 100-row steps
// follow until the file reaches the size. IDs start at a million, clear of CreateDatabase's IDs
// from 0 when it made fewer than a million rows.
void GrowDatabase(const std::string& kitDirectory, const std::string& path, std::int64_t bytes) {
    auto client = LoadFirebirdClient(kitDirectory);
    kx::fb::Connection connection(*client);
    connection.Open(path, EmbeddedOptions("UTF8"));
    // Most of the rows at once (a row takes well over 1500 bytes), then about 100 KB a step, so that the size
    // overshoots by little.
    constexpr int kFirstRow = 1000000;
    constexpr int kRowsPerStep = 100;
    const int bulk = static_cast<int>(bytes / 1500);
    InsertRows(connection, kFirstRow, bulk);
    // The file size is read again after each committed step, so the loop ends at the first step
    // that reaches `bytes`.
    for (int first = kFirstRow + bulk; std::filesystem::file_size(path) < static_cast<std::uintmax_t>(bytes);
         first += kRowsPerStep) {
        InsertRows(connection, first, kRowsPerStep);
    }
    connection.Close();
}

std::int64_t CountRows(const std::string& kitDirectory, const std::string& path) {
    auto client = LoadFirebirdClient(kitDirectory);
    kx::fb::Connection connection(*client);
    connection.Open(path, EmbeddedOptions("UTF8"));
    // COUNT(*) comes back as text and is converted with stoll.
    return std::stoll(QueryText(connection, "SELECT COUNT(*) FROM T"));
}

std::map<std::string, std::int64_t> TableRowCounts(const std::string& kitDirectory, const std::string& path) {
    auto client = LoadFirebirdClient(kitDirectory);
    kx::fb::Connection connection(*client);
    connection.Open(path, EmbeddedOptions("UTF8"));
    // One read-only transaction serves both the table list and every count, so all counts see the
    // same state.
    kx::fb::Transaction transaction(connection, {"read_committed", "rec_version", "nowait", "read"});
    transaction.Start();
    std::vector<std::string> tables;
    {
        // The list statement sits in its own block, so it is released before the count statements
        // run.
        kx::fb::Statement query(connection, transaction);
        // COALESCE treats a null system flag as a user table; a null VIEW_BLR excludes views.
        query.SetSQL(
            "SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS "
            "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$VIEW_BLR IS NULL");
        for (query.Execute(); !query.Eof(); query.Next()) tables.push_back(query.Field(0).AsText());
    }
    std::map<std::string, std::int64_t> counts;
    for (const std::string& table : tables) {
        kx::fb::Statement count(connection, transaction);
        // Names are quoted for the connection's dialect, so names that need quotation marks still
        // count.
        count.SetSQL("SELECT COUNT(*) FROM " + kx::QuoteIdentifier(table, connection.Dialect()));
        count.Execute();
        counts[table] = count.Field(0).AsInteger();
    }
    return counts;
}

void PlainRestore(const std::string& kitDirectory, const std::string& backup, const std::string& target,
                  int pageSize, const std::string& fixFssCharacterSet) {
    auto client = LoadFirebirdClient(kitDirectory);
    kx::fb::Service service(*client);
    service.Attach("SYSDBA", "masterkey");
    kx::fb::ServiceRequest request(kx::fb::spb::kActionRestore);
    request.AddText(kx::fb::spb::kBackupFile, backup).AddText(kx::fb::spb::kDatabaseName, target);
    // Also passed with pageSize 0, which leaves the page size to the server.
    request.AddInteger(kx::fb::spb::kOptions, 0x1000);  // replace
    if (pageSize > 0) request.AddInteger(kx::fb::spb::kRestorePageSize, static_cast<std::uint32_t>(pageSize));
    if (!fixFssCharacterSet.empty()) {
        // The same character set fixes both data and metadata.
        request.AddText(kx::fb::spb::kRestoreFixFssData, fixFssCharacterSet);
        request.AddText(kx::fb::spb::kRestoreFixFssMetadata, fixFssCharacterSet);
    }
    service.Start(request);
    // The service's output is read before returning; it is neither returned nor checked here.
    service.ReadOutput();
}

void PlainBackup(const std::string& kitDirectory, const std::string& database, const std::string& backup) {
    auto client = LoadFirebirdClient(kitDirectory);
    kx::fb::Service service(*client);
    service.Attach("SYSDBA", "masterkey");
    kx::fb::ServiceRequest request(kx::fb::spb::kActionBackup);
    request.AddText(kx::fb::spb::kDatabaseName, database).AddText(kx::fb::spb::kBackupFile, backup);
    service.Start(request);
    service.ReadOutput();
}

std::string OdsVersion(const std::string& kitDirectory, const std::string& path) {
    auto client = LoadFirebirdClient(kitDirectory);
    kx::fb::Connection connection(*client);
    // Unlike the other helpers, opens with the default embedded options.
    connection.Open(path, EmbeddedOptions());
    return std::to_string(connection.OdsMajorVersion()) + "." + std::to_string(connection.OdsMinorVersion());
}

// Sizes must match first. The loop starts at page 1, so the header page is never compared; pages
// whose type byte marks a transaction inventory page are skipped too. With pageSize 8192 and a
// 81920-byte file, pages 1 to 9 are compared.
testing::AssertionResult SourceUntouched(const std::string& before, const std::string& after) {
    if (before.size() != after.size()) {
        return testing::AssertionFailure() << "size " << before.size() << " became " << after.size();
    }
    const auto header = kx::ParseDatabaseHeader(before);
    if (!header) return testing::AssertionFailure() << "the source is no database";
    const auto pageSize = static_cast<std::size_t>(header->pageSize);
    for (std::size_t page = 1; page * pageSize < before.size(); ++page) {
        const std::string_view was = std::string_view(before).substr(page * pageSize, pageSize);
        const std::string_view is = std::string_view(after).substr(page * pageSize, pageSize);
        // Starting a transaction marks it in the inventory, as the header counts it.
        if (was == is || was.front() == kTransactionInventoryPage) continue;
        return testing::AssertionFailure() << "page " << page << " changed";
    }
    return testing::AssertionSuccess();
}

}  // namespace kxtest
