// The wizard's life, its navigation and its handlers.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include "base/kxAddedTexts.h"
#include "base/kxMorvaneLocalization_unit.h"
#include "base/kxText.h"
#include "platform/kxFileSystem.h"
#include "ui/kxMorvaneFormView_unit.h"
#include "ui/kxQtText.h"
#include "ui/kxWizardWidgets.h"

namespace {

constexpr int kIdleUpdateMilliseconds = 100;

int PageIndex(kx::WizardPage page) { return static_cast<int>(page) - 1; }

}  // namespace

TkxMorvaneFormView::TkxMorvaneFormView() {
    BuildWindow();
    FormCreate();
}

TkxMorvaneFormView::~TkxMorvaneFormView() = default;

void TkxMorvaneFormView::FormCreate() {
    controller_ = std::make_unique<TkxMorvaneController>(*this);
    controller_->LoadViewSettings();
    NavigationEnabled = true;
    connect(actNextPage, &QAction::triggered, this, [this] { actNextPageExecute(); });
    connect(actPrevPage, &QAction::triggered, this, [this] { actPrevPageExecute(); });
    connect(actClose, &QAction::triggered, this, [this] { actCloseExecute(); });
    connect(actBrowseBackupFile, &QAction::triggered, this, [this] {
        BrowseWorkFile(eBackupName, "BK",
                       kx::Q(kx::Format("%s (*);;%s (*.BK *.bk)", {GetLocalizedString(lsAllFilesBrowseMask),
                                                                   GetLocalizedString(lsBackupBrowseMask)})));
    });
    connect(actBrowseCopyFile, &QAction::triggered, this, [this] {
        BrowseWorkFile(eTempDatabaseName, "FDB",
                       kx::Q(kx::Format("%s (*);;%s (*.FDB *.GDB *.fdb *.gdb)",
                                        {GetLocalizedString(lsAllFilesBrowseMask),
                                         GetLocalizedString(lsDatabaseBrowseMask)})));
    });
    connect(AutoTimer, &QTimer::timeout, this, [this] { AutoTimerTimer(); });
    // Back and Next follow the state as the idle updates of an action list do.
    idleUpdate_ = new QTimer(this);
    idleUpdate_->setInterval(kIdleUpdateMilliseconds);
    connect(idleUpdate_, &QTimer::timeout, this, [this] { UpdateActions(); });
    idleUpdate_->start();
}

void TkxMorvaneFormView::FormShow() {
    pcMain->setCurrentIndex(PageIndex(kx::WizardPage::Welcome));
    ApplyLanguage();
    UpdateActions();
}

kx::WizardPage TkxMorvaneFormView::ActivePage() const {
    int index = 0;
    OnMainThread([&] { index = pcMain->currentIndex(); });
    return static_cast<kx::WizardPage>(index + 1);
}

void TkxMorvaneFormView::SetActivePage(kx::WizardPage page) {
    try {
        if (page == kx::WizardPage::Information) tbs05Show();
        if (page == kx::WizardPage::Progress) tbs06Show();
    } catch (const std::exception& e) {
        // As the application's own error handling would: the message is shown and the page still changes.
        ShowErrorBox(e.what());
    }
    if (page == kx::WizardPage::Closing) {
        closingShown_ = true;
        autoWalk_ = false;
    }
    pcMain->setCurrentIndex(PageIndex(page));
    UpdateActions();
}

void TkxMorvaneFormView::tbs05Show() {
    OffTheWindowThread([this] {
        controller_->ReadSettings();
        controller_->PrepareConversion();
    });
}

void TkxMorvaneFormView::tbs06Show() {
    // The closing page told of the earlier conversions; it now tells of those from here on.
    if (closingShown_) {
        findings_.clear();
        closingShown_ = false;
        ShowVerdicts();
    }
    controller_->StartConversion();
}

void TkxMorvaneFormView::actNextPageExecute() {
    const kx::WizardPage page = ActivePage();
    if (page == kx::WizardPage::Closing) return;
    bool advance = true;
    if (page == kx::WizardPage::Files && cbAutoTimerForAllDB->isChecked() && !autoWalk_) {
        // A walk converts every listed file, whichever row the user last touched.
        autoWalk_ = true;
        dxTreeListDBFiles->setCurrentCell(0, 0);
        UpdateActions();
        if (!actNextPage->isEnabled()) {
            // The first file is missing: the walk waits on this page until its row is mended.
            AutoTimer->start();
            return;
        }
    }
    try {
        if (page == kx::WizardPage::Files) advance = LeaveFilesPage();
        if (page == kx::WizardPage::Settings) advance = LeaveSettingsPage();
        if (page == kx::WizardPage::Functions) advance = LeaveFunctionsPage();
        if (page == kx::WizardPage::Progress) advance = LeaveProgressPage();
    } catch (const std::exception& e) {
        // A file that cannot be opened: the message, and the wizard stays without starting the timer.
        ShowErrorBox(e.what());
        return;
    }
    if (advance) SetActivePage(static_cast<kx::WizardPage>(static_cast<int>(ActivePage()) + 1));
    if (cbAutoTimerForAllDB->isChecked()) AutoTimer->start();
}

bool TkxMorvaneFormView::LeaveFilesPage() {
    if (!FocusedFileExists()) {
        dxTreeListDBFiles->setFocus();
        ShowWarning(GetLocalizedString(lsChooseDatabaseMessage));
        return false;
    }
    // Opening a large source takes seconds: the window goes on painting meanwhile.
    OffTheWindowThread([this] {
        controller_->ResetState();
        controller_->ReadSettings();
        controller_->PrepareConversion();
        try {
            controller_->CheckFreeSpace(true);
        } catch (const std::exception&) {
            // The preview only informs; leaving the settings page checks the room for good.
        }
    });
    return true;
}

bool TkxMorvaneFormView::LeaveSettingsPage() {
    try {
        controller_->ReadSettings();
        controller_->CheckFreeSpace(false);
    } catch (const std::exception& e) {
        ShowWarning(e.what());
        return false;
    }
    return true;
}

bool TkxMorvaneFormView::LeaveFunctionsPage() {
    const bool changed = controller_->FunctionListsChanged();
    controller_->TakeFunctionLists(changed &&
                                   AskYesNo(kx::GetAddedText(kx::AddedText::KeepFunctionListsQuestion)));
    return true;
}

bool TkxMorvaneFormView::LeaveProgressPage() {
    if (!controller_->Succeeded) {
        if (autoWalk_) AddRowsNotReached();
        return true;
    }
    const int next = dxTreeListDBFiles->FocusedRow() + 1;
    if (next >= dxTreeListDBFiles->rowCount()) return true;
    dxTreeListDBFiles->setCurrentCell(next, 0);
    if (dxTreeListDBFiles->RowText(next).isEmpty()) return true;
    SetActivePage(kx::WizardPage::Files);
    return false;
}

void TkxMorvaneFormView::actPrevPageExecute() {
    AutoTimer->stop();
    if (ActivePage() != kx::WizardPage::Welcome) {
        SetActivePage(static_cast<kx::WizardPage>(static_cast<int>(ActivePage()) - 1));
    }
}

void TkxMorvaneFormView::actCloseExecute() { close(); }

bool TkxMorvaneFormView::AskToStop() {
    if (!AskYesNo(kx::GetAddedText(kx::AddedText::StopConversionQuestion))) return false;
    // The stop reaches the running step as Ctrl+C does in the console; the report follows in the log.
    controller_->RequestStop();
    return true;
}

void TkxMorvaneFormView::closeEvent(QCloseEvent* event) {
    // The source is being opened: the window goes once that is done.
    if (busy_) {
        event->ignore();
        closeWhenStopped_ = true;
        return;
    }
    if (!controller_->Running) {
        event->accept();
        return;
    }
    event->ignore();
    // The window goes once the conversion has cleaned up after itself.
    if (closeWhenStopped_ || AskToStop()) closeWhenStopped_ = true;
}

void TkxMorvaneFormView::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && event->modifiers() == Qt::NoModifier && actNextPage->isEnabled()) {
        actNextPage->trigger();
    } else if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
    } else {
        QWidget::keyPressEvent(event);
    }
}

bool TkxMorvaneFormView::FocusedFileExists() const {
    const std::optional<std::string> file = FocusedFile();
    return file && !file->empty() && kx::fs::FileExists(*file);
}

void TkxMorvaneFormView::UpdateActions() {
    if (closeWhenStopped_ && !controller_->Running) {
        closeWhenStopped_ = false;
        close();
        return;
    }
    if (!NavigationEnabled) return;
    const kx::WizardPage page = ActivePage();
    actNextPage->setEnabled(page == kx::WizardPage::Files ? FocusedFileExists()
                                                          : page != kx::WizardPage::Closing);
    actPrevPage->setEnabled(page != kx::WizardPage::Welcome);
}

void TkxMorvaneFormView::SetNavigationEnabled(bool enabled) {
    // Exit stays: during a conversion it offers to stop it.
    for (QAction* action : {actPrevPage, actNextPage}) action->setEnabled(enabled);
    btnStop->setVisible(!enabled);
    NavigationEnabled = enabled;
}

void TkxMorvaneFormView::AutoTimerTimer() {
    if (ActivePage() == kx::WizardPage::Closing) AutoTimer->stop();
    UpdateActions();
    if (!actNextPage->isEnabled()) return;
    AutoTimer->stop();
    actNextPageExecute();
}

void TkxMorvaneFormView::SpeedButtonAddFileClick() {
    const int rows = dxTreeListDBFiles->rowCount();
    if (rows > 0 && dxTreeListDBFiles->RowText(rows - 1).isEmpty()) return;
    dxTreeListDBFiles->AppendRow(QString());
}

void TkxMorvaneFormView::SpeedButtonDelFileClick() {
    if (dxTreeListDBFiles->rowCount() > 0) dxTreeListDBFiles->removeRow(dxTreeListDBFiles->FocusedRow());
}

void TkxMorvaneFormView::dxTreeListColumnDBNameButtonClick(int row) {
    dxTreeListDBFiles->setCurrentCell(row, 0);
    // Name filters match case on this system: each extension in both cases.
    const QString filter = kx::Q(kx::Format(
        "%s (*.fdb *.gdb *.ib *.fbk *.gbk *.FDB *.GDB *.IB *.FBK *.GBK);;%s (*.fdb *.gdb *.ib *.FDB *.GDB *.IB);;"
        "%s (*.fbk *.gbk *.FBK *.GBK);;%s (*)",
        {kx::GetAddedText(kx::AddedText::DatabasesAndBackups), GetLocalizedString(lsDatabaseBrowseMask),
         GetLocalizedString(lsBackupBrowseMask), GetLocalizedString(lsAllFilesBrowseMask)}));
    const QStringList files = QFileDialog::getOpenFileNames(
        this, kx::Q(kx::GetAddedText(kx::AddedText::OpenFileTitle)), dxTreeListDBFiles->RowText(row), filter,
        nullptr, QFileDialog::ReadOnly);
    dxTreeListDBFiles->PlaceFiles(row, files);
}

void TkxMorvaneFormView::BrowseWorkFile(QLineEdit* edit, const char* extension, const QString& filter) {
    QFileDialog dialog(this, QString(), edit->text(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QString::fromLatin1(extension));
    dialog.selectFile(edit->text());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    edit->setText(dialog.selectedFiles().front());
}

void TkxMorvaneFormView::WorkFileNameChange() {
    try {
        controller_->ReadSettings();
        controller_->CheckFreeSpace(true);
    } catch (const std::exception&) {
        // The preview keeps its last text; leaving the settings page reports what is wrong.
    }
}

void TkxMorvaneFormView::cbLanguageChange() {
    try {
        controller_->SetLanguage(cbLanguage->currentText().toStdString());
    } catch (const std::exception& e) {
        ShowErrorBox(e.what());
    }
    ApplyLanguage();
}
