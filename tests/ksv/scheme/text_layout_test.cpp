#include <scheme/text_layout.h>

#include <gtest/gtest.h>

namespace ksv::scheme {
namespace {

// Every character 7 pixels wide, every line 13 high.
const FixedTextMeasurer kMeasurer(7, 13);

std::vector<BoxLine> Layout(const QString& text, int width, int alignment = 0) {
    return LayoutTextInBox(text, 100, 50, width, alignment, kMeasurer);
}

QStringList Texts(const std::vector<BoxLine>& lines) {
    QStringList texts;
    for (const BoxLine& line : lines) {
        texts.append(line.text);
    }
    return texts;
}

TEST(DrawTextInBox, TwoLinesCentredOneLineApart) {
    const std::vector<BoxLine> lines = Layout(QStringLiteral("Line one\r\nLine two"), 100, 2);
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(lines[0], (BoxLine{QStringLiteral("Line one"), 100 + (100 - 56) / 2, 50}));
    EXPECT_EQ(lines[1], (BoxLine{QStringLiteral("Line two"), 100 + (100 - 56) / 2, 63}));
}

TEST(DrawTextInBox, RightAlignmentEndsEachLineAtTheRightEdge) {
    const std::vector<BoxLine> lines = Layout(QStringLiteral("ab\r\nabcd"), 70, 1);
    EXPECT_EQ(lines[0].x, 100 + 70 - 14);
    EXPECT_EQ(lines[1].x, 100 + 70 - 28);
}

struct BreakCase {
    const char* name;
    const char* text;
    int width;
    QStringList lines;
};

void PrintTo(const BreakCase& c, std::ostream* out) {
    *out << c.name;
}

class LineBreaks : public ::testing::TestWithParam<BreakCase> {};

TEST_P(LineBreaks, CutsAsTheOperatorExpects) {
    const BreakCase& c = GetParam();
    EXPECT_EQ(Texts(Layout(QString::fromUtf8(c.text), c.width)), c.lines) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, LineBreaks,
    ::testing::Values(
        // After the last blank whose head fits (7 x 8 = 56 pixels: "aaa bbb" fits).
        BreakCase{"blank", "aaa bbb ccc", 56, {"aaa bbb", "ccc"}},
        // "." and "," break too and stay at the end of their line.
        BreakCase{"point", "one,two.three", 56, {"one,two.", "three"}},
        BreakCase{"comma", "one,two.three", 35, {"one,", "two.", "three"}},
        // A word wider than the box is not broken and overflows.
        BreakCase{"long word", "abcdefghijklmnop", 30, {"abcdefghijklmnop"}},
        // No head fits: the text before the first blank is a line of its own.
        BreakCase{"first blank", "abcdefghij klm", 30, {"abcdefghij", "klm"}},
        // Lines cut at CR LF are not wrapped; empty lines stay, trailing ones go.
        BreakCase{"crlf not wrapped", "aaa bbb ccc\r\nd", 21, {"aaa bbb ccc", "d"}},
        BreakCase{"empty line", "abc\r\n\r\ndef", 100, {"abc", "", "def"}},
        BreakCase{"trailing breaks", "abc  \r\n\r\n\r\n", 100, {"abc"}},
        BreakCase{"leading break", "\r\nabc", 100, {"", "abc"}},
        // Blanks around lines are trimmed; bare LF line ends break like CR LF.
        BreakCase{"trim", "  abc  \r\n  d ", 100, {"abc", "d"}},
        BreakCase{"lf", "abc\ndef", 100, {"abc", "def"}}, BreakCase{"blank text", "   ", 100, {}}));

TEST(DrawTextInBox, LinesAreOneHeightApartFromTheFirst) {
    const std::vector<BoxLine> lines = Layout(QStringLiteral("aaa bbb ccc ddd"), 28);
    ASSERT_EQ(lines.size(), 4U);
    for (std::size_t k = 0; k < lines.size(); ++k) {
        EXPECT_EQ(lines[k].y, 50 + static_cast<int>(k) * 13);
    }
}

} // namespace
} // namespace ksv::scheme
