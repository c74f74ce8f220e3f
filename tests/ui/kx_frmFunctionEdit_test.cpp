#include "ui/kx_frmFunctionEdit_unit.h"

#include <gtest/gtest.h>

#include <Qsci/qscilexersql.h>
#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <functional>
#include <string>

#include "base/kxAddedTexts.h"
#include "base/kxMorvaneLocalization_unit.h"
#include "base/kxScope.h"
#include "base/kxText.h"
#include "metadata/kxMetadataText.h"

namespace {

using EditOperation = int (TfrmFunctionEdit::*)(const std::string& name, const std::string& text,
                                                const std::string& errorText);

struct KindCase {
    const char* kind;
    EditOperation edit;
    std::string name;
    TkxLocalizedStringID editCaption;
    TkxLocalizedStringID errorCaption;
    bool bodyActions;  // comment and uncomment
};

const KindCase kKinds[] = {
    {"trigger", &TfrmFunctionEdit::EditTrigger, "CLIENTS_BI", lsFETriggerEditCaption, lsFETriggerErrorCaption,
     true},
    {"procedure", &TfrmFunctionEdit::EditProcedure, "GET_CLIENT", lsFEProcedureEditCaption,
     lsFEProcedureErrorCaption, true},
    {"view", &TfrmFunctionEdit::EditView, "V_CLIENTS", lsFEViewEditCaption, lsFEViewErrorCaption, false},
    {"computed field", &TfrmFunctionEdit::EditComputedField, "CLIENTS.FULL_NAME",
     lsFEComputedFieldEditCaption, lsFEComputedFieldErrorCaption, false},
};

const std::string kProcedure =
    "ALTER PROCEDURE GET_CLIENT (\r\n    ID INTEGER)\r\nRETURNS (\r\n    NAME VARCHAR(60))\r\n AS\r\n"
    "DECLARE VARIABLE BEGIN_DATE DATE;\r\nBEGIN\r\n  /* новые сначала */\r\n"
    "  FOR SELECT NAME FROM CLIENTS WHERE ID = :ID INTO :NAME DO\r\n    SUSPEND; -- one row */\r\nEND";

const std::string kTrigger =
    "ALTER TRIGGER CLIENTS_BI\r\nAS\r\n-- BEGIN here\r\nBEGIN\r\n"
    "  IF (NEW.ID IS NULL) THEN /* a */ NEW.ID = GEN_ID(G_CLIENTS, 1);\r\nEND";

template <typename T>
T* Child(const QObject& parent, const char* name) {
    T* child = parent.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

QAction* Action(const TfrmFunctionEdit& dialog, const char* name) { return Child<QAction>(dialog, name); }

QsciScintilla* Editor(const TfrmFunctionEdit& dialog) { return Child<QsciScintilla>(dialog, "seFunction"); }

QString Localized(TkxLocalizedStringID id) { return QString::fromStdString(GetLocalizedString(id)); }

// Opens the dialog with `open`, runs `whileOpen` once it is shown, then closes the window unless `whileOpen`
// has ended it. Returns the modal result.
int RunOpen(TfrmFunctionEdit& dialog, const std::function<int()>& open,
            const std::function<void()>& whileOpen) {
    QTimer::singleShot(0, &dialog, [&] {
        whileOpen();
        if (dialog.isVisible()) dialog.close();
    });
    return open();
}

int RunProcedure(TfrmFunctionEdit& dialog, const std::string& text, const std::function<void()>& whileOpen) {
    return RunOpen(
        dialog, [&] { return dialog.EditProcedure("GET_CLIENT", text, "error"); }, whileOpen);
}

int RunKind(TfrmFunctionEdit& dialog, const KindCase& kind, const std::string& errorText,
            const std::function<void()>& whileOpen) {
    return RunOpen(
        dialog, [&] { return (dialog.*kind.edit)(kind.name, "SELECT 1 FROM RDB$DATABASE", errorText); },
        whileOpen);
}

TEST(FunctionEditLayout, NamedControlsInPlace) {
    TfrmFunctionEdit dialog(nullptr);
    EXPECT_EQ(dialog.objectName(), "frmFunctionEdit");
    EXPECT_EQ(dialog.size(), QSize(906, 667));

    auto* toolbar = Child<QToolBar>(dialog, "tbMain");
    ASSERT_NE(toolbar, nullptr);
    EXPECT_FALSE(toolbar->isMovable());
    EXPECT_FALSE(toolbar->isFloatable());
    EXPECT_EQ(toolbar->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    const QList<QAction*> toolbarActions = {Action(dialog, "actComment"), Action(dialog, "actUncomment")};
    EXPECT_EQ(toolbar->actions(), toolbarActions);

    QsciScintilla* editor = Editor(dialog);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->parent(), Child<QWidget>(dialog, "pnlSynEdit"));
    auto* lexer = qobject_cast<QsciLexerSQL*>(editor->lexer());
    ASSERT_NE(lexer, nullptr);
    const QFont fixedFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    EXPECT_EQ(lexer->font(QsciLexerSQL::Keyword), fixedFont);
    EXPECT_EQ(lexer->font(QsciLexerSQL::Comment), fixedFont);

    auto* right = Child<QWidget>(dialog, "pnlBottomRight");
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(right->parent(), Child<QWidget>(dialog, "pnlBottom"));
    const std::pair<const char*, const char*> buttons[] = {{"btnSave", "actSave"},
                                                           {"btnCommentOut", "actCommentOut"},
                                                           {"btnSkip", "actSkip"},
                                                           {"btnSkipTheRest", "actSkipTheRest"},
                                                           {"btnStopConvert", "actStopConvert"}};
    for (const auto& [buttonName, actionName] : buttons) {
        auto* button = Child<QToolButton>(*right, buttonName);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->defaultAction(), Action(dialog, actionName));
    }
    for (const char* name : {"actSave", "actCommentOut", "actSkip", "actSkipTheRest", "actStopConvert",
                             "actComment", "actUncomment"}) {
        EXPECT_FALSE(Action(dialog, name)->icon().isNull()) << name;
    }
}

TEST(FunctionEditLayout, LineNumberMarginGrowsWithTheLineCount) {
    TfrmFunctionEdit dialog(nullptr);
    QsciScintilla* editor = Editor(dialog);
    dialog.SetText("SELECT 1 FROM RDB$DATABASE");
    const int oneLine = editor->marginWidth(0);
    EXPECT_GT(oneLine, 0);
    std::string manyLines;
    for (int line = 0; line < 10000; ++line) manyLines += "X = 1;\r\n";
    dialog.SetText(manyLines);
    EXPECT_GT(editor->marginWidth(0), oneLine);
}

TEST(FunctionEditKinds, CaptionAndEnablingPerKind) {
    for (const KindCase& kind : kKinds) {
        SCOPED_TRACE(kind.kind);
        TfrmFunctionEdit dialog(nullptr);
        RunKind(dialog, kind, "error", [&] {
            EXPECT_EQ(dialog.windowTitle().toStdString(),
                      GetLocalizedString(kind.editCaption) + " " + kind.name);
            for (const char* body : {"actComment", "actUncomment", "actCommentOut"}) {
                EXPECT_EQ(Action(dialog, body)->isEnabled(), kind.bodyActions) << body;
            }
            for (const char* always : {"actSave", "actSkip", "actSkipTheRest", "actStopConvert"}) {
                EXPECT_TRUE(Action(dialog, always)->isEnabled()) << always;
            }
        });
    }
}

TEST(FunctionEditKinds, EveryOpeningSetsTheKindAnew) {
    TfrmFunctionEdit dialog(nullptr);
    for (const KindCase* kind : {&kKinds[2], &kKinds[0], &kKinds[3], &kKinds[1]}) {
        SCOPED_TRACE(kind->kind);
        RunKind(dialog, *kind, "error", [&] {
            EXPECT_EQ(Action(dialog, "actComment")->isEnabled(), kind->bodyActions);
            EXPECT_EQ(Action(dialog, "actUncomment")->isEnabled(), kind->bodyActions);
        });
    }
}

TEST(FunctionEditKinds, ActionCaptionsFollowTheCurrentLanguage) {
    const std::pair<const char*, TkxLocalizedStringID> captions[] = {
        {"actSave", lsFESaveMetadata},
        {"actStopConvert", lsFEStopConvert},
        {"actComment", lsFEDoComment},
        {"actUncomment", lsFEDoUncomment},
    };
    TfrmFunctionEdit dialog(nullptr);
    const auto expectCaptions = [&] {
        for (const auto& [name, id] : captions)
            EXPECT_EQ(Action(dialog, name)->text(), Localized(id)) << name;
    };
    RunProcedure(dialog, kProcedure, expectCaptions);

    const std::string save = GetLocalizedString(lsFESaveMetadata);
    const kx::ScopeExit restore([&] { SetLocalizedString(lsFESaveMetadata, save); });
    SetLocalizedString(lsFESaveMetadata, "Save");
    RunProcedure(dialog, kProcedure, expectCaptions);
}

TEST(FunctionEditResult, SaveStopAndClose) {
    struct ResultCase {
        const char* how;
        std::function<void(TfrmFunctionEdit&)> act;
        int result;
    };
    const auto click = [](const char* button) {
        return [button](TfrmFunctionEdit& dialog) {
            QTest::mouseClick(Child<QToolButton>(dialog, button), Qt::LeftButton);
        };
    };
    const ResultCase cases[] = {
        {"save", [](TfrmFunctionEdit& dialog) { Action(dialog, "actSave")->trigger(); }, 1},
        {"stop", [](TfrmFunctionEdit& dialog) { Action(dialog, "actStopConvert")->trigger(); }, 3},
        {"save button", click("btnSave"), 1},
        {"stop button", click("btnStopConvert"), 3},
        {"skip button", click("btnSkip"), 0},
        {"all the rest", click("btnSkipTheRest"), 4},
        {"close box", [](TfrmFunctionEdit& dialog) { dialog.close(); }, 0},
        // A key goes to the active window, as the user's would.
        {"escape",
         [](TfrmFunctionEdit& dialog) {
             ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
             QTest::keyClick(Editor(dialog), Qt::Key_Escape);
         },
         0},
    };
    for (const ResultCase& c : cases) {
        SCOPED_TRACE(c.how);
        TfrmFunctionEdit dialog(nullptr);
        bool ended = false;
        EXPECT_EQ(RunProcedure(dialog, kProcedure,
                               [&] {
                                   c.act(dialog);
                                   ended = !dialog.isVisible();
                               }),
                  c.result);
        EXPECT_TRUE(ended);
    }
}

TEST(FunctionEditResult, EditedTextIsReadBackAfterSave) {
    TfrmFunctionEdit dialog(nullptr);
    const int result = RunProcedure(dialog, kProcedure, [&] {
        QsciScintilla* editor = Editor(dialog);
        editor->setFocus();
        editor->setCursorPosition(0, 0);
        QTest::keyClicks(editor, "-- ");
        Action(dialog, "actSave")->trigger();
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(dialog.GetText(), "-- " + kProcedure);
}

TEST(FunctionEditComment, ProcedureCommentedThenUncommented) {
    std::string commented = kProcedure;
    ASSERT_TRUE(CommentText(commented, true));
    TfrmFunctionEdit dialog(nullptr);
    RunProcedure(dialog, kProcedure, [&] {
        Action(dialog, "actComment")->trigger();
        EXPECT_EQ(dialog.GetText(), commented);
        EXPECT_NE(dialog.GetText().find(kx::kSuspendBlock), std::string::npos);
        Action(dialog, "actUncomment")->trigger();
        EXPECT_EQ(dialog.GetText(), kProcedure);
    });
}

TEST(FunctionEditComment, TriggerGetsNoSuspend) {
    std::string commented = kTrigger;
    ASSERT_TRUE(CommentText(commented, false));
    TfrmFunctionEdit dialog(nullptr);
    RunOpen(
        dialog, [&] { return dialog.EditTrigger("CLIENTS_BI", kTrigger, "error"); },
        [&] {
            Action(dialog, "actComment")->trigger();
            EXPECT_EQ(dialog.GetText(), commented);
            EXPECT_EQ(dialog.GetText().find(kx::kSuspendBlock), std::string::npos);
        });
}

TEST(FunctionEditComment, CommentOnMarkedTextChangesNothing) {
    std::string marked = kProcedure;
    ASSERT_TRUE(CommentText(marked, true));
    TfrmFunctionEdit dialog(nullptr);
    RunProcedure(dialog, marked, [&] {
        Action(dialog, "actComment")->trigger();
        EXPECT_EQ(dialog.GetText(), marked);
    });
}

TEST(FunctionEditComment, UncommentWithoutMarkersChangesNothing) {
    TfrmFunctionEdit dialog(nullptr);
    RunProcedure(dialog, kProcedure, [&] {
        Action(dialog, "actUncomment")->trigger();
        EXPECT_EQ(dialog.GetText(), kProcedure);
    });
}

TEST(FunctionEditText, RoundTripsUnchanged) {
    const std::string texts[] = {
        "ALTER TRIGGER КЛИЕНТЫ_BI\r\nAS\r\nBEGIN\r\n  NEW.ИМЯ = 'Ёлка, їжак, ў';\r\nEND",
        "CREATE VIEW V (A) AS\nSELECT 'щ' FROM RDB$DATABASE\n",
        "mixed\r\nline\nends\r",
        "",
    };
    TfrmFunctionEdit dialog(nullptr);
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        dialog.SetText(text);
        EXPECT_EQ(dialog.GetText(), text);
    }
}

TEST(FunctionEditError, TheServersMessageStandsAboveTheTextWithTheLineItNamesMarked) {
    const std::string message =
        "Dynamic SQL Error\r\n-SQL error code = -104\r\n-Token unknown - line 3, column 5\r\n-NO_SUCH";
    for (const KindCase& kind : kKinds) {
        SCOPED_TRACE(kind.kind);
        TfrmFunctionEdit dialog(nullptr);
        RunOpen(
            dialog, [&] { return (dialog.*kind.edit)(kind.name, "SELECT\r\n  1\r\n FROM X", message); },
            [&] {
                EXPECT_EQ(Child<QLabel>(dialog, "lblError")->text(), Localized(kind.errorCaption));
                EXPECT_EQ(
                    Child<QPlainTextEdit>(dialog, "mError")->toPlainText(),
                    QString::fromStdString(message).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
                QsciScintilla* editor = Editor(dialog);
                EXPECT_EQ(editor->markerFindNext(0, ~0U), 2);
                int line = 0, column = 0;
                editor->getCursorPosition(&line, &column);
                EXPECT_EQ(line, 2);
                EXPECT_EQ(column, 4);
            });
    }
    // A message that names no line, or one beyond the text, marks none.
    TfrmFunctionEdit dialog(nullptr);
    for (const char* other : {"no line here", "-Token unknown - line 40, column 1"}) {
        RunOpen(
            dialog, [&] { return dialog.EditTrigger("T", "ALTER TRIGGER T\r\nAS BEGIN END", other); },
            [&] { EXPECT_EQ(Editor(dialog)->markerFindNext(0, ~0U), -1) << other; });
    }
}

TEST(FunctionEditPlace, TheObjectsPlaceAmongItsStepsObjectsIsShown) {
    TfrmFunctionEdit dialog(nullptr);
    dialog.SetPlace(12, 152);
    EXPECT_EQ(
        Child<QLabel>(dialog, "lblPlace")->text().toStdString(),
        kx::Format(kx::GetAddedText(kx::AddedText::ObjectPlace), {std::int64_t{12}, std::int64_t{152}}));
    dialog.SetPlace(0, 0);
    EXPECT_TRUE(Child<QLabel>(dialog, "lblPlace")->text().isEmpty());
}

TEST(FunctionEditResult, CommentOutCommentsTheBodyAndSaves) {
    TfrmFunctionEdit dialog(nullptr);
    const int result = RunProcedure(dialog, kProcedure, [&] { Action(dialog, "actCommentOut")->trigger(); });
    EXPECT_EQ(result, TfrmFunctionEdit::mrSave);
    std::string commented = kProcedure;
    ASSERT_TRUE(CommentText(commented, true));
    EXPECT_EQ(dialog.GetText(), commented);
}

}  // namespace
