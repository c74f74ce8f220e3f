// Takes pictures of every wizard page and of the object editor dialog in every shipped language, from the
// real program converting a real database: `morvane_screenshots OUTPUT_DIR`, run by scripts/screenshots.sh.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <memory>

#include "../kxWizardDriver.h"
#include "support/kxFirebirdKit.h"
#include "support/kxMetadataSchema.h"
#include "support/kxTestSupport.h"
#include "ui/kxWizardWidgets.h"
#include "ui/kx_frmFunctionEdit_unit.h"

namespace {

const char* const kLanguages[][2] = {
    {"Русский", "ru"}, {"English", "en"}, {"Українська", "uk"}, {"Беларуская", "be"}};

std::string outputDirectory;

void Save(QWidget& widget, const std::string& name) {
    ASSERT_TRUE(widget.grab().save(QString::fromStdString(outputDirectory + "/" + name + ".png")));
}

TEST(Screenshots, EveryPageAndTheDialogInEveryLanguage) {
    for (const auto& [language, code] : kLanguages) {
        kxtest::TempDir work;
        const std::string source = work.File("accounts.fdb");
        kxtest::CreateSchemaDatabase(kxtest::FirebirdKitDirectory(), source, kxtest::kMetadataSchema);
        kxtest::Wizard wizard([](const std::string& program) {
            kxtest::WriteFile(program + "DefData/substitute.ini", kxtest::kMetadataSubstitutionFile);
        });
        TkxMorvaneFormView& form = wizard.Form();
        auto* languages = wizard.Find<QComboBox>("cbLanguage");
        languages->setCurrentIndex(languages->findText(QString::fromUtf8(language)));
        emit languages->activated(languages->currentIndex());
        const std::string prefix = std::string(code) + "-";
        QTest::qWait(50);
        Save(form, prefix + "1-welcome");
        wizard.Next();
        wizard.SetFiles({source});
        // Next follows the chosen file at the next idle update.
        QTest::qWait(200);
        Save(form, prefix + "2-files");
        const char* const pages[] = {"3-settings", "4-functions", "5-information"};
        for (const char* page : pages) {
            wizard.Next();
            QTest::qWait(50);
            Save(form, prefix + page);
        }
        // The dialog opens for the trigger the new server rejects; its picture is taken, then it saves.
        bool dialogShown = false;
        QTimer editor;
        QObject::connect(&editor, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<TfrmFunctionEdit*>(QApplication::activeModalWidget());
            if (dialog == nullptr || dialogShown) return;
            dialogShown = true;
            QTest::qWait(50);
            Save(*dialog, prefix + "dialog");
            kxtest::SaveWithBuiltInAbs(*dialog);
        });
        editor.start(50);
        // Every box is answered, so that a run never hangs.
        kxtest::MessageBoxAnswerer boxes;
        wizard.Next();
        ASSERT_TRUE(wizard.WaitForConversion());
        EXPECT_TRUE(boxes.Texts().empty());
        EXPECT_TRUE(dialogShown);
        QTest::qWait(50);
        Save(form, prefix + "6-progress");
        wizard.Next();
        QTest::qWait(50);
        Save(form, prefix + "7-closing");
    }
}

void ChooseLanguage(kxtest::Wizard& wizard, const char* language) {
    auto* languages = wizard.Find<QComboBox>("cbLanguage");
    languages->setCurrentIndex(languages->findText(QString::fromUtf8(language)));
    emit languages->activated(languages->currentIndex());
}

// Converts the file through the wizard from its first page, `during` acting while the conversion runs, and
// saves the closing page.
void SaveClosingPage(const char* language, const std::string& file, const std::string& name,
                     const std::function<void(kxtest::Wizard&)>& during = {}) {
    kxtest::Wizard wizard([](const std::string& program) {
        kxtest::WriteFile(program + "DefData/substitute.ini", kxtest::kMetadataSubstitutionFile);
    });
    ChooseLanguage(wizard, language);
    kxtest::MessageBoxAnswerer boxes;
    wizard.GoTo(kx::WizardPage::Progress, file);
    if (during) during(wizard);
    ASSERT_TRUE(wizard.WaitForConversion());
    wizard.Next();
    QTest::qWait(50);
    Save(wizard.Form(), name);
}

// The closing page after a conversion with an object left commented, a failed and a stopped one, and the
// wizard under a dark theme, in English and in Russian.
TEST(Screenshots, EveryEndOfAConversionAndADarkTheme) {
    for (const std::size_t shown : {1, 0}) {
        const char* language = kLanguages[shown][0];
        const std::string prefix = std::string(kLanguages[shown][1]) + "-";
        kxtest::TempDir work;
        const std::string schema = work.File("accounts.fdb");
        kxtest::CreateSchemaDatabase(kxtest::FirebirdKitDirectory(), schema, kxtest::kMetadataSchema);
        QTimer skip;
        QObject::connect(&skip, &QTimer::timeout, [] {
            if (auto* dialog = qobject_cast<TfrmFunctionEdit*>(QApplication::activeModalWidget()))
                dialog->findChild<QAction*>(QStringLiteral("actSkip"))->trigger();
        });
        skip.start(50);
        SaveClosingPage(language, schema, prefix + "7-closing-commented");
        skip.stop();

        const std::string broken = work.File("archive.gbk");
        kxtest::WriteFile(broken, std::string(4096, 'x'));
        SaveClosingPage(language, broken, prefix + "7-closing-failed");

        const std::string stopped = work.File("journal.fdb");
        kxtest::CreateDatabase(kxtest::FirebirdKitDirectory(), stopped, 10000);
        SaveClosingPage(language, stopped, prefix + "7-closing-stopped",
                        [](kxtest::Wizard& wizard) { wizard.Find<QPushButton>("btnStop")->click(); });

        const QPalette system = QApplication::palette();
        QPalette dark = system;
        dark.setColor(QPalette::Window, QColor(40, 40, 40));
        dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
        dark.setColor(QPalette::Base, QColor(25, 25, 25));
        dark.setColor(QPalette::Text, QColor(230, 230, 230));
        dark.setColor(QPalette::Button, QColor(50, 50, 50));
        dark.setColor(QPalette::ButtonText, QColor(230, 230, 230));
        QApplication::setPalette(dark);
        {
            kxtest::Wizard wizard;
            ChooseLanguage(wizard, language);
            wizard.GoTo(kx::WizardPage::Settings, stopped);
            QTest::qWait(50);
            Save(wizard.Form(), prefix + "dark-3-settings");
        }
        QApplication::setPalette(system);
    }
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    if (argc != 2) {
        fprintf(stderr, "usage: morvane_screenshots OUTPUT_DIR\n");
        return 2;
    }
    outputDirectory = argv[1];
    return RUN_ALL_TESTS();
}
