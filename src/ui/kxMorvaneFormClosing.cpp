// The closing page: what became of each source since the page was last shown, and the ways to its files.
#include <QDesktopServices>
#include <QFileDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>

#include "base/kxAddedTexts.h"
#include "base/kxMorvaneLocalization_unit.h"
#include "base/kxText.h"
#include "control/kxConversionReport.h"
#include "platform/kxFileSystem.h"
#include "ui/kxMorvaneFormView_unit.h"
#include "ui/kxQtText.h"
#include "ui/kxWizardWidgets.h"

namespace {

std::vector<std::string> ClosingLines(const std::vector<kx::ConversionFindings>& findings) {
    std::vector<std::string> lines;
    for (const kx::ConversionFindings& found : findings) {
        if (!lines.empty()) lines.emplace_back();
        lines.push_back(kx::VerdictLine(found.Verdict));
        for (std::string& place : kx::VerdictPlaces(found.Verdict)) lines.push_back(std::move(place));
        if (!found.Verification) continue;
        for (std::string& line : kx::VerificationLines(*found.Verification)) lines.push_back(std::move(line));
    }
    return lines;
}

std::string Headline(const std::vector<kx::ConversionFindings>& findings) {
    if (findings.size() == 1) return kx::VerdictLine(findings.front().Verdict);
    const auto converted =
        std::count_if(findings.begin(), findings.end(),
                      [](const kx::ConversionFindings& found) { return kx::Converted(found.Verdict); });
    return kx::Format(kx::GetAddedText(kx::AddedText::VerdictsConverted),
                      {static_cast<std::int64_t>(converted), static_cast<std::int64_t>(findings.size())});
}

}  // namespace

void TkxMorvaneFormView::ShowVerdicts() {
    const bool any = !findings_.empty();
    mFindings->setVisible(any);
    btnSaveLog->setVisible(any);
    btnOpenFolder->setVisible(any);
    btnOpenReport->setVisible(any && !findings_.back().Verdict.ReportFile.empty());
    if (!any) {
        lblStep07Comment->setText(kx::Q(GetLocalizedString(lsStep07Comment)));
        return;
    }
    lblStep07Comment->setText(kx::Q(Headline(findings_)));
    mFindings->setPlainText(kx::JoinedLines(ClosingLines(findings_)));
    btnOpenReport->setToolTip(kx::Q(findings_.back().Verdict.ReportFile));
}

void TkxMorvaneFormView::AddRowsNotReached() {
    for (int row = dxTreeListDBFiles->FocusedRow() + 1; row < dxTreeListDBFiles->rowCount(); ++row) {
        kx::ConversionFindings notReached;
        notReached.Verdict.Source = kx::S(dxTreeListDBFiles->RowText(row).trimmed());
        notReached.Verdict.Kind = kx::VerdictKind::NotReached;
        if (!notReached.Verdict.Source.empty()) findings_.push_back(std::move(notReached));
    }
    ShowVerdicts();
}

void TkxMorvaneFormView::OpenReport() {
    // Without a program for JSON files nothing would open: the folder then shows the report.
    const std::string& report = findings_.back().Verdict.ReportFile;
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(kx::Q(report)))) OpenFolder();
}

void TkxMorvaneFormView::OpenFolder() {
    const kx::Verdict& verdict = findings_.back().Verdict;
    const std::string& file = verdict.ReportFile.empty() ? verdict.Source : verdict.ReportFile;
    QDesktopServices::openUrl(QUrl::fromLocalFile(kx::Q(kx::fs::ExtractFileDir(file))));
}

void TkxMorvaneFormView::SaveLog() {
    const std::string folder = kx::fs::ExtractFileDir(findings_.back().Verdict.Source);
    const QString file =
        QFileDialog::getSaveFileName(this, kx::Q(kx::GetAddedText(kx::AddedText::SaveLog)),
                                     kx::Q(folder + "morvane.log"), QStringLiteral("*.log *.txt;;*"));
    if (file.isEmpty()) return;
    // The dialog asked before a file there is replaced.
    const QString log =
        mProgress->toPlainText() + QLatin1Char('\n') + mFindings->toPlainText() + QLatin1Char('\n');
    try {
        kx::fs::ReplaceFile(kx::S(file), kx::S(log));
    } catch (const std::exception& e) {
        ShowErrorBox(kx::Format(kx::GetAddedText(kx::AddedText::SaveLogFailed), {kx::S(file)}) + "\n" +
                     e.what());
    }
}
