// The wizard's window and its seven pages, built once; the captions come later, from the current language.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

#include "ui/kxMorvaneFormView_unit.h"
#include "ui/kxWizardWidgets.h"

namespace {

constexpr int kClientWidth = 654;
constexpr int kClientHeight = 468;
constexpr int kPictureWidth = 115;
constexpr int kButtonBarHeight = 41;
constexpr int kGridRowHeight = 16;
constexpr int kFileListHeight = 300;

template <typename Widget>
Widget* Named(Widget* widget, const QString& name) {
    widget->setObjectName(name);
    return widget;
}

QLabel* WrappedLabel(const char* name, int pixelSize) {
    auto* label = Named(new QLabel, name);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    label->setFont(font);
    return label;
}

QLineEdit* ReadOnlyEdit(const char* name) {
    auto* edit = Named(new QLineEdit, name);
    edit->setReadOnly(true);
    return edit;
}

QPlainTextEdit* ReadOnlyMemo(const char* name) {
    auto* memo = Named(new QPlainTextEdit, name);
    memo->setReadOnly(true);
    return memo;
}

QTableWidget* FunctionGrid(const char* name, int columns) {
    auto* grid = Named(new QTableWidget(0, columns), name);
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(kGridRowHeight);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    grid->setEditTriggers(QAbstractItemView::AllEditTriggers);
    return grid;
}

// Enabling, captions and presses go one way from the action to the button, as an action list binds them.
QPushButton* ActionButton(QAction* action, const char* name) {
    auto* button = Named(new QPushButton, name);
    const auto follow = [button, action] {
        button->setText(action->text());
        button->setEnabled(action->isEnabled());
    };
    QObject::connect(action, &QAction::changed, button, follow);
    QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
    follow();
    return button;
}

QPushButton* BrowseButton(QAction* action, const char* name) {
    QPushButton* button = ActionButton(action, name);
    button->setFixedWidth(28);
    return button;
}

// Flat buttons with their glyphs, as the file list's and the function grids' add and remove buttons are.
void AddAndRemoveButtons(const QStyle& style, QHBoxLayout& row, QToolButton* add, QToolButton* remove) {
    add->setIcon(style.standardIcon(QStyle::SP_FileDialogNewFolder));
    remove->setIcon(style.standardIcon(QStyle::SP_TrashIcon));
    for (QToolButton* button : {add, remove}) {
        button->setAutoRaise(true);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        row.addWidget(button);
    }
}

}  // namespace

void TkxMorvaneFormView::BuildWindow() {
    setObjectName(QStringLiteral("kxMorvaneFormView"));
    setWindowIcon(kx::ProgramIcon());
    QFont font(QStringLiteral("Verdana"));
    font.setFamilies({QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans")});
    font.setPixelSize(11);
    setFont(font);
    setFixedSize(kClientWidth, kClientHeight);
    setAutoFillBackground(true);
    // Text and ground from one palette, the wizard's own: the system's text on the wizard's light ground is
    // near-white under a dark theme.
    QPalette colours = style()->standardPalette();
    colours.setColor(QPalette::Window, Qt::white);
    setPalette(colours);

    actPrevPage = Named(new QAction(this), "actPrevPage");
    actNextPage = Named(new QAction(this), "actNextPage");
    actClose = Named(new QAction(this), "actClose");
    actBrowseBackupFile = Named(new QAction(QStringLiteral("..."), this), "actBrowseBackupFile");
    actBrowseCopyFile = Named(new QAction(QStringLiteral("..."), this), "actBrowseCopyFile");
    AutoTimer = Named(new QTimer(this), "AutoTimer");
    AutoTimer->setInterval(1000);

    auto* picture = Named(new QLabel, "imgLeft");
    picture->setFixedWidth(kPictureWidth);
    picture->setPixmap(kx::WizardPicture(QSize(kPictureWidth, kClientHeight)));

    pcMain = Named(new QStackedWidget, "pcMain");
    pcMain->addWidget(BuildWelcomePage());
    pcMain->addWidget(BuildFilesPage());
    pcMain->addWidget(BuildSettingsPage());
    pcMain->addWidget(BuildFunctionsPage());
    pcMain->addWidget(BuildInformationPage());
    pcMain->addWidget(BuildProgressPage());
    pcMain->addWidget(BuildClosingPage());

    auto* right = Named(new QWidget, "pnlRight");
    right->setAutoFillBackground(true);
    QPalette warm = right->palette();
    warm.setColor(QPalette::Window, kx::kWarmColour);
    right->setPalette(warm);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(0);
    rightLayout->addWidget(pcMain, 1);
    rightLayout->addWidget(BuildButtonBar());

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(picture);
    layout->addWidget(right, 1);
}

QWidget* TkxMorvaneFormView::BuildPage(int number, QLabel*& title) {
    auto* page = Named(new QWidget, QStringLiteral("tbs%1").arg(number, 2, 10, QLatin1Char('0')));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(12, 10, 12, 6);
    title = Named(new QLabel, QStringLiteral("lblStep%1").arg(number, 2, 10, QLatin1Char('0')));
    QFont font = title->font();
    font.setPixelSize(19);
    font.setBold(true);
    title->setFont(font);
    QPalette colours = title->palette();
    colours.setColor(QPalette::WindowText, kx::kMaroon);
    title->setPalette(colours);
    layout->addWidget(title);
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);
    return page;
}

QWidget* TkxMorvaneFormView::BuildWelcomePage() {
    QWidget* page = BuildPage(1, lblStep[0]);
    auto* layout = static_cast<QVBoxLayout*>(page->layout());
    auto* language = new QHBoxLayout;
    language->addStretch(1);
    lblLanguage = Named(new QLabel, "lblLanguage");
    cbLanguage = Named(new QComboBox, "cbLanguage");
    cbLanguage->setEditable(false);
    cbLanguage->setMinimumWidth(140);
    language->addWidget(lblLanguage);
    language->addWidget(cbLanguage);
    layout->addLayout(language);
    lblHello = WrappedLabel("lblHello", 13);
    layout->addWidget(lblHello, 1);
    connect(cbLanguage, &QComboBox::activated, this, [this] { cbLanguageChange(); });
    return page;
}

QWidget* TkxMorvaneFormView::BuildFilesPage() {
    QWidget* page = BuildPage(2, lblStep[1]);
    auto* layout = static_cast<QVBoxLayout*>(page->layout());
    cbAutoTimerForAllDB = Named(new QCheckBox, "cbAutoTimerForAllDB");
    layout->addWidget(cbAutoTimerForAllDB);
    lblDatabaseBrowseDescription = WrappedLabel("lblDatabaseBrowseDescription", 11);
    layout->addWidget(lblDatabaseBrowseDescription);
    auto* buttons = new QHBoxLayout;
    SpeedButtonAddFile = Named(new QToolButton, "SpeedButtonAddFile");
    SpeedButtonDelFile = Named(new QToolButton, "SpeedButtonDelFile");
    AddAndRemoveButtons(*style(), *buttons, SpeedButtonAddFile, SpeedButtonDelFile);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    dxTreeListDBFiles = Named(new kx::FileList(page), "dxTreeListDBFiles");
    dxTreeListDBFiles->setFixedHeight(kFileListHeight);
    layout->addWidget(dxTreeListDBFiles);
    layout->addStretch(1);
    connect(SpeedButtonAddFile, &QToolButton::clicked, this, [this] { SpeedButtonAddFileClick(); });
    connect(SpeedButtonDelFile, &QToolButton::clicked, this, [this] { SpeedButtonDelFileClick(); });
    connect(dxTreeListDBFiles, &kx::FileList::ButtonClicked, this,
            [this](int row) { dxTreeListColumnDBNameButtonClick(row); });
    return page;
}

QWidget* TkxMorvaneFormView::BuildSettingsPage() {
    QWidget* page = BuildPage(3, lblStep[2]);
    auto* layout = static_cast<QVBoxLayout*>(page->layout());
    layout->addWidget(BuildSourceGroup());
    layout->addWidget(BuildConvertedGroup());
    layout->addWidget(BuildWorkFilesGroup());
    layout->addStretch(1);
    return page;
}

QGroupBox* TkxMorvaneFormView::BuildSourceGroup() {
    GroupBox2 = Named(new QGroupBox, "GroupBox2");
    auto* grid = new QGridLayout(GroupBox2);
    grid->setVerticalSpacing(3);
    lblOriginalDatabase = Named(new QLabel, "lblOriginalDatabase");
    eOriginalDatabase = ReadOnlyEdit("eOriginalDatabase");
    lblBAKDatabaseCopy = Named(new QLabel, "lblBAKDatabaseCopy");
    eBAKDatabaseCopy = ReadOnlyEdit("eBAKDatabaseCopy");
    lblOriginalServerVersion = Named(new QLabel, "lblOriginalServerVersion");
    eOriginalServerVersion = ReadOnlyEdit("eOriginalServerVersion");
    lblOriginalDBVersion = Named(new QLabel, "lblOriginalDBVersion");
    eOriginalDBVersion = ReadOnlyEdit("eOriginalDBVersion");
    grid->addWidget(lblOriginalDatabase, 0, 0);
    grid->addWidget(eOriginalDatabase, 0, 1, 1, 3);
    grid->addWidget(lblBAKDatabaseCopy, 1, 0);
    grid->addWidget(eBAKDatabaseCopy, 1, 1, 1, 3);
    // The server and the structure share a line: both are short.
    grid->addWidget(lblOriginalServerVersion, 2, 0);
    grid->addWidget(eOriginalServerVersion, 2, 1);
    grid->addWidget(lblOriginalDBVersion, 2, 2);
    grid->addWidget(eOriginalDBVersion, 2, 3);
    grid->setColumnStretch(1, 2);
    grid->setColumnStretch(3, 1);
    return GroupBox2;
}

QGroupBox* TkxMorvaneFormView::BuildConvertedGroup() {
    GroupBox3 = Named(new QGroupBox, "GroupBox3");
    auto* layout = new QVBoxLayout(GroupBox3);
    layout->setSpacing(3);
    auto* server = new QHBoxLayout;
    lblNewServerVersion = Named(new QLabel, "lblNewServerVersion");
    eNewServerVersion = ReadOnlyEdit("eNewServerVersion");
    server->addWidget(lblNewServerVersion);
    server->addWidget(eNewServerVersion, 1);
    layout->addLayout(server);

    pnlDBProperties = Named(new QWidget, "pnlDBProperties");
    auto* properties = new QGridLayout(pnlDBProperties);
    properties->setContentsMargins(0, 0, 0, 0);
    properties->setVerticalSpacing(3);
    lblPageSize = Named(new QLabel, "lblPageSize");
    cbPageSize = Named(new QComboBox, "cbPageSize");
    cbPageSize->setEditable(true);
    cbPageSize->addItems({QStringLiteral("4096"), QStringLiteral("8192"), QStringLiteral("16384")});
    lblPageSize_02 = Named(new QLabel, "lblPageSize_02");
    lblBufferSize = Named(new QLabel, "lblBufferSize");
    eBufferSize = Named(new QLineEdit, "eBufferSize");
    lblBufferSize_02 = Named(new QLabel, "lblBufferSize_02");
    lblCharacterSet = Named(new QLabel, "lblCharacterSet");
    cbCharacterSet = Named(new QComboBox, "cbCharacterSet");
    cbCharacterSet->setEditable(false);
    properties->addWidget(lblPageSize, 0, 0);
    properties->addWidget(cbPageSize, 0, 1);
    properties->addWidget(lblPageSize_02, 0, 2);
    properties->addWidget(lblBufferSize, 0, 4);
    properties->addWidget(eBufferSize, 0, 5);
    properties->addWidget(lblBufferSize_02, 0, 6);
    properties->addWidget(lblCharacterSet, 1, 0);
    properties->addWidget(cbCharacterSet, 1, 1);
    properties->setColumnStretch(3, 1);
    properties->setColumnStretch(7, 1);
    layout->addWidget(pnlDBProperties);
    return GroupBox3;
}

QGroupBox* TkxMorvaneFormView::BuildWorkFilesGroup() {
    GroupBox1 = Named(new QGroupBox, "GroupBox1");
    auto* grid = new QGridLayout(GroupBox1);
    grid->setVerticalSpacing(3);
    lblBackupName = Named(new QLabel, "lblBackupName");
    eBackupName = Named(new QLineEdit, "eBackupName");
    lblTempDatabaseName = Named(new QLabel, "lblTempDatabaseName");
    eTempDatabaseName = Named(new QLineEdit, "eTempDatabaseName");
    lblNeedFreeSpace = Named(new QLabel, "lblNeedFreeSpace");
    eNeedFreeSpace = ReadOnlyMemo("eNeedFreeSpace");
    eNeedFreeSpace->setFixedHeight(2 * fontMetrics().lineSpacing() + 12);
    grid->addWidget(lblBackupName, 0, 0);
    grid->addWidget(eBackupName, 0, 1);
    grid->addWidget(BrowseButton(actBrowseBackupFile, "btnBrowseBackupFile"), 0, 2);
    grid->addWidget(lblTempDatabaseName, 1, 0);
    grid->addWidget(eTempDatabaseName, 1, 1);
    grid->addWidget(BrowseButton(actBrowseCopyFile, "btnBrowseCopyFile"), 1, 2);
    grid->addWidget(lblNeedFreeSpace, 2, 0, Qt::AlignTop);
    grid->addWidget(eNeedFreeSpace, 2, 1, 1, 2);
    grid->setColumnStretch(1, 1);
    connect(eBackupName, &QLineEdit::textChanged, this, [this] { WorkFileNameChange(); });
    connect(eTempDatabaseName, &QLineEdit::textChanged, this, [this] { WorkFileNameChange(); });
    return GroupBox1;
}

QHBoxLayout* TkxMorvaneFormView::GridHeading(QWidget* heading, QTableWidget* grid, QToolButton*& add,
                                             QToolButton*& remove) {
    auto* row = new QHBoxLayout;
    row->addWidget(heading, 1);
    add = new QToolButton;
    remove = new QToolButton;
    AddAndRemoveButtons(*style(), *row, add, remove);
    connect(add, &QToolButton::clicked, grid, [grid] {
        grid->insertRow(grid->rowCount());
        grid->setCurrentCell(grid->rowCount() - 1, 0);
        grid->editItem(grid->currentItem());
    });
    connect(remove, &QToolButton::clicked, grid, [grid] {
        // From the bottom up, so that the rows still to go keep their numbers.
        QList<int> rows;
        for (const QModelIndex& index : grid->selectionModel()->selectedIndexes()) rows << index.row();
        if (rows.isEmpty() && grid->currentRow() >= 0) rows << grid->currentRow();
        std::sort(rows.begin(), rows.end(), std::greater<>());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
        for (const int row : rows) grid->removeRow(row);
    });
    return row;
}

QWidget* TkxMorvaneFormView::BuildFunctionsPage() {
    QWidget* page = BuildPage(4, lblStep[3]);
    auto* layout = static_cast<QVBoxLayout*>(page->layout());
    sgSubstituteList = FunctionGrid("sgSubstituteList", 2);
    sgSubstituteList->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    sgDeleteUDF = FunctionGrid("sgDeleteUDF", 1);
    auto* headings = new QWidget;
    auto* headingsLayout = new QHBoxLayout(headings);
    headingsLayout->setContentsMargins(0, 0, 0, 0);
    lblOriginalFunction = Named(new QLabel, "lblOriginalFunction");
    lblSubstituteFunction = Named(new QLabel, "lblSubstituteFunction");
    headingsLayout->addWidget(lblOriginalFunction, 1);
    headingsLayout->addWidget(lblSubstituteFunction, 1);
    layout->addLayout(GridHeading(headings, sgSubstituteList, btnAddSubstitution, btnRemoveSubstitution));
    layout->addWidget(sgSubstituteList, 3);
    lblDeleteUdf = Named(new QLabel, "lblDeleteUdf");
    layout->addLayout(GridHeading(lblDeleteUdf, sgDeleteUDF, btnAddDeletion, btnRemoveDeletion));
    layout->addWidget(sgDeleteUDF, 2);
    auto* bottom = new QHBoxLayout;
    lblStep04Comment = WrappedLabel("lblStep04Comment", 11);
    bottom->addWidget(lblStep04Comment, 1);
    btnShippedLists = Named(new QPushButton, "btnShippedLists");
    bottom->addWidget(btnShippedLists, 0, Qt::AlignBottom);
    layout->addLayout(bottom);
    connect(btnShippedLists, &QPushButton::clicked, this, [this] {
        try {
            controller_->ShowShippedFunctionLists();
        } catch (const std::exception& e) {
            ShowErrorBox(e.what());
        }
    });
    Named(btnAddSubstitution, "btnAddSubstitution");
    Named(btnRemoveSubstitution, "btnRemoveSubstitution");
    Named(btnAddDeletion, "btnAddDeletion");
    Named(btnRemoveDeletion, "btnRemoveDeletion");
    return page;
}

QWidget* TkxMorvaneFormView::BuildInformationPage() {
    QWidget* page = BuildPage(5, lblStep[4]);
    mProcessInformation = ReadOnlyMemo("mProcessInformation");
    mProcessInformation->setLineWrapMode(QPlainTextEdit::NoWrap);
    page->layout()->addWidget(mProcessInformation);
    return page;
}

QWidget* TkxMorvaneFormView::BuildProgressPage() {
    QWidget* page = BuildPage(6, lblStep[5]);
    auto* layout = static_cast<QVBoxLayout*>(page->layout());
    auto* log = new QHBoxLayout;
    mProgress = ReadOnlyMemo("mProgress");
    mProgress->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    log->addWidget(mProgress, 1);
    Animate = Named(new kx::Animation(page), "Animate");
    Animate->hide();
    log->addWidget(Animate, 0, Qt::AlignBottom);
    layout->addLayout(log, 1);
    auto* step = new QHBoxLayout;
    lblCurrentProgressStep = Named(new QLabel, "lblCurrentProgressStep");
    step->addWidget(lblCurrentProgressStep, 1);
    btnStop = Named(new QPushButton, "btnStop");
    btnStop->hide();
    step->addWidget(btnStop);
    layout->addLayout(step);
    connect(btnStop, &QPushButton::clicked, this, [this] { AskToStop(); });
    pbMain = Named(new QProgressBar, "pbMain");
    pbMain->setTextVisible(false);
    pbMain->setMaximumHeight(14);
    pbMain->hide();
    layout->addWidget(pbMain);
    lblOverall = Named(new QLabel, "lblOverall");
    pbOverall = Named(new QProgressBar, "pbOverall");
    pbOverall->setRange(0, 1000);
    pbOverall->setTextVisible(false);
    pbOverall->setMaximumHeight(14);
    for (QWidget* overall : {static_cast<QWidget*>(lblOverall), static_cast<QWidget*>(pbOverall)}) {
        overall->hide();
        layout->addWidget(overall);
    }
    conversionClock_ = new QTimer(this);
    conversionClock_->setInterval(1000);
    connect(conversionClock_, &QTimer::timeout, this, [this] { UpdateOverall(); });
    return page;
}

QWidget* TkxMorvaneFormView::BuildClosingPage() {
    QWidget* page = BuildPage(7, lblStep[6]);
    auto* layout = static_cast<QVBoxLayout*>(page->layout());
    lblStep07Comment = WrappedLabel("lblStep07Comment", 13);
    layout->addWidget(lblStep07Comment);
    mFindings = ReadOnlyMemo("mFindings");
    mFindings->setLineWrapMode(QPlainTextEdit::NoWrap);
    mFindings->hide();
    layout->addWidget(mFindings, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnSaveLog = Named(new QPushButton, "btnSaveLog");
    btnOpenFolder = Named(new QPushButton, "btnOpenFolder");
    btnOpenReport = Named(new QPushButton, "btnOpenReport");
    for (QPushButton* button : {btnSaveLog, btnOpenFolder, btnOpenReport}) {
        button->hide();
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);
    layout->addStretch(0);
    connect(btnOpenReport, &QPushButton::clicked, this, [this] { OpenReport(); });
    connect(btnOpenFolder, &QPushButton::clicked, this, [this] { OpenFolder(); });
    connect(btnSaveLog, &QPushButton::clicked, this, [this] { SaveLog(); });
    return page;
}

QWidget* TkxMorvaneFormView::BuildButtonBar() {
    auto* bar = Named(new QWidget, "pnlButtons");
    bar->setFixedHeight(kButtonBarHeight);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(12, 6, 12, 8);
    pbBusy = Named(new QProgressBar, "pbBusy");
    pbBusy->setRange(0, 0);
    pbBusy->setTextVisible(false);
    pbBusy->setMaximumSize(120, 12);
    pbBusy->hide();
    layout->addWidget(pbBusy);
    layout->addStretch(1);
    layout->addWidget(ActionButton(actPrevPage, "btnPrev"));
    layout->addWidget(ActionButton(actNextPage, "btnNext"));
    layout->addSpacing(12);
    layout->addWidget(ActionButton(actClose, "btnExit"));
    return bar;
}
