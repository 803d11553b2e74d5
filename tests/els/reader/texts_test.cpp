/*
 * Checks the text rules of the reader with fixed inputs and expected results: numbers to text,
 * file names to dates, a folder to its project file and a list of chosen paths to an opening mode.
 * The tests share no state. The project file test touches the disk, inside a temporary folder; the
 * paths given to classifyOpenChoice are plain strings.
 */
#include "print_helpers.h"

#include <reader/protocol_name.h>
#include <reader/value_text.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace els {
namespace {

TEST(FormatValue, ZeroPointHashPattern) {
    const struct {
        double value;
        const char* text;
    } cases[] = {{25.0, "25."},     {1.23456, "1.235"},  {1.2344, "1.234"}, {12.5, "12.5"},
                 {-0.5, "-0.5"},    {0.0, "0."},         {-0.0001, "0."},   {1000000.0, "1000000."},
                 {0.0005, "0.001"}, {-273.15, "-273.15"}};
    // The table pins the edge cases: a whole number keeps its point, 0.0005 rounds up to 0.001,
    // and -0.0001 rounds to zero and loses its sign.
    for (const auto& c : cases)
        EXPECT_EQ(formatValue(c.value), QString::fromLatin1(c.text)) << c.value;
    // Values as the protocol keeps them: single precision.
    EXPECT_EQ(formatValue(double(1.23456F)), "1.235");
    EXPECT_EQ(formatValue(double(1.2344F)), "1.234");
}

TEST(GridValueText, CutToThePrecisionOfTheLimits) {
    // The limit with more decimals sets the precision: "10.25" allows two, so 12.3456 is rounded
    // to 12.346 and then cut to 12.34.
    EXPECT_EQ(gridValueText(12.3456, "20.5", "10.25"), "12.34");
    EXPECT_EQ(gridValueText(12.9999, "20.", "10."), "13."); // rounded to 3 decimals first
    EXPECT_EQ(gridValueText(12.75, "20.", "10."), "12.");   // cut, not rounded
    // Three decimals are allowed here by "-2.125", but missing digits are not filled with zeros.
    EXPECT_EQ(gridValueText(-1.5, "1.5", "-2.125"), "-1.5");
}

TEST(ProtocolDate, EightDigitsAndTheExtension) {
    EXPECT_EQ(protocolDate("02142009.ksl"), QDate(2009, 2, 14));
    EXPECT_EQ(protocolDate("12312024.KSL"), QDate(2024, 12, 31));
    EXPECT_EQ(protocolDate("02142009.Ksl"), QDate(2009, 2, 14));
    EXPECT_FALSE(protocolDate("02302009.ksl")); // 30 February
    EXPECT_FALSE(protocolDate("14022009.ksl")); // day first: month 14
    EXPECT_FALSE(protocolDate("2142009.ksl"));
    EXPECT_FALSE(protocolDate("0214200a.ksl"));
    EXPECT_FALSE(protocolDate("02142009.ksv"));
    EXPECT_EQ(dateText(QDate(2009, 2, 14)), "14.02.2009");
}

TEST(ProjectFileOf, TheFolderPlusKsvInAnyCase) {
    QTemporaryDir dir;
    const QString folder = dir.filePath("Boiler");
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_EQ(projectFileOf(folder), "");
    QFile project(dir.filePath("Boiler.KSV"));
    ASSERT_TRUE(project.open(QIODevice::WriteOnly));
    project.close();
    EXPECT_EQ(projectFileOf(folder), dir.filePath("Boiler.KSV"));
    // With a trailing slash nothing is found, although the project file now exists beside the
    // folder.
    EXPECT_EQ(projectFileOf(folder + "/"), "");
}

TEST(OpenChoice, OneFileOpensSeveralMergeInTheOrderOfTheirDays) {
    EXPECT_EQ(classifyOpenChoice({}).kind, OpenChoice::Kind::None);

    // A single path is passed on as it is, even when its name holds no date.
    const auto single = classifyOpenChoice({"/p/notes.db"});
    EXPECT_EQ(single.kind, OpenChoice::Kind::Single);
    EXPECT_EQ(single.paths, QStringList{"/p/notes.db"});

    // The order is by day, not by text: 12312008 is the last name alphabetically but the earliest
    // date, so it comes first. Upper-case extensions survive in the result.
    const auto merge = classifyOpenChoice(
        {"/p/Boiler/02152009.KSL", "/p/Boiler/12312008.ksl", "/p/Boiler/02142009.ksl"});
    EXPECT_EQ(merge.kind, OpenChoice::Kind::Merge);
    EXPECT_EQ(merge.folder, "/p/Boiler");
    EXPECT_EQ(merge.paths, (QStringList{"/p/Boiler/12312008.ksl", "/p/Boiler/02142009.ksl",
                                        "/p/Boiler/02152009.KSL"}));

    const auto notDates = classifyOpenChoice({"/p/02142009.ksl", "/p/copy.ksl"});
    EXPECT_EQ(notDates.kind, OpenChoice::Kind::Invalid);
    EXPECT_TRUE(notDates.error.contains("copy.ksl")) << notDates.error.toStdString();

    // Both names are good dates, so the differing folders alone make this choice invalid.
    const auto twoFolders = classifyOpenChoice({"/p/02142009.ksl", "/q/02152009.ksl"});
    EXPECT_EQ(twoFolders.kind, OpenChoice::Kind::Invalid);
}

} // namespace
} // namespace els
