// What the controller and the conversion thread need of the wizard. The wizard applies every call made on the
// worker thread on its main thread before the call returns.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "control/kxMetadataPass.h"
#include "control/kxVerdict.h"

namespace kx {

/// The wizard's pages, numbered as its step captions count them.
enum class WizardPage : std::uint8_t {
    Welcome = 1,
    Files = 2,
    Settings = 3,
    Functions = 4,
    Information = 5,
    Progress = 6,
    Closing = 7,
};

/// One row of the substitution grid: the external function and its replacement.
using SubstitutionRow = std::pair<std::string, std::string>;

/// What the settings controls start with.
struct ViewSettings {
    std::vector<std::string> Languages;
    std::string SelectedLanguage;  // empty: none selected
    std::vector<std::string> CharacterSets;
    std::string CharacterSet;
    std::vector<SubstitutionRow> Substitutions;
    std::vector<std::string> DeletedFunctions;
    std::string PageSize;
    std::string NumBuffers;
};

/// The texts of the source and converted-database controls and of the work-file names, as shown and as the
/// user left them.
struct SourceTexts {
    std::string OriginalDatabase;
    std::string BakDatabaseCopy;
    std::string OriginalDBVersion;
    std::string OriginalServerVersion;
    std::string NewServerVersion;
    std::string BackupName;
    std::string TempDatabaseName;
    bool DatabaseProperties = false;  // page size, buffers and character set apply (a database source)
    std::string PageSize;
    std::string NumBuffers;
    std::string CharacterSet;
};

/// What a finished conversion found, for the closing page.
struct ConversionFindings {
    kx::Verdict Verdict;
    std::optional<kx::Verification> Verification;  // none when the check of the result did not run
};

class MorvaneView : public FailedObjectEditor {
public:
    // Read on the main thread.
    virtual WizardPage ActivePage() const = 0;
    /// The focused row's file (the first row when none has the focus); nullopt for an empty list.
    virtual std::optional<std::string> FocusedFile() const = 0;
    virtual std::vector<std::string> FileList() const = 0;
    virtual kx::SourceTexts SourceTexts() const = 0;
    virtual std::vector<SubstitutionRow> SubstitutionRows() const = 0;
    virtual std::vector<std::string> DeletedFunctionRows() const = 0;

    // Written on the main thread.
    virtual void LoadSettings(const ViewSettings& settings) = 0;
    virtual void SetFileList(const std::vector<std::string>& files) = 0;
    /// Fills the function grids, a row per entry.
    virtual void SetFunctionRows(const std::vector<SubstitutionRow>& substitutions,
                                 const std::vector<std::string>& deletions) = 0;
    /// Fills the source and converted-database controls and the work-file names.
    virtual void SetSourceTexts(const kx::SourceTexts& texts) = 0;
    virtual void SetSummary(const std::vector<std::string>& lines) = 0;
    virtual void SetNeedFreeSpace(const std::string& text) = 0;
    virtual void ShowErrorBox(const std::string& text) = 0;
    virtual void StartAnimation() = 0;

    // Reached from the worker thread as well.
    virtual void AddProgressLine(const std::string& text) = 0;
    /// A caption shows it with "..." above a visible progress bar; an empty one clears both.
    virtual void ShowProgressStep(const std::string& caption) = 0;
    /// Sets the bar's maximum and position, each only when it differs.
    virtual void SetProgressBar(int maximum, int position) = 0;
    virtual void StopAnimation() = 0;
    virtual void DisableNavigation() = 0;
    virtual void EnableNavigation() = 0;
    virtual void ShowFindings(const ConversionFindings& findings) = 0;
    /// A step has begun: the per mille of the whole done before it and its own share, which the step's bar
    /// then fills.
    virtual void ShowOverallStep(int donePerMille, int ownPerMille) = 0;
};

}  // namespace kx
