// Copies a file the way the engine copies a source database (progress after every block), so that the copy
// can be timed against cp: bench_copy_database_file SOURCE DESTINATION
#include <cstdio>
#include <exception>
#include <filesystem>

#include "engine/kxMorvane_unit.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SOURCE DESTINATION\n", argv[0]);
        return 2;
    }
    try {
        // The engine wants a kit directory to write its configuration into; a scratch one will do.
        const auto program = std::filesystem::temp_directory_path() / "morvane-bench-copy";
        std::filesystem::create_directories(program / "FB" / "fb30");
        TkxFileSystemHelper::SetProgramDirectory(program.string() + "/");
        TkxMorvane engine;
        long calls = 0;
        engine.OnProgress = [&calls](std::int64_t, std::int64_t) { ++calls; };
        engine.CopyDatabaseFile(argv[1], argv[2]);
        std::printf("%ld progress calls\n", calls);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
