#include "ui/kx_frmFunctionEdit_unit.h"

#include <Qsci/qscicommandset.h>
#include <Qsci/qscilexersql.h>
#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QShortcut>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <array>
#include <utility>

#include "base/kxMorvaneLocalization_unit.h"
#include "base/kxText.h"
#include "metadata/kxMetadataText.h"

namespace {

constexpr int kErrorLineLimit = 25;
constexpr int kLineNumberMargin = 0;
constexpr int kBottomPanelHeight = 34;

struct KindTexts {
    TkxLocalizedStringID editCaption;
    TkxLocalizedStringID errorCaption;
};

// Indexed by EditedObjectKind.
const KindTexts& TextsOf(kx::EditedObjectKind kind) {
    static constexpr std::array<KindTexts, 4> texts = {{
        {lsFETriggerEditCaption, lsFETriggerErrorCaption},
        {lsFEProcedureEditCaption, lsFEProcedureErrorCaption},
        {lsFEViewEditCaption, lsFEViewErrorCaption},
        {lsFEComputedFieldEditCaption, lsFEComputedFieldErrorCaption},
    }};
    return texts.at(kind);
}

QString LocalizedText(TkxLocalizedStringID id) { return QString::fromStdString(GetLocalizedString(id)); }

// Lines the user adds end as the text's own lines do; CR LF, the program's line break, when it has none.
QsciScintilla::EolMode EolModeOf(const std::string& text) {
    const std::size_t lineEnd = text.find_first_of("\r\n");
    if (lineEnd == std::string::npos) return QsciScintilla::EolWindows;
    if (text[lineEnd] == '\n') return QsciScintilla::EolUnix;
    return text.compare(lineEnd, 2, "\r\n") == 0 ? QsciScintilla::EolWindows : QsciScintilla::EolMac;
}

// Wide enough for the highest line number and one digit more, for room on both sides.
void FitLineNumberMargin(QsciScintilla& editor) {
    editor.setMarginWidth(kLineNumberMargin, QString::number(editor.lines()) + QLatin1Char('0'));
}

}  // namespace

TfrmFunctionEdit::TfrmFunctionEdit(QWidget* owner)
    : QDialog(owner),
      actSave(MakeAction("actSave", QStyle::SP_DialogSaveButton, [this] { done(mrSave); })),
      actStopConvert(MakeAction("actStopConvert", QStyle::SP_BrowserStop, [this] { done(mrStop); })),
      // Commenting the body out switches it off; uncommenting switches it back on.
      actComment(MakeAction("actComment", QStyle::SP_MediaPause, [this] { CommentBody(); })),
      actUncomment(MakeAction("actUncomment", QStyle::SP_MediaPlay, [this] { UncommentBody(); })),
      actShowErrorMessage(
          MakeAction("actShowErrorMessage", QStyle::SP_MessageBoxCritical, [this] { ShowErrorMessage(); })),
      seFunction(MakeEditor()) {
    setObjectName(QStringLiteral("frmFunctionEdit"));
    resize(906, 667);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(MakeToolbar());
    layout->addWidget(MakeEditorPanel(), 1);
    layout->addWidget(MakeBottomPanel());
    // Escape closes the window as its close box does: the object is skipped.
    new QShortcut(QKeySequence::Cancel, this, this, &QDialog::reject);
}

int TfrmFunctionEdit::EditTrigger(const std::string& name, const std::string& text,
                                  const std::string& errorText) {
    return Edit(kx::okTrigger, name, text, errorText);
}

int TfrmFunctionEdit::EditProcedure(const std::string& name, const std::string& text,
                                    const std::string& errorText) {
    return Edit(kx::okProcedure, name, text, errorText);
}

int TfrmFunctionEdit::EditView(const std::string& name, const std::string& text,
                               const std::string& errorText) {
    return Edit(kx::okView, name, text, errorText);
}

int TfrmFunctionEdit::EditComputedField(const std::string& name, const std::string& text,
                                        const std::string& errorText) {
    return Edit(kx::okComputedField, name, text, errorText);
}

int TfrmFunctionEdit::Edit(kx::EditedObjectKind kind, const std::string& name, const std::string& text,
                           const std::string& errorText) {
    setWindowTitle(
        QString::fromStdString(kx::Format("%s %s", {GetLocalizedString(TextsOf(kind).editCaption), name})));
    SetText(text);
    ErrorText = errorText;
    ObjectKind = kind;
    // Only procedure and trigger bodies have the markers that the two actions put in and take out.
    const bool hasBody = kind == kx::okTrigger || kind == kx::okProcedure;
    actComment->setEnabled(hasBody);
    actUncomment->setEnabled(hasBody);
    return exec();
}

std::string TfrmFunctionEdit::GetText() const { return seFunction->text().toStdString(); }

void TfrmFunctionEdit::SetText(const std::string& text) {
    seFunction->setEolMode(EolModeOf(text));
    seFunction->setText(QString::fromStdString(text));
}

void TfrmFunctionEdit::showEvent(QShowEvent* event) {
    ApplyLanguage();
    QDialog::showEvent(event);
}

QAction* TfrmFunctionEdit::MakeAction(const char* objectName, QStyle::StandardPixmap icon,
                                      const std::function<void()>& execute) {
    auto* action = new QAction(style()->standardIcon(icon), QString(), this);
    action->setObjectName(QString::fromLatin1(objectName));
    connect(action, &QAction::triggered, this, execute);
    return action;
}

QsciScintilla* TfrmFunctionEdit::MakeEditor() {
    auto* editor = new QsciScintilla;
    editor->setObjectName(QStringLiteral("seFunction"));
    editor->setUtf8(true);
    const QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The lexer gives every style its font; set before the editor takes the lexer, so all styles get it.
    auto* lexer = new QsciLexerSQL(editor);
    lexer->setDefaultFont(font);
    lexer->setFont(font);
    editor->setLexer(lexer);
    editor->setMarginsFont(font);
    // The editor keeps every key press from the dialog; unbound there, Escape reaches the dialog's shortcut.
    // The editor opens no lists or tips for Escape to cancel.
    editor->standardCommands()->find(QsciCommand::Cancel)->setKey(0);
    editor->setMarginLineNumbers(kLineNumberMargin, true);
    connect(editor, &QsciScintilla::linesChanged, editor, [editor] { FitLineNumberMargin(*editor); });
    FitLineNumberMargin(*editor);
    return editor;
}

QToolBar* TfrmFunctionEdit::MakeToolbar() {
    auto* toolbar = new QToolBar(this);
    toolbar->setObjectName(QStringLiteral("tbMain"));
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toolbar->addActions({actComment, actUncomment, actShowErrorMessage});
    return toolbar;
}

QWidget* TfrmFunctionEdit::MakeEditorPanel() {
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("pnlSynEdit"));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(seFunction);
    return panel;
}

QWidget* TfrmFunctionEdit::MakeBottomPanel() {
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("pnlBottom"));
    panel->setMinimumHeight(kBottomPanelHeight);
    panel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* right = new QWidget(panel);
    right->setObjectName(QStringLiteral("pnlBottomRight"));
    auto* buttons = new QHBoxLayout(right);
    buttons->setContentsMargins(0, 0, 0, 0);
    for (const auto& [name, action] :
         {std::pair{"btnSave", actSave}, std::pair{"btnStopConvert", actStopConvert}}) {
        auto* button = new QToolButton(right);
        button->setObjectName(QString::fromLatin1(name));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setDefaultAction(action);
        buttons->addWidget(button);
    }
    auto* layout = new QHBoxLayout(panel);
    layout->addStretch();
    layout->addWidget(right);
    return panel;
}

void TfrmFunctionEdit::ApplyLanguage() {
    const std::pair<QAction*, TkxLocalizedStringID> captions[] = {
        {actSave, lsFESaveMetadata},     {actStopConvert, lsFEStopConvert},      {actComment, lsFEDoComment},
        {actUncomment, lsFEDoUncomment}, {actShowErrorMessage, lsFEDoShowError},
    };
    for (const auto& [action, id] : captions) action->setText(LocalizedText(id));
}

void TfrmFunctionEdit::ChangeTextWith(const std::function<bool(std::string& text)>& operation) {
    std::string text = GetText();
    if (operation(text)) SetText(text);
}

void TfrmFunctionEdit::CommentBody() {
    // A procedure's commented body keeps a SUSPEND, so that a selectable procedure stays valid.
    ChangeTextWith([this](std::string& text) { return CommentText(text, ObjectKind == kx::okProcedure); });
}

void TfrmFunctionEdit::UncommentBody() { ChangeTextWith(UncommentText); }

void TfrmFunctionEdit::ShowErrorMessage() { ShowError(ObjectKind, ErrorText); }

void TfrmFunctionEdit::ShowError(kx::EditedObjectKind kind, const std::string& errorText) {
    const std::string message =
        kx::Format("%s %s %s", {GetLocalizedString(TextsOf(kind).errorCaption), std::string("\r\n"),
                                LimitTextLines(errorText, kErrorLineLimit)});
    QMessageBox box(QMessageBox::Critical, LocalizedText(lsInformationDialogCaption),
                    QString::fromStdString(message), QMessageBox::Ok, this);
    // A server's message may hold '<', which must not make it read as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
