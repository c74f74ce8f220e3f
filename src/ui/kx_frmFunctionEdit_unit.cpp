#include "ui/kx_frmFunctionEdit_unit.h"

#include <Qsci/qscicommandset.h>
#include <Qsci/qscilexersql.h>
#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <regex>
#include <utility>

#include "base/kxAddedTexts.h"
#include "base/kxMorvaneLocalization_unit.h"
#include "base/kxText.h"
#include "metadata/kxMetadataText.h"

namespace {

constexpr int kErrorLines = 6;  // the server's message in sight; more scrolls
constexpr int kLineNumberMargin = 0;
constexpr int kFailingLineMarker = 1;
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
      actCommentOut(MakeAction("actCommentOut", QStyle::SP_MediaPause,
                               [this] {
                                   CommentBody();
                                   done(mrSave);
                               })),
      actSkip(MakeAction("actSkip", QStyle::SP_ArrowForward, [this] { done(QDialog::Rejected); })),
      actSkipTheRest(
          MakeAction("actSkipTheRest", QStyle::SP_MediaSkipForward, [this] { done(mrSkipTheRest); })),
      actStopConvert(MakeAction("actStopConvert", QStyle::SP_BrowserStop, [this] { done(mrStop); })),
      // Commenting the body out switches it off; uncommenting switches it back on.
      actComment(MakeAction("actComment", QStyle::SP_MediaPause, [this] { CommentBody(); })),
      actUncomment(MakeAction("actUncomment", QStyle::SP_MediaPlay, [this] { UncommentBody(); })),
      lblError(new QLabel(this)),
      mError(new QPlainTextEdit(this)),
      lblPlace(new QLabel(this)),
      seFunction(MakeEditor()) {
    setObjectName(QStringLiteral("frmFunctionEdit"));
    resize(906, 667);
    lblError->setObjectName(QStringLiteral("lblError"));
    mError->setObjectName(QStringLiteral("mError"));
    mError->setReadOnly(true);
    mError->setFixedHeight(kErrorLines * mError->fontMetrics().lineSpacing() + 12);
    lblPlace->setObjectName(QStringLiteral("lblPlace"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(MakeToolbar());
    auto* message = new QVBoxLayout;
    message->setContentsMargins(6, 4, 6, 4);
    message->addWidget(lblError);
    message->addWidget(mError);
    layout->addLayout(message);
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
    lblError->setText(LocalizedText(TextsOf(kind).errorCaption));
    mError->setPlainText(QString::fromStdString(errorText));
    MarkFailingLine();
    // Only procedure and trigger bodies have the markers that the comment actions put in and take out.
    const bool hasBody = kind == kx::okTrigger || kind == kx::okProcedure;
    for (QAction* action : {actComment, actUncomment, actCommentOut}) action->setEnabled(hasBody);
    return exec();
}

void TfrmFunctionEdit::SetPlace(int place, int count) {
    lblPlace->setText(count > 0
                          ? QString::fromStdString(kx::Format(kx::GetAddedText(kx::AddedText::ObjectPlace),
                                                              {std::int64_t{place}, std::int64_t{count}}))
                          : QString());
}

void TfrmFunctionEdit::MarkFailingLine() {
    seFunction->markerDeleteAll(kFailingLineMarker);
    static const std::regex where(R"(line (\d+), column (\d+))");
    std::smatch found;
    if (!std::regex_search(ErrorText, found, where)) return;
    const int line = std::stoi(found[1].str()) - 1;
    if (line < 0 || line >= seFunction->lines()) return;
    seFunction->markerAdd(line, kFailingLineMarker);
    seFunction->setCursorPosition(line, std::max(0, std::stoi(found[2].str()) - 1));
    seFunction->ensureLineVisible(line);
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
    editor->markerDefine(QsciScintilla::RightArrow, kFailingLineMarker);
    editor->setMarkerBackgroundColor(QColor(200, 0, 0), kFailingLineMarker);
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
    toolbar->addActions({actComment, actUncomment});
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
         {std::pair{"btnSave", actSave}, std::pair{"btnCommentOut", actCommentOut},
          std::pair{"btnSkip", actSkip}, std::pair{"btnSkipTheRest", actSkipTheRest},
          std::pair{"btnStopConvert", actStopConvert}}) {
        auto* button = new QToolButton(right);
        button->setObjectName(QString::fromLatin1(name));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setDefaultAction(action);
        buttons->addWidget(button);
    }
    auto* layout = new QHBoxLayout(panel);
    layout->addWidget(lblPlace);
    layout->addStretch();
    layout->addWidget(right);
    return panel;
}

void TfrmFunctionEdit::ApplyLanguage() {
    const std::pair<QAction*, TkxLocalizedStringID> captions[] = {
        {actSave, lsFESaveMetadata},
        {actStopConvert, lsFEStopConvert},
        {actComment, lsFEDoComment},
        {actUncomment, lsFEDoUncomment},
    };
    for (const auto& [action, id] : captions) action->setText(LocalizedText(id));
    const std::pair<QAction*, kx::AddedText> added[] = {
        {actCommentOut, kx::AddedText::CommentOutButton},
        {actSkip, kx::AddedText::SkipButton},
        {actSkipTheRest, kx::AddedText::SkipTheRestButton},
    };
    for (const auto& [action, id] : added) action->setText(QString::fromStdString(kx::GetAddedText(id)));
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
