// Copying the source database to the work copy, with progress.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <vector>

#include "engine/kxMorvane_unit.h"
#include "engine/kxText.h"
#include "ui/kxMorvaneLocalization_unit.h"

namespace {

// Large blocks keep the copy at the disk's speed; progress is still reported after every block.
constexpr std::size_t kCopyBlockSize = 1 << 20;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File OpenFile(const std::string& path, const char* mode) {
    File file(std::fopen(path.c_str(), mode));
    if (!file) throw std::runtime_error("Cannot open file \"" + path + "\"");
    std::setvbuf(file.get(), nullptr, _IONBF, 0);
    return file;
}

}  // namespace

void TkxMorvane::CopyDatabaseFile(const std::string& source, const std::string& destination) {
    Message(kx::Format("%s (%s >> %s)", {GetLocalizedString(lsDatabaseFileCopyingProcess), source, destination}));
    const std::int64_t total = TkxFileSystemHelper::GetFileSize64(source);
    File in = OpenFile(source, "rb");
    File out = OpenFile(destination, std::filesystem::exists(destination) ? "r+b" : "w+b");
    std::error_code error;
    std::filesystem::resize_file(destination, total < 0 ? 0 : static_cast<std::uintmax_t>(total), error);
    if (error) throw std::runtime_error("Cannot set the size of \"" + destination + "\": " + error.message());

    std::vector<char> block(kCopyBlockSize);
    std::int64_t done = 0;
    if (OnProgress) OnProgress(0, total);
    for (;;) {
        const std::size_t count = std::fread(block.data(), 1, block.size(), in.get());
        if (count == 0) break;
        done += static_cast<std::int64_t>(count);
        if (OnProgress) OnProgress(done, total);
        if (std::fwrite(block.data(), 1, count, out.get()) != count) {
            throw std::runtime_error("Cannot write to \"" + destination + "\"");
        }
    }
    if (std::ferror(in.get())) throw std::runtime_error("Cannot read \"" + source + "\"");
    if (std::fflush(out.get()) != 0) throw std::runtime_error("Cannot write to \"" + destination + "\"");
}
