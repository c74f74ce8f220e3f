// The metadata repair pass: before the backup it comments out procedure and trigger bodies, parks and drops
// views and computed fields and drops the listed external functions; after the restore it puts them all back.
// An object the server rejects is handed to the front end (the object editor dialog) or, in the console,
// reported and left as it is.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/kxMorvane_unit.h"
#include "metadata/kxMetadataEditor_unit.h"

namespace kx {

/// The kinds of object the pass and the object editor dialog work on; the values are shared with the dialog.
enum EditedObjectKind : std::uint8_t {
    okTrigger = 0,
    okProcedure = 1,
    okView = 2,
    okComputedField = 3,
};

/// An object the server rejected, as the front end shows it.
struct FailedObject {
    EditedObjectKind Kind = okTrigger;
    std::string Name;       // a view's name, RELATION.FIELD for a computed field
    std::string Text;       // the SQL text as far as the pass had fetched and changed it
    std::string ErrorText;  // the server's message
    int Place = 0;          // the object's place among its step's objects, from 1
    int Count = 0;          // the step's objects
};

/// The wizard's side of a rejected object: shows the object editor dialog (on the main thread, while the pass
/// waits) and returns the user's choice.
class FailedObjectEditor {
public:
    static constexpr int mrSave = 1;
    static constexpr int mrStop = 3;
    static constexpr int mrSkipTheRest = 4;

    virtual ~FailedObjectEditor() = default;
    /// mrSave with the text to run in `editedText`, mrStop to end the conversion, mrSkipTheRest to leave this
    /// object and every later one the server rejects as the pass left it without asking, anything else to
    /// skip it.
    virtual int EditFailedObject(const FailedObject& object, std::string& editedText) = 0;
};

/// The substitution list ("OLD=NEW") and the deletion list ("NAME=1") of external functions.
struct FunctionLists {
    StringList SubstitutionList;
    StringList DeleteUDFList;
};

/// Both lists of the settings files; throws EkxConfigFileReadError when the file is missing or broken.
FunctionLists ReadStoredFunctionLists();

/// One run of the pass over the engine's database with the kit that ServerKind names.
class MetadataPass {
public:
    MetadataPass(TkxMorvane& engine, bool afterRestore);
    ~MetadataPass();
    MetadataPass(const MetadataPass&) = delete;
    MetadataPass& operator=(const MetadataPass&) = delete;

    /// The controller's step display; may be empty.
    std::function<void(const std::string& caption)> ShowProgressStep;
    /// Called before each object; raises EkxInterruptConvertProcess to stop the conversion. May be empty.
    std::function<void()> CheckStopRequest;
    /// The wizard's dialog; none in console mode, where a rejected object is reported in one line.
    FailedObjectEditor* View = nullptr;
    /// The user chose to leave every later rejected object as it is: reported in one line, as in the console.
    bool AskNoMore = false;
    /// The lists the user gave for this run; none: those of the settings files.
    std::optional<FunctionLists> Lists;

    /// Connects, runs the three steps (and before the backup the dropping of external functions) and
    /// disconnects. Errors other than the server's on one object end the pass with two progress lines and
    /// are kept in PassError, and the conversion goes on; only EkxInterruptConvertProcess (and a failed
    /// connect) reach the caller.
    void RunMetadataPass();

    /// The error that ended the pass before its end; empty when it ran through.
    std::string PassError;
    /// The functions of the deletion list the pass after the restore had to keep, with the reason.
    std::map<std::string, std::string> KeptFunctions;

    const bool AfterRestore;
    std::int32_t StepCount = 0;
    std::int32_t StepIndex = 0;
    std::string ObjectName;
    std::string ObjectText;
    std::string ErrorText;
    EditedObjectKind ObjectKind = okTrigger;

private:
    struct BodyStep;
    /// What became of an object whose statement the server refused, as far as the pass had got with it.
    enum class FailedObjectState : std::uint8_t { Unchanged, InPlace, Commented, NotRecreated };
    bool ReadFunctionLists();
    void RunSteps();
    void ProcessTriggers();
    void ProcessProcedures();
    void ProcessViewsAndComputedFields();
    /// Drops the declared functions of the deletion list one by one. Before the backup one that a CHECK calls
    /// is left for the pass after the restore, which declares the CHECK again around the drop.
    void DeleteFunctions();
    /// Substitutes external functions in the CHECK constraints of domains and tables.
    void ProcessCheckConstraints();
    void ProcessBodies(const BodyStep& step);
    void ProcessBody(const BodyStep& step, const std::string& name);
    void ParkObject(const std::string& key);
    void RecreateObject(const std::string& key);
    /// Creates a parked view again under the user who owned it (as SYSDBA when that user may not).
    void RecreateViewAsItsOwner(const std::string& view);
    void RecreateViewTriggers(const std::string& view);
    void RestoreParkedGrants();
    /// The frame of a step: its start line, one line per object, the server errors per object, its end.
    void RunStep(const std::string& startMessage, const StringList& objects,
                 const std::function<void(const std::string& name)>& work);
    void HandleServerError(const std::string& name, const std::string& message);
    void EditFailedObject();
    /// "Object left commented" or what else became of the failed object, in the current language.
    std::string FailedStateText() const;
    void SaveEditedObject(const std::string& text);
    void StepMessage(const std::string& text) const;
    void TimedStepMessage(const std::string& text) const;

    TkxMorvane& engine_;
    std::unique_ptr<TkxMetadataEditor> Editor;
    FailedObjectState failedState_ = FailedObjectState::Unchanged;
};

}  // namespace kx
