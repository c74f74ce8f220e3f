// A backup by the work kit's service streamed straight into a restore by the Firebird 3.0 kit's gbak, which
// runs beside it in a process of its own: no backup file is written, and the two work on two cores at once.
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "base/kxText.h"
#include "engine/detail/kxResultTexts.h"
#include "engine/detail/kxServiceActions.h"
#include "engine/detail/kxShownProgress.h"
#include "engine/detail/kxToolProcess.h"
#include "platform/kxFileSystem.h"
#include "platform/kxProcess.h"

namespace {

constexpr std::chrono::milliseconds kRestoreWaitSlice{50};
// The write into a stream fails once the restore tool has gone; the tool's thread sees its end a moment
// later.
constexpr std::chrono::milliseconds kRestoreEndsAfterItsError{1000};
// A stopped restore writes into a work file that goes anyway: it gets a moment to end by itself, not more.
constexpr std::chrono::milliseconds kStoppedRestoreGrace{250};

// The switches of the service restore, for the tool reading its backup from its standard input.
kx::ToolCommand RestoreCommand(const TkxMorvane& engine, const std::string& database) {
    const TkxConnectionInformation& settings = engine.ConnectionInformation;
    kx::ToolCommand command{kx::Firebird30Gbak(), "-c", "-v", "-rep"};
    const std::string fix = kx::FixFssFromTheStart(engine, "");
    if (!fix.empty()) command.insert(command.end(), {"-fix_fss_data", fix, "-fix_fss_metadata", fix});
    if (settings.PageSize > 0)
        command.insert(command.end(), {"-page_size", std::to_string(settings.PageSize)});
    if (settings.NumBuffers > 0)
        command.insert(command.end(), {"-buffers", std::to_string(settings.NumBuffers)});
    command.insert(command.end(), {"stdin", database});
    return command;
}

// The restore tool on a thread of its own, so that this thread runs the backup meanwhile.
class RestoreBeside {
public:
    // The tool starts here, on the calling thread: the backup that follows sets the environment for its old
    // kit, and the environment must not be read for the tool meanwhile.
    RestoreBeside(const kx::ToolCommand& command, kx::StreamToChild& input,
                  std::function<bool()> stopRequested)
        : stopRequested_(std::move(stopRequested)) {
        try {
            child_.emplace(
                command, kx::Firebird30ToolEnvironment(),
                [this](std::string_view piece) {
                    const std::lock_guard lock(mutex_);
                    output_ += piece;
                },
                &input);
        } catch (const std::exception& e) {
            output_ = e.what();
            ended_ = true;
            return;
        }
        thread_ = std::thread([this] { WaitForTheEnd(); });
    }
    ~RestoreBeside() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    RestoreBeside(const RestoreBeside&) = delete;
    RestoreBeside& operator=(const RestoreBeside&) = delete;

    bool EndedWithError() const { return ended_ && exitCode_ != 0; }

    // Waits for the end, showing where the restore is; a stop request ends the tool and gives false.
    bool Finish(kx::ShownProgress& progress, const std::function<bool()>& stopRequested) {
        std::size_t taken = 0;
        while (!ended_) {
            if (stopRequested()) {
                stop_ = true;
                return false;
            }
            std::this_thread::sleep_for(kRestoreWaitSlice);
            for (const std::string& line : CompleteLines(taken)) progress.Take(line);
            progress.ShowWhenDue();
        }
        return true;
    }

    // Whether the tool ends with an error within the time, its input still open.
    bool FailsWithin(std::chrono::milliseconds time) const {
        for (auto waited = std::chrono::milliseconds::zero(); !ended_ && waited < time;
             waited += kRestoreWaitSlice) {
            std::this_thread::sleep_for(kRestoreWaitSlice);
        }
        return EndedWithError();
    }

    // The output's lines once the tool has ended.
    std::vector<std::string> Lines() const {
        const std::lock_guard lock(mutex_);
        return kx::SplitLines(output_);
    }

private:
    void WaitForTheEnd() {
        try {
            // A stop ends the tool at once, without waiting for the backup to notice it: the target is a work
            // file, and the backup fails as soon as nothing reads what it writes.
            child_->Wait(
                std::nullopt, [this] { return stop_.load() || stopRequested_(); }, kStoppedRestoreGrace);
            exitCode_ = child_->ExitCode().value_or(-1);
        } catch (const std::exception& e) {
            const std::lock_guard lock(mutex_);
            output_ += e.what();
        }
        ended_ = true;
    }

    // The lines completed since the first `taken` bytes; `taken` moves past them.
    std::vector<std::string> CompleteLines(std::size_t& taken) const {
        const std::lock_guard lock(mutex_);
        const std::size_t end = output_.rfind('\n');
        if (end == std::string::npos || end < taken) return {};
        std::vector<std::string> lines = kx::SplitLines(std::string_view(output_).substr(taken, end - taken));
        taken = end + 1;
        return lines;
    }

    mutable std::mutex mutex_;
    std::string output_;
    std::function<bool()> stopRequested_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> ended_{false};
    std::atomic<int> exitCode_{-1};
    std::optional<kx::ChildProcess> child_;
    std::thread thread_;
};

kx::StreamedRestoreFailed RestoreFailure(const RestoreBeside& restore) {
    return kx::StreamedRestoreFailed(
        kx::ErrorText(lsDatabaseRestoreProcessError, kx::JoinLines(restore.Lines())));
}

}  // namespace

kx::RecordCounts TkxMorvane::BackupIntoRestore(const std::string& database, const std::string& newDatabase) {
    const kx::ActionStopCheck stopRequested(*this);
    kx::StreamToChild stream;
    RestoreBeside restore(RestoreCommand(*this, newDatabase), stream, stopRequested);
    try {
        if (TkxFileSystemHelper::RunsAsServer(ServerKind)) {
            BackupThroughServer(database, stream);
        } else {
            BackupWithService(database, stream.WriterPath());
        }
    } catch (const EkxInterruptConvertProcess&) {
        throw;
    } catch (const std::exception&) {
        // A stop ends the restore too, which breaks the stream: the stop is the reason.
        if (stopRequested()) {
            throw EkxInterruptConvertProcess(
                kx::ErrorText(lsDatabaseBackupProcessError, kx::StoppedOnRequest()));
        }
        // A restore that gave up first broke the stream: its reason is the one that matters. A restore still
        // waiting for the rest of its input is not the cause.
        if (restore.FailsWithin(kRestoreEndsAfterItsError)) throw RestoreFailure(restore);
        throw;
    }
    const kx::RecordCounts backedUp = RecordCounts;
    stream.CloseWriter();
    Message(GetLocalizedString(lsDatabaseRestoreProcess));
    // The backup is done; the restore goes on alone, and the bar follows it from where it is.
    if (OnStepCaption) OnStepCaption(GetLocalizedString(lsDatabaseRestoreProcess));
    kx::ShownProgress progress(*this);
    if (!restore.Finish(progress, stopRequested) || stopRequested()) {
        throw EkxInterruptConvertProcess(
            kx::ErrorText(lsDatabaseRestoreProcessError, kx::StoppedOnRequest()));
    }
    if (restore.EndedWithError()) throw RestoreFailure(restore);
    const kx::GbakOutput output = kx::ReadGbakOutput(restore.Lines());
    kx::CheckRestoreFinished(newDatabase, output.Notices);
    RecordCounts = output.Records;
    kx::ConfirmServiceOutput(*this, lsDatabaseRestoreProcessError, output.Notices);
    return backedUp;
}
