#include "control/kxWorkFiles.h"

#include <algorithm>
#include <stdexcept>

#include "base/kxAddedTexts.h"
#include "base/kxText.h"
#include "engine/kxMorvaneHelper_unit.h"
#include "firebird/kxDatabaseHeader.h"

namespace kx {

namespace {

std::runtime_error FileInTheWay(const std::string& path) {
    return std::runtime_error(Format(GetAddedText(AddedText::FileInTheWay), {path}));
}

}  // namespace

std::string ChooseWorkFileName(const std::string& given, const std::string& defaultName) {
    const std::string name = given.empty() ? TkxFileSystemHelper::FreeName(defaultName) : given;
    // A name the user gave is never exchanged for another: the user may rely on it.
    if (fs::PathTaken(name)) throw FileInTheWay(name);
    return name;
}

void WorkFiles::Create(const std::string& path) {
    if (!TryCreate(path)) throw FileInTheWay(path);
}

bool WorkFiles::TryCreate(const std::string& path) {
    if (!fs::WriteNewFile(path, "")) return false;
    created_.push_back(path);
    return true;
}

void WorkFiles::Adopt(const std::string& path) { created_.push_back(path); }

void WorkFiles::Release(const std::string& path) { std::erase(created_, path); }

void WorkFiles::Delete(const std::string& path) {
    if (std::find(created_.begin(), created_.end(), path) == created_.end()) return;
    TkxFileSystemHelper::DeleteIfExists(path);
    Release(path);
}

void WorkFiles::DeleteAll() {
    for (const std::string& path : created_) TkxFileSystemHelper::DeleteIfExists(path);
    created_.clear();
}

SourceStamp SourceStamp::Take(const std::string& path) {
    SourceStamp stamp;
    stamp.file_ = fs::StampOf(path);
    try {
        if (const auto header = ReadDatabaseHeader(path)) {
            stamp.counters_ = {header->oldestTransaction, header->oldestActive, header->nextTransaction,
                               header->attachmentId};
        }
    } catch (const std::exception&) {
        // An unreadable source has no stamp of its file either, and differs from any readable one.
    }
    return stamp;
}

}  // namespace kx
