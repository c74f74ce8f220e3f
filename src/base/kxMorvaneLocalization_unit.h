// The table of user texts: every caption, message and question is named by an identifier and read here in the
// current language. Built-in Russian texts are overlaid at start by a section of "languages.ini".
// The identifiers' names are also the keys of "languages.ini", so their names and order are fixed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum TkxLocalizedStringID : std::uint8_t {
    lsApplicationCaption = 0,
    lsEmptyLocalizedEntry = 1,
    lsPressAnyButton = 2,
    lsFileNotFound = 3,
    lsFileDoesntExists = 4,
    lsDirectoryAccessError = 5,
    lsUnknownDatabaseType = 6,
    lsUnknownServerType = 7,
    lsLanguageNotFound = 8,
    lsWrongSubstituteFile = 9,
    lsCharsetListNotFound = 10,
    lsEnterDatabasePath = 11,
    lsUnknownParameterValue = 12,
    lsDatabasePreprocessInformation = 13,
    lsStep01 = 14,
    lsHello = 15,
    lsLanguage = 16,
    lsStep02 = 17,
    lsAutoTimerForAllDB = 18,
    lsDatabaseBrowseDescription = 19,
    lsButtonAddFile = 20,
    lsButtonDelFile = 21,
    lsColumnDBName = 22,
    lsStep03 = 23,
    lsStep03Group01 = 24,
    lsStep03Group02 = 25,
    lsStep03Group03 = 26,
    lsOriginalDatabase = 27,
    lsOriginalBackup = 28,
    lsResultDatabaseName = 29,
    lsOriginalDBVersion = 30,
    lsOriginalServerVersion = 31,
    lsNewServerVersion = 32,
    lsBackupName = 33,
    lsTempDatabaseName = 34,
    lsPageSize = 35,
    lsPageSize_02 = 36,
    lsBufferSize = 37,
    lsBufferSize_02 = 38,
    lsCharacterSet = 39,
    lsStep04 = 40,
    lsOriginalFunction = 41,
    lsSubstituteFunction = 42,
    lsStep04Comment = 43,
    lsDeleteUDF = 44,
    lsStep05 = 45,
    lsStep06 = 46,
    lsStep07 = 47,
    lsStep07Success = 48,
    lsStep07Comment = 49,
    lsPrevButton = 50,
    lsNextButton = 51,
    lsExitButton = 52,
    lsDatabaseBrowseButton = 53,
    lsBAKDatabaseCopy = 54,
    lsProcessSuccessfullEnd = 55,
    lsNewDatabaseNameFinalMessage = 56,
    lsOriginalDatabaseNameFinalMessage = 57,
    lsProcessInterruptedEnd = 58,
    lsOriginalDatabaseNameInterruptMessage = 59,
    lsOriginalBackupNameInterruptMessage = 60,
    lsStartConvertQuestion = 61,
    lsNoDiskSpaceForTempFiles = 62,
    lsNoDiskSpaceForDBCopy = 63,
    lsNoDiskSpaceForBackup = 64,
    lsDirectoryNotWritable = 65,
    lsWantDiskSpace = 66,
    lsDiskSpaceQuantifier = 67,
    lsEditingMetadataError = 68,
    lsRestoreWithServer = 69,
    lsProcedureProcessStart = 70,
    lsProcedureProcessFinish = 71,
    lsProcedureModified = 72,
    lsProcedureSkipped = 73,
    lsProcedureError = 74,
    lsTriggerProcessStart = 75,
    lsTriggerProcessFinish = 76,
    lsTriggerModified = 77,
    lsTriggerSkipped = 78,
    lsTriggerError = 79,
    lsViewFieldsProcessStart = 80,
    lsViewFieldsProcessFinish = 81,
    lsComputedFieldProcessStartError = 82,
    lsComputedFieldProcessFinishError = 83,
    lsViewModified = 84,
    lsViewSkipped = 85,
    lsViewError = 86,
    lsComputedFieldModified = 87,
    lsComputedFieldSkipped = 88,
    lsComputedFieldError = 89,
    lsObjectLeftCommented = 90,
    lsDatabaseFileCopyingProcess = 91,
    lsDatabaseBackupProcess = 92,
    lsDatabaseBackupProcessError = 93,
    lsDatabaseRestoreProcess = 94,
    lsDatabaseRestoreProcessError = 95,
    lsDatabaseValidationProcess = 96,
    lsDatabaseValidationProcessError = 97,
    lsDatabaseNULLCheckProcess = 98,
    lsDatabaseNULLCheckMessage = 99,
    lsDatabaseNULLCheckProcessError = 100,
    lsContinueCheckingQuestion = 101,
    lsContinueConvertingQuestion = 102,
    lsCircularReferenceError = 103,
    lsChooseDatabaseMessage = 104,
    lsInformationDialogCaption = 105,
    lsFEProcedureEditCaption = 106,
    lsFEProcedureErrorCaption = 107,
    lsFETriggerEditCaption = 108,
    lsFETriggerErrorCaption = 109,
    lsFEViewEditCaption = 110,
    lsFEViewErrorCaption = 111,
    lsFEComputedFieldEditCaption = 112,
    lsFEComputedFieldErrorCaption = 113,
    lsFEStopConvert = 114,
    lsFESaveMetadata = 115,
    lsFEDoComment = 116,
    lsFEDoUncomment = 117,
    lsFEDoShowError = 118,
    lsAllFilesBrowseMask = 119,
    lsDatabaseBrowseMask = 120,
    lsBackupBrowseMask = 121,
    lsLastID = 122,
};

/// The identifier's current text, unformatted; empty when it has none (and for lsLastID or beyond).
std::string GetLocalizedString(TkxLocalizedStringID id);
/// Replaces the identifier's current text; lsLastID and beyond are ignored.
void SetLocalizedString(TkxLocalizedStringID id, const std::string& text);
/// The identifier of that name, ASCII letters compared without regard to case; lsEmptyLocalizedEntry when
/// none.
TkxLocalizedStringID FindLocalizedStringID(std::string_view name);
/// Decodes the escapes of a "languages.ini" value: "\n" CR LF, "\t" tab, "\\" one backslash.
void DecodeTextEscapes(std::string& text);
/// The language loaded at start; empty when none could be loaded.
std::string GetCurrentLanguage();
/// Writes the built-in default text of every identifier (empty for those without one).
void SetDefaultStrings();

namespace kx {

/// Number of slots in the text table (every identifier but lsLastID).
constexpr int kLocalizedStringCount = lsLastID;

/// The identifier's name as written in "languages.ini".
std::string_view LocalizedStringName(TkxLocalizedStringID id);
/// The built-in (Russian) text of the identifier; empty for those without one.
std::string_view DefaultLocalizedString(TkxLocalizedStringID id);
/// Overlays the texts of the key=value lines of one language section; throws std::runtime_error at a part
/// number beyond the 32-bit range (the lines before it stay applied).
void ApplyLanguageLines(const std::vector<std::string>& lines, const std::string& language);
/// The language whose section was laid over the texts last (a switch in the wizard included); empty for the
/// built-in texts. The added texts follow it.
std::string GetTextsLanguage();
/// Remembers the language whose section has been loaded.
void SetCurrentLanguage(const std::string& language);

}  // namespace kx
