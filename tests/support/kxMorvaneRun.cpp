#include "support/kxMorvaneRun.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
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
#include "support/kxFirebirdKit.h"

extern char** environ;

namespace kxtest {
namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kStartLanguage = "Українська";
constexpr int kTransactionInventoryPage = 3;

std::vector<char*> PointerList(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (auto& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// The test's environment with LC_ALL and the run's own variables set.
std::vector<std::string> ProgramEnvironment(const MorvaneRunOptions& options) {
    std::vector<std::pair<std::string, std::string>> variables = options.environment;
    bool localeGiven = false;
    for (const auto& variable : variables) localeGiven = localeGiven || variable.first == "LC_ALL";
    // The start language follows the locale; where uk_UA is not installed the text still goes out as UTF-8.
    if (!localeGiven) variables.emplace_back("LC_ALL", "uk_UA.UTF-8");
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text(*entry);
        const std::string name = text.substr(0, text.find('='));
        bool replaced = false;
        for (const auto& variable : variables) replaced = replaced || variable.first == name;
        if (!replaced) entries.push_back(text);
    }
    for (const auto& [name, value] : variables) entries.push_back(name + "=" + value);
    return entries;
}

// Never returns: becomes the program with its pipes as standard streams. Only async-signal-safe calls here.
[[noreturn]] void ExecProgram(const std::string& program, char* const* arguments, char* const* environment,
                              const std::array<int, 6>& pipes) {
    ::dup2(pipes[0], STDIN_FILENO);
    ::dup2(pipes[3], STDOUT_FILENO);
    ::dup2(pipes[5], STDERR_FILENO);
    ::execve(program.c_str(), arguments, environment);
    ::_exit(127);
}

void WriteInput(int fd, const std::string& input) {
    std::size_t done = 0;
    while (done < input.size()) {
        const ssize_t written = ::write(fd, input.data() + done, input.size() - done);
        if (written <= 0) break;
        done += static_cast<std::size_t>(written);
    }
}

// Reads both output pipes until they are closed, acting, sending the interrupts and keeping to the time
// limit.
void CollectOutput(pid_t pid, int outFd, int errFd, const MorvaneRunOptions& options,
                   MorvaneRunResult& result) {
    const auto limit = Clock::now() + options.timeout;
    std::array<pollfd, 2> fds{pollfd{outFd, POLLIN, 0}, pollfd{errFd, POLLIN, 0}};
    std::string* targets[] = {&result.output, &result.errors};
    int open = 2;
    bool acted = false;
    while (open > 0) {
        if (Clock::now() > limit) {
            result.timedOut = true;
            ::kill(pid, SIGKILL);
            break;
        }
        if (::poll(fds.data(), fds.size(), 100) < 0) continue;
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[4096];
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                targets[i]->append(buffer, static_cast<std::size_t>(got));
            } else {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
        if (!acted && options.actWhen && options.actWhen(result.output)) {
            acted = true;
            options.action();
        }
        if (!result.interrupted && options.interruptWhen && options.interruptWhen(result.output)) {
            result.interrupted = true;
            for (int i = 0; i < options.interrupts; ++i) {
                if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
                ::kill(pid, SIGINT);
            }
        }
    }
    for (const auto& fd : fds) {
        if (fd.fd >= 0) ::close(fd.fd);
    }
}

std::string CopyOf(const std::string& from, const std::string& to) {
    std::filesystem::copy(from, to, std::filesystem::copy_options::recursive);
    return to;
}

std::string QueryText(kx::fb::Connection& connection, const std::string& sql) {
    kx::fb::Transaction transaction(connection, {"read_committed", "rec_version", "nowait", "read"});
    transaction.Start();
    kx::fb::Statement statement(connection, transaction);
    statement.SetSQL(sql);
    statement.Execute();
    return statement.Field(0).AsText();
}

void InsertRows(kx::fb::Connection& connection, int first, int count) {
    kx::fb::ExecuteInOwnTransaction(
        connection, "EXECUTE BLOCK AS DECLARE i INTEGER = " + std::to_string(first) + "; BEGIN WHILE (i < " +
                        std::to_string(first + count) +
                        ") DO BEGIN INSERT INTO T VALUES (:i, 'Рядок ' || :i, LPAD('', 1000, 'x'));"
                        " i = i + 1; END END");
}

}  // namespace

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

MorvaneRunResult RunProgram(const std::string& program, const MorvaneRunOptions& options) {
    std::array<int, 6> pipes{};
    for (int i = 0; i < 3; ++i) {
        if (::pipe2(&pipes[2 * i], O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    }
    std::vector<std::string> arguments{program};
    arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
    std::vector<std::string> environment = ProgramEnvironment(options);
    const std::vector<char*> argumentPointers = PointerList(arguments);
    const std::vector<char*> environmentPointers = PointerList(environment);
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) ExecProgram(program, argumentPointers.data(), environmentPointers.data(), pipes);
    ::close(pipes[0]);
    ::close(pipes[3]);
    ::close(pipes[5]);
    WriteInput(pipes[1], options.input);
    if (!options.keepInputOpen) ::close(pipes[1]);
    MorvaneRunResult result;
    CollectOutput(pid, pipes[2], pipes[4], options, result);
    if (options.keepInputOpen) ::close(pipes[1]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exitCode = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    return result;
}

MorvaneProgramDirectory::MorvaneProgramDirectory() {
    const std::string built = MORVANE_BINARY_DIR;
    CopyOf(built + "/morvane", Binary());
    CopyOf(built + "/DefData", dir_.File("DefData"));
    MakeFirebirdKit(Path());
}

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

void CreateDatabase(const std::string& kitDirectory, const std::string& path, int rows) {
    auto client = LoadFirebirdClient(kitDirectory);
    kx::fb::Connection connection(*client);
    connection.Create(path, EmbeddedOptions("UTF8"), 8192, "WIN1251");
    kx::fb::ExecuteInOwnTransaction(
        connection, "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40), PAD VARCHAR(1000))");
    InsertRows(connection, 0, rows);
    connection.Close();
}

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
    return std::stoll(QueryText(connection, "SELECT COUNT(*) FROM T"));
}

std::map<std::string, std::int64_t> TableRowCounts(const std::string& kitDirectory, const std::string& path) {
    auto client = LoadFirebirdClient(kitDirectory);
    kx::fb::Connection connection(*client);
    connection.Open(path, EmbeddedOptions("UTF8"));
    kx::fb::Transaction transaction(connection, {"read_committed", "rec_version", "nowait", "read"});
    transaction.Start();
    std::vector<std::string> tables;
    {
        kx::fb::Statement query(connection, transaction);
        query.SetSQL(
            "SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS "
            "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$VIEW_BLR IS NULL");
        for (query.Execute(); !query.Eof(); query.Next()) tables.push_back(query.Field(0).AsText());
    }
    std::map<std::string, std::int64_t> counts;
    for (const std::string& table : tables) {
        kx::fb::Statement count(connection, transaction);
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
    request.AddInteger(kx::fb::spb::kOptions, 0x1000);  // replace
    if (pageSize > 0) request.AddInteger(kx::fb::spb::kRestorePageSize, static_cast<std::uint32_t>(pageSize));
    if (!fixFssCharacterSet.empty()) {
        request.AddText(kx::fb::spb::kRestoreFixFssData, fixFssCharacterSet);
        request.AddText(kx::fb::spb::kRestoreFixFssMetadata, fixFssCharacterSet);
    }
    service.Start(request);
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
    connection.Open(path, EmbeddedOptions());
    return std::to_string(connection.OdsMajorVersion()) + "." + std::to_string(connection.OdsMinorVersion());
}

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
