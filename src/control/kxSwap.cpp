// The end of a conversion: the result takes the source's place so that a complete database is under the
// source's name at every moment, and the source is kept under its kept name.
#include <optional>
#include <stdexcept>
#include <string>

#include "base/kxAddedTexts.h"
#include "base/kxText.h"
#include "control/kxMorvaneController_unit.h"
#include "platform/kxFileSystem.h"

namespace {

// Copies the file to the target, which this run made, flushed to the disk and checked for its full size.
void CopyWhole(TkxMorvane& engine, const std::string& source, const std::string& target) {
    engine.CopyDatabaseFile(source, target);
    kx::fs::SyncFile(target);
    if (kx::fs::FileSize(target) != kx::fs::FileSize(source)) {
        throw std::runtime_error(kx::Format("The copy \"%s\" is incomplete", {target}));
    }
}

// Gives the file the source's owner, group and mode; the system's reason for what this process may not set
// (the mode is set even then).
std::optional<std::string> TakeOwnerAndMode(const std::string& source, const std::string& file) {
    const auto wanted = kx::fs::OwnerAndModeOf(source);
    if (!wanted) return std::nullopt;
    try {
        kx::fs::SetOwnerAndMode(file, *wanted);
    } catch (const std::exception& e) {
        return e.what();
    }
    return std::nullopt;
}

}  // namespace

void TkxConvertThread::CheckSourceUnchanged() const {
    const TkxMorvane& engine = Engine();
    if (kx::SourceStamp::Take(engine.OriginalName) != sourceStamp_) {
        throw std::runtime_error(
            kx::Format(kx::GetAddedText(kx::AddedText::SourceChanged), {engine.OriginalName}));
    }
}

void TkxConvertThread::SwapDatabaseFiles() {
    TkxMorvane& engine = Engine();
    controller_.ReachSwapPoint(kx::SwapPoint::Starting);
    CheckSourceUnchanged();
    if (TkxFileSystemHelper::IsBackup(engine.OriginalName)) {
        // A backup source stays as it is; the work copy is the result.
        workFiles_.Release(engine.CopyName);
        return;
    }
    const std::string result = ResultBesideSource();
    // A result without forced writes may still have pages in the system's cache.
    kx::fs::SyncFile(result);
    GiveResultTheSourcesOwnerAndMode(result);
    controller_.ReachSwapPoint(kx::SwapPoint::ResultBesideSource);
    // The source gets its kept name as a second name, or where there is none as a complete copy: under its
    // own name it stays until the result replaces it.
    const bool byCopy = controller_.KeepsSourceByCopy();
    const std::string kept = byCopy
                                 ? CopySourceToKeptName()
                                 : TkxFileSystemHelper::LinkToFreeName(engine.OriginalName, engine.BakName);
    try {
        kx::fs::SyncDirectoryOf(kept);
        controller_.ReachSwapPoint(kx::SwapPoint::SourceLinked);
        kx::fs::RenameOver(result, engine.OriginalName);
    } catch (...) {
        // The source is still under its own name: the kept name goes again, and nothing is swapped.
        if (byCopy || kx::fs::SameFile(kept, engine.OriginalName)) kx::fs::DeleteFile(kept);
        throw;
    }
    workFiles_.Release(result);
    engine.BakName = kept;
    engine.ResultName = engine.OriginalName;
    controller_.ReachSwapPoint(kx::SwapPoint::ResultInPlace);
    try {
        kx::fs::SyncDirectoryOf(engine.OriginalName);
    } catch (const std::exception& e) {
        // The swap is done; only its durability after a power loss is in doubt.
        engine.PlainMessage(kx::Format(kx::GetAddedText(kx::AddedText::SwapNotDurable), {e.what()}));
    }
}

std::string TkxConvertThread::ResultBesideSource() {
    TkxMorvane& engine = Engine();
    if (kx::fs::ExtractFileDir(engine.CopyName) == kx::fs::ExtractFileDir(engine.OriginalName)) {
        return engine.CopyName;
    }
    // Only a rename within one directory replaces the source's name in one step.
    const std::string beside =
        kx::ChooseWorkFileName("", TkxFileSystemHelper::GetCopyFileName(engine.OriginalName));
    try {
        if (kx::fs::LinkNoReplace(engine.CopyName, beside)) {
            workFiles_.Adopt(beside);
            return beside;
        }
    } catch (const std::exception&) {
        // Another file system: the result is copied.
    }
    workFiles_.Create(beside);
    CopyWhole(engine, engine.CopyName, beside);
    return beside;
}

std::string TkxConvertThread::CopySourceToKeptName() {
    TkxMorvane& engine = Engine();
    const std::string kept = TkxFileSystemHelper::CreateAtFreeName(engine.BakName);
    try {
        // The copy is as private as the source before a byte of it is written. What cannot be set goes
        // unsaid: the owner matters for the result, which the server opens, and is reported there.
        TakeOwnerAndMode(engine.OriginalName, kept);
        CopyWhole(engine, engine.OriginalName, kept);
    } catch (...) {
        kx::fs::DeleteFile(kept);
        throw;
    }
    return kept;
}

void TkxConvertThread::GiveResultTheSourcesOwnerAndMode(const std::string& result) {
    TkxMorvane& engine = Engine();
    // The server's account may be left without access: the user has to give it.
    if (const auto refused = TakeOwnerAndMode(engine.OriginalName, result)) {
        engine.PlainMessage(kx::Format(kx::GetAddedText(kx::AddedText::OwnerNotKept), {*refused}));
    }
}
