// Real backups made by old InterBase and Firebird servers, converted by the real program with the
// Firebird 3.0 kit and compared with a plain restore of the same backup, without the program's own check: the
// same rows table by table, the same generator values, and the same metadata as isql extracts it but for the
// objects the program's report lists as changed on purpose, left commented or added. A backup too new for the
// kit ends with the interruption report. The backup itself is never changed.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "firebird/kxDatabaseHeader.h"
#include "support/kxDatabaseComparison.h"
#include "support/kxMorvaneRun.h"

namespace {

struct RealBackup {
    const char* fixture;
    const char* kind;    // server, dialect and character set, for the failure message
    const char* fixFss;  // the character set a plain restore needs for malformed metadata; empty when none
    // Consecutive lines the run must print (an object the new server refused, with its reason); empty: none.
    std::vector<std::string> reported = {};
};

// Every backup of the fixtures that a plain Firebird 3.0 restore takes, and the three with malformed
// metadata.
const RealBackup kBackups[] = {
    {"ib3-gbk4-asyn_evnts-1992.gbk", "InterBase 3, dialect 1", ""},
    {"ib4-gbk4-sh_test-1994.gbk", "InterBase 4, GDML views and computed fields", ""},
    {"ib5-gbk5-msg-2000.gbk", "InterBase 5, BLOBs a view depends on", ""},
    {"ib5-gbk5-sh_blobs-1998.gbk", "InterBase 5, BLOBs", ""},
    {"ib6-gbk6-employee-1998.gbk", "InterBase 6, dialect 1", ""},
    {"ib6-gbk6-intlemp-2000.gbk", "InterBase 6, ISO8859_1", ""},
    {"fb10-gbk6-security-isc4-2002.gbk", "Firebird 1.0, UNICODE_FSS domains", ""},
    {"fb15-gbk6-view-2017.fbk", "Firebird 1.5, a view", ""},
    {"fb15-gbk6-prob-2005.fbk", "Firebird 1.5, a procedure", ""},
    {"fb15-gbk6-win1251-2007.fbk", "Firebird 1.5, WIN1251", ""},
    {"fb20-gbk7-core1006.fbk", "Firebird 2.0", ""},
    {"fb20-gbk7-vetadmin-udfs.gbk", "Firebird 2.0, 92 external functions", ""},
    {"fb21-gbk8-core1752.fbk", "Firebird 2.1, ISO8859_1", ""},
    {"fb21-gbk8-etalon-win1251.fbk", "Firebird 2.1, Cyrillic metadata, typed BLOBs", ""},
    {"fb21-gbk8-chedeksoft-udfs.fbk", "Firebird 2.1, 300 procedures with defaults", ""},
    {"fb25-gbk9-employee.fbk", "Firebird 2.5", ""},
    {"fb25-gbk9-udfs-views-utf8.fbk", "Firebird 2.5, UTF8, 16 KB pages", ""},
    {"fb25-gbk9-dialect1.fbk",
     "Firebird 2.5, dialect 1, 16 KB pages",
     "",
     {"DRASPCORTD_AIU0. ", "    attempted update of read-only column"}},
    {"fb25-gbk9-458-udfs.fbk", "Firebird 2.5, a database trigger", ""},
    {"fb30-gbk10-employee.fbk", "Firebird 3.0", ""},
    {"fb10-gbk6-library-malformed-fss-2001.gbk", "Firebird 1.0, malformed metadata, view triggers",
     "WIN1251"},
    {"fb15-gbk6-malformed-fss-2005.gbk", "Firebird 1.5, malformed metadata", "WIN1251"},
    {"fb20-gbk7-malformed-fss.fbk", "Firebird 2.0, malformed metadata", "WIN1251"},
};

class RealBackupConversionTest : public testing::TestWithParam<RealBackup> {
protected:
    static void SetUpTestSuite() { program_ = std::make_unique<kxtest::MorvaneProgramDirectory>(); }
    static void TearDownTestSuite() { program_.reset(); }
    void SetUp() override { KXTEST_REQUIRE_SHARED(kxtest::FixturePath("real")); }

    static std::string Kit() { return program_->KitDirectory(); }

    // The fixture under its own name: a backup is known by its content, .fbk as well as .gbk.
    std::string CopyFixture(const std::string& fixture) const {
        return kxtest::CopyRealFixture(fixture, work_.File(fixture));
    }

    // Warnings a plain restore prints as well (triggers on system tables, missing libraries) are answered.
    static kxtest::MorvaneRunResult Convert(const std::string& backup) {
        return program_->Run(kxtest::UnattendedConversionOptions(backup));
    }

    static std::unique_ptr<kxtest::MorvaneProgramDirectory> program_;
    kxtest::TempDir work_;
};

std::unique_ptr<kxtest::MorvaneProgramDirectory> RealBackupConversionTest::program_;

TEST_P(RealBackupConversionTest, ConvertsLikeAPlainRestoreAndListsEveryDifference) {
    const RealBackup& backupCase = GetParam();
    SCOPED_TRACE(backupCase.kind);
    const std::string backup = CopyFixture(backupCase.fixture);
    const std::string original = kxtest::ReadFile(backup);
    const kxtest::MorvaneRunResult result = Convert(backup);

    EXPECT_EQ(result.exitCode, 0) << result.output << result.errors;
    EXPECT_EQ(kxtest::ReadFile(backup), original);
    const std::string stem = std::filesystem::path(backupCase.fixture).stem().string();
    EXPECT_FALSE(std::filesystem::exists(work_.File(stem + "_CONVERT_BACKUP.gbk")));
    const std::string converted = work_.File(stem + "_CONVERT_COPY.gdb");
    ASSERT_TRUE(std::filesystem::exists(converted)) << result.output;
    EXPECT_EQ(kxtest::OdsVersion(Kit(), converted), "12.0");
    // The backup's own page size, raised to the smallest Firebird 3.0 takes.
    EXPECT_EQ(kx::ReadDatabaseHeader(converted)->pageSize, std::max(*kx::ReadBackupPageSize(backup), 4096));
    if (!backupCase.reported.empty()) {
        const auto lines = result.OutputLines();
        const auto first = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(backupCase.reported.front()) != std::string::npos;
        });
        ASSERT_NE(first, lines.end()) << result.output;
        for (std::size_t i = 1; i < backupCase.reported.size(); ++i) {
            ASSERT_LT(static_cast<std::size_t>(first - lines.begin()) + i, lines.size());
            EXPECT_TRUE((first + static_cast<std::ptrdiff_t>(i))->ends_with(backupCase.reported[i]))
                << *(first + i);
        }
    }
    const nlohmann::json report = nlohmann::json::parse(kxtest::ReadFile(converted + ".report.json"));
    EXPECT_EQ(report["outcome"], "converted");
    EXPECT_TRUE(report["verification"]["passed"].get<bool>());

    const std::string plain = work_.File("plain.fdb");
    kxtest::PlainRestore(Kit(), backup, plain, 0, backupCase.fixFss);
    EXPECT_EQ(kxtest::TableDigests(Kit(), converted), kxtest::TableDigests(Kit(), plain));
    EXPECT_EQ(kxtest::GeneratorValues(Kit(), converted), kxtest::GeneratorValues(Kit(), plain));

    const auto before = kxtest::ExtractMetadata(Kit(), plain);
    EXPECT_GT(before.size(), 0u);
    const auto unexplained = kxtest::UnlistedDifferences(before, kxtest::ExtractMetadata(Kit(), converted),
                                                         kxtest::ReadFile(converted + ".report.json"));
    for (const auto& statement : unexplained)
        ADD_FAILURE() << "a difference the report does not list: " << statement.text;
}

INSTANTIATE_TEST_SUITE_P(EachBackup, RealBackupConversionTest, testing::ValuesIn(kBackups),
                         [](const testing::TestParamInfo<RealBackup>& info) {
                             return kxtest::TestNameOfFile(info.param.fixture);
                         });

}  // namespace
