/*
 * Checks the machine registry lookup against a file named by MORVANE_REGISTRY: keys and value
 * names match without regard to case or to a leading backslash on either side, and a file that
 * cannot be read yields no values.
 */
#include "platform/kxRegistry.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/kxStandInTools.h"
#include "support/kxTestSupport.h"

namespace {

TEST(MachineRegistry, FindsAValueByKeyAndNameWithoutRegardToCase) {
    kxtest::TempDir dir;
    // The file mixes CRLF and LF line ends, puts blanks around '=' in one entry, and gives Other
    // an empty value.
    kxtest::WriteFile(dir.File("registry.ini"),
                      "\xEF\xBB\xBF[\\SOFTWARE\\Vendor\\App]\r\n"
                      "RunDir = /opt/app/\r\n"
                      "\r\n"
                      "[software\\vendor\\other]\n"
                      "RunDir=/opt/other/\n"
                      "Empty=\n");
    const kxtest::ScopedEnvironmentVariable registry("MORVANE_REGISTRY", dir.File("registry.ini"));
    const struct {
        const char* key;
        const char* value;
        // An empty string means the name exists with no value, while nullopt means it was not
        // found; the last two cases show that a key matches only its whole path, neither its
        // parent nor a subkey.
        std::optional<std::string> expected;
    } cases[] = {
        {"SOFTWARE\\Vendor\\App", "RunDir", "/opt/app/"},
        {"\\software\\VENDOR\\app", "rundir", "/opt/app/"},
        {"\\SOFTWARE\\Vendor\\Other", "RUNDIR", "/opt/other/"},
        {"SOFTWARE\\Vendor\\Other", "Empty", ""},
        {"SOFTWARE\\Vendor\\App", "Empty", std::nullopt},
        {"SOFTWARE\\Vendor", "RunDir", std::nullopt},
        {"SOFTWARE\\Vendor\\App\\Sub", "RunDir", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.value);
        EXPECT_EQ(kx::platform::ReadMachineRegistryString(c.key, c.value), c.expected);
    }
}

TEST(MachineRegistry, ARegistryThatCannotBeReadHoldsNoKeys) {
    kxtest::TempDir dir;
    for (const std::string& path : {dir.File("missing.ini"), dir.Path()}) {
        SCOPED_TRACE(path);
        const kxtest::ScopedEnvironmentVariable registry("MORVANE_REGISTRY", path);
        EXPECT_EQ(kx::platform::ReadMachineRegistryString("SOFTWARE\\Vendor\\App", "RunDir"), std::nullopt);
    }
}

}  // namespace
