/*
 * Exercises the dynamic-library wrapper against the math library, which is already loaded in the
 * test process and whose path is read from the process's memory map. The tests check that a loaded
 * library reports its path and resolves a required function that can then be called. They check
 * that an optional lookup of an absent name gives null, and that failures to load or to resolve
 * throw runtime errors naming the file and the symbol. Finally, they check that Unload leaves the
 * object refusing every lookup and that a move leaves the source unloaded.
 */
#include "platform/kxDynLib.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/kxTestSupport.h"

namespace {

// The math library is mapped into every C++ test process already; its full path comes from the process's map.
std::string MathLibraryPath() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        const auto path = line.find('/');
        // The fields before the path in a maps line hold no slash, so the path starts at the first
        // slash. Several lines can map the same file; the first match wins.
        if (path != std::string::npos && line.size() > 10 && line.ends_with("/libm.so.6")) {
            return line.substr(path);
        }
    }
    // Empty when libm is not mapped; only the first test asserts against that.
    return {};
}

using CosFunction = double (*)(double);

TEST(DynamicLibraryTest, ResolvesARequiredSymbolAndCallsIt) {
    const std::string path = MathLibraryPath();
    ASSERT_FALSE(path.empty());
    const kx::platform::DynamicLibrary library(path);
    EXPECT_TRUE(library.IsLoaded());
    EXPECT_EQ(library.Path(), path);
    // cos(0) is exactly 1, so this proves the resolved address is the real function, not merely a
    // non-null pointer.
    EXPECT_DOUBLE_EQ(library.Required<CosFunction>("cos")(0.0), 1.0);
}

TEST(DynamicLibraryTest, AnOptionalSymbolThatIsMissingIsNull) {
    const kx::platform::DynamicLibrary library(MathLibraryPath());
    EXPECT_EQ(library.Optional<CosFunction>("kx_no_such_symbol"), nullptr);
    EXPECT_NE(library.Optional<CosFunction>("cos"), nullptr);
}

TEST(DynamicLibraryTest, ARequiredSymbolThatIsMissingThrowsNamingFileAndSymbol) {
    const std::string path = MathLibraryPath();
    const kx::platform::DynamicLibrary library(path);
    const std::string message = kxtest::MessageOfThrown<std::runtime_error>(
        [&] { library.Required<CosFunction>("kx_no_such_symbol"); });
    EXPECT_NE(message.find(path), std::string::npos) << message;
    EXPECT_NE(message.find("kx_no_such_symbol"), std::string::npos) << message;
    EXPECT_NE(message.find("undefined symbol"), std::string::npos) << message;  // the loader's reason
}

TEST(DynamicLibraryTest, AFileThatCannotBeLoadedThrowsNamingIt) {
    const kxtest::TempDir dir;
    const std::string notALibrary = dir.File("libnothing.so");
    kxtest::WriteFile(notALibrary, "not an ELF file");
    // A missing file and a file with non-library content must both fail inside the constructor,
    // and each message must contain the path.
    for (const std::string& path : {dir.File("libmissing.so"), notALibrary}) {
        SCOPED_TRACE(path);
        const std::string message =
            kxtest::MessageOfThrown<std::runtime_error>([&] { kx::platform::DynamicLibrary library(path); });
        EXPECT_NE(message.find(path), std::string::npos) << message;
    }
}

TEST(DynamicLibraryTest, AfterUnloadSymbolsAreRefused) {
    kx::platform::DynamicLibrary library(MathLibraryPath());
    library.Unload();
    library.Unload();  // a second time does nothing
    EXPECT_FALSE(library.IsLoaded());
    // Both kinds of lookup throw after Unload, unlike an absent optional symbol on a loaded
    // library, which yields null.
    EXPECT_THROW(library.Required<CosFunction>("cos"), std::runtime_error);
    EXPECT_THROW(library.Optional<CosFunction>("cos"), std::runtime_error);
}

TEST(DynamicLibraryTest, MovingHandsTheLibraryOver) {
    kx::platform::DynamicLibrary first(MathLibraryPath());
    kx::platform::DynamicLibrary second(std::move(first));
    EXPECT_FALSE(first.IsLoaded());  // NOLINT(bugprone-use-after-move): the moved-from state is the point
    EXPECT_TRUE(second.IsLoaded());
    EXPECT_NE(second.Optional<CosFunction>("cos"), nullptr);
}

}  // namespace
