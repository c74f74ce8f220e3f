// Whole conversions of real Firebird 3.0 databases through the wizard: one file with its log, report and
// verification; several in automatic mode; a first file that fails; and an object the new server rejects,
// edited and saved in the object editor dialog.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>

#include "base/kxAddedTexts.h"
#include "base/kxMorvaneLocalization_unit.h"
#include "base/kxText.h"
#include "kxWizardDriver.h"
#include "platform/kxFileSystem.h"
#include "support/kxFirebirdKit.h"
#include "support/kxMetadataSchema.h"
#include "support/kxMorvaneRun.h"
#include "ui/kxWizardWidgets.h"
#include "ui/kx_frmFunctionEdit_unit.h"

namespace {

using kxtest::Wizard;

using kx::AddedText;

std::string Text(TkxLocalizedStringID id) { return GetLocalizedString(id); }
std::string Added(AddedText id) { return kx::GetAddedText(id); }
std::string Verdict(const std::string& source, AddedText sentence) { return source + ": " + Added(sentence); }
std::string ClosingText(Wizard& wizard) {
    return wizard.Find<QPlainTextEdit>("mFindings")->toPlainText().toStdString();
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

bool HasLineEndingWith(const std::vector<std::string>& lines, const std::string& end) {
    return std::any_of(lines.begin(), lines.end(),
                       [&end](const std::string& line) { return line.ends_with(end); });
}

// The wizard's engine holds the Firebird client while it lives: databases are made before it and read after.
class WizardConversionTest : public testing::Test {
protected:
    std::string MakeDatabase(const std::string& name) {
        const std::string path = work_.File(name);
        kxtest::CreateDatabase(Kit(), path, 10);
        return path;
    }
    static std::string Kit() { return kxtest::FirebirdKitDirectory(); }

    kxtest::TempDir work_;
};

TEST_F(WizardConversionTest, OneDatabaseIsConvertedWithItsLogReportAndVerification) {
    const std::string source = MakeDatabase("one.fdb");
    auto started = std::make_unique<Wizard>();
    Wizard& wizard = *started;
    wizard.GoTo(kx::WizardPage::Information, source);
    // What the bar is told while the copy, the backup and the restore run.
    TkxMorvane& engine = wizard.Form().Controller().Engine();
    std::mutex seenLock;
    std::set<std::pair<std::int64_t, std::int64_t>> copied, tablesMoved;
    engine.OnProgress = [&, shown = engine.OnProgress](std::int64_t done, std::int64_t total) {
        const std::lock_guard lock(seenLock);
        copied.emplace(done, total);
        shown(done, total);
    };
    engine.OnStepMessage = [&, shown = engine.OnStepMessage](const std::string& text, std::int32_t total,
                                                             std::int32_t position) {
        const std::lock_guard lock(seenLock);
        if (text.empty()) tablesMoved.emplace(position, total);
        shown(text, total, position);
    };
    wizard.Next();
    ASSERT_TRUE(wizard.WaitForConversion());
    ASSERT_TRUE(wizard.Form().Controller().Succeeded);
    {
        const std::lock_guard lock(seenLock);
        const std::int64_t size = static_cast<std::int64_t>(kxtest::ReadFile(source + ".bak").size());
        EXPECT_TRUE(copied.contains({size, size}));
        // One table: the backup and the restore each start at 0 of 1 and reach 1 of 1.
        EXPECT_TRUE(tablesMoved.contains({0, 1}));
        EXPECT_TRUE(tablesMoved.contains({1, 1}));
    }

    const std::vector<std::string> log = wizard.LogLines();
    EXPECT_TRUE(HasLineEndingWith(log, ": " + Text(lsProcessSuccessfullEnd)));
    EXPECT_TRUE(HasLine(log, "  " + source + ".bak"));
    EXPECT_TRUE(HasLine(log, "  " + source));
    EXPECT_TRUE(HasLine(log, "========================="));
    EXPECT_FALSE(wizard.Find<QWidget>("Animate")->isVisible());

    const auto report = nlohmann::json::parse(kxtest::ReadFile(source + ".report.json"));
    EXPECT_EQ(report["outcome"], "converted");
    auto* findings = wizard.Find<QPlainTextEdit>("mFindings");
    EXPECT_FALSE(findings->isHidden());
    EXPECT_TRUE(findings->toPlainText().contains(QStringLiteral("10")))
        << findings->toPlainText().toStdString();
    EXPECT_FALSE(wizard.Find<QPushButton>("btnOpenReport")->isHidden());
    // The whole conversion's bar ends full, its line with the time it took.
    EXPECT_EQ(wizard.Find<QProgressBar>("pbOverall")->value(), 1000);
    const std::string overall = kx::Format(Added(AddedText::OverallProgress), {100, std::string("\x01")});
    const std::string shown = wizard.Find<QLabel>("lblOverall")->text().toStdString();
    EXPECT_TRUE(shown.starts_with(overall.substr(0, overall.find('\x01')))) << shown;

    // One file: Next shows the closing page with its verdict and places; the file is not converted again.
    wizard.Next();
    EXPECT_EQ(wizard.Page(), kx::WizardPage::Closing);
    EXPECT_EQ(wizard.Find<QLabel>("lblStep07Comment")->text().toStdString(),
              Verdict(source, AddedText::VerdictConverted));
    const std::string closing = findings->toPlainText().toStdString();
    for (const std::string& place : {kx::Format(Added(AddedText::PlaceKeptSource), {source + ".bak"}),
                                     kx::Format(Added(AddedText::PlaceReport), {source + ".report.json"})}) {
        EXPECT_NE(closing.find(place + "\n"), std::string::npos) << closing;
    }
    EXPECT_FALSE(wizard.Find<QAction>("actNextPage")->isEnabled());
    started.reset();
    EXPECT_EQ(kxtest::CountRows(Kit(), source), 10);
}

TEST_F(WizardConversionTest, AutomaticModeConvertsEveryFileInTurnAndEndsOnTheClosingPage) {
    const std::vector<std::string> sources{MakeDatabase("a.fdb"), MakeDatabase("b.fdb"),
                                           MakeDatabase("c.fdb")};
    Wizard wizard;
    wizard.Find<QCheckBox>("cbAutoTimerForAllDB")->setChecked(true);
    wizard.Next();
    wizard.SetFiles(sources);
    // The row last added has the focus: the walk still starts at the top.
    wizard.Find<kx::FileList>("dxTreeListDBFiles")->setCurrentCell(2, 0);
    wizard.Next();
    ASSERT_TRUE(QTest::qWaitFor([&] { return wizard.Page() == kx::WizardPage::Closing; }, 300000));
    std::string::size_type previous = 0;
    for (const std::string& source : sources) {
        EXPECT_TRUE(kx::fs::FileExists(source + ".bak")) << source;
        EXPECT_TRUE(kx::fs::FileExists(source + ".report.json")) << source;
        const auto verdict = ClosingText(wizard).find(Verdict(source, AddedText::VerdictConverted) + "\n");
        EXPECT_NE(verdict, std::string::npos) << ClosingText(wizard);
        EXPECT_GE(verdict, previous) << "in the list's order";
        previous = verdict;
    }
    EXPECT_EQ(wizard.Find<QLabel>("lblStep07Comment")->text().toStdString(),
              kx::Format(Added(AddedText::VerdictsConverted), {3, 3}));
}

TEST_F(WizardConversionTest, AFailedFirstFileEndsTheAutomaticWalk) {
    // A backup cut short: the preparation does not open a backup, its restore fails.
    const std::string broken = work_.File("broken.gbk");
    kxtest::WriteFile(broken, std::string(4096, 'x'));
    const std::string second = MakeDatabase("second.fdb");
    Wizard wizard;
    wizard.Find<QCheckBox>("cbAutoTimerForAllDB")->setChecked(true);
    wizard.Next();
    wizard.SetFiles({broken, second});
    wizard.Next();
    ASSERT_TRUE(QTest::qWaitFor([&] { return wizard.Page() == kx::WizardPage::Closing; }, 120000));
    EXPECT_FALSE(wizard.Form().Controller().Succeeded);
    EXPECT_TRUE(HasLineEndingWith(wizard.LogLines(), Text(lsProcessInterruptedEnd)));
    EXPECT_FALSE(kx::fs::FileExists(second + ".bak"));
    EXPECT_EQ(kxtest::ReadFile(broken), std::string(4096, 'x'));
    // Each row has its verdict: the one that failed, with why, and the one the walk did not reach.
    const std::string closing = ClosingText(wizard);
    EXPECT_NE(closing.find(broken + ": " + kx::Format(Added(AddedText::VerdictFailed), {""})),
              std::string::npos)
        << closing;
    EXPECT_NE(closing.find(Verdict(second, AddedText::VerdictNotReached)), std::string::npos) << closing;
    EXPECT_EQ(wizard.Find<QLabel>("lblStep07Comment")->text().toStdString(),
              kx::Format(Added(AddedText::VerdictsConverted), {0, 2}));
}

TEST_F(WizardConversionTest, TheClosingPageTellsOfTheConversionsSinceItWasLastShownOnly) {
    const std::string converted = MakeDatabase("first.fdb");
    const std::string broken = work_.File("broken.gbk");
    kxtest::WriteFile(broken, std::string(4096, 'x'));
    Wizard wizard;
    wizard.GoTo(kx::WizardPage::Progress, converted);
    ASSERT_TRUE(wizard.WaitForConversion());
    wizard.Next();
    ASSERT_EQ(wizard.Page(), kx::WizardPage::Closing);
    while (wizard.Page() != kx::WizardPage::Files) wizard.Back();
    wizard.GoTo(kx::WizardPage::Progress, broken);
    ASSERT_TRUE(wizard.WaitForConversion());
    wizard.Next();
    ASSERT_EQ(wizard.Page(), kx::WizardPage::Closing);
    const std::string headline = wizard.Find<QLabel>("lblStep07Comment")->text().toStdString();
    EXPECT_TRUE(headline.starts_with(broken + ": " + kx::Format(Added(AddedText::VerdictFailed), {""})))
        << headline;
    EXPECT_EQ(ClosingText(wizard).find(converted), std::string::npos) << ClosingText(wizard);
    EXPECT_NE(ClosingText(wizard).find(kx::Format(Added(AddedText::PlaceUnchangedSource), {broken})),
              std::string::npos)
        << ClosingText(wizard);
}

// Exit during a conversion offers to stop it and closes the window once it has stopped; the Stop button
// stops it and the wizard stays, its closing page saying so.
TEST_F(WizardConversionTest, AStopAskedForByExitOrByTheStopButtonLeavesTheSource) {
    for (const bool byExit : {true, false}) {
        SCOPED_TRACE(byExit ? "Exit" : "Stop");
        const std::string source = MakeDatabase(byExit ? "exit.fdb" : "stop.fdb");
        const std::string original = kxtest::ReadFile(source);
        Wizard wizard;
        wizard.GoTo(kx::WizardPage::Information, source);
        kxtest::MessageBoxAnswerer boxes(QMessageBox::Yes);
        wizard.Next();
        ASSERT_TRUE(wizard.Form().Controller().Running);
        if (byExit) {
            EXPECT_FALSE(wizard.Form().close());
        } else {
            wizard.Find<QPushButton>("btnStop")->click();
        }
        ASSERT_TRUE(wizard.WaitForConversion());

        EXPECT_EQ(boxes.Texts(),
                  std::vector<std::string>{kx::GetAddedText(kx::AddedText::StopConversionQuestion)});
        EXPECT_FALSE(wizard.Form().Controller().Succeeded);
        // With or without the message of a step the stop ended, the report says the conversion was
        // interrupted.
        EXPECT_TRUE(HasLineEndingWith(wizard.LogLines(), Text(lsProcessInterruptedEnd)))
            << Joined(wizard.LogLines());
        EXPECT_TRUE(kxtest::SourceUntouched(original, kxtest::ReadFile(source)));
        EXPECT_FALSE(kx::fs::FileExists(source + ".bak"));
        if (byExit) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !wizard.Form().isVisible(); }, 5000));
            continue;
        }
        EXPECT_TRUE(wizard.Form().isVisible());
        EXPECT_TRUE(wizard.Find<QPushButton>("btnStop")->isHidden());
        wizard.Next();
        EXPECT_EQ(wizard.Find<QLabel>("lblStep07Comment")->text().toStdString(),
                  Verdict(source, AddedText::VerdictStopped));
    }
}

TEST_F(WizardConversionTest, AnObjectTheNewServerRejectsIsEditedAndSavedInTheDialog) {
    const std::string source = work_.File("schema.fdb");
    kxtest::CreateSchemaDatabase(Kit(), source, kxtest::kMetadataSchema);
    auto started = std::make_unique<Wizard>([](const std::string& program) {
        kxtest::WriteFile(program + "DefData/substitute.ini", kxtest::kMetadataSubstitutionFile);
    });
    Wizard& wizard = *started;

    // The trigger calls a dropped external function; the user calls the built-in one instead.
    std::vector<std::string> captions, messages, places;
    QTimer editor;
    QObject::connect(&editor, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<TfrmFunctionEdit*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return;
        captions.push_back(dialog->windowTitle().toStdString());
        messages.push_back(
            dialog->findChild<QPlainTextEdit*>(QStringLiteral("mError"))->toPlainText().toStdString());
        places.push_back(dialog->findChild<QLabel*>(QStringLiteral("lblPlace"))->text().toStdString());
        kxtest::SaveWithBuiltInAbs(*dialog);
    });
    editor.start(20);
    kxtest::MessageBoxAnswerer boxes;
    wizard.GoTo(kx::WizardPage::Progress, source);
    ASSERT_TRUE(wizard.WaitForConversion());
    editor.stop();
    // The server's reason stands in the dialog itself: no box comes before it.
    EXPECT_TRUE(boxes.Texts().empty()) << boxes.Texts().front();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages.front().find("F_ABS"), std::string::npos) << messages.front();
    EXPECT_FALSE(places.front().empty());

    ASSERT_TRUE(wizard.Form().Controller().Succeeded) << Joined(wizard.LogLines());
    EXPECT_EQ(captions, std::vector<std::string>{Text(lsFETriggerEditCaption) + " TR_UDF"});
    EXPECT_TRUE(HasLine(wizard.LogLines(), kx::Format(Text(lsTriggerModified), {"TR_UDF"})))
        << Joined(wizard.LogLines());
    started.reset();
    const kxtest::Rows body = kxtest::QueryRows(
        Kit(), source,
        "SELECT rdb$trigger_source FROM rdb$triggers WHERE rdb$trigger_name = 'TR_UDF' AND rdb$valid_blr = 1");
    ASSERT_EQ(body.size(), 1u);
    EXPECT_NE(body.front().find("ABS(NEW.BALANCE)"), std::string::npos) << body.front();
    EXPECT_EQ(body.front().find("F_ABS"), std::string::npos) << body.front();
}

}  // namespace
