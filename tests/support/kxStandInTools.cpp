#include "support/kxStandInTools.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "firebird/kxFbClient.h"
#include "firebird/kxFbConnection.h"
#include "firebird/kxFbStatement.h"
#include "firebird/kxFbTransaction.h"
#include "platform/kxEnvironment.h"
#include "platform/kxSignals.h"
#include "support/kxFirebirdKit.h"

namespace kxtest {
namespace {

// The trailing separator makes the last path element empty, so parent_path drops only that:
// "/tmp/kit/" gives "/tmp/kit". Without the separator it would return "/tmp".
std::filesystem::path WithoutTrailingSeparator(const std::string& directory) {
    return std::filesystem::path(directory).parent_path();
}

// All names go in one transaction, with IDs 1 … n in list order; the statement is reused with new
// parameters for each row.
void InsertPeople(kx::fb::Connection& connection, const std::vector<std::string>& names) {
    kx::fb::Transaction transaction(connection);
    transaction.Start();
    kx::fb::Statement insert(connection, transaction);
    insert.SetSQL("INSERT INTO PEOPLE (ID, NAME) VALUES (:id, :name)");
    for (std::size_t i = 0; i < names.size(); ++i) {
        insert.ParamByName("id").SetInteger(static_cast<std::int64_t>(i + 1));
        insert.ParamByName("name").SetText(names[i]);
        insert.Execute();
    }
    transaction.Commit();
}

// getline loses the empty field after a trailing tab, so it is added back. "a\tb\t" gives "a",
// "b", ""; "a\t\tb" gives "a", "", "b"; an empty line gives no fields.
std::vector<std::string> SplitAtTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
    if (!line.empty() && line.back() == '\t') fields.emplace_back();
    return fields;
}

}  // namespace

KitProgramDirectory::KitProgramDirectory() {
    // The kit is copied into FB/fb30 with its symbolic links kept as links.
    std::filesystem::create_directories(Path() + "FB");
    std::filesystem::copy(
        WithoutTrailingSeparator(FirebirdKitDirectory()), Path() + "FB/fb30",
        std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
}

std::string KitProgramDirectory::KitDirectory(TkxServerKind kind) const {
    return TkxFileSystemHelper::GetServerDirectory(kind);
}

// Fills the kind's directory with a copy of this directory's Firebird 3.0 kit and returns that
// directory.
std::string KitProgramDirectory::CopyFirebird30Kit(TkxServerKind kind) const {
    const std::string kit = KitDirectory(kind);
    std::filesystem::copy(
        WithoutTrailingSeparator(KitDirectory(skFirebird30)), WithoutTrailingSeparator(kit),
        std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
    return kit;
}

std::string KitProgramDirectory::MakeEmptyKit(TkxServerKind kind) const {
    const std::string kit = KitDirectory(kind);
    std::filesystem::create_directories(kit);
    return kit;
}

// The old value is remembered only if the variable existed, so the destructor can tell restore
// from unset.
ScopedEnvironmentVariable::ScopedEnvironmentVariable(std::string name, const std::string& value)
    : name_(std::move(name)) {
    if (auto old = kx::platform::GetEnvironment(name_)) {
        wasSet_ = true;
        oldValue_ = *old;
    }
    kx::platform::SetEnvironment(name_, value);
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable() {
    if (wasSet_) {
        kx::platform::SetEnvironment(name_, oldValue_);
    } else {
        kx::platform::UnsetEnvironment(name_);
    }
}

ScriptedAnswers::ScriptedAnswers(std::vector<bool> answers) : answers_(std::move(answers)) {
    kx::SetUserInteraction(this);
}

ScriptedAnswers::~ScriptedAnswers() { kx::SetUserInteraction(nullptr); }

// Answers go by the question's position; questions beyond the script get "no". With {true}, the
// first question gets yes and every later one no.
bool ScriptedAnswers::AskYesNo(const std::string& question) {
    const std::size_t index = questions.size();
    questions.push_back(question);
    return index < answers_.size() && answers_[index];
}

// Installs the stop-request handlers; nothing here removes them again.
StopSignalsCounted::StopSignalsCounted() { kx::InstallStopRequestHandlers(); }

EngineUnderTest::EngineUnderTest() {
    engine.OnMessage = [this](const std::string& text) { messages.push_back(text); };
}

// Substring match over all recorded messages.
bool EngineUnderTest::Logged(const std::string& text) const {
    for (const auto& message : messages) {
        if (message.find(text) != std::string::npos) return true;
    }
    return false;
}

int EngineUnderTest::CountLoggedSteps(const std::string& text) const {
    int count = 0;
    // Only messages ending in ": " + text count, so the step name appearing elsewhere in a message
    // is not counted.
    for (const auto& message : messages) count += message.ends_with(": " + text) ? 1 : 0;
    return count;
}

void WriteStandInTool(const std::string& path, const std::string& body) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // A kit's tool may be a link to the system's own program, which must never be written through.
    std::filesystem::remove(path);
    // The script's first line appends ISC_USER, ISC_PASSWORD, FIREBIRD and then each argument,
    // tab-separated, to "$0.calls" before the body runs.
    WriteFile(path,
              "#!/bin/bash\n"
              "{ printf '%s\\t%s\\t%s' \"$ISC_USER\" \"$ISC_PASSWORD\" \"$FIREBIRD\"; printf '\\t%s' \"$@\";"
              " printf '\\n'; } >> \"$0.calls\"\n" +
                  body + "\n");
    // Owner gets everything, group read and execute, others nothing.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all |
                                           std::filesystem::perms::group_read |
                                           std::filesystem::perms::group_exec);
}

std::vector<StandInCall> StandInCalls(const std::string& path) {
    std::vector<StandInCall> calls;
    std::ifstream in(path + ".calls");
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields = SplitAtTabs(line);
        if (fields.size() < 3) throw std::runtime_error("bad call record: " + line);
        // The first three fields are the environment values; the rest are the arguments in order.
        calls.push_back({{fields.begin() + 3, fields.end()}, fields[0], fields[1], fields[2]});
    }
    return calls;
}

void CreatePeopleDatabase(const std::string& kitDirectory, const std::string& path,
                          const std::vector<std::string>& names, int pageSize) {
    auto client = LoadFirebirdClient(kitDirectory);
    kx::fb::Connection connection(*client);
    connection.Create(path, EmbeddedOptions("UTF8"), pageSize, "WIN1251");
    kx::fb::ExecuteInOwnTransaction(
        connection, "CREATE TABLE PEOPLE (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40))");
    kx::fb::ExecuteInOwnTransaction(connection, "CREATE INDEX PEOPLE_NAME ON PEOPLE (NAME)");
    kx::fb::ExecuteInOwnTransaction(connection, "CREATE VIEW PEOPLE_NAMES AS SELECT NAME FROM PEOPLE");
    kx::fb::ExecuteInOwnTransaction(connection,
                                    "CREATE PROCEDURE PEOPLE_COUNT RETURNS (N INTEGER) AS BEGIN "
                                    "SELECT COUNT(*) FROM PEOPLE INTO :N; SUSPEND; END");
    InsertPeople(connection, names);
    connection.Close();
}

// A no_auto_undo write transaction inserts a row and rolls back, leaving its record version behind
// under a rolled-back transaction.
void LeaveADeadTransaction(const std::string& kitDirectory, const std::string& path) {
    auto client = LoadFirebirdClient(kitDirectory);
    kx::fb::Connection connection(*client);
    connection.Open(path, EmbeddedOptions("UTF8"));
    kx::fb::Transaction transaction(connection, {"write", "concurrency", "wait", "no_auto_undo"});
    transaction.Start();
    kx::fb::Statement insert(connection, transaction);
    insert.SetSQL("INSERT INTO PEOPLE (ID, NAME) VALUES (-1, 'rolled back')");
    insert.Execute();
    transaction.Rollback();
    connection.Close();
}

// The engine's character set is swapped to UTF8 for the read and restored afterwards; the server
// kind is set to Firebird 3.0 and left so.
std::vector<std::string> ReadPeople(TkxMorvane& engine, const std::string& path) {
    const std::string characterSet = std::exchange(engine.ConnectionInformation.CharacterSet, "UTF8");
    engine.ServerKind = skFirebird30;
    engine.SetDatabaseName(path);
    engine.Connect();
    std::vector<std::string> names;
    {
        // The statement lives in its own block, so it is gone before Disconnect.
        kx::fb::Statement query(engine.Database(), engine.ReadTransaction());
        query.SetSQL("SELECT NAME FROM PEOPLE ORDER BY ID");
        for (query.Execute(); !query.Eof(); query.Next()) names.push_back(query.FieldByName("NAME").AsText());
    }
    engine.Disconnect();
    engine.ConnectionInformation.CharacterSet = characterSet;
    return names;
}

std::vector<std::string> SamplePeople() {
    // The names mix Cyrillic text, an apostrophe, an empty name and double quotes.
    return {"Иван Петров", "Ольга Сидорова", "O'Brien", "", "Ёжик \"в тумане\""};
}

}  // namespace kxtest
