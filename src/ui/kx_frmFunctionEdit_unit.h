// The object editor dialog: the SQL text of an object the new server rejected with the server's message above
// it, to edit and save, to comment out, to skip (this one or all the rest) or to stop the conversion. It
// changes no database: the caller acts on its modal result and reads the edited text back.
#pragma once

#include <QDialog>
#include <QStyle>
#include <functional>
#include <string>

#include "control/kxMetadataPass.h"

class QAction;
class QLabel;
class QPlainTextEdit;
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
    static constexpr int mrSkipTheRest = kx::FailedObjectEditor::mrSkipTheRest;

    explicit TfrmFunctionEdit(QWidget* owner);

    int EditTrigger(const std::string& name, const std::string& text, const std::string& errorText);
    int EditProcedure(const std::string& name, const std::string& text, const std::string& errorText);
    int EditView(const std::string& name, const std::string& text, const std::string& errorText);
    /// The name is "RELATION.FIELD".
    int EditComputedField(const std::string& name, const std::string& text, const std::string& errorText);
    /// Captions the window with the kind's text and the name, shows the server's message and the text with
    /// the line the message names marked, and runs the dialog modally: mrSave (also after Comment out),
    /// mrStop, mrSkipTheRest, or 0 for Skip and when the window is closed otherwise.
    int Edit(kx::EditedObjectKind kind, const std::string& name, const std::string& text,
             const std::string& errorText);

    /// The editor's whole text, UTF-8, line ends as they stand.
    std::string GetText() const;
    /// Replaces the editor's whole text (UTF-8).
    void SetText(const std::string& text);
    /// "12 of 152": the object's place among those of its step; nothing is shown for a count of 0.
    void SetPlace(int place, int count);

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
    /// Marks the line the server's message names, if it names one the text has, and puts the cursor there.
    void MarkFailingLine();

    QAction* actSave;
    QAction* actCommentOut;
    QAction* actSkip;
    QAction* actSkipTheRest;
    QAction* actStopConvert;
    QAction* actComment;
    QAction* actUncomment;
    QLabel* lblError;
    QPlainTextEdit* mError;
    QLabel* lblPlace;
    QsciScintilla* seFunction;
    std::string ErrorText;
    kx::EditedObjectKind ObjectKind = kx::okTrigger;
};
