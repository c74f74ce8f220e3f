// The object editor dialog: the SQL text of an object the new server rejected, to edit and save, to comment
// out or back in, to skip or to stop the conversion. It changes no database: the caller acts on its modal
// result and reads the edited text back.
#pragma once

#include <QDialog>
#include <QStyle>
#include <functional>
#include <string>

#include "control/kxMetadataPass.h"

class QAction;
class QShowEvent;
class QToolBar;
class QWidget;
class QsciScintilla;

class TfrmFunctionEdit : public QDialog {
    Q_OBJECT

public:
    /// Modal results; closing the window otherwise gives QDialog::Rejected (0): skip the object.
    static constexpr int mrSave = kx::FailedObjectEditor::mrSave;
    static constexpr int mrStop = kx::FailedObjectEditor::mrStop;

    explicit TfrmFunctionEdit(QWidget* owner);

    int EditTrigger(const std::string& name, const std::string& text, const std::string& errorText);
    int EditProcedure(const std::string& name, const std::string& text, const std::string& errorText);
    int EditView(const std::string& name, const std::string& text, const std::string& errorText);
    /// The name is "RELATION.FIELD".
    int EditComputedField(const std::string& name, const std::string& text, const std::string& errorText);
    /// Captions the window with the kind's text and the name, shows the text and runs the dialog modally:
    /// mrSave, mrStop, or 0 when the window is closed otherwise.
    int Edit(kx::EditedObjectKind kind, const std::string& name, const std::string& text,
             const std::string& errorText);

    /// The editor's whole text, UTF-8, line ends as they stand.
    std::string GetText() const;
    /// Replaces the editor's whole text (UTF-8).
    void SetText(const std::string& text);
    /// The error box: the kind's heading and the first 25 lines of the server's message.
    void ShowError(kx::EditedObjectKind kind, const std::string& errorText);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QAction* MakeAction(const char* objectName, QStyle::StandardPixmap icon,
                        const std::function<void()>& execute);
    QsciScintilla* MakeEditor();
    QToolBar* MakeToolbar();
    QWidget* MakeEditorPanel();
    QWidget* MakeBottomPanel();
    void ApplyLanguage();
    void ChangeTextWith(const std::function<bool(std::string& text)>& operation);
    void CommentBody();
    void UncommentBody();
    void ShowErrorMessage();

    QAction* actSave;
    QAction* actStopConvert;
    QAction* actComment;
    QAction* actUncomment;
    QAction* actShowErrorMessage;
    QsciScintilla* seFunction;
    std::string ErrorText;
    kx::EditedObjectKind ObjectKind = kx::okTrigger;
};
