// The controller between a front end and the conversion engine, and the worker thread that performs one
// conversion step by step.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/kxMorvaneLocalization_unit.h"
#include "base/kxText.h"
#include "control/kxConsoleFrontEnd.h"
#include "control/kxConversionReport.h"
#include "control/kxMorvaneView.h"
#include "control/kxWorkFiles.h"
#include "engine/kxMorvane_unit.h"
#include "platform/kxSignals.h"

class TkxMorvaneController;

namespace kx {

/// The moments of the final swap.
enum class SwapPoint : std::uint8_t { Starting, ResultBesideSource, SourceLinked, ResultInPlace };

/// The progress bar's per mille of done in total, rounded; 0 when the total is unknown.
int ProgressPerMille(std::int64_t done, std::int64_t total);

}  // namespace kx

/// One conversion from the source to the converted database in the source's place. Its body never lets an
/// error out: every failure ends in the interruption report, and the clean-up runs in every case.
class TkxConvertThread {
public:
    explicit TkxConvertThread(TkxMorvaneController& controller);
    /// Waits for the body when it still runs.
    ~TkxConvertThread();
    TkxConvertThread(const TkxConvertThread&) = delete;
    TkxConvertThread& operator=(const TkxConvertThread&) = delete;

    /// Runs Execute on a thread of its own.
    void Start();
    /// Returns when the body has ended.
    void WaitFor();

    bool AfterRestore = false;  // which metadata pass runs: before the backup or after the restore
    std::string FailureText;    // the message of the interruption report

private:
    void Execute();
    void Convert(bool backupSource);
    void RestoreBackupSource();
    void RestoreWithKit(TkxServerKind kind);
    /// Copies the source to the work copy; says whether the copy needs a sweep.
    kx::WorkCopyOrigin CopySourceDatabase();
    void CreateWorkFile(std::string& name);
    void ReadRestoredCopy();
    /// The check, the metadata pass before the backup and the other repairs of the work copy.
    void RepairWorkCopy(kx::WorkCopyOrigin origin);
    void BackupWorkCopy();
    /// Backs the work copy up straight into the restore of the new database, which then replaces the work
    /// copy; false when the road is not open to the kit or the restore side failed (the file road follows).
    /// The records it backed up are the source's when `recordsOfTheSource`.
    bool StreamIntoNewStructure(bool recordsOfTheSource);
    void RestoreNewStructure();
    /// The metadata pass after the restore and the work table's end.
    void FinishNewStructure();
    /// Gives the result the source's forced writes back where the work copy ran without them: the backup
    /// carries the work copy's setting.
    void KeepSourceWriteMode();
    /// Puts the result in the source's place, the source under its kept name; a complete database is under
    /// the source's name at every moment.
    void SwapDatabaseFiles();
    /// The result in the source's directory: the work copy itself, else a link or a flushed copy of it.
    std::string ResultBesideSource();
    /// A flushed copy of the source at the first free kept name, for a file system without second names.
    std::string CopySourceToKeptName();
    /// Gives the result the source's owner, group and mode, so that the server's account can open it; says so
    /// where this process may not.
    void GiveResultTheSourcesOwnerAndMode(const std::string& result);
    /// Raises when another program changed the source since the conversion began.
    void CheckSourceUnchanged() const;
    /// Runs the metadata pass as a timed step; a pass that ended on an error is not finished in the report,
    /// though the conversion goes on past it.
    void RunMetadataPassStep(const char* name);
    /// Runs a backup or restore step with its caption above the progress bar.
    void WithToolProgress(TkxLocalizedStringID caption, const std::function<void()>& step);
    /// Runs one step of the conversion and notes its time in the report, also when it fails.
    void TimedStep(const char* name, const std::function<void()>& step);
    /// The inventory of the open work copy or result, read through a connection of character set NONE.
    kx::Inventory TakeInventory();
    /// Compares the result with the work copy before its repairs; raises when records or objects were lost.
    void VerifyResult();
    /// Writes the JSON report beside the result (beside the source when there is none) and names it.
    void WriteReport(const std::string& outcome);
    void ReportFailure();
    /// What became of the source: the console's last line, or the wizard's closing page with what the check
    /// of the result found.
    void ReportVerdict() const;
    void CleanUp();
    /// Raises EkxInterruptConvertProcess when a stop has been asked for since the controller began.
    void CheckStopRequest() const;
    /// The kit for the work on the copy before the restore: the source's own for 2.5 and 3.0, else 1.5.
    TkxServerKind SourceWorkServerKind() const;
    TkxMorvane& Engine() const;

    TkxMorvaneController& controller_;
    kx::WorkFiles workFiles_;
    kx::SourceStamp sourceStamp_;
    std::string reportFile_;
    bool forcedWritesCleared_ = false;  // the work copy runs without the source's forced writes
    kx::ConversionReport report_;
    std::chrono::steady_clock::time_point began_;  // when the conversion began, for the steps' start times
    kx::Inventory inventoryBefore_;
    kx::RecordCounts sourceRecords_;  // what the source held: its first restore, or the work backup
    kx::StringList redeclaredText_;   // domains and columns declared in another character set
    std::map<std::string, std::string> keptFunctions_;  // functions of the deletion list kept, and why
    bool askNoMore_ = false;  // the user chose to leave every later rejected object as it is
    bool backupSource_ = false;
    std::thread thread_;
};

/// Stands between a front end, the console or the wizard, and the engine, which it owns.
class TkxMorvaneController {
public:
    /// Console mode. Checks that the program directory is writable: when it is not, prints
    /// lsDirectoryNotWritable and raises EndProgram with exit code 1. The console must outlive the
    /// controller.
    explicit TkxMorvaneController(kx::ConsoleFrontEnd& console);
    /// Wizard mode: the same check, its message in an error box; then the host application's databases go
    /// into the view's file list. The view must outlive the controller.
    explicit TkxMorvaneController(kx::MorvaneView& view);
    /// Waits for a running conversion, releases the engine, then deletes the kit files of the program
    /// directory.
    ~TkxMorvaneController();
    TkxMorvaneController(const TkxMorvaneController&) = delete;
    TkxMorvaneController& operator=(const TkxMorvaneController&) = delete;

    TkxMorvane& Engine() { return *engine_; }
    /// The wizard; none in console mode.
    kx::MorvaneView* View() const { return view_; }

    /// Wizard only: fills the settings controls from the configuration files; the first language of the
    /// list is loaded when none was at start.
    void LoadViewSettings();
    /// Switches the texts to the language; the caller re-captions its controls.
    void SetLanguage(const std::string& language);
    /// Wizard only: whether the function grids differ from the lists of the settings files.
    bool FunctionListsChanged() const;
    /// Wizard only: the function grids become the lists of this session's conversions, and of later runs
    /// too when `keep`, written into the user's settings.
    void TakeFunctionLists(bool keep);
    /// Wizard only: the grids show the lists as the program ships them.
    void ShowShippedFunctionLists();
    /// The lists the wizard's user gave for this session; none: the settings files'.
    const std::optional<kx::FunctionLists>& RunFunctionLists() const { return runFunctionLists_; }
    /// Takes the file names and the connection settings from the wizard's active page, or from the switches,
    /// asking for the source on the console when /DB gives none. Does nothing while Started.
    void ReadSettings();
    /// Opens a database source once (2.5 kit first, then 3.0), records its kind and character set, and shows
    /// or prints the summary. Does nothing while Started.
    void PrepareConversion();
    /// Raises EkxNeedFreeSpace when a work file's file system lacks the room it needs,
    /// EkxUnknownServerVersion for a database source of unknown kind; unless `preview`, creates the work
    /// files' directories. A preview in the wizard raises nothing for want of room: it shows the need and
    /// the shortage.
    void CheckFreeSpace(bool preview);
    /// Console: asks the start question unless /S is given, starts the worker and waits until it has
    /// finished. Wizard: starts the worker and returns at once.
    void StartConversion();
    /// Clears Started and Succeeded, and forgets earlier stop requests.
    void ResetState();
    /// Asks a running conversion to stop, as Ctrl+C does in the console.
    void RequestStop();
    /// The next free name for a work file whose name this run chose itself and found taken when it came to
    /// create it (another run chose it at the same moment); empty for a name the user gave.
    std::string AnotherWorkFileName(const std::string& taken);
    /// The wizard's step display; the console has none.
    void ShowProgressStep(const std::string& caption);
    void ReportSuccess();
    /// The interruption report; an empty message gives the report without its message line.
    void ReportInterruption(const std::string& message);
    /// Console only: the verdict as the run's last line.
    void PrintVerdict(const kx::Verdict& verdict);
    /// Whether a stop has been asked for since the controller began or was last reset.
    bool StopRequested() const;
    /// Keeps most Firebird engines, this process's own included, out of the source until it is released.
    /// Unheld (an engine has it open), the check before the swap still sees what is changed there.
    void HoldSource();
    /// Ends the mark and the hold on the source: the run is over.
    void ReleaseSource();
    /// Whether the source's file system gives no second name, so that the source is kept as a copy.
    bool KeepsSourceByCopy() const { return keepSourceByCopy_; }

    /// Called at each moment of the final swap (tests stop the program there).
    std::function<void(kx::SwapPoint)> OnSwapPoint;
    void ReachSwapPoint(kx::SwapPoint point) const {
        if (OnSwapPoint) OnSwapPoint(point);
    }

    std::atomic<bool> Started{false};
    std::atomic<bool> Running{false};
    std::atomic<bool> Succeeded{false};

private:
    void Create();
    void CheckProgramDirectory();
    /// A message of the controller's own: a console line, or an error box in the wizard.
    void Tell(const std::string& text);
    void CheckWorkFileDirectories();
    void ReadConsoleDatabaseName();
    void ReadConsoleSettings();
    void ReadViewFileSettings();
    void ReadViewPageSettings();
    /// The source's names, its kept name and the work names, as a file list or the command line gives them.
    void TakeSourceName(const std::string& name);
    /// Raises when another run converts the same source.
    void MarkSourceInUse();
    /// Raises, before any kit opens the database source, when its header is damaged in a way an engine would
    /// trust, or when no kit present works on its on-disk structure (naming the kit and where it goes).
    void CheckSourceHeader() const;
    /// Work names that meet no existing file; what lies at the usual names is noted for the summary.
    void ChooseWorkFileNames();
    std::string WorkFileNameFor(const std::string& switchName, const std::string& usual);
    /// The source's kept name: the usual one, or a free one beside it.
    void ChooseKeptName();
    std::string AskDatabasePath();
    void ReadDatabaseSourceDefaults(const std::string& pageSize, const std::string& numBuffers,
                                    const std::string& characterSet);
    /// The source and work-file controls filled for the source just opened (or the backup).
    void ShowSourceTexts();
    std::vector<std::string> BackupSummary() const;
    std::vector<std::string> DatabaseSummary();
    /// The wizard's summary: each label's caption and its control's text.
    std::vector<std::string> ViewSummary() const;
    void ShowSummary(const std::vector<std::string>& lines);
    /// The summary's line saying that the source will be kept as a copy.
    std::string KeptByCopyLine() const;
    void InstallConsoleCallbacks();
    void InstallViewCallbacks();
    /// A stop asked for as a step begins must reach the action the step starts.
    void InstallStopCheck();

    kx::ConsoleFrontEnd* console_ = nullptr;
    std::optional<kx::FunctionLists> runFunctionLists_;
    kx::MorvaneView* view_ = nullptr;
    std::unique_ptr<TkxMorvane> engine_;
    std::unique_ptr<TkxConvertThread> thread_;
    kx::StopRequestSnapshot stopRequests_;
    std::unique_ptr<kx::fs::InUseMark> sourceInUse_;
    std::vector<std::string> foundFiles_;                 // summary lines about files found at the work names
    std::map<std::string, std::string> chosenWorkNames_;  // work file names this run chose -> the usual ones
    bool keepSourceByCopy_ = false;                       // the source's file system gives no second name
};

/// bytes / 1048576, the remainder dropped; "<1" when that is 0 or less.
std::string FormatMegabytes(std::int64_t bytes);
