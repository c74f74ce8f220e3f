// Drives the real wizard in this process: a program directory with the Firebird 3.0 kit, the form, its
// controls by name, and the message boxes it opens answered as a user would.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QtTest/QTest>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/kxMorvaneRun.h"
#include "ui/kxMorvaneFormView_unit.h"
#include "ui/kx_frmFunctionEdit_unit.h"

namespace kxtest {

/// Answers every modal box that opens while it lives (Yes where asked, else OK) and keeps their texts.
class MessageBoxAnswerer {
public:
    explicit MessageBoxAnswerer(QMessageBox::StandardButton answer = QMessageBox::Yes);
    ~MessageBoxAnswerer();
    MessageBoxAnswerer(const MessageBoxAnswerer&) = delete;
    MessageBoxAnswerer& operator=(const MessageBoxAnswerer&) = delete;

    const std::vector<std::string>& Texts() const { return texts_; }

private:
    std::unique_ptr<QTimer> timer_;
    std::vector<std::string> texts_;
};

/// The user's mend of the metadata schema's rejected trigger: the built-in ABS in place of the dropped
/// external F_ABS; then Save.
void SaveWithBuiltInAbs(TfrmFunctionEdit& dialog);

/// A wizard in a program directory of its own, shown on the first page.
class Wizard {
public:
    /// `prepare` lays files out in the program directory before the form starts.
    explicit Wizard(const std::function<void(const std::string& programDirectory)>& prepare = {});
    ~Wizard();

    TkxMorvaneFormView& Form() { return *form_; }
    const MorvaneProgramDirectory& Program() const { return program_; }

    template <typename Widget>
    Widget* Find(const char* name) {
        auto* widget = form_->findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    kx::WizardPage Page() const { return form_->ActivePage(); }
    /// Presses Next as the user would: only when the idle update left it enabled.
    void Next();
    void Back();
    /// Puts the files in the list, the first focused.
    void SetFiles(const std::vector<std::string>& files);
    /// Next from the first page to the named one, through the file list's first file.
    void GoTo(kx::WizardPage page, const std::string& file);
    /// Waits, serving events, until the conversion has ended; false after the timeout.
    bool WaitForConversion(int seconds = 180);
    /// The progress log's lines.
    std::vector<std::string> LogLines();

private:
    MorvaneProgramDirectory program_;
    std::unique_ptr<TkxMorvaneFormView> form_;
};

}  // namespace kxtest
