// The wizard: seven pages through which the user picks the databases, reviews the settings and the function
// lists, starts a conversion, follows it and reads what came of it. The controller does the work; the form
// shows what it is told, on its own thread, whichever thread tells it.
#pragma once

#include <QElapsedTimer>
#include <QWidget>
#include <memory>
#include <optional>

#include "control/kxMorvaneController_unit.h"
#include "engine/kxUserInteraction.h"

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class QTimer;
class QToolButton;

namespace kx {
class Animation;
class FileList;
}  // namespace kx

class TkxMorvaneFormView final : public QWidget, public kx::MorvaneView, public kx::UserInteraction {
    Q_OBJECT

public:
    /// Builds the pages and creates the controller, which may raise EndProgram after telling why.
    TkxMorvaneFormView();
    ~TkxMorvaneFormView() override;

    TkxMorvaneController& Controller() { return *controller_; }
    /// Makes the first page active and captions every control.
    void FormShow();
    /// Sets every caption from the current texts.
    void ApplyLanguage();
    void SetNavigationEnabled(bool enabled);

    // MorvaneView
    kx::WizardPage ActivePage() const override;
    std::optional<std::string> FocusedFile() const override;
    std::vector<std::string> FileList() const override;
    kx::SourceTexts SourceTexts() const override;
    std::vector<kx::SubstitutionRow> SubstitutionRows() const override;
    std::vector<std::string> DeletedFunctionRows() const override;
    void LoadSettings(const kx::ViewSettings& settings) override;
    void SetFileList(const std::vector<std::string>& files) override;
    void SetFunctionRows(const std::vector<kx::SubstitutionRow>& substitutions,
                         const std::vector<std::string>& deletions) override;
    void SetSourceTexts(const kx::SourceTexts& texts) override;
    void SetSummary(const std::vector<std::string>& lines) override;
    void SetNeedFreeSpace(const std::string& text) override;
    void ShowErrorBox(const std::string& text) override;
    void StartAnimation() override;
    void AddProgressLine(const std::string& text) override;
    void ShowProgressStep(const std::string& caption) override;
    void SetProgressBar(int maximum, int position) override;
    void StopAnimation() override;
    void DisableNavigation() override;
    void EnableNavigation() override;
    void ShowFindings(const kx::ConversionFindings& findings) override;
    void ShowOverallStep(int donePerMille, int ownPerMille) override;
    int EditFailedObject(const kx::FailedObject& object, std::string& editedText) override;

    // UserInteraction
    void ShowWarning(const std::string& text) override;
    bool AskYesNo(const std::string& question) override;

    // The handlers, public so that tests can run them as the events would.
    void actNextPageExecute();
    void actPrevPageExecute();
    void actCloseExecute();
    /// The idle update of Back and Next.
    void UpdateActions();
    void SpeedButtonAddFileClick();
    void SpeedButtonDelFileClick();
    void AutoTimerTimer();

protected:
    void closeEvent(QCloseEvent* event) override;
    /// Enter presses Next where no control takes it; Escape is Exit.
    void keyPressEvent(QKeyEvent* event) override;

private:
    /// The source texts as the controls show them; on the window's thread.
    kx::SourceTexts ShownSourceTexts() const;
    void ShowSourceTexts(const kx::SourceTexts& texts);
    void BuildWindow();
    QWidget* BuildPage(int number, QLabel*& title);
    QWidget* BuildWelcomePage();
    QWidget* BuildFilesPage();
    QWidget* BuildSettingsPage();
    QGroupBox* BuildSourceGroup();
    QGroupBox* BuildConvertedGroup();
    QGroupBox* BuildWorkFilesGroup();
    QWidget* BuildFunctionsPage();
    /// A heading with the buttons that add a row to the grid and remove its selected rows.
    QHBoxLayout* GridHeading(QWidget* heading, QTableWidget* grid, QToolButton*& add, QToolButton*& remove);
    QWidget* BuildInformationPage();
    QWidget* BuildProgressPage();
    QWidget* BuildClosingPage();
    QWidget* BuildButtonBar();
    void FormCreate();
    /// The work files' group: a backup source's work copy is the resulting database, which stays.
    void CaptionWorkFiles();

    /// Makes the page active; the show handlers of pages 5 and 6 run first, while the page left is active.
    void SetActivePage(kx::WizardPage page);
    void tbs05Show();
    void tbs06Show();
    /// Next's step on each page; false keeps the wizard where it is.
    bool LeaveFilesPage();
    bool LeaveSettingsPage();
    /// Changed function lists serve this session's conversions, and later runs too when the user says so.
    bool LeaveFunctionsPage();
    bool LeaveProgressPage();
    bool FocusedFileExists() const;
    void cbLanguageChange();
    void WorkFileNameChange();
    void dxTreeListColumnDBNameButtonClick(int row);
    void BrowseWorkFile(QLineEdit* edit, const char* extension, const QString& filter);
    /// The closing page: each source's verdict, where its files are, and what the check of its result found.
    void ShowVerdicts();
    /// The conversions that will not come: the rows after the one an automatic walk ended at.
    void AddRowsNotReached();
    void OpenReport();
    /// The whole conversion's bar and its line: the steps done, the running step as far as its bar has come,
    /// and the time since the start.
    void UpdateOverall();
    /// Asks whether to stop the running conversion; true when the user said yes and the stop was asked for.
    bool AskToStop();
    void OpenFolder();
    void SaveLog();
    /// Runs the work on the form's thread and returns when it is done, from any thread.
    void OnMainThread(const std::function<void()>& work) const;
    /// Runs the work on a thread of its own while the window goes on painting, its pages and navigation
    /// held and a busy bar shown; returns when it is done and passes its error on.
    void OffTheWindowThread(const std::function<void()>& work);

    std::unique_ptr<TkxMorvaneController> controller_;
    bool NavigationEnabled = true;
    std::vector<kx::ConversionFindings> findings_;  // since the closing page was last shown
    bool closingShown_ = false;
    bool autoWalk_ = false;          // an automatic walk down the file list is under way
    bool closeWhenStopped_ = false;  // Exit asked for during a conversion, which then was told to stop
    int overallDone_ = 0;            // per mille of the whole before the running step
    int overallOwn_ = 0;             // the running step's own per mille
    int overallShown_ = 0;
    QElapsedTimer conversionTime_;
    QTimer* conversionClock_ = nullptr;

    QStackedWidget* pcMain = nullptr;
    QLabel* lblStep[7] = {};
    QLabel* lblHello = nullptr;
    QLabel* lblLanguage = nullptr;
    QComboBox* cbLanguage = nullptr;
    QCheckBox* cbAutoTimerForAllDB = nullptr;
    QLabel* lblDatabaseBrowseDescription = nullptr;
    QToolButton* SpeedButtonAddFile = nullptr;
    QToolButton* SpeedButtonDelFile = nullptr;
    kx::FileList* dxTreeListDBFiles = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QGroupBox* GroupBox3 = nullptr;
    QLabel* lblOriginalDatabase = nullptr;
    QLineEdit* eOriginalDatabase = nullptr;
    QLabel* lblBAKDatabaseCopy = nullptr;
    QLineEdit* eBAKDatabaseCopy = nullptr;
    QLabel* lblOriginalServerVersion = nullptr;
    QLineEdit* eOriginalServerVersion = nullptr;
    QLabel* lblOriginalDBVersion = nullptr;
    QLineEdit* eOriginalDBVersion = nullptr;
    QLabel* lblNewServerVersion = nullptr;
    QLineEdit* eNewServerVersion = nullptr;
    QWidget* pnlDBProperties = nullptr;
    QLabel* lblPageSize = nullptr;
    QComboBox* cbPageSize = nullptr;
    QLabel* lblPageSize_02 = nullptr;
    QLabel* lblBufferSize = nullptr;
    QLineEdit* eBufferSize = nullptr;
    QLabel* lblBufferSize_02 = nullptr;
    QLabel* lblCharacterSet = nullptr;
    QComboBox* cbCharacterSet = nullptr;
    QLabel* lblBackupName = nullptr;
    QLineEdit* eBackupName = nullptr;
    QLabel* lblTempDatabaseName = nullptr;
    QLineEdit* eTempDatabaseName = nullptr;
    QLabel* lblNeedFreeSpace = nullptr;
    QPlainTextEdit* eNeedFreeSpace = nullptr;
    QLabel* lblOriginalFunction = nullptr;
    QLabel* lblSubstituteFunction = nullptr;
    QTableWidget* sgSubstituteList = nullptr;
    QLabel* lblDeleteUdf = nullptr;
    QTableWidget* sgDeleteUDF = nullptr;
    QToolButton* btnAddSubstitution = nullptr;
    QToolButton* btnRemoveSubstitution = nullptr;
    QToolButton* btnAddDeletion = nullptr;
    QToolButton* btnRemoveDeletion = nullptr;
    QPushButton* btnShippedLists = nullptr;
    QProgressBar* pbBusy = nullptr;
    bool busy_ = false;  // work off the window's thread is under way
    QLabel* lblStep04Comment = nullptr;
    QPlainTextEdit* mProcessInformation = nullptr;
    QPlainTextEdit* mProgress = nullptr;
    QLabel* lblCurrentProgressStep = nullptr;
    QProgressBar* pbMain = nullptr;
    QPushButton* btnStop = nullptr;
    QLabel* lblOverall = nullptr;
    QProgressBar* pbOverall = nullptr;
    kx::Animation* Animate = nullptr;
    QLabel* lblStep07Comment = nullptr;
    QPlainTextEdit* mFindings = nullptr;
    QPushButton* btnOpenReport = nullptr;
    QPushButton* btnOpenFolder = nullptr;
    QPushButton* btnSaveLog = nullptr;
    QAction* actPrevPage = nullptr;
    QAction* actNextPage = nullptr;
    QAction* actClose = nullptr;
    QAction* actBrowseBackupFile = nullptr;
    QAction* actBrowseCopyFile = nullptr;
    QTimer* AutoTimer = nullptr;
    QTimer* idleUpdate_ = nullptr;
};
