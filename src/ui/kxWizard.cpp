#include "ui/kxWizard.h"

#include <QApplication>
#include <QMessageBox>
#include <exception>

#include "base/kxMorvaneLocalization_unit.h"
#include "base/kxScope.h"
#include "ui/kxMorvaneFormView_unit.h"
#include "ui/kxQtText.h"
#include "ui/kxWizardWidgets.h"

namespace kx {

int RunWizard(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setWindowIcon(ProgramIcon());
    QApplication::setDesktopFileName(QStringLiteral("morvane"));
    try {
        TkxMorvaneFormView form;
        // The engine's questions become message boxes while the wizard lives.
        SetUserInteraction(&form);
        const ScopeExit questions([] { SetUserInteraction(nullptr); });
        form.FormShow();
        form.show();
        return QApplication::exec();
    } catch (const EndProgram& end) {
        return end.ExitCode();
    } catch (const std::exception& e) {
        QMessageBox::critical(nullptr, Q(GetLocalizedString(lsInformationDialogCaption)), Q(e.what()));
        return 1;
    }
}

}  // namespace kx
