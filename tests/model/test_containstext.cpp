/*
 * Checks ContainsText, a substring test that folds case for ASCII letters only. The cases cover
 * whole and too-long terms, empty inputs, blanks inside the term, a cut-off word, and accented
 * letters that must not fold.
 */
#include "model/vardrive.h"

#include <gtest/gtest.h>

namespace {
struct ContainsCase {
    const char *sub;
    const char *text;
    bool found;
};

TEST(ContainsText, LetterCaseAndEdges) {
    const ContainsCase cases[] = {
        {"motor", "A005 Motor Rated Current", true},
        {"MOTOR", "rated motor", true},
        {"a105", "A105 Something", true},
        {"abc", "abc", true},   // the whole text
        {"abcd", "abc", false}, // longer than the text
        {"", "x", true},        // empty occurs in every non-empty text
        {"", "", false},
        {"x", "", false},
        {"motor ", "Rated Motor", false}, // the blank belongs to the term
        {"r c", "Motor Current", true},
        {"limit", "Frequency Lower Limi", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ContainsText(QString::fromUtf8(c.sub), QString::fromUtf8(c.text)), c.found)
            << c.sub << " in " << c.text;
}

// U+00E9 and U+00C9 are the small and capital e with acute accent; they do not match each other,
// while the exact small letter still does.
TEST(ContainsText, OnlyAsciiLettersFold) {
    EXPECT_FALSE(ContainsText(QStringLiteral("\u00e9"), QStringLiteral("\u00c9")));
    EXPECT_TRUE(ContainsText(QStringLiteral("\u00e9"), QStringLiteral("x\u00e9")));
}
} // namespace
