#include "kxWizardDriver.h"

#include <QAbstractButton>
#include <QAction>
#include <QPlainTextEdit>

#include "engine/kxMorvaneHelper_unit.h"
#include "ui/kxWizardWidgets.h"

namespace kxtest {

MessageBoxAnswerer::MessageBoxAnswerer(QMessageBox::StandardButton answer)
    : timer_(std::make_unique<QTimer>()) {
    QObject::connect(timer_.get(), &QTimer::timeout, [this, answer] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return;
        texts_.push_back(box->text().toStdString());
        QAbstractButton* button = box->button(answer);
        if (button == nullptr) button = box->button(QMessageBox::Ok);
        if (button != nullptr) button->click();
    });
    timer_->start(20);
}

MessageBoxAnswerer::~MessageBoxAnswerer() = default;

void SaveWithBuiltInAbs(TfrmFunctionEdit& dialog) {
    std::string text = dialog.GetText();
    const std::size_t call = text.find("F_ABS(");
    if (call != std::string::npos) text.replace(call, 6, "ABS(");
    dialog.SetText(text);
    dialog.findChild<QAction*>(QStringLiteral("actSave"))->trigger();
}

Wizard::Wizard(const std::function<void(const std::string&)>& prepare) {
    if (prepare) prepare(program_.Path());
    TkxFileSystemHelper::SetProgramDirectory(program_.Path());
    form_ = std::make_unique<TkxMorvaneFormView>();
    form_->FormShow();
    form_->show();
}

Wizard::~Wizard() {
    // A conversion still running ends before the form and its controller go.
    WaitForConversion();
    form_.reset();
    TkxFileSystemHelper::SetProgramDirectory("");
}

void Wizard::Next() {
    form_->UpdateActions();
    auto* next = Find<QAction>("actNextPage");
    ASSERT_TRUE(next->isEnabled()) << "Next is disabled on page " << static_cast<int>(Page());
    next->trigger();
}

void Wizard::Back() {
    form_->UpdateActions();
    Find<QAction>("actPrevPage")->trigger();
}

void Wizard::SetFiles(const std::vector<std::string>& files) {
    form_->SetFileList(files);
    Find<kx::FileList>("dxTreeListDBFiles")->setCurrentCell(0, 0);
}

void Wizard::GoTo(kx::WizardPage page, const std::string& file) {
    SetFiles({file});
    while (Page() != page && !testing::Test::HasFatalFailure()) {
        const kx::WizardPage before = Page();
        Next();
        // A page that keeps the wizard (a file it cannot open) would be pressed forever.
        ASSERT_NE(Page(), before) << "Next kept the wizard on page " << static_cast<int>(before);
    }
}

bool Wizard::WaitForConversion(int seconds) {
    return QTest::qWaitFor([this] { return !form_ || !form_->Controller().Running; }, seconds * 1000);
}

std::vector<std::string> Wizard::LogLines() {
    std::vector<std::string> lines;
    for (const QString& line : Find<QPlainTextEdit>("mProgress")->toPlainText().split(QLatin1Char('\n'))) {
        lines.push_back(line.toStdString());
    }
    return lines;
}

}  // namespace kxtest
