// The real wizard on the offscreen platform: its file list, its navigation and close rules, the progress bar
// and the language switch.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <memory>

#include "base/kxAddedTexts.h"
#include "base/kxMorvaneLocalization_unit.h"
#include "engine/kxLanguageFiles.h"
#include "kxWizardDriver.h"
#include "platform/kxFileSystem.h"
#include "support/kxFirebirdKit.h"
#include "support/kxMorvaneRun.h"
#include "support/kxTmpfsMount.h"
#include "ui/kxWizardWidgets.h"

namespace {

using kxtest::Wizard;

std::string Text(TkxLocalizedStringID id) { return GetLocalizedString(id); }

// The wizard's engine holds the Firebird client from its start: databases are made before it.
class WizardTest : public testing::Test {
protected:
    std::string MakeDatabase(const std::string& name) {
        const std::string path = work_.File(name);
        kxtest::CreateDatabase(kxtest::FirebirdKitDirectory(), path);
        return path;
    }
    kx::FileList* FileList() { return wizard_->Find<kx::FileList>("dxTreeListDBFiles"); }
    Wizard& Start() {
        wizard_ = std::make_unique<Wizard>();
        return *wizard_;
    }

    kxtest::TempDir work_;
    std::unique_ptr<Wizard> wizard_;
};

TEST_F(WizardTest, DroppedFilesFillTheEmptyLastRowAndThenRowsOfTheirOwn) {
    Start();
    TkxMorvaneFormView& form = wizard_->Form();
    form.SetFileList({"a.fdb", ""});
    QMimeData dropped;
    dropped.setUrls({QUrl::fromLocalFile(QStringLiteral("/data/b.fbk")),
                     QUrl(QStringLiteral("https://example.org/c.fdb")),
                     QUrl::fromLocalFile(QStringLiteral("/data/d.gdb"))});
    // As a drag from a file manager comes: it enters the list, then drops there.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(FileList()->viewport(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(FileList()->viewport(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    // Only local files: a web address names nothing the program could open.
    EXPECT_EQ(form.FileList(), (std::vector<std::string>{"a.fdb", "/data/b.fbk", "/data/d.gdb"}));
    EXPECT_EQ(FileList()->FocusedRow(), 1);

    // The file dialog's several files: the first into the row pressed, the rest below the last row.
    FileList()->PlaceFiles(0, {QStringLiteral("/x/1.fdb"), QStringLiteral("/x/2.fdb")});
    EXPECT_EQ(form.FileList(),
              (std::vector<std::string>{"/x/1.fdb", "/data/b.fbk", "/data/d.gdb", "/x/2.fdb"}));
}

TEST_F(WizardTest, AddAndDeleteKeepAtMostOneEmptyRowAndDeleteTheFocusedOrFirstRow) {
    Start();
    TkxMorvaneFormView& form = wizard_->Form();
    form.SetFileList({});
    form.SpeedButtonDelFileClick();
    EXPECT_EQ(FileList()->rowCount(), 0);
    form.SpeedButtonAddFileClick();
    EXPECT_EQ(form.FileList(), std::vector<std::string>{""});
    form.SpeedButtonAddFileClick();
    EXPECT_EQ(FileList()->rowCount(), 1);

    form.SetFileList({"a.fdb", "b.fdb", "c.fdb"});
    FileList()->setCurrentCell(-1, -1);
    form.SpeedButtonDelFileClick();
    EXPECT_EQ(form.FileList(), (std::vector<std::string>{"b.fdb", "c.fdb"}));
    FileList()->setCurrentCell(1, 0);
    form.SpeedButtonDelFileClick();
    EXPECT_EQ(form.FileList(), std::vector<std::string>{"b.fdb"});
    form.SpeedButtonAddFileClick();
    EXPECT_EQ(form.FileList(), (std::vector<std::string>{"b.fdb", ""}));
}

TEST_F(WizardTest, NextOnTheFilePageWantsAnExistingFile) {
    Start();
    wizard_->Next();
    ASSERT_EQ(wizard_->Page(), kx::WizardPage::Files);
    wizard_->SetFiles({work_.File("absent.fdb")});
    wizard_->Form().UpdateActions();
    EXPECT_FALSE(wizard_->Find<QAction>("actNextPage")->isEnabled());
    kxtest::MessageBoxAnswerer boxes;
    wizard_->Form().actNextPageExecute();
    EXPECT_EQ(wizard_->Page(), kx::WizardPage::Files);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{Text(lsChooseDatabaseMessage)});
}

TEST_F(WizardTest, LeavingTheFilePageFillsTheSettingsFromTheSource) {
    const std::string source = MakeDatabase("source.fdb");
    Start().GoTo(kx::WizardPage::Settings, source);
    EXPECT_EQ(wizard_->Find<QLineEdit>("eOriginalDatabase")->text().toStdString(), source);
    EXPECT_EQ(wizard_->Find<QLineEdit>("eBAKDatabaseCopy")->text().toStdString(), source + ".bak");
    EXPECT_EQ(wizard_->Find<QLineEdit>("eOriginalDBVersion")->text().toStdString(), "12.0");
    EXPECT_EQ(wizard_->Find<QLineEdit>("eNewServerVersion")->text().toStdString(), "Firebird 3.0");
    EXPECT_EQ(wizard_->Find<QComboBox>("cbPageSize")->currentText().toStdString(), "8192");
    EXPECT_EQ(wizard_->Find<QComboBox>("cbCharacterSet")->currentText().toStdString(), "WIN1251");
    EXPECT_FALSE(wizard_->Find<QWidget>("pnlDBProperties")->isHidden());
    // The preview of the room the work files need names the file system and the amount.
    const QString need = wizard_->Find<QWidget>("eNeedFreeSpace")->property("plainText").toString();
    EXPECT_TRUE(need.contains(QString::fromStdString(Text(lsDiskSpaceQuantifier)))) << need.toStdString();
}

TEST_F(WizardTest, APageSizeThatIsNoNumberKeepsTheSettingsPageWithTheConversionError) {
    const std::string source = MakeDatabase("source.fdb");
    Start().GoTo(kx::WizardPage::Settings, source);
    wizard_->Find<QComboBox>("cbPageSize")->setCurrentText(QStringLiteral("big"));
    kxtest::MessageBoxAnswerer boxes;
    wizard_->Next();
    EXPECT_EQ(wizard_->Page(), kx::WizardPage::Settings);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"'big' is not a valid integer value"});
}

TEST_F(WizardTest, WorkFilesOnAFullFileSystemAreShownShortAndKeepTheSettingsPage) {
    kxtest::TmpfsMount small(work_.File("small/"), "1m");
    if (!small.Mounted()) GTEST_SKIP() << "needs root to mount a tmpfs";
    const std::string source = MakeDatabase("source.fdb");
    Start().GoTo(kx::WizardPage::Settings, source);
    wizard_->Find<QLineEdit>("eBackupName")->setText(QString::fromStdString(work_.File("small/b.fbk")));
    wizard_->Find<QLineEdit>("eTempDatabaseName")->setText(QString::fromStdString(work_.File("small/c.fdb")));
    const QString need = wizard_->Find<QWidget>("eNeedFreeSpace")->property("plainText").toString();
    EXPECT_TRUE(need.endsWith(QString::fromStdString(" - " + Text(lsNoDiskSpaceForTempFiles))))
        << need.toStdString();

    kxtest::MessageBoxAnswerer boxes;
    wizard_->Next();
    EXPECT_EQ(wizard_->Page(), kx::WizardPage::Settings);
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_TRUE(boxes.Texts().front().starts_with(Text(lsNoDiskSpaceForTempFiles))) << boxes.Texts().front();
}

TEST_F(WizardTest, TheSettingsPageNamesABackupsWorkCopyAsTheResultThatStays) {
    const std::string database = MakeDatabase("source.fdb");
    const std::string backup = work_.File("source.fbk");
    kxtest::PlainBackup(kxtest::FirebirdKitDirectory(), database, backup);
    Start().GoTo(kx::WizardPage::Settings, backup);
    auto* copy = wizard_->Find<QLabel>("lblTempDatabaseName");
    auto* group = wizard_->Find<QGroupBox>("GroupBox1");
    EXPECT_EQ(copy->text().toStdString(), Text(lsResultDatabaseName));
    EXPECT_EQ(group->title().trimmed().toStdString(), kx::GetAddedText(kx::AddedText::WorkFilesOfABackup));
    // A database source's copy is a work file again.
    while (wizard_->Page() != kx::WizardPage::Files) wizard_->Back();
    wizard_->GoTo(kx::WizardPage::Settings, database);
    EXPECT_EQ(copy->text().toStdString(), Text(lsTempDatabaseName));
    EXPECT_EQ(group->title().trimmed().toStdString(), Text(lsStep03Group01));
}

// Under a dark theme the system's text is light: the wizard's light ground keeps its own dark text.
TEST_F(WizardTest, TextAndGroundComeFromOnePaletteUnderADarkTheme) {
    const QPalette system = QApplication::palette();
    QPalette dark = system;
    for (const auto& [role, colour] : {std::pair{QPalette::Window, QColor(32, 32, 32)},
                                       {QPalette::WindowText, QColor(230, 230, 230)},
                                       {QPalette::Base, QColor(20, 20, 20)},
                                       {QPalette::Text, QColor(230, 230, 230)},
                                       {QPalette::Button, QColor(40, 40, 40)},
                                       {QPalette::ButtonText, QColor(230, 230, 230)}}) {
        dark.setColor(role, colour);
    }
    QApplication::setPalette(dark);
    Start();
    const auto contrast = [](const QColor& a, const QColor& b) {
        return std::abs(a.lightness() - b.lightness());
    };
    auto* hello = wizard_->Find<QLabel>("lblHello");
    auto* page = wizard_->Find<QWidget>("pnlRight");
    EXPECT_GT(contrast(hello->palette().color(QPalette::WindowText), page->palette().color(QPalette::Window)),
              128);
    auto* edit = wizard_->Find<QLineEdit>("eOriginalDatabase");
    EXPECT_GT(contrast(edit->palette().color(QPalette::Text), edit->palette().color(QPalette::Base)), 128);
    auto* next = wizard_->Find<QPushButton>("btnNext");
    EXPECT_GT(contrast(next->palette().color(QPalette::ButtonText), next->palette().color(QPalette::Button)),
              128);
    QApplication::setPalette(system);
}

// The grids are edited with Add and Remove; a change serves this run, and later runs only when the user says.
TEST_F(WizardTest, ChangedFunctionListsAreKeptForLaterRunsOnlyWhenTheUserSaysSo) {
    const std::string source = MakeDatabase("source.fdb");
    Start().GoTo(kx::WizardPage::Functions, source);
    const std::string userLists = wizard_->Program().Path() + "Data/substitute.ini";
    const auto stored = [&] { return kx::fs::FileExists(userLists) ? kxtest::ReadFile(userLists) : ""; };
    const std::string before = stored();
    auto* grid = wizard_->Find<QTableWidget>("sgSubstituteList");
    const int shipped = grid->rowCount();
    ASSERT_GT(shipped, 0);
    const auto addRow = [&] {
        wizard_->Find<QToolButton>("btnAddSubstitution")->click();
        ASSERT_EQ(grid->rowCount(), shipped + 1);
        grid->closePersistentEditor(grid->item(shipped, 0));
        grid->setItem(shipped, 0, new QTableWidgetItem(QStringLiteral("F_MINE")));
        grid->setItem(shipped, 1, new QTableWidgetItem(QStringLiteral("MINE")));
    };
    const auto leaveAnswering = [&](QMessageBox::StandardButton answer) {
        kxtest::MessageBoxAnswerer boxes(answer);
        wizard_->Next();
        EXPECT_EQ(wizard_->Page(), kx::WizardPage::Information);
        wizard_->Back();
        return boxes.Texts();
    };
    const std::vector<std::string> asked{kx::GetAddedText(kx::AddedText::KeepFunctionListsQuestion)};

    addRow();
    EXPECT_EQ(leaveAnswering(QMessageBox::No), asked);
    EXPECT_EQ(stored(), before);
    const auto& lists = wizard_->Form().Controller().RunFunctionLists();
    ASSERT_TRUE(lists.has_value());
    EXPECT_EQ(lists->SubstitutionList.back(), "F_MINE=MINE");

    // Back as stored: nothing to ask.
    grid->setCurrentCell(shipped, 0);
    wizard_->Find<QToolButton>("btnRemoveSubstitution")->click();
    EXPECT_EQ(grid->rowCount(), shipped);
    EXPECT_TRUE(leaveAnswering(QMessageBox::Yes).empty());

    addRow();
    EXPECT_EQ(leaveAnswering(QMessageBox::Yes), asked);
    EXPECT_NE(stored().find("F_MINE=MINE"), std::string::npos) << stored();

    // The shipped lists come back at a press, and differ from the user's kept ones.
    wizard_->Find<QPushButton>("btnShippedLists")->click();
    EXPECT_EQ(grid->rowCount(), shipped);
    EXPECT_EQ(leaveAnswering(QMessageBox::No), asked);
}

// A large source takes seconds to open: the window goes on with its events meanwhile, and shows it is busy.
TEST_F(WizardTest, OpeningTheSourceLeavesTheWindowAtWorkWithABusyBar) {
    const std::string source = MakeDatabase("source.fdb");
    Start().Next();
    wizard_->SetFiles({source});
    auto* busy = wizard_->Find<QProgressBar>("pbBusy");
    int ticks = 0;
    bool busyShown = false;
    QTimer watch;
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        ++ticks;
        busyShown = busyShown || !busy->isHidden();
    });
    watch.start();
    wizard_->Next();
    watch.stop();
    EXPECT_EQ(wizard_->Page(), kx::WizardPage::Settings);
    EXPECT_GT(ticks, 0);
    EXPECT_TRUE(busyShown);
    EXPECT_TRUE(busy->isHidden());
    EXPECT_EQ(wizard_->Find<QLineEdit>("eOriginalDatabase")->text().toStdString(), source);
}

TEST_F(WizardTest, ExitClosesTheWizardAtOnceWhenNoConversionRuns) {
    const std::string source = MakeDatabase("source.fdb");
    Start().GoTo(kx::WizardPage::Settings, source);
    EXPECT_TRUE(wizard_->Form().close());
}

TEST_F(WizardTest, EnterPressesNextAndEscapeIsExit) {
    Start();
    TkxMorvaneFormView& form = wizard_->Form();
    form.UpdateActions();
    QTest::keyClick(&form, Qt::Key_Return);
    EXPECT_EQ(wizard_->Page(), kx::WizardPage::Files);
    // Next is disabled without a file: Enter does nothing then.
    form.UpdateActions();
    QTest::keyClick(&form, Qt::Key_Enter);
    EXPECT_EQ(wizard_->Page(), kx::WizardPage::Files);
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
}

TEST_F(WizardTest, BackAndNextFollowThePageUnlessAConversionHoldsThem) {
    Start();
    TkxMorvaneFormView& form = wizard_->Form();
    auto* back = wizard_->Find<QAction>("actPrevPage");
    auto* next = wizard_->Find<QAction>("actNextPage");
    form.UpdateActions();
    EXPECT_FALSE(back->isEnabled());
    EXPECT_TRUE(next->isEnabled());
    wizard_->Next();
    EXPECT_TRUE(back->isEnabled());

    form.SetNavigationEnabled(false);
    form.UpdateActions();
    EXPECT_FALSE(back->isEnabled());
    EXPECT_FALSE(next->isEnabled());
    // Exit stays, to offer a stop; the progress page has its own Stop.
    EXPECT_TRUE(wizard_->Find<QAction>("actClose")->isEnabled());
    EXPECT_FALSE(wizard_->Find<QPushButton>("btnStop")->isHidden());
    form.SetNavigationEnabled(true);
    EXPECT_TRUE(wizard_->Find<QPushButton>("btnStop")->isHidden());
}

TEST_F(WizardTest, TheProgressBarCountsPerMille) {
    Start();
    TkxMorvane& engine = wizard_->Form().Controller().Engine();
    auto* bar = wizard_->Find<QProgressBar>("pbMain");
    const struct {
        std::int64_t done, total;
        int position;
    } cases[] = {{0, 5000, 0}, {1, 3, 333}, {2, 3, 667}, {5000, 5000, 1000}};
    for (const auto& c : cases) {
        engine.OnProgress(c.done, c.total);
        EXPECT_EQ(bar->maximum(), 1000);
        EXPECT_EQ(bar->value(), c.position) << c.done << "/" << c.total;
    }
    engine.OnStepMessage("", 40, 7);
    EXPECT_EQ(bar->maximum(), 40);
    EXPECT_EQ(bar->value(), 7);
    wizard_->Form().ShowProgressStep("Copying");
    EXPECT_EQ(wizard_->Find<QLabel>("lblCurrentProgressStep")->text().toStdString(), "Copying...");
    EXPECT_FALSE(bar->isHidden());
    wizard_->Form().ShowProgressStep("");
    EXPECT_TRUE(wizard_->Find<QLabel>("lblCurrentProgressStep")->text().isEmpty());
    EXPECT_TRUE(bar->isHidden());
}

TEST_F(WizardTest, SwitchingTheLanguageCaptionsEveryControlAtOnce) {
    Start();
    auto* languages = wizard_->Find<QComboBox>("cbLanguage");
    ASSERT_GE(languages->findText(QStringLiteral("English")), 0);
    const std::string before = GetCurrentLanguage();
    for (const char* language : {"English", "Беларуская", "Русский"}) {
        SCOPED_TRACE(language);
        languages->setCurrentIndex(languages->findText(QString::fromUtf8(language)));
        emit languages->activated(languages->currentIndex());
        EXPECT_EQ(wizard_->Find<QLabel>("lblStep01")->text().toStdString(), "1/7 - " + Text(lsStep01));
        EXPECT_EQ(wizard_->Find<QLabel>("lblStep07")->text().toStdString(), "7/7 - " + Text(lsStep07));
        EXPECT_EQ(wizard_->Find<QLabel>("lblHello")->text().toStdString(), Text(lsHello));
        EXPECT_EQ(wizard_->Find<QCheckBox>("cbAutoTimerForAllDB")->text().toStdString(),
                  Text(lsAutoTimerForAllDB));
        EXPECT_EQ(wizard_->Find<QAction>("actNextPage")->text().toStdString(),
                  "&" + Text(lsNextButton) + " >");
        EXPECT_EQ(wizard_->Form().windowTitle().toStdString(), Text(lsApplicationCaption));
        // The texts the program added follow the switch too.
        EXPECT_EQ(wizard_->Find<QPushButton>("btnOpenReport")->text().toStdString(),
                  kx::GetAddedText(kx::AddedText::OpenReport, language));
    }
    LoadLanguage(before.empty() ? "Русский" : before);
}

}  // namespace
