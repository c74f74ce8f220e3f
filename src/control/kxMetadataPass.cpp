#include "control/kxMetadataPass.h"

#include <exception>

#include "base/kxAddedTexts.h"
#include "base/kxMorvaneLocalization_unit.h"
#include "base/kxScope.h"
#include "base/kxText.h"
#include "control/detail/kxSourceConnection.h"
#include "firebird/kxFbError.h"
#include "metadata/kxMetadataText.h"

namespace kx {

namespace {

// The server's reason stands indented under the line of the object it refused.
constexpr const char* kReasonIndent = "    ";

// The texts of one object kind.
struct KindTexts {
    TkxLocalizedStringID modified;
    TkxLocalizedStringID skipped;
    TkxLocalizedStringID consoleError;
};

// Why a function of the deletion list stays: what calls it and the server's words, on one line.
std::string KeptFunctionReason(const StringList& callers, const std::string& message) {
    std::string reason;
    for (const std::string& caller : callers) reason += (reason.empty() ? "called by " : ", ") + caller;
    for (const std::string& line : SplitLines(message)) {
        if (!reason.empty()) reason += "; ";
        reason += line;
    }
    return reason;
}

const KindTexts& TextsOf(EditedObjectKind kind) {
    static const KindTexts texts[] = {
        {lsTriggerModified, lsTriggerSkipped, lsTriggerError},
        {lsProcedureModified, lsProcedureSkipped, lsProcedureError},
        {lsViewModified, lsViewSkipped, lsViewError},
        {lsComputedFieldModified, lsComputedFieldSkipped, lsComputedFieldError},
    };
    return texts[kind];
}

}  // namespace

// How the bodies of one kind are read, changed and written.
struct MetadataPass::BodyStep {
    EditedObjectKind kind;
    TkxLocalizedStringID startBefore;
    TkxLocalizedStringID startAfter;
    void (TkxMetadataEditor::*list)(StringList&);
    std::string (TkxMetadataEditor::*read)(const std::string&);
    void (TkxMetadataEditor::*write)(const std::string&);
    bool addSuspend;
};

MetadataPass::MetadataPass(TkxMorvane& engine, bool afterRestore)
    : AfterRestore(afterRestore), engine_(engine) {}

MetadataPass::~MetadataPass() = default;

void MetadataPass::RunMetadataPass() {
    ConnectEngine(engine_);
    ConnectionScope connection(engine_);
    Editor = std::make_unique<TkxMetadataEditor>(&engine_.Database(), &engine_.ReadTransaction(),
                                                 engine_.ServerKind);
    // Leaves nothing pointing at the editor once the pass is over.
    const ScopeExit release([this] { Editor.reset(); });
    if (!ReadFunctionLists()) return;
    try {
        RunSteps();
    } catch (const EkxInterruptConvertProcess&) {
        throw;
    } catch (const std::exception& e) {
        PassError = e.what();
        TimedStepMessage(GetLocalizedString(lsEditingMetadataError));
        StepMessage(PassError);
    }
}

FunctionLists ReadStoredFunctionLists() {
    FunctionLists lists;
    TkxConfigFileManager::ReadSubstituteList(lists.SubstitutionList);
    TkxConfigFileManager::ReadDeleteUDFList(lists.DeleteUDFList);
    return lists;
}

bool MetadataPass::ReadFunctionLists() {
    try {
        const FunctionLists lists = Lists ? *Lists : ReadStoredFunctionLists();
        Editor->SubstitutionList = lists.SubstitutionList;
        Editor->DeleteUDFList = lists.DeleteUDFList;
        return true;
    } catch (const EkxConfigFileReadError& e) {
        engine_.PlainMessage(e.what());
        return false;
    }
}

void MetadataPass::RunSteps() {
    if (AfterRestore) {
        // Before anything calls them again: a view or body created now would bind to the old function.
        DeleteFunctions();
        ProcessViewsAndComputedFields();
        ProcessProcedures();
        ProcessTriggers();
        ProcessCheckConstraints();
        return;
    }
    ProcessTriggers();
    ProcessProcedures();
    ProcessViewsAndComputedFields();
    DeleteFunctions();
}

void MetadataPass::DeleteFunctions() {
    RunStep(GetAddedText(AddedText::FunctionDropStart), Editor->GetFunctionsToDelete(),
            [this](const std::string& function) {
                const StringList checks = Editor->GetChecksCalling(function);
                // An older server may lack the built-in the CHECK is to call; Firebird 3.0 has it.
                if (!AfterRestore && !checks.empty()) {
                    StepMessage(GetAddedText(AddedText::FunctionLeftForRestore));
                    return;
                }
                try {
                    Editor->DeleteUDFFunction(function, checks);
                } catch (const fb::ServerError& e) {
                    StepMessage(GetAddedText(AddedText::FunctionKept));
                    for (const std::string& line : SplitLines(e.what())) StepMessage(kReasonIndent + line);
                    if (AfterRestore) {
                        KeptFunctions[function] =
                            KeptFunctionReason(Editor->GetFunctionCallers(function), e.what());
                    }
                }
            });
}

void MetadataPass::ProcessTriggers() {
    static const BodyStep triggers{okTrigger,
                                   lsTriggerProcessStart,
                                   lsTriggerProcessFinish,
                                   &TkxMetadataEditor::GetTriggerList,
                                   &TkxMetadataEditor::GetTriggerText,
                                   &TkxMetadataEditor::SetTriggerText,
                                   false};
    ProcessBodies(triggers);
}

void MetadataPass::ProcessProcedures() {
    static const BodyStep procedures{okProcedure,
                                     lsProcedureProcessStart,
                                     lsProcedureProcessFinish,
                                     &TkxMetadataEditor::GetProcedureList,
                                     &TkxMetadataEditor::GetProcedureText,
                                     &TkxMetadataEditor::SetProcedureText,
                                     true};
    ProcessBodies(procedures);
}

void MetadataPass::ProcessBodies(const BodyStep& step) {
    ObjectKind = step.kind;
    StringList names;
    ((*Editor).*step.list)(names);
    RunStep(GetLocalizedString(AfterRestore ? step.startAfter : step.startBefore), names,
            [this, &step](const std::string& name) { ProcessBody(step, name); });
}

void MetadataPass::ProcessBody(const BodyStep& step, const std::string& name) {
    TkxMetadataEditor& editor = *Editor;
    // Before the backup a refused statement leaves the body as it was; after the restore, still commented.
    failedState_ = AfterRestore ? FailedObjectState::Commented : FailedObjectState::Unchanged;
    ObjectText = (editor.*step.read)(name);
    if (!AfterRestore) {
        if (CommentText(ObjectText, step.addSuspend)) (editor.*step.write)(ObjectText);
        return;
    }
    if (editor.ReplaceSubstituteUDFFunction(ObjectText)) (editor.*step.write)(ObjectText);
    if (UncommentText(ObjectText)) (editor.*step.write)(ObjectText);
}

void MetadataPass::ProcessCheckConstraints() {
    const StringList checks = Editor->GetChecksToSubstitute();
    if (checks.empty()) return;
    ObjectKind = okComputedField;
    RunStep(GetAddedText(AddedText::CheckSubstitutionStart), checks, [this](const std::string& key) {
        failedState_ = FailedObjectState::Unchanged;
        Editor->SubstituteCheck(key);
    });
}

void MetadataPass::ProcessViewsAndComputedFields() {
    StringList keys;
    if (AfterRestore) {
        Editor->GetBackupObjectList(keys);
    } else {
        Editor->GetViewAndComputedFieldList(keys);
    }
    RunStep(GetLocalizedString(AfterRestore ? lsViewFieldsProcessFinish : lsViewFieldsProcessStart), keys,
            [this](const std::string& key) { AfterRestore ? RecreateObject(key) : ParkObject(key); });
    if (AfterRestore) RestoreParkedGrants();
}

void MetadataPass::ParkObject(const std::string& key) {
    const ObjectRef object = SplitObjectKey(key);
    failedState_ = FailedObjectState::Unchanged;
    ObjectKind = object.Field.empty() ? okView : okComputedField;
    // What could not come back, or would break what stays, is not dropped.
    if (!Editor->CanBeCreatedAgain(object.Relation, object.Field)) {
        StepMessage(GetAddedText(AddedText::KeptNoSqlSource));
        return;
    }
    const std::string dependent = Editor->RemainingDependent(object.Relation, object.Field);
    if (!dependent.empty()) {
        StepMessage(Format(GetAddedText(AddedText::KeptDependent), {dependent}));
        return;
    }
    if (object.Field.empty()) {
        Editor->BackupView(object.Relation);
        Editor->BackupViewCompanions(object.Relation);
    } else {
        Editor->BackupComputedField(object.Relation, object.Field);
    }
    // An object that cannot be dropped stays where it is, and nothing is parked for it.
    failedState_ = FailedObjectState::InPlace;
    try {
        if (object.Field.empty()) {
            Editor->DropView(object.Relation);
        } else {
            Editor->DropComputedField(object.Relation, object.Field);
        }
    } catch (const fb::ServerError&) {
        Editor->ForgetParkedObject(object.Relation, object.Field);
        throw;
    }
}

void MetadataPass::RecreateObject(const std::string& key) {
    const ObjectRef object = SplitObjectKey(key);
    failedState_ = FailedObjectState::NotRecreated;
    if (object.Field.empty()) {
        ObjectKind = okView;
        ObjectText = Editor->GetBackupViewText(object.Relation);
        RecreateViewAsItsOwner(object.Relation);
        RecreateViewTriggers(object.Relation);
        return;
    }
    ObjectKind = okComputedField;
    ObjectText = Editor->GetBackupComputedFieldText(object.Relation, object.Field);
    Editor->SetComputedFieldText(ObjectText);
    Editor->RestoreFieldPosition(object.Relation, object.Field);
}

void MetadataPass::RecreateViewAsItsOwner(const std::string& view) {
    const std::string owner = Editor->GetParkedOwner(view);
    if (!owner.empty() && !SameTextAscii(owner, kLoginUser)) {
        try {
            Editor->SetViewTextAs(owner, ObjectText);
            return;
        } catch (const fb::ServerError&) {
            // The owner may lack a right on what the view reads; the view then comes back as SYSDBA's, which
            // the check of the result lists.
        }
    }
    Editor->SetViewText(ObjectText);
}

void MetadataPass::RecreateViewTriggers(const std::string& view) {
    // Their bodies were commented before the view was parked: they compile whatever they will call.
    for (const std::string& trigger : Editor->GetParkedTriggers(view)) {
        ObjectKind = okTrigger;
        ObjectText = Editor->GetParkedTriggerText(trigger);
        failedState_ = FailedObjectState::NotRecreated;
        try {
            Editor->SetTriggerText(ObjectText);
        } catch (const fb::ServerError& e) {
            HandleServerError(trigger, e.what());
        }
    }
    ObjectKind = okView;
}

void MetadataPass::RestoreParkedGrants() {
    // Granted one by one once every parked object is back: a privilege may name any of them, and one that
    // fails must not take the others with it.
    for (const std::string& grant : Editor->GetParkedGrants()) {
        try {
            Editor->SetViewText(grant);
        } catch (const fb::ServerError& e) {
            StepMessage(Format(GetAddedText(AddedText::GrantFailed), {grant}));
            for (const std::string& line : SplitLines(e.what())) StepMessage(kReasonIndent + line);
        }
    }
}

void MetadataPass::RunStep(const std::string& startMessage, const StringList& objects,
                           const std::function<void(const std::string& name)>& work) {
    StepCount = static_cast<std::int32_t>(objects.size());
    StepIndex = 0;
    TimedStepMessage(startMessage);
    if (ShowProgressStep) ShowProgressStep(startMessage);
    for (const std::string& name : objects) {
        if (CheckStopRequest) CheckStopRequest();
        ++StepIndex;
        StepMessage("  " + name);
        ObjectText.clear();
        try {
            work(name);
        } catch (const fb::ServerError& e) {
            HandleServerError(name, e.what());
        }
    }
    StepCount = StepIndex;
    StepMessage("");
    if (ShowProgressStep) ShowProgressStep("");
}

void MetadataPass::HandleServerError(const std::string& name, const std::string& message) {
    ObjectName = name;
    ErrorText = message;
    EditFailedObject();
}

void MetadataPass::EditFailedObject() {
    const KindTexts& texts = TextsOf(ObjectKind);
    if (View == nullptr || AskNoMore) {
        StepMessage(
            Format("%s %s. %s", {GetLocalizedString(texts.consoleError), ObjectName, FailedStateText()}));
        for (const std::string& line : SplitLines(ErrorText)) StepMessage(kReasonIndent + line);
        return;
    }
    // The user stays with the object until its text is accepted, it is skipped, or the conversion is stopped.
    for (;;) {
        const FailedObject object{ObjectKind, ObjectName, ObjectText, ErrorText, StepIndex, StepCount};
        std::string editedText;
        const int result = View->EditFailedObject(object, editedText);
        if (result == FailedObjectEditor::mrStop) throw EkxInterruptConvertProcess("");
        AskNoMore = result == FailedObjectEditor::mrSkipTheRest;
        if (result != FailedObjectEditor::mrSave) {
            StepMessage(Format(GetLocalizedString(texts.skipped), {ObjectName}));
            return;
        }
        try {
            SaveEditedObject(editedText);
            StepMessage(Format(GetLocalizedString(texts.modified), {ObjectName}));
            return;
        } catch (const fb::ServerError& e) {
            ObjectText = editedText;
            ErrorText = e.what();
        }
    }
}

std::string MetadataPass::FailedStateText() const {
    switch (failedState_) {
        case FailedObjectState::Unchanged:
            return GetAddedText(AddedText::ObjectLeftUnchanged);
        case FailedObjectState::InPlace:
            return GetAddedText(AddedText::ObjectLeftInPlace);
        case FailedObjectState::NotRecreated:
            return GetAddedText(AddedText::ObjectNotRecreated);
        case FailedObjectState::Commented:
            break;
    }
    return GetLocalizedString(lsObjectLeftCommented);
}

void MetadataPass::SaveEditedObject(const std::string& text) {
    switch (ObjectKind) {
        case okTrigger:
            Editor->SetTriggerText(text);
            return;
        case okProcedure:
            Editor->SetProcedureText(text);
            return;
        case okView:
            Editor->SetViewText(text);
            Editor->RestoreGrants(ObjectName, "");
            return;
        case okComputedField: {
            Editor->SetViewText(text);
            const ObjectRef field = SplitObjectKey(ObjectName);
            Editor->RestoreGrants(field.Field, field.Relation);
            Editor->RestoreFieldPosition(field.Relation, field.Field);
            return;
        }
    }
}

void MetadataPass::StepMessage(const std::string& text) const {
    if (engine_.OnStepMessage) engine_.OnStepMessage(text, StepCount, StepIndex);
}

void MetadataPass::TimedStepMessage(const std::string& text) const {
    StepMessage(Format("%s: %s", {LongTimeText(), text}));
}

}  // namespace kx
