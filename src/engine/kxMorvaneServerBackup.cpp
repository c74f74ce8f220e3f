// The backup of a database on a kit's own server: Firebird 3.0's gbak reads it as the server's client and
// writes the backup into the stream. The server cannot write into the stream itself: a name of this process's
// pipe means another file in the server's process.
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/kxText.h"
#include "engine/detail/kxMorvaneImpl.h"
#include "engine/detail/kxResultTexts.h"
#include "engine/detail/kxServiceActions.h"
#include "engine/detail/kxShownProgress.h"
#include "engine/detail/kxToolProcess.h"
#include "engine/detail/kxUnloadScope.h"
#include "engine/kxGbakOutput.h"
#include "platform/kxProcess.h"

namespace {

// A stopped backup writes into a stream whose restore goes too: it gets a moment to end by itself, not more.
constexpr std::chrono::milliseconds kStoppedBackupGrace{250};

// gbak's messages, split into lines as they come; each complete one also goes to the progress.
class MessageLines {
public:
    explicit MessageLines(kx::ShownProgress& progress) : progress_(progress) {}

    void Take(std::string_view piece) {
        pending_ += piece;
        const std::size_t end = pending_.rfind('\n');
        if (end == std::string::npos) return;
        for (std::string& line : kx::SplitLines(std::string_view(pending_).substr(0, end)))
            Add(std::move(line));
        pending_.erase(0, end + 1);
    }

    std::vector<std::string> All() {
        if (!pending_.empty()) Add(std::exchange(pending_, {}));
        return lines_;
    }

private:
    void Add(std::string line) {
        if (line.empty()) return;
        progress_.Take(line);
        lines_.push_back(std::move(line));
    }

    kx::ShownProgress& progress_;
    std::string pending_;
    std::vector<std::string> lines_;
};

}  // namespace

void TkxMorvane::BackupThroughServer(const std::string& database, kx::StreamToChild& stream) {
    // Loading the kit's client starts its server and gives 3.0's tools the configuration that reaches it.
    LoadIBServer(ServerKind);
    const kx::UnloadScope unload(*this);
    // Ignore checksums and limbo transactions, no garbage collection: as the service backup does.
    const kx::ToolCommand command{
        kx::Firebird30Gbak(), "-b", "-v", "-ig", "-l", "-g", impl_->Client().Reference(database), "stdout"};
    const kx::ActionStopCheck stopRequested(*this);
    Message(GetLocalizedString(lsDatabaseBackupProcess));
    kx::ShownProgress progress(*this);
    MessageLines messages(progress);
    bool streamBroken = false;
    std::optional<kx::ChildProcess> gbak;
    try {
        gbak.emplace(
            command, kx::Firebird30ToolEnvironment(),
            [&](std::string_view backup) { streamBroken = streamBroken || !stream.Write(backup); }, nullptr,
            [&](std::string_view piece) { messages.Take(piece); });
    } catch (const kx::ProcessStartError& e) {
        throw std::runtime_error(kx::ErrorText(lsDatabaseBackupProcessError, e.what()));
    }
    const bool ended = gbak->Wait(
        std::nullopt,
        [&] {
            progress.ShowWhenDue();
            return streamBroken || stopRequested();
        },
        kStoppedBackupGrace);
    if (stopRequested()) throw EkxInterruptConvertProcess(kx::StoppedOnRequest());
    const std::vector<std::string> lines = messages.All();
    if (!ended || streamBroken || gbak->ExitCode().value_or(-1) != 0) {
        throw std::runtime_error(kx::ErrorText(lsDatabaseBackupProcessError, kx::JoinLines(lines)));
    }
    const kx::GbakOutput output = kx::ReadGbakOutput(lines);
    RecordCounts = output.Records;
    kx::ConfirmServiceOutput(*this, lsDatabaseBackupProcessError, output.Notices);
}
