#include "base/kxAddedTexts.h"

#include <array>
#include <string_view>

#include "base/kxMorvaneLocalization_unit.h"

namespace kx {

namespace {

// One text in the shipped languages, in the order of kLanguages.
struct Entry {
    AddedText id;
    std::array<std::string_view, 4> texts;
};

// The section names of "languages.ini".
constexpr std::array<std::string_view, 4> kLanguages{"Русский", "English", "Українська", "Беларуская"};

using T = AddedText;

constexpr Entry kEntries[] = {
    {T::RestoreAgainWithFixFss,
     {"Текст метаданных не является корректным UNICODE_FSS: восстановление повторяется с исправлением из "
      "набора символов %s",
      "The metadata text is not valid UNICODE_FSS: restoring again, fixing it from character set %s",
      "Текст метаданих не є коректним UNICODE_FSS: відновлення повторюється з виправленням із набору символів %s",
      "Тэкст метаданых не з'яўляецца карэктным UNICODE_FSS: аднаўленне паўтараецца з выпраўленнем з набору "
      "сімвалаў %s"}},
    {T::VerificationHeadline,
     {"Проверка результата", "Checking the result", "Перевірка результату", "Праверка выніку"}},
    {T::RecordsComplete,
     {"  Записи: таблиц %d, записей %d, все восстановлены", "  Records: %d tables, %d records, all restored",
      "  Записи: таблиць %d, записів %d, усі відновлено", "  Запісы: табліц %d, запісаў %d, усе адноўлены"}},
    {T::RecordsDiffer,
     {"  Таблица %s: записей было %d, восстановлено %d", "  Table %s: %d records before, %d restored",
      "  Таблиця %s: записів було %d, відновлено %d", "  Табліца %s: запісаў было %d, адноўлена %d"}},
    {T::TableNotRestored,
     {"  Таблица %s (записей %d) не восстановлена", "  Table %s (%d records) was not restored",
      "  Таблицю %s (записів %d) не відновлено", "  Табліца %s (запісаў %d) не адноўлена"}},
    {T::ObjectCounts, {"  %s: %s", "  %s: %s", "  %s: %s", "  %s: %s"}},
    {T::StateIdentical, {"без изменений %d", "%d identical", "без змін %d", "без змен %d"}},
    {T::StateIntended,
     {"изменено намеренно %d", "%d changed on purpose", "змінено навмисно %d", "зменена наўмысна %d"}},
    {T::StateCommented,
     {"оставлено закомментированными %d", "%d left commented", "залишено закоментованими %d",
      "пакінута закаментаванымі %d"}},
    {T::StateChanged, {"изменено %d", "%d changed", "змінено %d", "зменена %d"}},
    {T::StateMissing, {"потеряно %d", "%d missing", "втрачено %d", "страчана %d"}},
    {T::StateAdded, {"добавлено %d", "%d added", "додано %d", "дададзена %d"}},
    {T::FindingIntended, {"    %s: %s", "    %s: %s", "    %s: %s", "    %s: %s"}},
    {T::FindingCommented,
     {"    %s: оставлен закомментированным", "    %s: left commented", "    %s: залишено закоментованим",
      "    %s: пакінуты закаментаваным"}},
    {T::FindingChanged,
     {"    %s: изменён (%s)", "    %s: changed (%s)", "    %s: змінено (%s)", "    %s: зменены (%s)"}},
    {T::FindingMissing, {"    %s: потерян", "    %s: missing", "    %s: втрачено", "    %s: страчаны"}},
    {T::FindingAdded, {"    %s: добавлен", "    %s: added", "    %s: додано", "    %s: дададзены"}},
    {T::ReasonFunctionsSubstituted,
     {"внешние функции заменены по списку замен", "external functions substituted from the substitution list",
      "зовнішні функції замінено за списком замін", "знешнія функцыі заменены паводле спісу замен"}},
    {T::ReasonBlobDeclarationsToText,
     {"объявления BLOB переведены в текстовые", "BLOB declarations turned into text",
      "оголошення BLOB переведено в текстові", "аб'явы BLOB пераведзены ў тэкставыя"}},
    {T::ReasonFunctionDropped,
     {"внешняя функция удалена: она встроена в Firebird 3.0",
      "external function dropped: it is built into Firebird 3.0",
      "зовнішню функцію видалено: вона вбудована у Firebird 3.0",
      "знешняя функцыя выдалена: яна ўбудавана ў Firebird 3.0"}},
    {T::ReasonBlobColumnToText,
     {"BLOB-поле с текстом переведено в текстовое", "BLOB column holding text turned into a text BLOB",
      "BLOB-поле з текстом переведено в текстове", "BLOB-поле з тэкстам пераведзена ў тэкставае"}},
    {T::ReasonSystemTableTrigger,
     {"триггер на системной таблице: Firebird 3.0 их не допускает",
      "trigger on a system table: Firebird 3.0 does not allow them",
      "тригер на системній таблиці: Firebird 3.0 їх не допускає",
      "трыгер на сістэмнай табліцы: Firebird 3.0 іх не дапускае"}},
    {T::KindTables, {"Таблицы", "Tables", "Таблиці", "Табліцы"}},
    {T::KindColumns, {"Колонки", "Columns", "Колонки", "Калонкі"}},
    {T::KindDomains, {"Домены", "Domains", "Домени", "Дамены"}},
    {T::KindViews, {"Представления", "Views", "Представлення", "Прадстаўленні"}},
    {T::KindComputedFields, {"Вычисляемые поля", "Computed fields", "Обчислювані поля", "Вылічальныя палі"}},
    {T::KindProcedures, {"Процедуры", "Procedures", "Процедури", "Працэдуры"}},
    {T::KindFunctions, {"Функции", "Functions", "Функції", "Функцыі"}},
    {T::KindTriggers, {"Триггеры", "Triggers", "Тригери", "Трыгеры"}},
    {T::KindChecks, {"Ограничения CHECK", "CHECK constraints", "Обмеження CHECK", "Абмежаванні CHECK"}},
    {T::KindConstraints, {"Ограничения", "Constraints", "Обмеження", "Абмежаванні"}},
    {T::KindIndices, {"Индексы", "Indices", "Індекси", "Індэксы"}},
    {T::KindGenerators, {"Генераторы", "Generators", "Генератори", "Генератары"}},
    {T::KindExceptions, {"Исключения", "Exceptions", "Винятки", "Выключэнні"}},
    {T::KindGrants, {"Права", "Grants", "Права", "Правы"}},
    {T::VerificationFailed,
     {"Проверка результата нашла потери: исходная база данных не заменяется",
      "The check of the result found losses: the source is not replaced",
      "Перевірка результату виявила втрати: вихідну базу даних не замінено",
      "Праверка выніку выявіла страты: зыходная база даных не замяняецца"}},
    {T::ReportWritten,
     {"Отчёт о конвертации: %s", "Conversion report: %s", "Звіт про конвертацію: %s",
      "Справаздача пра канвертацыю: %s"}},
    {T::ObjectLeftUnchanged,
     {"Объект оставлен без изменений.", "The object was left unchanged.", "Об’єкт залишено без змін.",
      "Аб'ект пакінуты без змен."}},
    {T::ObjectLeftInPlace,
     {"Объект оставлен на месте.", "The object was left in place.", "Об’єкт залишено на місці.",
      "Аб'ект пакінуты на месцы."}},
    {T::ObjectNotRecreated,
     {"Объект не восстановлен.", "The object was not created again.", "Об’єкт не відновлено.",
      "Аб'ект не адноўлены."}},
    {T::KeptNoSqlSource,
     {"    Оставлен на месте: по его определению сервер не создаст его заново",
      "    Left in place: the server would not create it again from its definition",
      "    Залишено на місці: за його визначенням сервер не створить його знову",
      "    Пакінуты на месцы: па яго азначэнні сервер не створыць яго нанова"}},
    {T::KeptDependent,
     {"    Оставлен на месте: от него зависит %s", "    Left in place: %s depends on it",
      "    Залишено на місці: від нього залежить %s", "    Пакінуты на месцы: ад яго залежыць %s"}},
    {T::GrantFailed,
     {"Право не восстановлено: %s", "The privilege was not granted again: %s", "Право не відновлено: %s",
      "Права не адноўлена: %s"}},
    {T::BlobKeptBinary,
     {"  оставлено двоичным: содержимое не является текстом в наборе символов базы данных",
      "  kept binary: its content is no text of the database's character set",
      "  залишено двійковим: вміст не є текстом у наборі символів бази даних",
      "  пакінута двайковым: змесціва не з'яўляецца тэкстам у наборы сімвалаў базы даных"}},
    {T::BlobKeptForDomain,
     {"  оставлено двоичным: Firebird 3.0 не меняет тип BLOB-домена %s",
      "  kept binary: Firebird 3.0 cannot change the type of its BLOB domain %s",
      "  залишено двійковим: Firebird 3.0 не змінює тип BLOB-домену %s",
      "  пакінута двайковым: Firebird 3.0 не змяняе тып BLOB-дамена %s"}},
    {T::BlobKeptForDependents,
     {"  оставлено двоичным: от поля зависят другие объекты",
      "  kept binary: other objects depend on the column",
      "  залишено двійковим: від поля залежать інші об’єкти",
      "  пакінута двайковым: ад поля залежаць іншыя аб'екты"}},
    {T::ReasonGranteeIsTrigger,
     {"право триггера, записанное старым сервером как право представления, выдано триггеру",
      "a trigger's privilege, recorded as a view's by an older server, granted to the trigger",
      "право тригера, записане старим сервером як право представлення, надано тригеру",
      "права трыгера, запісанае старым серверам як права прадстаўлення, выдадзена трыгеру"}},
    {T::ReasonProcedureKindSettled,
     {"процедура неизвестного вида скомпилирована заново и стала выбираемой или выполняемой",
      "a procedure of unknown kind, compiled again, is now selectable or executable",
      "процедуру невідомого виду скомпільовано знову, і вона стала вибірковою або виконуваною",
      "працэдура невядомага віду скампілявана нанова і стала выбіральнай або выканальнай"}},
    {T::CheckSubstitutionStart,
     {"Замена внешних функций в ограничениях CHECK", "Substituting external functions in CHECK constraints",
      "Заміна зовнішніх функцій в обмеженнях CHECK", "Замена знешніх функцый у абмежаваннях CHECK"}},
    {T::NewPageSize,
     {"Размер страницы новой БД", "Page size of the new database", "Розмір сторінки нової БД",
      "Памер старонкі новай БД"}},
    {T::PageSizeRefused,
     {"Размер страницы %d не подходит для Firebird 3.0: допустимы 4096, 8192 и 16384",
      "Firebird 3.0 cannot take the page size %d: it takes 4096, 8192 and 16384",
      "Розмір сторінки %d не підходить для Firebird 3.0: допустимі 4096, 8192 і 16384",
      "Памер старонкі %d не падыходзіць для Firebird 3.0: дапушчальныя 4096, 8192 і 16384"}},
    {T::UnknownSwitch,
     {"Неизвестный ключ %s пропущен", "Unknown switch %s ignored", "Невідомий ключ %s пропущено",
      "Невядомы ключ %s прапушчаны"}},
    {T::FileInTheWay,
     {"Файл %s уже существует и не будет перезаписан: укажите другое имя",
      "A file is already at %s and is never overwritten: name another",
      "Файл %s уже існує й не буде перезаписаний: вкажіть інше ім’я",
      "Файл %s ужо існуе і не будзе перазапісаны: укажыце іншае імя"}},
    {T::WorkFileNameTaken,
     {"Имя %s тем временем заняла другая программа: рабочий файл — %s",
      "Another program took the name %s meanwhile: the work file is %s",
      "Ім’я %s тим часом зайняла інша програма: робочий файл — %s",
      "Імя %s тым часам заняла іншая праграма: працоўны файл — %s"}},
    {T::FoundAndKept,
     {"  Найден и оставлен как есть: %s", "  Found and left as it is: %s", "  Знайдено й залишено як є: %s",
      "  Знойдзены і пакінуты як ёсць: %s"}},
    {T::FoundWorkCopy,
     {"    Это рабочая копия конвертации, которая не завершилась: она не используется, её можно удалить, когда "
      "никакая конвертация не идёт",
      "    It is the work copy of a conversion that did not end: it is not used, and may be deleted when no "
      "conversion runs",
      "    Це робоча копія конвертації, яка не завершилася: вона не використовується, її можна видалити, коли "
      "жодна конвертація не йде",
      "    Гэта працоўная копія канвертацыі, якая не завяршылася: яна не выкарыстоўваецца, яе можна выдаліць, "
      "калі ніякая канвертацыя не ідзе"}},
    {T::FoundWorkBackup,
     {"    Это рабочий архив конвертации, которая не завершилась: он не используется, его можно удалить, когда "
      "никакая конвертация не идёт",
      "    It is the work backup of a conversion that did not end: it is not used, and may be deleted when no "
      "conversion runs",
      "    Це робочий архів конвертації, яка не завершилася: він не використовується, його можна видалити, коли "
      "жодна конвертація не йде",
      "    Гэта працоўны архіў канвертацыі, якая не завяршылася: ён не выкарыстоўваецца, яго можна выдаліць, "
      "калі ніякая канвертацыя не ідзе"}},
    {T::SourceSecondName,
     {"  %s — второе имя исходной базы, оставленное прерванной заменой файлов",
      "  %s is a second name of the source, left by a conversion stopped while swapping the files",
      "  %s — друге ім’я вихідної бази, залишене перерваною заміною файлів",
      "  %s — другое імя зыходнай базы, пакінутае перапыненай заменай файлаў"}},
    {T::SourceInUse,
     {"Другая конвертация %s уже выполняется", "Another conversion of %s is running",
      "Інша конвертація %s уже виконується", "Іншая канвертацыя %s ужо выконваецца"}},
    {T::SourceChanged,
     {"Исходная база изменилась во время конвертации, в неё писала другая программа: %s. Файлы не заменены; "
      "повторите конвертацию, когда базой никто не пользуется",
      "The source changed during the conversion, another program wrote to it: %s. Nothing was swapped; convert "
      "it again when no program uses it",
      "Вихідна база змінилася під час конвертації, до неї писала інша програма: %s. Файли не замінено; "
      "повторіть конвертацію, коли базою ніхто не користується",
      "Зыходная база змянілася падчас канвертацыі, у яе пісала іншая праграма: %s. Файлы не заменены; "
      "паўтарыце канвертацыю, калі базай ніхто не карыстаецца"}},
    {T::SwapNotDurable,
     {"Файлы заменены, но система не подтвердила запись каталога на диск: %s",
      "The files are swapped, but the system did not confirm the directory on the disk: %s",
      "Файли замінено, але система не підтвердила запис каталогу на диск: %s",
      "Файлы заменены, але сістэма не пацвердзіла запіс каталога на дыск: %s"}},
    {T::SourceKeptByCopy,
     {"  Оригинал будет сохранён копией: файловая система %s не даёт файлу второго имени",
      "  The original will be kept as a copy: the file system of %s gives no file a second name",
      "  Оригінал буде збережено копією: файлова система %s не дає файлу другого імені",
      "  Арыгінал будзе захаваны копіяй: файлавая сістэма %s не дае файлу другога імя"}},
    {T::OwnerNotKept,
     {"Конвертированная база данных не получила владельца оригинала (%s): задайте его командой chown, "
      "прежде чем сервер её откроет",
      "The converted database did not get the original's owner (%s): set it with chown before the server "
      "opens it",
      "Конвертована база даних не отримала власника оригіналу (%s): задайте його командою chown, перш ніж "
      "сервер її відкриє",
      "Канвертаваная база даных не атрымала ўладальніка арыгінала (%s): задайце яго камандай chown, перш "
      "чым сервер яе адкрые"}},
    {T::NameNotUtf8,
     {"Имя %s не в кодировке UTF-8, а файл с таким именем Firebird открыть не может: переименуйте файл "
      "или его каталог (например, convmv -f latin1 -t utf8 --notest) и повторите конвертацию",
      "The name %s is not in UTF-8, and Firebird cannot open a file by such a name: rename the file or "
      "its directory (for example convmv -f latin1 -t utf8 --notest) and convert it again",
      "Ім’я %s не в кодуванні UTF-8, а файл із таким ім’ям Firebird відкрити не може: перейменуйте файл "
      "або його каталог (наприклад, convmv -f latin1 -t utf8 --notest) і повторіть конвертацію",
      "Імя %s не ў кадоўцы UTF-8, а файл з такім імем Firebird адкрыць не можа: перайменуйце файл "
      "або яго каталог (напрыклад, convmv -f latin1 -t utf8 --notest) і паўтарыце канвертацыю"}},
    {T::KitMissing,
     {"Нет комплекта %s: его место — %s. Создайте его скриптом scripts/make-kit.sh",
      "The %s kit is missing: it belongs in %s. Make it with scripts/make-kit.sh",
      "Немає комплекту %s: його місце — %s. Створіть його скриптом scripts/make-kit.sh",
      "Няма камплекта %s: яго месца — %s. Стварыце яго скрыптам scripts/make-kit.sh"}},
    {T::PathTooLong,
     {"Путь %s слишком длинный для Firebird (не больше %d байт): выберите более короткий",
      "The path %s is too long for Firebird (at most %d bytes): choose a shorter one",
      "Шлях %s задовгий для Firebird (не більше %d байт): виберіть коротший",
      "Шлях %s занадта доўгі для Firebird (не больш за %d байт): выберыце карацейшы"}},
    {T::KitNeeded,
     {"База данных %s имеет структуру ODS %s: для её конвертации нужен комплект %s в %s (как его получить, "
      "сказано в README)",
      "The database %s has on-disk structure %s: converting it needs the %s kit in %s (the README says how to "
      "get it)",
      "База даних %s має структуру ODS %s: для її конвертації потрібен комплект %s у %s (як його отримати, "
      "сказано в README)",
      "База даных %s мае структуру ODS %s: для яе канвертацыі патрэбны камплект %s у %s (як яго атрымаць, "
      "сказана ў README)"}},
    {T::DamagedHeader,
     {"Заголовок базы данных %s повреждён (%s): ни один сервер не откроет её без риска. Восстановите файл из "
      "резервной копии или исправьте его, затем повторите конвертацию",
      "The header of the database %s is damaged (%s): no server can open it safely. Restore the file from a "
      "backup or repair it, then convert it again",
      "Заголовок бази даних %s пошкоджено (%s): жоден сервер не відкриє її без ризику. Відновіть файл із "
      "резервної копії або виправте його, потім повторіть конвертацію",
      "Загаловак базы даных %s пашкоджаны (%s): ніводзін сервер не адкрые яе без рызыкі. Аднавіце файл з "
      "рэзервовай копіі або выпраўце яго, потым паўтарыце канвертацыю"}},
    {T::KitLoginRefused,
     {"Комплект %s не принял пароль SYSDBA: задайте пароль из его security2.fdb ключом Password раздела "
      "CONNECTION в data.ini или переменной MORVANE_PASSWORD",
      "The %s kit refused the SYSDBA password: set the one its security2.fdb holds as Password in section "
      "CONNECTION of data.ini, or in MORVANE_PASSWORD",
      "Комплект %s не прийняв пароль SYSDBA: задайте пароль із його security2.fdb ключем Password розділу "
      "CONNECTION у data.ini або змінною MORVANE_PASSWORD",
      "Камплект %s не прыняў пароль SYSDBA: задайце пароль з яго security2.fdb ключом Password раздзела "
      "CONNECTION у data.ini або зменнай MORVANE_PASSWORD"}},
    {T::RestoreFromAFile,
     {"Восстановление повторяется из архивного файла", "Restoring again, from a backup file",
      "Відновлення повторюється з архівного файлу", "Аднаўленне паўтараецца з архіўнага файла"}},
    {T::CopiedSoFar,
     {"Скопировано %d МБ из %d", "Copied %d MB of %d", "Скопійовано %d МБ з %d", "Скапіявана %d МБ з %d"}},
    {T::StoppedOnRequest,
     {"Остановлено по запросу пользователя", "Stopped at the user's request", "Зупинено на запит користувача",
      "Спынена па запыце карыстальніка"}},
    {T::RestoreUnfinished,
     {"Восстановление в \"%s\" не завершено: архив обрезан или повреждён",
      "The restore into \"%s\" did not finish: the backup is cut short or damaged",
      "Відновлення в \"%s\" не завершено: архів обрізаний або пошкоджений",
      "Аднаўленне ў \"%s\" не скончана: архіў абрэзаны або пашкоджаны"}},
    {T::StopConversionQuestion,
     {"Идёт конвертация. Остановить её? Исходная база данных останется без изменений.",
      "A conversion is running. Stop it? The source database stays as it was.",
      "Триває конвертація. Зупинити її? Вихідна база даних залишиться без змін.",
      "Ідзе канвертацыя. Спыніць яе? Зыходная база даных застанецца без змен."}},
    {T::OpenReport, {"Открыть отчёт", "Open the report", "Відкрити звіт", "Адкрыць справаздачу"}},
    {T::KitCannotRun,
     {"Программы комплекта %s не запускаются на этой машине (%s). 32-разрядному комплекту нужна эмуляция IA-32 "
      "в ядре, или 32-разрядные библиотеки (dpkg --add-architecture i386; apt-get install libc6:i386 "
      "libstdc++6:i386 libgcc-s1:i386 libicu72:i386), или эмуляция пользовательского режима (qemu-user-static, "
      "зарегистрированный для программ i386); подробнее в README",
      "The programs of the kit %s cannot run on this machine (%s). A 32-bit kit needs the kernel's IA-32 "
      "emulation, or the i386 runtime libraries (dpkg --add-architecture i386; apt-get install libc6:i386 "
      "libstdc++6:i386 libgcc-s1:i386 libicu72:i386), or user-mode emulation (qemu-user-static registered for "
      "i386 programs); the README says more",
      "Програми комплекту %s не запускаються на цій машині (%s). 32-розрядному комплекту потрібна емуляція "
      "IA-32 у ядрі, або 32-розрядні бібліотеки (dpkg --add-architecture i386; apt-get install libc6:i386 "
      "libstdc++6:i386 libgcc-s1:i386 libicu72:i386), або емуляція режиму користувача (qemu-user-static, "
      "зареєстрований для програм i386); докладніше в README",
      "Праграмы камплекта %s не запускаюцца на гэтай машыне (%s). 32-разраднаму камплекту патрэбна эмуляцыя "
      "IA-32 у ядры, або 32-разрадныя бібліятэкі (dpkg --add-architecture i386; apt-get install libc6:i386 "
      "libstdc++6:i386 libgcc-s1:i386 libicu72:i386), або эмуляцыя рэжыму карыстальніка (qemu-user-static, "
      "зарэгістраваны для праграм i386); падрабязней у README"}},
    {T::ServerNotStarted,
     {"Сервер %s не запустился: %s", "The server %s did not start: %s", "Сервер %s не запустився: %s",
      "Сервер %s не запусціўся: %s"}},
    {T::ServerStarted,
     {"Запущен временный сервер комплекта %s на %s", "The temporary server of the %s kit runs at %s",
      "Запущено тимчасовий сервер комплекту %s на %s", "Запушчаны часовы сервер камплекта %s на %s"}},
    {T::ServerStopped,
     {"Временный сервер комплекта %s остановлен", "The temporary server of the %s kit has stopped",
      "Тимчасовий сервер комплекту %s зупинено", "Часовы сервер камплекта %s спынены"}},
    {T::ServerNotOurs,
     {"На %s отвечает не запущенный программой сервер (его каталог: %s)",
      "The server answering at %s is not the one the program started (its directory: %s)",
      "На %s відповідає не запущений програмою сервер (його каталог: %s)",
      "На %s адказвае не запушчаны праграмай сервер (яго каталог: %s)"}},
    {T::TextRedeclared,
     {"Столбец %s хранит текст, недопустимый в наборе символов %s: он объявлен в наборе %s, все байты сохранены",
      "The column %s holds text that is not valid in the character set %s: it is declared in %s, every byte "
      "kept",
      "Стовпець %s зберігає текст, неприпустимий у наборі символів %s: його оголошено в наборі %s, усі байти "
      "збережено",
      "Слупок %s захоўвае тэкст, недапушчальны ў наборы сімвалаў %s: ён абвешчаны ў наборы %s, усе байты "
      "захаваны"}},
    {T::ReasonTextRedeclared,
     {"текст, недопустимый в объявленном наборе символов, объявлен в другом",
      "text not valid in its declared character set was declared in another",
      "текст, неприпустимий в оголошеному наборі символів, оголошено в іншому",
      "тэкст, недапушчальны ў абвешчаным наборы сімвалаў, абвешчаны ў іншым"}},
    {T::BlobKeptEmpty,
     {"  оставлено как есть: значений нет, и ничто не говорит, что это текст",
      "  kept as it is: it holds no values, and nothing says they would be text",
      "  залишено як є: значень немає, і ніщо не каже, що це текст",
      "  пакінута як ёсць: значэнняў няма, і нішто не кажа, што гэта тэкст"}},
    {T::ReasonSourceTerminatorDropped,
     {"точка с запятой в конце текста, которую хранил старый сервер, а Firebird 3.0 не хранит",
      "the closing semicolon an older server kept in the source, which Firebird 3.0 does not store",
      "крапка з комою в кінці тексту, яку зберігав старий сервер, а Firebird 3.0 не зберігає",
      "кропка з коскай у канцы тэксту, якую захоўваў стары сервер, а Firebird 3.0 не захоўвае"}},
    {T::CollationReset,
     {"Столбец %s: порядок сортировки %s, которого нет в Firebird 3.0, заменён порядком набора символов по "
      "умолчанию",
      "The column %s: its collation %s, which Firebird 3.0 lacks, is replaced by its character set's default",
      "Стовпець %s: порядок сортування %s, якого немає у Firebird 3.0, замінено типовим порядком набору символів",
      "Слупок %s: парадак сартавання %s, якога няма ў Firebird 3.0, заменены прадвызначаным парадкам набору "
      "сімвалаў"}},
    {T::ReasonCollationReset,
     {"порядок сортировки, которого нет в Firebird 3.0, заменён порядком по умолчанию",
      "a collation Firebird 3.0 lacks, replaced by the character set's default",
      "порядок сортування, якого немає у Firebird 3.0, замінено типовим",
      "парадак сартавання, якога няма ў Firebird 3.0, заменены прадвызначаным"}},
    {T::FunctionDropStart,
     {"Удаление внешних функций, встроенных в Firebird 3.0",
      "Dropping the external functions built into Firebird 3.0",
      "Видалення зовнішніх функцій, вбудованих у Firebird 3.0",
      "Выдаленне знешніх функцый, убудаваных у Firebird 3.0"}},
    {T::FunctionLeftForRestore,
     {"    оставлена до восстановления: её вызывает ограничение CHECK",
      "    left until after the restore: a CHECK constraint calls it",
      "    залишено до відновлення: її викликає обмеження CHECK",
      "    пакінута да аднаўлення: яе выклікае абмежаванне CHECK"}},
    {T::FunctionKept,
     {"    оставлена: сервер не позволил её удалить", "    kept: the server would not drop it",
      "    залишено: сервер не дозволив її видалити", "    пакінута: сервер не дазволіў яе выдаліць"}},
    {T::ReasonFunctionKept,
     {"внешняя функция из списка удаляемых оставлена: сервер не позволил её удалить",
      "an external function of the deletion list, kept: the server would not drop it",
      "зовнішню функцію зі списку видалюваних залишено: сервер не дозволив її видалити",
      "знешняя функцыя са спісу выдаляемых пакінута: сервер не дазволіў яе выдаліць"}},
    {T::FindingKept, {"    %s: %s (%s)", "    %s: %s (%s)", "    %s: %s (%s)", "    %s: %s (%s)"}},
    {T::ReasonViewColumnsDerived,
     {"типы столбцов, которые Firebird 3.0 вывел заново при повторном создании представления",
      "column types Firebird 3.0 derived anew when it created the view again",
      "типи стовпців, які Firebird 3.0 вивів заново під час повторного створення представлення",
      "тыпы слупкоў, якія Firebird 3.0 вывеў нанова пры паўторным стварэнні прадстаўлення"}},
    {T::ReasonParameterDefaultMoved,
     {"значения по умолчанию параметров, которые старый сервер хранил в их собственных доменах, теперь хранятся "
      "в самих параметрах",
      "parameter defaults an older server kept in the parameters' own domains, now on the parameters",
      "типові значення параметрів, які старий сервер зберігав у їхніх власних доменах, тепер зберігаються в "
      "самих параметрах",
      "прадвызначаныя значэнні параметраў, якія стары сервер захоўваў у іх уласных даменах, цяпер захоўваюцца "
      "ў саміх параметрах"}},
    {T::SweepLeftOut,
     {"Чистка (sweep) не нужна: все транзакции рабочей копии подтверждены",
      "No sweep needed: every transaction of the work copy committed",
      "Чистка (sweep) не потрібна: усі транзакції робочої копії підтверджені",
      "Ачыстка (sweep) не патрэбна: усе транзакцыі рабочай копіі пацверджаны"}},
    {T::SecondAttempt, {"Попытка № 2", "Attempt 2", "Спроба № 2", "Спроба № 2"}},
    {T::BlobConversion,
     {"Конвертация BLOB-полей", "Converting BLOB columns", "Конвертація BLOB-полів",
      "Канвертацыя BLOB-палёў"}},
    {T::OpenFileTitle, {"Открыть", "Open", "Відкрити", "Адкрыць"}},
    {T::VerdictConverted,
     {"конвертация выполнена", "converted", "конвертацію виконано", "канвертацыя выканана"}},
    {T::VerdictCommented,
     {"; оставлено закомментированными объектов: %d", "; %d objects left commented",
      "; залишено закоментованими об'єктів: %d", "; пакінута закаментаванымі аб'ектаў: %d"}},
    {T::VerdictCommentedOne,
     {"; оставлено закомментированными объектов: 1", "; 1 object left commented",
      "; залишено закоментованими об'єктів: 1", "; пакінута закаментаванымі аб'ектаў: 1"}},
    {T::VerdictToCheck,
     {"; объектов для доработки вручную: %d", "; %d objects need work by hand",
      "; об'єктів для доопрацювання вручну: %d", "; аб'ектаў для дапрацоўкі ўручную: %d"}},
    {T::VerdictToCheckOne,
     {"; объектов для доработки вручную: 1", "; 1 object needs work by hand",
      "; об'єктів для доопрацювання вручну: 1", "; аб'ектаў для дапрацоўкі ўручную: 1"}},
    {T::VerdictSeeReport, {": см. отчёт", ": see the report", ": див. звіт", ": гл. справаздачу"}},
    {T::VerdictFailed,
     {"конвертация не удалась: %s", "failed: %s", "конвертація не вдалася: %s",
      "канвертацыя не ўдалася: %s"}},
    {T::VerdictStopped,
     {"остановлена; исходный файл остался без изменений", "stopped; the source is left as it was",
      "зупинено; вихідний файл залишився без змін", "спынена; зыходны файл застаўся без змен"}},
    {T::VerdictNotReached,
     {"не конвертировалась: автоматическая конвертация остановилась на ошибке",
      "not converted: the automatic conversion ended at a failure",
      "не конвертувалася: автоматична конвертація зупинилася на помилці",
      "не канвертавалася: аўтаматычная канвертацыя спынілася на памылцы"}},
    {T::PlaceResult, {"  Результат: %s", "  Result: %s", "  Результат: %s", "  Вынік: %s"}},
    {T::PlaceKeptSource,
     {"  Оригинал сохранён как: %s", "  Original kept as: %s", "  Оригінал збережено як: %s",
      "  Арыгінал захаваны як: %s"}},
    {T::PlaceUnchangedSource,
     {"  Оригинал, без изменений: %s", "  Original, unchanged: %s", "  Оригінал, без змін: %s",
      "  Арыгінал, без змен: %s"}},
    {T::PlaceReport, {"  Отчёт: %s", "  Report: %s", "  Звіт: %s", "  Справаздача: %s"}},
    {T::VerdictsConverted,
     {"Сконвертировано: %d из %d", "Converted: %d of %d", "Сконвертовано: %d з %d",
      "Сканвертавана: %d з %d"}},
    {T::OpenFolder, {"Открыть папку", "Open the folder", "Відкрити теку", "Адкрыць папку"}},
    {T::SaveLog, {"Сохранить журнал", "Save the log", "Зберегти журнал", "Захаваць журнал"}},
    {T::SaveLogFailed,
     {"Не удалось записать журнал в %s", "The log could not be written to %s",
      "Не вдалося записати журнал у %s", "Не ўдалося запісаць журнал у %s"}},
    {T::StopButton, {"Остановить", "Stop", "Зупинити", "Спыніць"}},
    {T::DatabasesAndBackups,
     {"Базы данных и архивы", "Databases and backups", "Бази даних і архіви", "Базы даных і архівы"}},
    {T::WorkFilesOfABackup,
     {"Рабочие файлы. Архивный файл удаляется по окончании процесса, конечная база данных остаётся",
      "Work files. The backup file is deleted when the process ends; the resulting database stays",
      "Робочі файли. Архівний файл видаляється після завершення процесу, кінцева база даних залишається",
      "Рабочыя файлы. Архіўны файл выдаляецца па заканчэнні працэсу, канчатковая база даных застаецца"}},
    {T::CommentOutButton, {"Закомментировать", "Comment out", "Закоментувати", "Закаментаваць"}},
    {T::SkipButton, {"Пропустить", "Skip", "Пропустити", "Прапусціць"}},
    {T::SkipTheRestButton,
     {"Закомментировать все остальные", "Comment out all the rest", "Закоментувати всі решту",
      "Закаментаваць усе астатнія"}},
    {T::ObjectPlace, {"%d из %d", "%d of %d", "%d з %d", "%d з %d"}},
    {T::CreatingIndices,
     {"Построение индексов", "Building the indices", "Побудова індексів", "Пабудова індэксаў"}},
    {T::OverallProgress,
     {"Всего: %d%%, прошло %s", "In all: %d%%, %s elapsed", "Усього: %d%%, минуло %s",
      "Усяго: %d%%, прайшло %s"}},
    {T::FlushErrorNotice,
     {"Такая ошибка иногда возникает.", "This error happens now and then.", "Така помилка іноді виникає.",
      "Такая памылка часам узнікае."}},
    {T::FlushErrorAdvice,
     {"Попробуйте ещё раз запустить конвертацию этого файла базы данных.",
      "Try converting this database file once more.",
      "Спробуйте ще раз запустити конвертування для цього файлу бази даних.",
      "Паспрабуйце яшчэ раз запусціць канвертаванне гэтага файла базы даных."}},
    {T::AddRow, {"Добавить", "Add", "Додати", "Дадаць"}},
    {T::RemoveRows, {"Удалить", "Remove", "Видалити", "Выдаліць"}},
    {T::ShippedLists, {"Списки поставки", "The shipped lists", "Списки з поставки", "Спісы з пастаўкі"}},
    {T::KeepFunctionListsQuestion,
     {"Списки функций изменены. Сохранить их и для следующих запусков программы? (Нет: только для этого "
      "запуска)",
      "The function lists were changed. Keep them for later runs of the program too? (No: for this run only)",
      "Списки функцій змінено. Зберегти їх і для наступних запусків програми? (Ні: лише для цього запуску)",
      "Спісы функцый зменены. Захаваць іх і для наступных запускаў праграмы? (Не: толькі для гэтага запуску)"}},
};

static_assert(std::size(kEntries) == static_cast<std::size_t>(AddedText::Count));

constexpr bool InIdOrder() {
    for (std::size_t i = 0; i < std::size(kEntries); ++i) {
        if (static_cast<std::size_t>(kEntries[i].id) != i) return false;
    }
    return true;
}
static_assert(InIdOrder(), "the entries follow the order of AddedText");

}  // namespace

std::string GetAddedText(AddedText id) { return GetAddedText(id, GetTextsLanguage()); }

std::string GetAddedText(AddedText id, const std::string& language) {
    std::size_t column = 0;
    for (std::size_t i = 0; i < kLanguages.size(); ++i) {
        if (kLanguages[i] == language) column = i;
    }
    return std::string(kEntries[static_cast<std::size_t>(id)].texts[column]);
}

}  // namespace kx
