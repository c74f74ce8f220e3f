// Databases made by Firebird 2.0, 2.1 and 2.5, converted by the real program with the real Firebird 2.5 kit
// beside the 3.0 one (no 2.0 or 2.1 kit: the 2.5 kit works on their structures), and compared with a plain
// backup by the 2.5 gbak restored by Firebird 3.0: the same rows table by table, the same generator values, the
// same metadata but for what the report lists. A structure no kit present opens, or a password the kit
// refuses, ends the run before any work; a stop or a full disk on the 2.5 road leaves the source as it was.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/kxText.h"
#include "support/kxDatabaseComparison.h"
#include "support/kxFirebirdKit.h"
#include "support/kxMorvaneRun.h"
#include "support/kxTmpfsMount.h"

namespace {

struct OldDatabase {
    const char* fixture;
    const char* kind;  // for the failure message
};

const OldDatabase kDatabases[] = {
    {"fb20-ods11.0-fbtest20.fdb", "Firebird 2.0, ODS 11.0"},
    {"fb21-ods11.1-fbtest21.fdb", "Firebird 2.1, ODS 11.1"},
    {"fb25-ods11.2-fbtest25.fdb", "Firebird 2.5, ODS 11.2"},
};

class Firebird25ConversionTest : public testing::TestWithParam<OldDatabase> {
protected:
    static void SetUpTestSuite() {
        program_ = std::make_unique<kxtest::MorvaneProgramDirectory>();
        kit25_ = kxtest::CopyFirebird25Kit(program_->Path());
    }
    static void TearDownTestSuite() { program_.reset(); }

    static std::string Kit30() { return program_->KitDirectory(); }
    std::string CopyFixture(const std::string& fixture, const std::string& name) const {
        const std::string copy = work_.File(name);
        kxtest::WriteFile(copy, kxtest::ReadFile(kxtest::FixturePath("real/" + fixture)));
        return copy;
    }
    // The 2.5 engine checks SYSDBA against its own security database.
    static kxtest::MorvaneRunResult Convert(const std::string& source,
                                            const std::string& password = kxtest::kFirebird25Password) {
        kxtest::MorvaneRunOptions options;
        options.arguments = {"/DB", source, "/S"};
        for (int answer = 0; answer < 20; ++answer) options.input += "y\n";
        options.environment = {{"MORVANE_PASSWORD", password}};
        return program_->Run(options);
    }

    static std::unique_ptr<kxtest::MorvaneProgramDirectory> program_;
    static std::string kit25_;
    kxtest::TempDir work_;
};

std::unique_ptr<kxtest::MorvaneProgramDirectory> Firebird25ConversionTest::program_;
std::string Firebird25ConversionTest::kit25_;

TEST_P(Firebird25ConversionTest, ConvertsLikeABackupBy25RestoredBy30) {
    const OldDatabase& database = GetParam();
    SCOPED_TRACE(database.kind);
    const std::string source = CopyFixture(database.fixture, "source.fdb");
    const std::string original = kxtest::ReadFile(source);
    const kxtest::MorvaneRunResult result = Convert(source);
    ASSERT_EQ(result.exitCode, 0) << result.output << result.errors;
    EXPECT_TRUE(kxtest::SourceUntouched(original, kxtest::ReadFile(source + ".bak")));
    EXPECT_EQ(kxtest::OdsVersion(Kit30(), source), "12.0");
    const std::string reportText = kxtest::ReadFile(source + ".report.json");
    const nlohmann::json report = nlohmann::json::parse(reportText);
    EXPECT_EQ(report["outcome"], "converted");
    EXPECT_TRUE(report["verification"]["passed"].get<bool>());

    const std::string plainSource = CopyFixture(database.fixture, "plain-source.fdb");
    const std::string plainBackup = work_.File("plain.gbk");
    kxtest::RunFirebird25Tool(kit25_, "gbak -b " + plainSource + " " + plainBackup);
    const std::string plain = work_.File("plain.fdb");
    kxtest::PlainRestore(Kit30(), plainBackup, plain, 0);
    EXPECT_EQ(kxtest::TableDigests(Kit30(), source), kxtest::TableDigests(Kit30(), plain));
    EXPECT_EQ(kxtest::GeneratorValues(Kit30(), source), kxtest::GeneratorValues(Kit30(), plain));
    // Everything the plain road keeps must be there; the result may hold more (isql does not extract an ON
    // CONNECT trigger that a 2.5 backup brought to 3.0, though it is there).
    const auto plainMetadata = kxtest::ExtractMetadata(Kit30(), plain);
    const auto convertedMetadata = kxtest::ExtractMetadata(Kit30(), source);
    for (const auto& statement : kxtest::UnlistedDifferences(plainMetadata, convertedMetadata, reportText)) {
        if (plainMetadata.count(statement) > convertedMetadata.count(statement)) {
            ADD_FAILURE() << "the plain road keeps what the conversion lost: " << statement.text;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EachDatabase, Firebird25ConversionTest, testing::ValuesIn(kDatabases),
                         [](const testing::TestParamInfo<OldDatabase>& info) {
                             std::string name = std::filesystem::path(info.param.fixture).stem().string();
                             std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
                             return name;
                         });

TEST_F(Firebird25ConversionTest, AStructureNoKitPresentOpensNamesTheKitItNeedsAndIsLeftUntouched) {
    // Made by a 32-bit Firebird 1.5: the 64-bit 2.5 engine refuses it, and no 1.5 kit is there.
    const std::string source = CopyFixture("fb15-ods10.1-fb152error.fdb", "old.fdb");
    const std::string original = kxtest::ReadFile(source);
    const kxtest::MorvaneRunResult result = Convert(source);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.errors, kx::Format(program_->Text(TkxAddedText::KitNeeded),
                                        {source, "10.1", "Firebird 1.5", program_->Path() + "FB/fb15/"}) +
                                 "\n");
    EXPECT_EQ(kxtest::ReadFile(source), original);
    EXPECT_FALSE(std::filesystem::exists(work_.File("old_CONVERT_COPY.gdb")));
    EXPECT_FALSE(std::filesystem::exists(work_.File("old_CONVERT_BACKUP.gbk")));
}

TEST_F(Firebird25ConversionTest, AFaultOnThe25RoadLeavesTheSourceAndRemovesTheWorkFiles) {
    kxtest::TmpfsMount full(work_.File("full"), "64k");
    if (!full.Mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
    kxtest::WriteFile(work_.File("full/filler"), std::string(64 * 1024, 'f'));
    const struct {
        const char* name;
        std::vector<std::string> switches;
        std::string stopAt;  // the step's line a stop request is sent at; empty: none
    } cases[] = {
        {"a stop during the sweep by the 2.5 gfix", {}, program_->Text(lsDatabaseValidationProcess)},
        {"a stop during the backup by the 2.5 engine", {}, program_->Text(lsDatabaseBackupProcess)},
        {"no room for the backup", {"/BACKUP", work_.File("full/source.gbk")}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = CopyFixture("fb25-ods11.2-fbtest25.fdb", "source.fdb");
        const std::string original = kxtest::ReadFile(source);
        kxtest::MorvaneRunOptions options;
        options.arguments = {"/DB", source, "/S"};
        options.arguments.insert(options.arguments.end(), c.switches.begin(), c.switches.end());
        options.input = "y\n";
        options.environment = {{"MORVANE_PASSWORD", kxtest::kFirebird25Password}};
        if (!c.stopAt.empty()) {
            options.interruptWhen = [&](const std::string& output) { return output.find(c.stopAt) != std::string::npos; };
        }
        const kxtest::MorvaneRunResult result = program_->Run(options);
        EXPECT_EQ(result.exitCode, 2) << result.output;
        EXPECT_TRUE(kxtest::SourceUntouched(original, kxtest::ReadFile(source)));
        EXPECT_FALSE(std::filesystem::exists(source + ".bak"));
        EXPECT_FALSE(std::filesystem::exists(work_.File("source_CONVERT_COPY.gdb")));
        EXPECT_FALSE(std::filesystem::exists(work_.File("source_CONVERT_BACKUP.gbk")));
        EXPECT_FALSE(std::filesystem::exists(work_.File("full/source.gbk")));
    }
}

TEST_F(Firebird25ConversionTest, APasswordThe25KitRefusesIsNamedWithWhereToSetIt) {
    const std::string source = CopyFixture("fb25-ods11.2-fbtest25.fdb", "source.fdb");
    const std::string original = kxtest::ReadFile(source);
    const kxtest::MorvaneRunResult result = Convert(source, "not its password");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.errors, kx::Format(program_->Text(TkxAddedText::KitLoginRefused), {"Firebird 2.5"}) + "\n");
    EXPECT_EQ(kxtest::ReadFile(source), original);
}

}  // namespace
