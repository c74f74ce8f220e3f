/*
 * Tests the text helpers that the metadata editor applies to procedure and trigger texts.
 * IsWholeWord checks delimiters around a 1-based span, and ReplaceSubstitutions and CallsFunction
 * build name matching on top of that check. IsInsideComment tells marked comments and line
 * comments apart from code, and CommentText uses it to find the body's BEGIN. CommentText wraps
 * the body between the kOpen and kClose markers, turns inner block comments into /@@* *@@/, and
 * can add a SUSPEND placeholder. UncommentText undoes all of this, so the round-trip tests require
 * both directions to agree byte for byte.
 */
#include "metadata/kxMetadataText.h"

#include <gtest/gtest.h>

#include "metadata/detail/kxMetadataTextSearch.h"

namespace {

// The markers as they are stored in converted databases; written out here so that a change shows.
const std::string kOpen = " /*=== MVN_CONV_COMM ";
const std::string kClose = " MVN_CONV_COMM ===*/ ";
// The placeholder that CommentText puts before the last END when asked to add SUSPEND.
const std::string kSuspend = " /*=== MVN_SUSPEND_TEMP ===*/SUSPEND;/*=== MVN_SUSPEND_TEMP ===*/ ";

// Positions are 1-based: in "X = ABS", ABS starts at 5.
TEST(IsWholeWord, DelimitersOnBothSides) {
    struct Case {
        std::string text;
        std::size_t position;
        std::size_t length;
        bool expected;
    } cases[] = {
        {"ABS(X)", 1, 3, true},   // the start of the text counts
        {"X = ABS", 5, 3, true},  // and so does its end
        {"Y = ABS(X)", 5, 3, true}, {"(ABS(X))", 2, 3, true},  {"FABS(X)", 2, 3, false},
        {"ABS_2(X)", 1, 3, false},  {"A,ABS(X)", 3, 3, false},  // comma, semicolon and tab are no delimiters
        {"A;ABS(X)", 3, 3, false},  {"\tABS(X)", 2, 3, false}, {"ABS\t", 1, 3, false},
        {"ABS", 0, 3, false},  // stretches outside the text
        {"ABS", 2, 3, false},       {"ABS", 5, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + " @" + std::to_string(c.position));
        EXPECT_EQ(IsWholeWord(c.text, c.position, c.length), c.expected);
    }
}

TEST(IsWholeWord, ExactlyTheListedDelimiters) {
    // The sixteen delimiter bytes, NUL included, which is why the length is given explicitly.
    // Every byte value is placed on both sides of W at 1-based position 2.
    const std::string delimiters("\0\n\r !()*+-/<=>^~", 16);
    for (int code = 0; code < 256; ++code) {
        const char c = static_cast<char>(code);
        SCOPED_TRACE(code);
        const std::string text = std::string(1, c) + "W" + std::string(1, c);
        EXPECT_EQ(IsWholeWord(text, 2, 1), delimiters.find(c) != std::string::npos);
    }
}

// Entries apply in list order and match without regard to case, so A becomes B and then C. A
// replacement is not searched again within the same entry, so ABS_OLD is not replaced once more.
TEST(ReplaceSubstitutions, WholeWordsInListOrder) {
    struct Case {
        std::vector<std::string> list;
        std::string text;
        std::string expected;
        bool found;
    } cases[] = {
        {{"ABS=F_ABS"}, "ABS(X)", "F_ABS(X)", true},
        {{"ABS=F_ABS"}, "abs(x)", "F_ABS(x)", true},
        {{"ABS=F_ABS"}, "FABS(X) + ABS_2(X)", "FABS(X) + ABS_2(X)", true},  // occurs, though not whole
        {{"ABS=F_ABS"}, "Y = ABS(X) + (ABS(X))", "Y = F_ABS(X) + (F_ABS(X))", true},
        {{"ABS=F_ABS"}, "A,ABS(X); A;ABS(X); \tABS(X)", "A,ABS(X); A;ABS(X); \tABS(X)", true},
        {{"A=B", "B=C"}, "X = A + 1", "X = C + 1", true},
        {{"ABS=ABS_OLD"}, "ABS(ABS(X))", "ABS_OLD(ABS_OLD(X))", true},
        {{"ABS="}, "Y = ABS (X)", "Y =  (X)", true},
        {{"A="}, "A A", " ", true},  // the blank left behind still delimits the second A
        {{"AB=X"}, "ABAB AB", "ABAB X", true},
        {{"A B=C"}, "(A B)", "(C)", true},  // a plain search: the blank inside the name matches
        {{}, "ABS(X)", "ABS(X)", false},
        {{"ZZZ=Y"}, "ABS(X)", "ABS(X)", false},
        {{"NOEQUALS", "=X"}, "NOEQUALS =X", "NOEQUALS =X", false},
        {{"стр=F_STR"}, "X = СТР(Y) + Стр(Z)", "X = F_STR(Y) + F_STR(Z)", true},
        {{"ДЛИНА=STRLEN"}, "ёж = длина(Ё)", "ёж = STRLEN(Ё)", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = c.text;
        EXPECT_EQ(kx::ReplaceSubstitutions(text, c.list), c.found);
        EXPECT_EQ(text, c.expected);
    }
}

// The name must be a whole word, in any case, followed by an opening parenthesis after optional
// blanks or line ends. Unlike IsWholeWord, a comma before the name counts as a delimiter here.
TEST(CallsFunction, TheNameBeforeAnOpeningParenthesis) {
    const struct {
        const char* text;
        bool calls;
    } cases[] = {
        {"CHECK (ABS(X) < 10)", true},    {"check (abs (x) < 10)", true},   {"CHECK (A,ABS\r\n(X))", true},
        {"CHECK (F_ABS(X) < 10)", false}, {"CHECK (ABS_2(X) < 10)", false}, {"CHECK (X$ABS(X) < 10)", false},
        {"CHECK (ABS < 10)", false},      {"CHECK (X < 10) -- ABS", false}, {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(kx::CallsFunction(c.text, "ABS"), c.calls);
    }
    // An empty function name never matches.
    EXPECT_FALSE(kx::CallsFunction("ABS(X)", ""));
}

TEST(IsInsideComment, MarkedAndLineComments) {
    struct Case {
        std::string text;
        std::string probe;  // the position tested is that of the first occurrence of this text
        bool expected;
    } cases[] = {
        {"/*=== x ===*/ y", "x", true},
        {"/*=== x ===*/ y", "y", false},
        {"/*=== x ===*/ y", "/*", false},  // the opener itself is not inside
        {"/*=== a ===*/ b /*=== c ===*/", "b", false},
        {"/*=== a ===*/ b /*=== c ===*/", "c", true},
        {"/* x */ y", "x", false},  // ordinary block comments do not count
        {"-- x\r\ny", "x", true},
        {"-- x\r\ny", "y", false},
        {"-- x\ny", "y", false},  // a line ends at LF alone too
        {"-- x\ry", "y", false},  // and at CR alone
        {"a /*=== x", "x", true},
        {"a -- b /*=== c\r\n d ===*/ e", "d", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + " at " + c.probe);
        // Adding 1 turns the 0-based find result into the 1-based position the function takes.
        EXPECT_EQ(IsInsideComment(c.text.find(c.probe) + 1, c.text), c.expected);
    }
    EXPECT_FALSE(IsInsideComment(0, "/*=== x"));
    // A position past the end of a text whose marked comment is never closed counts as inside it.
    EXPECT_TRUE(IsInsideComment(100, "/*=== x"));
}

struct CommentCase {
    std::string text;
    bool addSuspend;
    std::string expected;
    bool commented;
};

// The body's BEGIN is the first whole-word BEGIN outside comments, strings and local routines.
// kOpen goes after it and kClose before the last whole-word END, in any case; inner block comments
// become /@@* *@@/. With addSuspend, kSuspend is added after kClose.
TEST(CommentText, MarksTheBody) {
    const CommentCase cases[] = {
        {"ALTER PROCEDURE P \r\n AS\r\nBEGIN\r\n  X = 1;\r\nEND", true,
         "ALTER PROCEDURE P \r\n AS\r\nBEGIN /*=== MVN_CONV_COMM \r\n  X = 1;\r\n MVN_CONV_COMM ===*/  "
         "/*=== MVN_SUSPEND_TEMP ===*/SUSPEND;/*=== MVN_SUSPEND_TEMP ===*/ END",
         true},
        {"ALTER TRIGGER T\r\nAS\r\nBEGIN\r\n  X = 1;\r\nEND", false,
         "ALTER TRIGGER T\r\nAS\r\nBEGIN" + kOpen + "\r\n  X = 1;\r\n" + kClose + "END", true},
        {"begin x end", false, "begin" + kOpen + " x " + kClose + "end", true},
        {"AS DECLARE BEGIN_DATE DATE;\r\nBEGIN X END", false,
         "AS DECLARE BEGIN_DATE DATE;\r\nBEGIN" + kOpen + " X " + kClose + "END", true},
        {"XBEGIN = 1; BEGIN X END", false, "XBEGIN = 1; BEGIN" + kOpen + " X " + kClose + "END", true},
        // A tab separates words as a blank does.
        {"AS\tBEGIN X END", false, "AS\tBEGIN" + kOpen + " X " + kClose + "END", true},
        {"AS BEGIN\tX END", false, "AS BEGIN" + kOpen + "\tX " + kClose + "END", true},
        // A line comment among the declarations ends with its line, whatever ends the line.
        {"AS\nDECLARE A INTEGER; -- the first\nDECLARE B INTEGER;\nBEGIN X END", false,
         "AS\nDECLARE A INTEGER; -- the first\nDECLARE B INTEGER;\nBEGIN" + kOpen + " X " + kClose + "END",
         true},
        {"AS -- note\rBEGIN X END", false, "AS -- note\rBEGIN" + kOpen + " X " + kClose + "END", true},
        // Local routines declared before the body keep their own BEGIN ... END; CASE ends with END as well.
        {"AS DECLARE FUNCTION F RETURNS INT AS BEGIN RETURN CASE WHEN 1 = 1 THEN 1 END; END\n"
         "DECLARE PROCEDURE Q AS BEGIN BEGIN EXIT; END END\nBEGIN X END",
         false,
         "AS DECLARE FUNCTION F RETURNS INT AS BEGIN RETURN CASE WHEN 1 = 1 THEN 1 END; END\n"
         "DECLARE PROCEDURE Q AS BEGIN BEGIN EXIT; END END\nBEGIN" +
             kOpen + " X " + kClose + "END",
         true},
        {"AS DECLARE PROCEDURE Q; BEGIN X END", false,
         "AS DECLARE PROCEDURE Q; BEGIN" + kOpen + " X " + kClose + "END", true},
        {"AS DECLARE VARIABLE S VARCHAR(9) = 'BEGIN'; BEGIN X END", false,
         "AS DECLARE VARIABLE S VARCHAR(9) = 'BEGIN'; BEGIN" + kOpen + " X " + kClose + "END", true},
        {"-- BEGIN\r\nBEGIN X END", false, "-- BEGIN\r\nBEGIN" + kOpen + " X " + kClose + "END", true},
        {"/*=== BEGIN ===*/ BEGIN X END", false, "/*=== BEGIN ===*/ BEGIN" + kOpen + " X " + kClose + "END",
         true},
        // Nor is a BEGIN in an ordinary comment the body's.
        {"/* BEGIN */ BEGIN X END", false, "/* BEGIN */ BEGIN" + kOpen + " X " + kClose + "END", true},
        {"/* c */ BEGIN /* a */ X /* b */ END", false,
         "/* c */ BEGIN" + kOpen + " /@@* a *@@/ X /@@* b *@@/ " + kClose + "END", true},
        {"BEGIN /* open only END", false, "BEGIN" + kOpen + " /@@* open only " + kClose + "END", true},
        // The last END, wherever it stands.
        {"BEGIN X END -- the end", false, "BEGIN" + kOpen + " X END -- the " + kClose + "end", true},
        {"BEGIN X", true, "BEGIN" + kOpen + " X", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = c.text;
        EXPECT_EQ(CommentText(text, c.addSuspend), c.commented);
        EXPECT_EQ(text, c.expected);
    }
}

// Each text is returned unchanged with false: it has no body BEGIN, it is empty, or it already
// holds the open marker in any case.
TEST(CommentText, LeavesTextsWithoutABodyOrAlreadyCommented) {
    const std::string texts[] = {
        "-- BEGIN\nX END",  // the only BEGIN stands in a line comment
        "BEGINNING",
        "",
        "BEGIN" + kOpen + " X " + kClose + "END",
        "BEGIN /*=== mvn_conv_comm  X END",  // the marker in another case
    };
    for (const auto& original : texts) {
        SCOPED_TRACE(original);
        std::string text = original;
        EXPECT_FALSE(CommentText(text, true));
        EXPECT_EQ(text, original);
    }
}

// Commenting twice must not nest markers.
TEST(CommentText, SecondCommentChangesNothing) {
    std::string text = "ALTER PROCEDURE P \r\n AS\r\nBEGIN\r\n  SUSPEND;\r\nEND";
    ASSERT_TRUE(CommentText(text, true));
    const std::string once = text;
    EXPECT_FALSE(CommentText(text, true));
    EXPECT_EQ(text, once);
}

// Each text is commented, uncommented and commented again, with and without SUSPEND; both
// directions must reproduce the earlier text exactly.
TEST(UncommentText, RestoresWhatCommentTextChanged) {
    const std::string texts[] = {
        "ALTER PROCEDURE P (\r\n    A INTEGER)\r\nRETURNS ( \r\n    B VARCHAR(10))\r\n AS\r\n"
        "DECLARE VARIABLE BEGIN_DATE DATE;\r\nBEGIN\r\n  /* inner */ B = :A; -- note */\r\n  SUSPEND;\r\nEND",
        "ALTER TRIGGER T\r\nAS\r\n-- BEGIN here\r\nBEGIN\r\n"
        "  IF (NEW.ID IS NULL) THEN /* a */ NEW.ID = 1;\r\nEND",
        "ALTER PROCEDURE П_ТЕСТ \r\n AS\r\nbegin\r\n  /* комментарий */ exit;\r\nend",
        "BEGIN /**/ /*/ */*/ END",
        "BEGIN X",
    };
    for (const auto& original : texts) {
        for (const bool addSuspend : {true, false}) {
            SCOPED_TRACE(original);
            std::string text = original;
            ASSERT_TRUE(CommentText(text, addSuspend));
            const std::string commented = text;
            EXPECT_TRUE(UncommentText(text));
            EXPECT_EQ(text, original);
            EXPECT_TRUE(CommentText(text, addSuspend));
            EXPECT_EQ(text, commented);
        }
    }
}

// The /@@* and *@@/ forms that CommentText writes are turned back into ordinary comment signs.
TEST(UncommentText, NeutralisedCommentsComeBack) {
    std::string text = "BEGIN /* a */ END";
    ASSERT_TRUE(CommentText(text, false));
    EXPECT_NE(text.find("/@@* a *@@/"), std::string::npos);
    ASSERT_TRUE(UncommentText(text));
    EXPECT_EQ(text, "BEGIN /* a */ END");
}

TEST(UncommentText, WithoutMarkerNothingChanges) {
    const std::string original =
        "ALTER PROCEDURE P (B BLOB SUB_TYPE 1 SEGMENT SIZE 80)\r\n AS\r\nBEGIN\r\nEND";
    std::string text = original;
    EXPECT_FALSE(UncommentText(text));
    EXPECT_EQ(text, original);
}

// The lower-case marker makes the function return true, but since only the exact marker text is
// removed it stays; the neutralised comment is still restored.
TEST(UncommentText, MarkersAreRemovedOnlyAsWritten) {
    // The marker is recognised in any case, but only the exact texts are removed.
    std::string text = "BEGIN /*=== mvn_conv_comm  /@@* a *@@/ END";
    EXPECT_TRUE(UncommentText(text));
    EXPECT_EQ(text, "BEGIN /*=== mvn_conv_comm  /* a */ END");
}

// A BLOB SUB_TYPE 0, 1, 2 or BLR declaration preceded by a blank becomes SUB_TYPE TEXT. A segment
// size survives only for SUB_TYPE 1 with a size other than 80; other subtype numbers lose only the
// segment size.
TEST(BlobDeclarations, RewrittenToTextBlobs) {
    struct Case {
        std::string text;
        std::string expected;
    } cases[] = {
        {"B BLOB SUB_TYPE 0 SEGMENT SIZE 80", "B BLOB SUB_TYPE TEXT"},
        {"b blob sub_type blr segment size 1024", "b BLOB SUB_TYPE TEXT"},
        {"B BLOB SUB_TYPE 2 SEGMENT SIZE 1)", "B BLOB SUB_TYPE TEXT)"},
        {"B BLOB SUB_TYPE 1 SEGMENT SIZE 16384", "B BLOB SUB_TYPE TEXT SEGMENT SIZE 16384"},
        {"B BLOB SUB_TYPE 1 SEGMENT SIZE 100", "B BLOB SUB_TYPE TEXT SEGMENT SIZE 100"},
        {"B BLOB SUB_TYPE 1 SEGMENT SIZE 800", "B BLOB SUB_TYPE TEXT SEGMENT SIZE 800"},
        {"B BLOB SUB_TYPE 10 SEGMENT SIZE 80", "B BLOB SUB_TYPE 10"},
        {"A BLOB SUB_TYPE 1 SEGMENT SIZE 80,\r\n C BLOB SUB_TYPE 0 SEGMENT SIZE 1024)",
         "A BLOB SUB_TYPE TEXT,\r\n C BLOB SUB_TYPE TEXT)"},
        {"BLOB SUB_TYPE 1 SEGMENT SIZE 80", "BLOB SUB_TYPE 1 SEGMENT SIZE 80"},  // no blank before BLOB
        {"C VARCHAR(10) SEGMENT SIZE 80", "C VARCHAR(10) SEGMENT SIZE 80"},      // no BLOB at all
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = c.text;
        // The return value is true exactly when the text changed.
        EXPECT_EQ(kx::RewriteBlobDeclarations(text), c.expected != c.text);
        EXPECT_EQ(text, c.expected);
    }
}

// Local variables are rewritten; parameters keep their declarations, whatever the header holds.
TEST(BlobDeclarations, BothTextOperationsRewriteAfterTheHeader) {
    const std::string procedure =
        "ALTER PROCEDURE P (\r\n    B BLOB SUB_TYPE 0 SEGMENT SIZE 80 = 'AS',\r\n    C NUMERIC(5, 2))\r\n"
        "RETURNS (D BLOB SUB_TYPE 0)\r\n AS\r\nDECLARE VARIABLE V BLOB SUB_TYPE 0 SEGMENT SIZE 80;\r\nBEGIN\r\nEND";
    // The header is everything before the first DECLARE; the 'AS' default inside it must not be
    // taken for the start of the body.
    const std::string header = procedure.substr(0, procedure.find("DECLARE"));
    std::string text = procedure;
    ASSERT_TRUE(CommentText(text, true));
    EXPECT_TRUE(text.starts_with(header + "DECLARE VARIABLE V BLOB SUB_TYPE TEXT;")) << text;

    // A text as an earlier commenting pass left it, still holding the old blob declaration and the
    // SUSPEND placeholder.
    std::string commentedByOldVersion = header +
                                        "DECLARE VARIABLE V BLOB SUB_TYPE 0 SEGMENT SIZE 1024;\r\nBEGIN" +
                                        kOpen + "\r\n" + kClose + kSuspend + "END";
    ASSERT_TRUE(UncommentText(commentedByOldVersion));
    // Uncommenting removes the markers and the placeholder and rewrites the local blob declaration
    // as well.
    EXPECT_EQ(commentedByOldVersion, header + "DECLARE VARIABLE V BLOB SUB_TYPE TEXT;\r\nBEGIN\r\nEND");

    std::string trigger = "ALTER TRIGGER T\r\nAS\r\nDECLARE VARIABLE V BLOB SUB_TYPE 0;\r\nBEGIN\r\nEND";
    // Triggers get the same rewrite of local blob declarations.
    ASSERT_TRUE(CommentText(trigger, false));
    EXPECT_NE(trigger.find("V BLOB SUB_TYPE TEXT;"), std::string::npos) << trigger;
}

TEST(FoldCaseBytes, KeepsEveryBytePosition) {
    // Upper-casing keeps each character's byte length, so positions found in the folded text hold
    // in the original.
    EXPECT_EQ(kx::FoldCaseBytes("abc Ёж ґ ѐџ я"), "ABC ЁЖ Ґ ЀЏ Я");
    const std::string malformed("\xd1\xd1\x80\xd0", 4);
    // A malformed byte sequence keeps its length of four bytes.
    EXPECT_EQ(kx::FoldCaseBytes(malformed), std::string("\xd1\xd0\xa0\xd0", 4));
}

}  // namespace
