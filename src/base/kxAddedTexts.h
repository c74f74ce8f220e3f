// User texts the program added beside the catalog of identifiers, in each shipped language. The catalog's
// identifiers and "languages.ini" keep their fixed set; these follow the language loaded at start.
#pragma once

#include <cstdint>
#include <string>

namespace kx {

enum class AddedText : std::uint8_t {
    RestoreAgainWithFixFss,  // %s: the character set
    VerificationHeadline,
    RecordsComplete,   // %d tables, %d records
    RecordsDiffer,     // %s table, %d before, %d after
    TableNotRestored,  // %s table, %d before
    ObjectCounts,      // %s kind, %s the counts
    StateIdentical,    // %d
    StateIntended,     // %d
    StateCommented,    // %d
    StateChanged,      // %d
    StateMissing,      // %d
    StateAdded,        // %d
    FindingIntended,   // %s object, %s reason
    FindingCommented,  // %s object
    FindingChanged,    // %s object, %s what differs
    FindingMissing,    // %s object
    FindingAdded,      // %s object
    ReasonFunctionsSubstituted,
    ReasonBlobDeclarationsToText,
    ReasonFunctionDropped,
    ReasonBlobColumnToText,
    ReasonSystemTableTrigger,
    KindTables,
    KindColumns,
    KindDomains,
    KindViews,
    KindComputedFields,
    KindProcedures,
    KindFunctions,
    KindTriggers,
    KindChecks,
    KindConstraints,
    KindIndices,
    KindGenerators,
    KindExceptions,
    KindGrants,
    VerificationFailed,
    ReportWritten,  // %s: the file
    ObjectLeftUnchanged,
    ObjectLeftInPlace,
    ObjectNotRecreated,
    KeptNoSqlSource,
    KeptDependent,  // %s: the dependent
    GrantFailed,    // %s: the statement
    BlobKeptBinary,
    BlobKeptForDomain,  // %s: the domain
    BlobKeptForDependents,
    ReasonGranteeIsTrigger,
    ReasonProcedureKindSettled,
    CheckSubstitutionStart,
    NewPageSize,
    PageSizeRefused,    // %d: the size
    UnknownSwitch,      // %s: the argument
    FileInTheWay,       // %s: the file
    WorkFileNameTaken,  // %s the name taken, %s the one used instead
    FoundAndKept,       // %s: the file
    FoundWorkCopy,
    FoundWorkBackup,
    SourceSecondName,  // %s: the second name
    SourceInUse,       // %s: the source
    SourceChanged,     // %s: the source
    SwapNotDurable,    // %s: the system's reason
    SourceKeptByCopy,  // %s: the source's directory
    OwnerNotKept,      // %s: the system's reason
    NameNotUtf8,       // %s: the name
    KitMissing,        // %s the kit, %s its directory
    PathTooLong,       // %s: the path, %d: the longest the engine takes
    KitNeeded,         // %s the source, %s its structure, %s the kit, %s its directory
    DamagedHeader,     // %s the source, %s what is wrong
    KitLoginRefused,   // %s: the kit
    RestoreFromAFile,
    CopiedSoFar,  // %d MB copied, %d MB in all
    StoppedOnRequest,
    RestoreUnfinished,  // %s: the database
    StopConversionQuestion,
    OpenReport,
    KitCannotRun,      // %s the kit's directory, %s the system's reason
    ServerNotStarted,  // %s the server program, %s what it said
    ServerStarted,     // %s the kit, %s its address
    ServerStopped,     // %s the kit
    ServerNotOurs,     // %s the address, %s the root directory it named
    TextRedeclared,    // %s the column, %s its old character set, %s the new one
    ReasonTextRedeclared,
    BlobKeptEmpty,
    ReasonSourceTerminatorDropped,
    CollationReset,  // %s the column, %s its collation
    ReasonCollationReset,
    FunctionDropStart,
    FunctionLeftForRestore,
    FunctionKept,
    ReasonFunctionKept,
    FindingKept,  // %s object, %s reason, %s the server's words
    ReasonViewColumnsDerived,
    ReasonParameterDefaultMoved,
    SweepLeftOut,
    SecondAttempt,
    BlobConversion,
    OpenFileTitle,
    VerdictConverted,
    VerdictCommented,     // %d objects
    VerdictCommentedOne,  // one object
    VerdictToCheck,       // %d objects
    VerdictToCheckOne,    // one object
    VerdictSeeReport,
    VerdictFailed,  // %s why
    VerdictStopped,
    VerdictNotReached,
    PlaceResult,           // %s file
    PlaceKeptSource,       // %s file
    PlaceUnchangedSource,  // %s file
    PlaceReport,           // %s file
    VerdictsConverted,     // %d converted, %d sources
    OpenFolder,
    SaveLog,
    SaveLogFailed,  // %s file
    StopButton,
    DatabasesAndBackups,
    WorkFilesOfABackup,
    CommentOutButton,
    SkipButton,
    SkipTheRestButton,
    ObjectPlace,  // %d place, %d count
    CreatingIndices,
    OverallProgress,  // %d per cent, %s elapsed time
    FlushErrorNotice,
    FlushErrorAdvice,
    AddRow,
    RemoveRows,
    ShippedLists,
    KeepFunctionListsQuestion,
    Count,
};

/// The text in the language of the texts loaded last; the Russian text when it is none of the shipped ones.
std::string GetAddedText(AddedText id);
/// The text in the named language, with the same fall-back.
std::string GetAddedText(AddedText id, const std::string& language);

}  // namespace kx
