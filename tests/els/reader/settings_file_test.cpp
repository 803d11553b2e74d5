#include "print_helpers.h"

#include <reader/settings_file.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace els {
namespace {

QString writeText(const QString& path, const char* text) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    return path;
}

QString readText(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return QString::fromUtf8(f.readAll());
}

TEST(ViewerSettingsFile, NoFileGivesTheDefaults) {
    QTemporaryDir dir;
    const IniFile file = IniFile::read(dir.filePath("Talisk.ini"));
    EXPECT_FALSE(file.exists());
    const ViewerSettings s = readViewerSettings(file);
    EXPECT_EQ(s.screen, ScreenSettings{});
    EXPECT_EQ(s.screen.colors[0], rgbValue(0, 0, 255));
    EXPECT_EQ(s.screen.colors[11], rgbValue(128, 128, 192));
    EXPECT_EQ(s.screen.grid.hLin, 5);
    EXPECT_EQ(s.screen.grid.vLin, 0);
    EXPECT_EQ(s.screen.grid.hPix, 3);
    EXPECT_FALSE(s.screen.grid.hVisible);
    EXPECT_EQ(s.legend, LegendWindowState{});
}

TEST(ViewerSettingsFile, ReadRulesOfTheKeys) {
    QTemporaryDir dir;
    const QString path = writeText(dir.filePath("Talisk.ini"), "[viewer]\n"
                                                               "ColorG1=255\n"
                                                               "colorg12=\n"
                                                               "HVisible=2\n"
                                                               "VVisible=1\n"
                                                               "Time=1\n"
                                                               "HLin=-3\n"
                                                               "VLin=12\n"
                                                               "HPix=0\n"
                                                               "VPix=4\n"
                                                               "[LegendWindow]\n"
                                                               "Show=1\n"
                                                               "Top=1500\n"
                                                               "Height=2000\n"
                                                               "Left=300\n"
                                                               "Width=3000\n");
    const ViewerSettings s = readViewerSettings(IniFile::read(path));
    EXPECT_EQ(s.screen.colors[0], rgbValue(255, 0, 0));
    EXPECT_EQ(s.screen.colors[11], rgbValue(128, 128, 192)); // empty keeps the default
    EXPECT_FALSE(s.screen.grid.hVisible);                    // 2 is not 1
    EXPECT_TRUE(s.screen.grid.vVisible);
    EXPECT_TRUE(s.screen.grid.time);
    EXPECT_FALSE(s.screen.grid.value);
    EXPECT_EQ(s.screen.grid.hLin, 5);
    EXPECT_EQ(s.screen.grid.vLin, 12);
    EXPECT_EQ(s.screen.grid.hPix, 3);
    EXPECT_EQ(s.screen.grid.vPix, 4);
    EXPECT_EQ(s.legend, (LegendWindowState{true, 1500, 2000, 300, 3000}));
    EXPECT_TRUE(s.legend.hasPlace());
}

TEST(ViewerSettingsFile, WritesItsKeysAndKeepsEveryOtherLine) {
    QTemporaryDir dir;
    const QString path = writeText(dir.filePath("Talisk.ini"), "; written by hand\n"
                                                               "[Main]\n"
                                                               "Path=/opt/talisk/\n"
                                                               "[Viewer]\n"
                                                               "HLin=7\n"
                                                               "Extra=keep me\n"
                                                               "[Text1]\n"
                                                               "Text=Котёл № 1\n");
    ScreenSettings screen;
    screen.colors[2] = rgbValue(1, 2, 3);
    screen.grid.hVisible = true;
    screen.grid.hLin = 9;
    screen.grid.vLin = 0;
    ASSERT_EQ(writeScreenSettings(path, screen), "");
    ASSERT_EQ(writeLegendWindowState(path, {true, 10, 20, 30, 40}), "");

    const IniFile file = IniFile::read(path);
    EXPECT_EQ(file.value("Main", "Path"), "/opt/talisk/");
    EXPECT_EQ(file.value("Viewer", "Extra"), "keep me");
    EXPECT_EQ(file.value("Text1", "Text"), "Котёл № 1");
    EXPECT_EQ(file.value("Viewer", "HLin"), "9");
    EXPECT_EQ(file.value("Viewer", "ColorG3"), QString::number(0x030201));
    EXPECT_EQ(file.value("Viewer", "HVisible"), "1");
    EXPECT_EQ(file.value("Viewer", "VVisible"), "0");
    const ViewerSettings back = readViewerSettings(file);
    EXPECT_EQ(back.screen, screen);
    EXPECT_EQ(back.legend, (LegendWindowState{true, 10, 20, 30, 40}));
    // One key per name: the rewritten HLin stays in its place.
    EXPECT_EQ(readText(path).count("HLin="), 1);
    EXPECT_TRUE(readText(path).startsWith("; written by hand\n[Main]\n"));
}

TEST(ViewerSettingsFile, WritingCreatesTheFolderAndTheFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("config/talisk/Talisk.ini");
    ASSERT_EQ(writeLegendWindowState(path, {false, 0, 0, 0, 0}), "");
    EXPECT_EQ(readText(path), "[LegendWindow]\nShow=0\nTop=0\nHeight=0\nLeft=0\nWidth=0\n");
}

} // namespace
} // namespace els
