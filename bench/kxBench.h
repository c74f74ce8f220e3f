// What the benchmarks share: the time of a piece of work, and their command line
// "PROGRAM_DIR WORK_DIR [ONE MORE]" with its errors.
#pragma once

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "engine/kxMorvaneHelper_unit.h"

namespace kxbench {

inline double Seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/// The program directory (with a trailing separator; it holds the kit FB/fb30/ and is set as the program
/// directory), the work directory, and the optional last argument.
using BenchBody = std::function<void(const std::string& program, const std::string& work,
                                     const std::optional<std::string>& last)>;

/// Runs the body on the command line; 2 with the usage for a wrong number of arguments, 1 with the message
/// when the body fails.
inline int RunBenchmark(int argc, char** argv, const char* lastName, const BenchBody& body) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: %s PROGRAM_DIR WORK_DIR [%s]\n", argv[0], lastName);
        return 2;
    }
    try {
        const std::string program = std::filesystem::absolute(argv[1]).string() + "/";
        TkxFileSystemHelper::SetProgramDirectory(program);
        body(program, std::filesystem::absolute(argv[2]).string(),
             argc == 4 ? std::optional<std::string>(argv[3]) : std::nullopt);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}

}  // namespace kxbench
