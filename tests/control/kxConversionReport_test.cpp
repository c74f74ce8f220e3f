#include "control/kxConversionReport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/kxTestSupport.h"

namespace {

std::string OutcomeIn(const std::string& file) {
    return nlohmann::json::parse(kxtest::ReadFile(file))["outcome"].get<std::string>();
}

TEST(ConversionReportTest, TheNewestReportHasThePlainNameAndTheEarlierOnesKeepTheirContent) {
    const kxtest::TempDir dir;
    const std::string source = dir.File("s.fdb");
    std::vector<std::string> written;
    for (const char* outcome : {"failed", "stopped", "converted"}) {
        kx::ConversionReport report;
        report.Source = source;
        report.Outcome = outcome;
        written.push_back(kx::WriteReportFile(source, report));
    }
    EXPECT_EQ(written, std::vector<std::string>(3, source + ".report.json"));
    EXPECT_EQ(OutcomeIn(source + ".report.json"), "converted");
    EXPECT_EQ(OutcomeIn(source + ".report_2.json"), "failed");
    EXPECT_EQ(OutcomeIn(source + ".report_3.json"), "stopped");
    EXPECT_FALSE(std::filesystem::exists(source + ".report_1.json"));
}

TEST(ConversionReportTest, TheAccountNamesAGrantAsTheSqlThatGivesIt) {
    kx::Verification verification;
    verification.Counts[kx::InventoryKind::Grant][static_cast<std::size_t>(kx::ObjectState::Missing)] = 1;
    verification.Findings.push_back({kx::InventoryKind::Grant, "S ON 0:T TO 2:TR_T", kx::ObjectState::Missing,
                                     kx::ChangeReason::None, ""});
    const std::vector<std::string> lines = kx::VerificationLines(verification);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("GRANT SELECT ON T TO TRIGGER TR_T"), std::string::npos) << lines.back();
}

}  // namespace
