// Every caption of the wizard from the current texts.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>

#include "base/kxAddedTexts.h"
#include "base/kxMorvaneLocalization_unit.h"
#include "base/kxText.h"
#include "ui/kxMorvaneFormView_unit.h"
#include "ui/kxQtText.h"
#include "ui/kxWizardWidgets.h"

namespace {

QString Text(TkxLocalizedStringID id) { return kx::Q(GetLocalizedString(id)); }

// Alt and the first letter press the button; an ampersand of the text itself stays one.
QString WithMnemonic(QString text) {
    text.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return text.isEmpty() ? text : QLatin1Char('&') + text;
}

QString Added(kx::AddedText id) { return kx::Q(kx::GetAddedText(id)); }

QString GroupCaption(const QString& text) { return QLatin1Char(' ') + text + QLatin1Char(' '); }

}  // namespace

void TkxMorvaneFormView::ApplyLanguage() {
    QApplication::setApplicationDisplayName(Text(lsApplicationCaption));
    setWindowTitle(Text(lsApplicationCaption));
    const TkxLocalizedStringID steps[] = {lsStep01, lsStep02, lsStep03, lsStep04,
                                          lsStep05, lsStep06, lsStep07};
    for (int i = 0; i < 7; ++i)
        lblStep[i]->setText(QStringLiteral("%1/7 - %2").arg(i + 1).arg(Text(steps[i])));
    lblHello->setText(Text(lsHello));
    lblLanguage->setText(Text(lsLanguage));
    cbAutoTimerForAllDB->setText(Text(lsAutoTimerForAllDB));
    lblDatabaseBrowseDescription->setText(Text(lsDatabaseBrowseDescription));
    SpeedButtonAddFile->setText(Text(lsButtonAddFile));
    SpeedButtonDelFile->setText(Text(lsButtonDelFile));
    dxTreeListDBFiles->setHorizontalHeaderLabels({Text(lsColumnDBName)});
    CaptionWorkFiles();
    GroupBox2->setTitle(GroupCaption(Text(lsStep03Group02)));
    GroupBox3->setTitle(GroupCaption(Text(lsStep03Group03)));
    lblOriginalDatabase->setText(Text(lsOriginalDatabase));
    lblBAKDatabaseCopy->setText(Text(lsBAKDatabaseCopy));
    lblOriginalDBVersion->setText(Text(lsOriginalDBVersion));
    lblOriginalServerVersion->setText(Text(lsOriginalServerVersion));
    lblNewServerVersion->setText(Text(lsNewServerVersion));
    lblBackupName->setText(Text(lsBackupName));
    lblNeedFreeSpace->setText(Text(lsWantDiskSpace));
    lblPageSize->setText(Text(lsPageSize));
    lblPageSize_02->setText(Text(lsPageSize_02));
    lblBufferSize->setText(Text(lsBufferSize));
    lblBufferSize_02->setText(Text(lsBufferSize_02));
    lblCharacterSet->setText(Text(lsCharacterSet));
    lblOriginalFunction->setText(Text(lsOriginalFunction));
    lblSubstituteFunction->setText(Text(lsSubstituteFunction));
    lblStep04Comment->setText(Text(lsStep04Comment));
    lblDeleteUdf->setText(Text(lsDeleteUDF));
    for (QToolButton* add : {btnAddSubstitution, btnAddDeletion}) add->setText(Added(kx::AddedText::AddRow));
    for (QToolButton* remove : {btnRemoveSubstitution, btnRemoveDeletion}) {
        remove->setText(Added(kx::AddedText::RemoveRows));
    }
    btnShippedLists->setText(Added(kx::AddedText::ShippedLists));
    btnOpenReport->setText(Added(kx::AddedText::OpenReport));
    btnOpenFolder->setText(Added(kx::AddedText::OpenFolder));
    btnSaveLog->setText(Added(kx::AddedText::SaveLog));
    ShowVerdicts();
    actPrevPage->setText(QStringLiteral("< ") + WithMnemonic(Text(lsPrevButton)));
    actNextPage->setText(WithMnemonic(Text(lsNextButton)) + QStringLiteral(" >"));
    actClose->setText(WithMnemonic(Text(lsExitButton)));
    btnStop->setText(WithMnemonic(Added(kx::AddedText::StopButton)));
}

void TkxMorvaneFormView::CaptionWorkFiles() {
    // Without the database properties the source is a backup: the copy restored from it is the result.
    const bool backupSource = pnlDBProperties->isHidden();
    GroupBox1->setTitle(
        GroupCaption(backupSource ? Added(kx::AddedText::WorkFilesOfABackup) : Text(lsStep03Group01)));
    lblTempDatabaseName->setText(Text(backupSource ? lsResultDatabaseName : lsTempDatabaseName));
}
