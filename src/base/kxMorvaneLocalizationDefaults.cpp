// Built-in Russian texts and the identifiers' names as written in "languages.ini".
#include "base/kxMorvaneLocalization_unit.h"

#include <array>

namespace kx {

namespace {

// One row of the table, tying an identifier to its key in "languages.ini" and to its built-in
// text. Both views refer to string literals, which last for the whole program, so
// LocalizedStringName and DefaultLocalizedString can return them without copying.
struct LocalizedEntry {
    // Kept in the row so that EntriesFollowTheEnumeration can check at compile time that the row
    // stands at the index equal to this identifier; the lookups below index the array by
    // identifier and never read this field.
    TkxLocalizedStringID id;
    // Made by the macro's stringizing of the enumerator, so lsStep01 gives "lsStep01" with its
    // exact letters. FindLocalizedStringID compares names without regard to ASCII case, and
    // renaming an enumerator changes the key a language section must use.
    std::string_view name;
    // Some rows hold an empty literal, among them lsEmptyLocalizedEntry, lsStep07Success,
    // lsDiskSpaceQuantifier and lsLastID; FillWithDefaults copies these into the text table as
    // empty strings.
    std::string_view defaultText;
};

// The identifier's own spelling is the key of "languages.ini", so the name is taken from it.
#define KX_ENTRY(id, text) \
    LocalizedEntry { id, #id, text }

// Sized lsLastID + 1, that is 123 rows: one for each enumerator, including lsLastID, whose row
// gives it a name but no text. More initializers would not compile. Fewer would leave the trailing
// rows value-initialized with identifier 0 and empty views, and the static_assert below rejects
// that because row 122 would then carry identifier 0.
constexpr std::array<LocalizedEntry, lsLastID + 1> kLocalizedEntries = {
    KX_ENTRY(lsApplicationCaption, "Morvane"),
    KX_ENTRY(lsEmptyLocalizedEntry, ""),
    KX_ENTRY(lsPressAnyButton, "Нажмите любую клавишу..."),
    KX_ENTRY(lsFileNotFound, "Файл не найден"),
    KX_ENTRY(lsFileDoesntExists, "Файл %0:s не существует."),
    KX_ENTRY(lsDirectoryAccessError, "Ошибка доступа к директории"),
    KX_ENTRY(lsUnknownDatabaseType, "Неизвестный тип БД"),
    KX_ENTRY(lsUnknownServerType, "Неизвестный тип сервера"),
    KX_ENTRY(lsLanguageNotFound, "Не найден язык %0:s в файле локализаций!"),
    KX_ENTRY(lsWrongSubstituteFile, "Неверный формат файла заменяемых функций!"),
    KX_ENTRY(lsCharsetListNotFound, "Не найден список кодовых страниц в файле данных приложения!"),
    KX_ENTRY(lsEnterDatabasePath, "Введите путь к конвертируемой БД:"),
    KX_ENTRY(lsUnknownParameterValue, "неизвестно"),
    KX_ENTRY(lsDatabasePreprocessInformation, "Предварительная информация о конвертации БД"),
    KX_ENTRY(lsStep01, "Приветствие"),
    KX_ENTRY(lsHello, "Приветствие"),
    KX_ENTRY(lsLanguage, "Язык интерфейса"),
    KX_ENTRY(lsStep02, "Выбор файла базы данных"),
    KX_ENTRY(lsAutoTimerForAllDB, "Автоматическая конвертация всех указанных баз данных"),
    KX_ENTRY(lsDatabaseBrowseDescription, "Выберите базу данных или файл архива базы данных"),
    KX_ENTRY(lsButtonAddFile, "Добавить"),
    KX_ENTRY(lsButtonDelFile, "Удалить"),
    KX_ENTRY(lsColumnDBName, "Файл базы данных"),
    KX_ENTRY(lsStep03, "Подробная информация"),
    KX_ENTRY(lsStep03Group01, "Временные файлы. Будут удалены по окончании процесса"),
    KX_ENTRY(lsStep03Group02, "Исходная база данных"),
    KX_ENTRY(lsStep03Group03, "Сконвертированная база данных"),
    KX_ENTRY(lsOriginalDatabase, "Исходная база данных"),
    KX_ENTRY(lsOriginalBackup, "Исходный архивный файл"),
    KX_ENTRY(lsResultDatabaseName, "Конечная база данных"),
    KX_ENTRY(lsOriginalDBVersion, "Версия исходной БД"),
    KX_ENTRY(lsOriginalServerVersion, "Исходный сервер"),
    KX_ENTRY(lsNewServerVersion, "Новый сервер"),
    KX_ENTRY(lsBackupName, "Архивный файл"),
    KX_ENTRY(lsTempDatabaseName, "Временная БД"),
    KX_ENTRY(lsPageSize, "Размер страницы"),
    KX_ENTRY(lsPageSize_02, "байт"),
    KX_ENTRY(lsBufferSize, "Размер буфера"),
    KX_ENTRY(lsBufferSize_02, "страниц"),
    KX_ENTRY(lsCharacterSet, "Кодовая страница"),
    KX_ENTRY(lsStep04, "Заменяемые функции"),
    KX_ENTRY(lsOriginalFunction, "Заменяемая функция"),
    KX_ENTRY(lsSubstituteFunction, "Заменяющая функция"),
    KX_ENTRY(lsStep04Comment, "Список функций можно изменять"),
    KX_ENTRY(lsDeleteUDF, "Удаляемые функции"),
    KX_ENTRY(lsStep05, "Информация"),
    KX_ENTRY(lsStep06, "Ход процесса"),
    KX_ENTRY(lsStep07, "Реклама"),
    KX_ENTRY(lsStep07Success, ""),
    KX_ENTRY(lsStep07Comment, "Реклама"),
    KX_ENTRY(lsPrevButton, "Назад"),
    KX_ENTRY(lsNextButton, "Далее"),
    KX_ENTRY(lsExitButton, "Выйти"),
    KX_ENTRY(lsDatabaseBrowseButton, "Обзор"),
    KX_ENTRY(lsBAKDatabaseCopy, "BAK файл"),
    KX_ENTRY(lsProcessSuccessfullEnd, "Процесс завершен успешно"),
    KX_ENTRY(lsNewDatabaseNameFinalMessage, "Сконвертированная база данных сохранена под именем:"),
    KX_ENTRY(lsOriginalDatabaseNameFinalMessage, "Оригинальная база данных сохранена под именем:"),
    KX_ENTRY(lsProcessInterruptedEnd, "Процесс конвертации прерван"),
    KX_ENTRY(lsOriginalDatabaseNameInterruptMessage, "Оригинальная данных сохранена под именем:"),
    KX_ENTRY(lsOriginalBackupNameInterruptMessage, "Исходный архив базы данных оставлен без изменений:"),
    KX_ENTRY(lsStartConvertQuestion, "Начать конвертирование"),
    KX_ENTRY(lsNoDiskSpaceForTempFiles, "Не хватает места на диске для временных файлов"),
    KX_ENTRY(lsNoDiskSpaceForDBCopy, "Не хватает места на диске для копии БД"),
    KX_ENTRY(lsNoDiskSpaceForBackup, "Не хватает места на диске для архива БД"),
    KX_ENTRY(lsDirectoryNotWritable, "Ошибка доступа к диску: директория программы недоступна для записи"),
    KX_ENTRY(lsWantDiskSpace, "Необходимо: %d МБ"),
    KX_ENTRY(lsDiskSpaceQuantifier, ""),
    KX_ENTRY(lsEditingMetadataError, "В процессе редактирования метаданных произошла ошибка"),
    KX_ENTRY(lsRestoreWithServer, "Восстановление базы данных с помощью сервера"),
    KX_ENTRY(lsProcedureProcessStart, "Комментирование хранимых процедур"),
    KX_ENTRY(lsProcedureProcessFinish, "Удаление комментариев из хранимых процедур"),
    KX_ENTRY(lsProcedureModified, "Процедура %s изменена"),
    KX_ENTRY(lsProcedureSkipped, "Процедура %s пропущена. Необходимо ручное изменение."),
    KX_ENTRY(lsProcedureError, "Ошибка при сохранении хранимой процедуры"),
    KX_ENTRY(lsTriggerProcessStart, "Комментирование триггеров"),
    KX_ENTRY(lsTriggerProcessFinish, "Удаление комментариев из триггеров"),
    KX_ENTRY(lsTriggerModified, "Триггер %s изменен"),
    KX_ENTRY(lsTriggerSkipped, "Триггер %s пропущен. Необходимо ручное изменение."),
    KX_ENTRY(lsTriggerError, "Ошибка при сохранении триггера"),
    KX_ENTRY(lsViewFieldsProcessStart, "Архивирование представлений и вычисляемых полей"),
    KX_ENTRY(lsViewFieldsProcessFinish, "Восстановление представлений и вычисляемых полей"),
    KX_ENTRY(lsComputedFieldProcessStartError, "Ошибка при архивировании вычисляемого поля"),
    KX_ENTRY(lsComputedFieldProcessFinishError, "Ошибка при восстановлении вычисляемого поля"),
    KX_ENTRY(lsViewModified, "Представление %s измененено"),
    KX_ENTRY(lsViewSkipped,
             "Представление %s пропущено, и не восстановлено. Необходимо ручное восстановление."),
    KX_ENTRY(lsViewError, "Ошибка при сохранении представления"),
    KX_ENTRY(lsComputedFieldModified, "Вычисляемое поле %s измененено"),
    KX_ENTRY(lsComputedFieldSkipped,
             "Вычисляемое поле %s пропущено, и не восстановлено. Необходимо ручное восстановление."),
    KX_ENTRY(lsComputedFieldError, "Ошибка при сохранении вычисляемого поля"),
    KX_ENTRY(lsObjectLeftCommented, "Объект оставлен закомментированным."),
    KX_ENTRY(lsDatabaseFileCopyingProcess, "Копирование файла базы данных"),
    KX_ENTRY(lsDatabaseBackupProcess, "Архивация базы данных"),
    KX_ENTRY(lsDatabaseBackupProcessError, "В процессе архивации базы данных произошла ошибка"),
    KX_ENTRY(lsDatabaseRestoreProcess, "Восстановление базы данных"),
    KX_ENTRY(lsDatabaseRestoreProcessError, "В процессе восстановления базы данных произошла ошибка"),
    KX_ENTRY(lsDatabaseValidationProcess, "Проверка базы данных"),
    KX_ENTRY(lsDatabaseValidationProcessError, "В процессе проверки базы данных произошла ошибка"),
    KX_ENTRY(lsDatabaseNULLCheckProcess, "Проверка базы данных на NULL значения"),
    KX_ENTRY(lsDatabaseNULLCheckMessage,
             "В колонке \"%s\" таблицы \"%s\" присутствуют недопустимые NULL значения"),
    KX_ENTRY(lsDatabaseNULLCheckProcessError,
             "В процессе проверки базы данных на NULL значения произошла ошибка"),
    KX_ENTRY(lsContinueCheckingQuestion, "Продолжить проверку?"),
    KX_ENTRY(lsContinueConvertingQuestion, "Продолжить процесс конвертации?"),
    KX_ENTRY(lsCircularReferenceError,
             "Удаляемые представления и вычисляемые поля находятся в циклической зависимости"),
    KX_ENTRY(lsChooseDatabaseMessage, "Выберите базу данных для конвертации"),
    KX_ENTRY(lsInformationDialogCaption, "Внимание"),
    KX_ENTRY(lsFEProcedureEditCaption, "Редактирование хранимой процедуры"),
    KX_ENTRY(lsFEProcedureErrorCaption, "Произошла ошибка при сохранении хранимой процедуры"),
    KX_ENTRY(lsFETriggerEditCaption, "Редактирование триггера"),
    KX_ENTRY(lsFETriggerErrorCaption, "Произошла ошибка при сохранении триггера"),
    KX_ENTRY(lsFEViewEditCaption, "Редактирование представления"),
    KX_ENTRY(lsFEViewErrorCaption, "Произошла ошибка при сохранении представления"),
    KX_ENTRY(lsFEComputedFieldEditCaption, "Редактирование вычисляемого поля"),
    KX_ENTRY(lsFEComputedFieldErrorCaption, "Произошла ошибка при компиляции вычисляемого поля"),
    KX_ENTRY(lsFEStopConvert, "Прервать конвертацию БД"),
    KX_ENTRY(lsFESaveMetadata, "Сохранить"),
    KX_ENTRY(lsFEDoComment, "Закомментировать"),
    KX_ENTRY(lsFEDoUncomment, "Откомментировать"),
    KX_ENTRY(lsFEDoShowError, "Показать текст ошибки"),
    KX_ENTRY(lsAllFilesBrowseMask, "Все файлы"),
    KX_ENTRY(lsDatabaseBrowseMask, "База данных"),
    KX_ENTRY(lsBackupBrowseMask, "Архив базы данных"),
    KX_ENTRY(lsLastID, ""),
};

#undef KX_ENTRY

// Walks every row and compares its identifier with its position, returning true only when each row
// i carries identifier i. Being constexpr, it runs inside the compiler and costs nothing at run
// time.
constexpr bool EntriesFollowTheEnumeration() {
    for (std::size_t index = 0; index < kLocalizedEntries.size(); ++index) {
        // The enumerator converts to its integer value through the uint8_t underlying type. If the
        // rows of lsStep01 (14) and lsHello (15) were swapped, row 14 would hold 15, and the
        // function would return false.
        if (kLocalizedEntries[index].id != index) return false;
    }
    return true;
}
// Without this check a row out of place would quietly give one identifier another's text and key,
// because both lookups below index the array directly by identifier.
static_assert(EntriesFollowTheEnumeration(), "one entry per identifier, in the enumeration's order");

}  // namespace

// Answers for every identifier up to and including lsLastID. FindLocalizedStringID loops to
// lsLastID inclusive, so it can match the name "lsLastID"; the slot lookup of ApplyLanguageLines
// then turns that match into lsEmptyLocalizedEntry and skips the line.
std::string_view LocalizedStringName(TkxLocalizedStringID id) {
    // Values above lsLastID can arrive through a cast, since the underlying type holds up to 255;
    // for those the bounds test returns an empty view instead of indexing the array.
    return id <= lsLastID ? kLocalizedEntries[id].name : std::string_view();
}

// Returns text only below lsLastID, the same range of kLocalizedStringCount slots that
// FillWithDefaults walks, so lsLastID gets an empty view even though its row exists.
std::string_view DefaultLocalizedString(TkxLocalizedStringID id) {
    // The bounds test runs before indexing, so an identifier such as 200 gives an empty view
    // rather than touching the array.
    return id < lsLastID ? kLocalizedEntries[id].defaultText : std::string_view();
}

}  // namespace kx
