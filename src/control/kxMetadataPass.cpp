#include "control/kxMetadataPass.h"

#include <exception>

#include "base/kxAddedTexts.h"
#include "base/kxMorvaneLocalization_unit.h"
#include "base/kxScope.h"
#include "base/kxText.h"
#include "control/detail/kxSourceConnection.h"
#include "firebird/kxFbError.h"
#include "metadata/kxMetadataText.h"

namespace {

// The server's reason stands indented under the line of the object it refused.
constexpr const char* kReasonIndent = "    ";

// The texts of one object kind.
struct KindTexts {
    TkxLocalizedStringID modified;
    TkxLocalizedStringID skipped;
    TkxLocalizedStringID consoleError;
};

const KindTexts& TextsOf(TkxObjectKind kind) {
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
struct TkxMetadataPass::BodyStep {
    TkxObjectKind kind;
    TkxLocalizedStringID startBefore;
    TkxLocalizedStringID startAfter;
    void (TkxMetadataEditor::*list)(TStringList&);
    std::string (TkxMetadataEditor::*read)(const std::string&);
    void (TkxMetadataEditor::*write)(const std::string&);
    bool addSuspend;
};

TkxMetadataPass::TkxMetadataPass(TkxMorvane& engine, bool afterRestore)
    : AfterRestore(afterRestore), engine_(engine) {}

TkxMetadataPass::~TkxMetadataPass() = default;

void TkxMetadataPass::RunMetadataPass() {
    ConnectEngine(engine_);
    TkxConnectionScope connection(engine_);
    Editor = std::make_unique<TkxMetadataEditor>(&engine_.Database(), &engine_.ReadTransaction(),
                                                 engine_.ServerKind);
    // Leaves nothing pointing at the editor once the pass is over.
    const kx::ScopeExit release([this] { Editor.reset(); });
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

bool TkxMetadataPass::ReadFunctionLists() {
    try {
        TkxConfigFileManager::ReadSubstituteList(Editor->SubstitutionList);
        TkxConfigFileManager::ReadDeleteUDFList(Editor->DeleteUDFList);
        return true;
    } catch (const EkxConfigFileReadError& e) {
        engine_.PlainMessage(e.what());
        return false;
    }
}

void TkxMetadataPass::RunSteps() {
    if (AfterRestore) {
        ProcessViewsAndComputedFields();
        ProcessProcedures();
        ProcessTriggers();
        // The functions a CHECK kept in use can be dropped once the CHECK calls their substitutes.
        if (ProcessCheckConstraints()) Editor->DeleteUDFFunctions();
        return;
    }
    ProcessTriggers();
    ProcessProcedures();
    ProcessViewsAndComputedFields();
    Editor->DeleteUDFFunctions();
}

void TkxMetadataPass::ProcessTriggers() {
    static const BodyStep triggers{okTrigger,
                                   lsTriggerProcessStart,
                                   lsTriggerProcessFinish,
                                   &TkxMetadataEditor::GetTriggerList,
                                   &TkxMetadataEditor::GetTriggerText,
                                   &TkxMetadataEditor::SetTriggerText,
                                   false};
    ProcessBodies(triggers);
}

void TkxMetadataPass::ProcessProcedures() {
    static const BodyStep procedures{okProcedure,
                                     lsProcedureProcessStart,
                                     lsProcedureProcessFinish,
                                     &TkxMetadataEditor::GetProcedureList,
                                     &TkxMetadataEditor::GetProcedureText,
                                     &TkxMetadataEditor::SetProcedureText,
                                     true};
    ProcessBodies(procedures);
}

void TkxMetadataPass::ProcessBodies(const BodyStep& step) {
    ObjectKind = step.kind;
    TStringList names;
    ((*Editor).*step.list)(names);
    RunStep(GetLocalizedString(AfterRestore ? step.startAfter : step.startBefore), names,
            [this, &step](const std::string& name) { ProcessBody(step, name); });
}

void TkxMetadataPass::ProcessBody(const BodyStep& step, const std::string& name) {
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

bool TkxMetadataPass::ProcessCheckConstraints() {
    const TStringList checks = Editor->GetChecksToSubstitute();
    if (checks.empty()) return false;
    ObjectKind = okComputedField;
    RunStep(GetAddedText(TkxAddedText::CheckSubstitutionStart), checks, [this](const std::string& key) {
        failedState_ = FailedObjectState::Unchanged;
        Editor->SubstituteCheck(key);
    });
    return true;
}

void TkxMetadataPass::ProcessViewsAndComputedFields() {
    TStringList keys;
    if (AfterRestore) {
        Editor->GetBackupObjectList(keys);
    } else {
        Editor->GetViewAndComputedFieldList(keys);
    }
    RunStep(GetLocalizedString(AfterRestore ? lsViewFieldsProcessFinish : lsViewFieldsProcessStart), keys,
            [this](const std::string& key) { AfterRestore ? RecreateObject(key) : ParkObject(key); });
    if (AfterRestore) RestoreParkedGrants();
}

void TkxMetadataPass::ParkObject(const std::string& key) {
    const TkxObjectRef object = SplitObjectKey(key);
    failedState_ = FailedObjectState::Unchanged;
    ObjectKind = object.Field.empty() ? okView : okComputedField;
    // What could not come back, or would break what stays, is not dropped.
    if (!Editor->CanBeCreatedAgain(object.Relation, object.Field)) {
        StepMessage(GetAddedText(TkxAddedText::KeptNoSqlSource));
        return;
    }
    const std::string dependent = Editor->RemainingDependent(object.Relation, object.Field);
    if (!dependent.empty()) {
        StepMessage(kx::Format(GetAddedText(TkxAddedText::KeptDependent), {dependent}));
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
    } catch (const EkxServerError&) {
        Editor->ForgetParkedObject(object.Relation, object.Field);
        throw;
    }
}

void TkxMetadataPass::RecreateObject(const std::string& key) {
    const TkxObjectRef object = SplitObjectKey(key);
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

void TkxMetadataPass::RecreateViewAsItsOwner(const std::string& view) {
    const std::string owner = Editor->GetParkedOwner(view);
    if (!owner.empty() && !kx::SameTextAscii(owner, kToolUser)) {
        try {
            Editor->SetViewTextAs(owner, ObjectText);
            return;
        } catch (const EkxServerError&) {
            // The owner may lack a right on what the view reads; the view then comes back as SYSDBA's, which
            // the check of the result lists.
        }
    }
    Editor->SetViewText(ObjectText);
}

void TkxMetadataPass::RecreateViewTriggers(const std::string& view) {
    // Their bodies were commented before the view was parked: they compile whatever they will call.
    for (const std::string& trigger : Editor->GetParkedTriggers(view)) {
        ObjectKind = okTrigger;
        ObjectText = Editor->GetParkedTriggerText(trigger);
        failedState_ = FailedObjectState::NotRecreated;
        try {
            Editor->SetTriggerText(ObjectText);
        } catch (const EkxServerError& e) {
            HandleServerError(trigger, e.what());
        }
    }
    ObjectKind = okView;
}

void TkxMetadataPass::RestoreParkedGrants() {
    // Granted one by one once every parked object is back: a privilege may name any of them, and one that
    // fails must not take the others with it.
    for (const std::string& grant : Editor->GetParkedGrants()) {
        try {
            Editor->SetViewText(grant);
        } catch (const EkxServerError& e) {
            StepMessage(kx::Format(GetAddedText(TkxAddedText::GrantFailed), {grant}));
            for (const std::string& line : kx::SplitLines(e.what())) StepMessage(kReasonIndent + line);
        }
    }
}

void TkxMetadataPass::RunStep(const std::string& startMessage, const TStringList& objects,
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
        } catch (const EkxServerError& e) {
            HandleServerError(name, e.what());
        }
    }
    StepCount = StepIndex;
    StepMessage("");
    if (ShowProgressStep) ShowProgressStep("");
}

void TkxMetadataPass::HandleServerError(const std::string& name, const std::string& message) {
    ObjectName = name;
    ErrorText = message;
    EditFailedObject();
}

void TkxMetadataPass::EditFailedObject() {
    const KindTexts& texts = TextsOf(ObjectKind);
    if (View == nullptr) {
        StepMessage(
            kx::Format("%s %s. %s", {GetLocalizedString(texts.consoleError), ObjectName, FailedStateText()}));
        for (const std::string& line : kx::SplitLines(ErrorText)) StepMessage(kReasonIndent + line);
        return;
    }
    // The user stays with the object until its text is accepted, it is skipped, or the conversion is stopped.
    for (;;) {
        const TkxFailedObject object{ObjectKind, ObjectName, ObjectText, ErrorText};
        std::string editedText;
        const int result = View->EditFailedObject(object, editedText);
        if (result == IkxFailedObjectEditor::mrStop) throw EkxInterruptConvertProcess("");
        if (result != IkxFailedObjectEditor::mrSave) {
            StepMessage(kx::Format(GetLocalizedString(texts.skipped), {ObjectName}));
            return;
        }
        try {
            SaveEditedObject(editedText);
            StepMessage(kx::Format(GetLocalizedString(texts.modified), {ObjectName}));
            return;
        } catch (const EkxServerError& e) {
            ObjectText = editedText;
            ErrorText = e.what();
        }
    }
}

std::string TkxMetadataPass::FailedStateText() const {
    switch (failedState_) {
        case FailedObjectState::Unchanged:
            return GetAddedText(TkxAddedText::ObjectLeftUnchanged);
        case FailedObjectState::InPlace:
            return GetAddedText(TkxAddedText::ObjectLeftInPlace);
        case FailedObjectState::NotRecreated:
            return GetAddedText(TkxAddedText::ObjectNotRecreated);
        case FailedObjectState::Commented:
            break;
    }
    return GetLocalizedString(lsObjectLeftCommented);
}

void TkxMetadataPass::SaveEditedObject(const std::string& text) {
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
            const TkxObjectRef field = SplitObjectKey(ObjectName);
            Editor->RestoreGrants(field.Field, field.Relation);
            Editor->RestoreFieldPosition(field.Relation, field.Field);
            return;
        }
    }
}

void TkxMetadataPass::StepMessage(const std::string& text) const {
    if (engine_.OnStepMessage) engine_.OnStepMessage(text, StepCount, StepIndex);
}

void TkxMetadataPass::TimedStepMessage(const std::string& text) const {
    StepMessage(kx::Format("%s: %s", {LongTimeText(), text}));
}
