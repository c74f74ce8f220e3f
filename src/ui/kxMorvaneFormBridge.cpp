// What the controller and the conversion thread read from the wizard and show in it. A call from the worker
// thread waits until the main thread has made the change.
#include <QAction>
#include <QComboBox>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <exception>
#include <thread>

#include "base/kxAddedTexts.h"
#include "base/kxMorvaneLocalization_unit.h"
#include "base/kxText.h"
#include "ui/kxMorvaneFormView_unit.h"
#include "ui/kxQtText.h"
#include "ui/kxWizardWidgets.h"
#include "ui/kx_frmFunctionEdit_unit.h"

namespace {

std::string CellText(const QTableWidget* grid, int row, int column) {
    const QTableWidgetItem* cell = grid->item(row, column);
    return cell != nullptr ? kx::S(cell->text().trimmed()) : std::string();
}

void SetCellText(QTableWidget* grid, int row, int column, const std::string& text) {
    if (row >= grid->rowCount()) return;
    grid->setItem(row, column, new QTableWidgetItem(kx::Q(text)));
}

void SelectOrAppend(QComboBox* box, const std::string& text) {
    if (text.empty()) return;
    int index = box->findText(kx::Q(text));
    if (index < 0) {
        box->addItem(kx::Q(text));
        index = box->count() - 1;
    }
    box->setCurrentIndex(index);
}

}  // namespace

void TkxMorvaneFormView::OnMainThread(const std::function<void()>& work) const {
    if (QThread::currentThread() == thread()) {
        work();
    } else {
        QMetaObject::invokeMethod(const_cast<TkxMorvaneFormView*>(this), work, Qt::BlockingQueuedConnection);
    }
}

void TkxMorvaneFormView::OffTheWindowThread(const std::function<void()>& work) {
    busy_ = true;
    SetNavigationEnabled(false);
    pcMain->setEnabled(false);
    pbBusy->show();
    QEventLoop loop;
    std::exception_ptr error;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // Input to the held controls is refused; painting and the worker's calls to the window go on.
    loop.exec();
    worker.join();
    pbBusy->hide();
    pcMain->setEnabled(true);
    SetNavigationEnabled(true);
    busy_ = false;
    UpdateActions();
    if (error) std::rethrow_exception(error);
}

std::optional<std::string> TkxMorvaneFormView::FocusedFile() const {
    std::optional<std::string> file;
    OnMainThread([&] {
        const int row = dxTreeListDBFiles->FocusedRow();
        if (row >= 0) file = kx::S(dxTreeListDBFiles->RowText(row).trimmed());
    });
    return file;
}

std::vector<std::string> TkxMorvaneFormView::FileList() const {
    std::vector<std::string> files;
    for (int row = 0; row < dxTreeListDBFiles->rowCount(); ++row) {
        files.push_back(kx::S(dxTreeListDBFiles->RowText(row)));
    }
    return files;
}

void TkxMorvaneFormView::SetFileList(const std::vector<std::string>& files) {
    dxTreeListDBFiles->setRowCount(0);
    for (const std::string& file : files) dxTreeListDBFiles->AppendRow(kx::Q(file));
}

kx::SourceTexts TkxMorvaneFormView::SourceTexts() const {
    kx::SourceTexts texts;
    OnMainThread([&] { texts = ShownSourceTexts(); });
    return texts;
}

kx::SourceTexts TkxMorvaneFormView::ShownSourceTexts() const {
    kx::SourceTexts texts;
    texts.OriginalDatabase = kx::S(eOriginalDatabase->text());
    texts.BakDatabaseCopy = kx::S(eBAKDatabaseCopy->text());
    texts.OriginalDBVersion = kx::S(eOriginalDBVersion->text());
    texts.OriginalServerVersion = kx::S(eOriginalServerVersion->text());
    texts.NewServerVersion = kx::S(eNewServerVersion->text());
    texts.BackupName = kx::S(eBackupName->text());
    texts.TempDatabaseName = kx::S(eTempDatabaseName->text());
    texts.DatabaseProperties = !pnlDBProperties->isHidden();
    texts.PageSize = kx::S(cbPageSize->currentText());
    texts.NumBuffers = kx::S(eBufferSize->text());
    texts.CharacterSet = kx::S(cbCharacterSet->currentText());
    return texts;
}

void TkxMorvaneFormView::SetSourceTexts(const kx::SourceTexts& texts) {
    OnMainThread([&] { ShowSourceTexts(texts); });
}

void TkxMorvaneFormView::ShowSourceTexts(const kx::SourceTexts& texts) {
    eOriginalDatabase->setText(kx::Q(texts.OriginalDatabase));
    eBAKDatabaseCopy->setText(kx::Q(texts.BakDatabaseCopy));
    eOriginalDBVersion->setText(kx::Q(texts.OriginalDBVersion));
    eOriginalServerVersion->setText(kx::Q(texts.OriginalServerVersion));
    eNewServerVersion->setText(kx::Q(texts.NewServerVersion));
    {
        // The names are the controller's own: reading them back while it fills them would read half a set.
        const QSignalBlocker backup(eBackupName);
        const QSignalBlocker copy(eTempDatabaseName);
        eBackupName->setText(kx::Q(texts.BackupName));
        eTempDatabaseName->setText(kx::Q(texts.TempDatabaseName));
    }
    pnlDBProperties->setVisible(texts.DatabaseProperties);
    CaptionWorkFiles();
    if (!texts.DatabaseProperties) return;
    cbPageSize->setCurrentText(kx::Q(texts.PageSize));
    eBufferSize->setText(kx::Q(texts.NumBuffers));
    SelectOrAppend(cbCharacterSet, texts.CharacterSet);
}

std::vector<kx::SubstitutionRow> TkxMorvaneFormView::SubstitutionRows() const {
    std::vector<kx::SubstitutionRow> rows;
    for (int row = 0; row < sgSubstituteList->rowCount(); ++row) {
        rows.emplace_back(CellText(sgSubstituteList, row, 0), CellText(sgSubstituteList, row, 1));
    }
    return rows;
}

std::vector<std::string> TkxMorvaneFormView::DeletedFunctionRows() const {
    std::vector<std::string> rows;
    for (int row = 0; row < sgDeleteUDF->rowCount(); ++row) rows.push_back(CellText(sgDeleteUDF, row, 0));
    return rows;
}

void TkxMorvaneFormView::LoadSettings(const kx::ViewSettings& settings) {
    cbLanguage->clear();
    for (const std::string& language : settings.Languages) cbLanguage->addItem(kx::Q(language));
    cbLanguage->setCurrentIndex(cbLanguage->findText(kx::Q(settings.SelectedLanguage)));
    cbCharacterSet->clear();
    for (const std::string& name : settings.CharacterSets) cbCharacterSet->addItem(kx::Q(name));
    SelectOrAppend(cbCharacterSet, settings.CharacterSet);
    SetFunctionRows(settings.Substitutions, settings.DeletedFunctions);
    cbPageSize->setCurrentText(kx::Q(settings.PageSize));
    eBufferSize->setText(kx::Q(settings.NumBuffers));
}

void TkxMorvaneFormView::SetFunctionRows(const std::vector<kx::SubstitutionRow>& substitutions,
                                         const std::vector<std::string>& deletions) {
    sgSubstituteList->setRowCount(static_cast<int>(substitutions.size()));
    for (std::size_t row = 0; row < substitutions.size(); ++row) {
        SetCellText(sgSubstituteList, static_cast<int>(row), 0, substitutions[row].first);
        SetCellText(sgSubstituteList, static_cast<int>(row), 1, substitutions[row].second);
    }
    sgDeleteUDF->setRowCount(static_cast<int>(deletions.size()));
    for (std::size_t row = 0; row < deletions.size(); ++row) {
        SetCellText(sgDeleteUDF, static_cast<int>(row), 0, deletions[row]);
    }
}

void TkxMorvaneFormView::SetSummary(const std::vector<std::string>& lines) {
    OnMainThread([&] { mProcessInformation->setPlainText(kx::JoinedLines(lines)); });
}

void TkxMorvaneFormView::SetNeedFreeSpace(const std::string& text) {
    OnMainThread([&] { eNeedFreeSpace->setPlainText(kx::Q(text)); });
}

void TkxMorvaneFormView::ShowErrorBox(const std::string& text) {
    OnMainThread([&] {
        QMessageBox::critical(this, kx::Q(GetLocalizedString(lsInformationDialogCaption)),
                              kx::MemoLines(text));
    });
}

void TkxMorvaneFormView::ShowWarning(const std::string& text) {
    OnMainThread([&] {
        QMessageBox::warning(this, kx::Q(GetLocalizedString(lsInformationDialogCaption)),
                             kx::MemoLines(text));
    });
}

bool TkxMorvaneFormView::AskYesNo(const std::string& question) {
    bool yes = false;
    OnMainThread([&] {
        yes = QMessageBox::question(this, kx::Q(GetLocalizedString(lsInformationDialogCaption)),
                                    kx::MemoLines(question), QMessageBox::Yes | QMessageBox::No,
                                    QMessageBox::No) == QMessageBox::Yes;
    });
    return yes;
}

void TkxMorvaneFormView::StartAnimation() {
    OnMainThread([this] {
        Animate->show();
        Animate->SetActive(true);
    });
}

void TkxMorvaneFormView::StopAnimation() {
    OnMainThread([this] {
        Animate->SetActive(false);
        Animate->hide();
    });
}

void TkxMorvaneFormView::AddProgressLine(const std::string& text) {
    OnMainThread([&] {
        mProgress->appendPlainText(kx::MemoLines(text));
        // The newest line stays in sight, also when the page was not shown while it came.
        mProgress->verticalScrollBar()->setValue(mProgress->verticalScrollBar()->maximum());
    });
}

void TkxMorvaneFormView::ShowProgressStep(const std::string& caption) {
    OnMainThread([&] {
        lblCurrentProgressStep->setText(caption.empty() ? QString() : kx::Q(caption) + QStringLiteral("..."));
        pbMain->setVisible(!caption.empty());
    });
}

void TkxMorvaneFormView::SetProgressBar(int maximum, int position) {
    OnMainThread([&] {
        if (pbMain->maximum() != maximum) pbMain->setMaximum(maximum);
        if (pbMain->value() != position) pbMain->setValue(position);
        UpdateOverall();
    });
}

void TkxMorvaneFormView::DisableNavigation() {
    OnMainThread([this] {
        SetNavigationEnabled(false);
        // A conversion begins.
        overallDone_ = overallOwn_ = overallShown_ = 0;
        conversionTime_.start();
        conversionClock_->start();
        lblOverall->show();
        pbOverall->show();
        UpdateOverall();
    });
}

void TkxMorvaneFormView::EnableNavigation() {
    OnMainThread([this] {
        SetNavigationEnabled(true);
        conversionClock_->stop();
        UpdateOverall();
    });
}

void TkxMorvaneFormView::ShowOverallStep(int donePerMille, int ownPerMille) {
    OnMainThread([&] {
        overallDone_ = donePerMille;
        overallOwn_ = ownPerMille;
        UpdateOverall();
    });
}

void TkxMorvaneFormView::UpdateOverall() {
    if (!conversionTime_.isValid()) return;
    const bool stepBar = !pbMain->isHidden() && pbMain->maximum() > 0;
    const double stepDone = stepBar ? static_cast<double>(pbMain->value()) / pbMain->maximum() : 0;
    // The bar never goes back: a restore that follows its backup starts its own bar anew.
    overallShown_ =
        std::max(overallShown_, std::min(1000, overallDone_ + static_cast<int>(overallOwn_ * stepDone)));
    pbOverall->setValue(overallShown_);
    const qint64 seconds = conversionTime_.elapsed() / 1000;
    const QString elapsed =
        seconds >= 3600
            ? QStringLiteral("%1:%2:%3")
                  .arg(seconds / 3600)
                  .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                  .arg(seconds % 60, 2, 10, QLatin1Char('0'))
            : QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    lblOverall->setText(kx::Q(kx::Format(kx::GetAddedText(kx::AddedText::OverallProgress),
                                         {std::int64_t{overallShown_ / 10}, kx::S(elapsed)})));
}

void TkxMorvaneFormView::ShowFindings(const kx::ConversionFindings& findings) {
    OnMainThread([&] {
        findings_.push_back(findings);
        ShowVerdicts();
        if (kx::Converted(findings.Verdict)) overallShown_ = 1000;
        UpdateOverall();
    });
}

int TkxMorvaneFormView::EditFailedObject(const kx::FailedObject& object, std::string& editedText) {
    int result = 0;
    OnMainThread([&] {
        TfrmFunctionEdit dialog(this);
        dialog.SetPlace(object.Place, object.Count);
        result = dialog.Edit(object.Kind, object.Name, object.Text, object.ErrorText);
        editedText = dialog.GetText();
    });
    return result;
}
