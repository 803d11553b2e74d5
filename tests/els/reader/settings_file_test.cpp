/*
 * Checks how settings travel between Talisk.ini and memory, using real files in temporary folders.
 * IniFile::read parses the text and readViewerSettings turns it into ViewerSettings, filling gaps
 * with defaults, so a missing, refused or garbled file still gives usable settings. The write
 * functions take a path rather than an IniFile and return an empty string on success or else an
 * error text, so a test has to read the file again to see what was saved.
 */
#include "print_helpers.h"

#include <reader/settings_file.h>
#include <tmpfs_mount.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

namespace els {
namespace {

// Truncates the file, writes text up to its terminating null and hands the path back, so a call
// can initialise the path variable. The QFile destructor flushes and closes, so a reader that
// follows sees the whole text.
QString writeText(const QString& path, const char* text) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    return path;
}

// Bypasses IniFile, so tests can check comments, line order and repeated keys, which a lookup by
// key would hide.
QString readText(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return QString::fromUtf8(f.readAll());
}

// The literal numbers are needed beside the comparison with ScreenSettings{}, which alone would
// still pass if a default in the structure itself changed.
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

// Section and key names match without regard to case, so [viewer] and colorg12 are found. Grid
// numbers outside their range give way to the default: HLin=-3 becomes 5 and HPix=0 becomes 3,
// while VLin=12 is kept.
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
    // Red is the low byte of a stored colour, so decimal 255 is pure red; read the other way round
    // it would be blue.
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

// Saving edits the existing text instead of replacing it. Two writers run in turn on one path, so
// the second must also leave the section of the first intact, and the unknown key Extra has to
// outlive both.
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
    // Red goes into the lowest byte: 1 + 2 * 256 + 3 * 65536 = 197121, which is 0x030201 and is
    // stored in decimal. The key is ColorG3 because keys count from one and colors[2] from zero.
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

// Neither config nor config/talisk exists beforehand, so the writer has to make both levels. Zeros
// and false are written out as well, and the exact text fixes the order of the keys.
TEST(ViewerSettingsFile, WritingCreatesTheFolderAndTheFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("config/talisk/Talisk.ini");
    ASSERT_EQ(writeLegendWindowState(path, {false, 0, 0, 0, 0}), "");
    EXPECT_EQ(readText(path), "[LegendWindow]\nShow=0\nTop=0\nHeight=0\nLeft=0\nWidth=0\n");
}

// What stands under the settings file's name but is no settings file: read at once as
// absent (the defaults, the default title), with the reason; a change of keys is refused
// with the same reason instead of writing through the name.
TEST(ViewerSettingsFile, NoRegularFileOfSaneSizeReadsAsTheDefaults) {
    // Each case puts a different object under the file's name and gives a piece of the expected
    // reason. make returns void because a failing ASSERT leaves the enclosing function by a bare
    // return, which here ends the lambda and not the test.
    const struct {
        const char* name;
        std::function<void(const QString&)> make;
        const char* reason;
    } cases[] = {
        {"FIFO", [](const QString& p) { ASSERT_EQ(::mkfifo(QFile::encodeName(p), 0600), 0); },
         "не обычный файл"},
        {"link to /dev/zero", [](const QString& p) { ASSERT_TRUE(QFile::link("/dev/zero", p)); },
         "не обычный файл"},
        {"folder", [](const QString& p) { ASSERT_TRUE(QDir().mkdir(p)); }, "не обычный файл"},
        {"larger than any settings file",
         [](const QString& p) {
             // Valid keys come first, so a reader that took just the beginning of an oversized
             // file would find this title, and the check for the default title below would fail.
             QFile f(p);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("[Text1]\nText=Котел\nVisible=1\n");
             ASSERT_TRUE(f.resize(kMaxSettingsFileSize + 1)); // sparse: costs no disk
         },
         "больше 4 МБ"},
    };
    for (const auto& c : cases) {
        // A new folder for each case, because mkfifo, link and mkdir fail on a name that is taken.
        QTemporaryDir dir;
        const QString path = dir.filePath("Talisk.ini");
        c.make(path);
        QString error;
        // Opening a FIFO for reading normally blocks until a writer appears, and /dev/zero has no
        // end, so the kind of object must be checked before its content is read or the test hangs
        // here.
        const IniFile file = IniFile::read(path, &error);
        EXPECT_FALSE(file.exists()) << c.name;
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.reason)))
            << c.name << ": " << qPrintable(error);
        EXPECT_TRUE(error.contains(path)) << c.name;
        const ViewerSettings s = readViewerSettings(file);
        EXPECT_EQ(s.printer.title.text, "Заголовок графика") << c.name;
        EXPECT_EQ(s.screen, ScreenSettings{}) << c.name;
        EXPECT_FALSE(writeScreenSettings(path, s.screen).isEmpty()) << c.name;
    }
}

// Within the size, a file is read whole, a long title included.
TEST(ViewerSettingsFile, AHundredThousandCharacterTitleIsRead) {
    QTemporaryDir dir;
    // 100000 characters of two bytes make about 200 kB, well below the 4 MB limit, so no fixed
    // line length may cut the value.
    const QString title(100000, QChar(0x0416)); // "Ж", two bytes each
    QFile f(dir.filePath("Talisk.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Text1]\nVisible=1\nText=" + title.toUtf8() + "\n");
    f.close();
    QString error;
    const ViewerSettings s = readViewerSettings(IniFile::read(f.fileName(), &error));
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(s.printer.title.text, title);
}

// Both pages share the defaults checked in the loop; pix differs, 3 against 1, and is checked
// apart. The visible default title belongs to a missing file: once a file exists, an absent title
// reads as empty and hidden.
TEST(PageSettingsFile, AFreshInstallationPrintsTheDefaultTitle) {
    QTemporaryDir dir;
    const ViewerSettings s = readViewerSettings(IniFile::read(dir.filePath("Talisk.ini")));
    for (const PageSettings* page : {&s.printer, &s.copy}) {
        EXPECT_EQ(page->title.text, "Заголовок графика");
        EXPECT_TRUE(page->title.visible);
        EXPECT_EQ(page->title.alignment, kAlignCentre);
        EXPECT_TRUE(page->title.font.name.isEmpty()); // the device's own font
        EXPECT_FALSE(page->caption.visible);
        EXPECT_EQ(page->colors, defaultPalette());
        EXPECT_FALSE(page->grid.hVisible);
        EXPECT_FALSE(page->grid.vVisible);
        EXPECT_EQ(page->grid.hLin, 5);
        EXPECT_EQ(page->grid.vLin, 0);
        EXPECT_EQ(page->grid.hPix, 5);
        EXPECT_EQ(page->grid.vPix, 5);
    }
    EXPECT_EQ(s.printer.pix, 3);
    EXPECT_EQ(s.copy.pix, 1);
    EXPECT_EQ(s.copyTarget, CopyTarget{});
}

// Malformed lines must be passed over without an effect on the settings: lone equals signs, broken
// brackets, a key without a value, then binary bytes.
TEST(PageSettingsFile, GarbageAndEmptySectionsGiveTheDefaults) {
    QTemporaryDir dir;
    QFile f(dir.filePath("Talisk.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QByteArray junk;
    // 7919 mod 256 is 239, an odd number, so the products run through all 256 byte values before
    // repeating: 0, 239, 222 and so on, zero bytes and line ends included. 4096 rounds give each
    // value 16 times, the same on every run.
    for (int i = 0; i < 4096; ++i)
        junk.append(char((i * 7919) % 256));
    f.write("[Printer]\n[Text1]\n[Copy]\n=\n==\n[\n]\nPix\n");
    f.write(junk);
    f.close();
    const ViewerSettings s = readViewerSettings(IniFile::read(f.fileName()));
    // The file exists: the titles are as written (none), everything else the defaults.
    EXPECT_TRUE(s.printer.title.text.isEmpty());
    EXPECT_FALSE(s.printer.title.visible);
    EXPECT_EQ(s.printer.pix, 3);
    EXPECT_EQ(s.printer.grid, PageSettings{}.grid);
    EXPECT_EQ(s.copy.colors, defaultPalette());
    EXPECT_EQ(s.screen, ScreenSettings{});
}

TEST(PageSettingsFile, ValuesOutOfRangeOrUnreadableTakeTheDefaults) {
    // Fields are compared as text so that numbers, flags and sizes share one table. Limits are met
    // from both sides: HLin=15 stays, 16 gives 5. FontColor=16777216 is 0x1000000, one above the
    // largest 24-bit colour, and gives 0. Flags differ by place: HVisible=2 reads as off, but
    // Visible=2 of a text block and Bold=7 read as on. A title turns alignment 0 into 2, while the
    // legend keeps 0. Sizes take a comma or a point. The fallback 16711680 is 0xFF0000, blue in
    // this byte order.
    const struct {
        const char* section;
        const char* key;
        const char* value;
        std::function<QString(const ViewerSettings&)> read;
        const char* expected;
    } cases[] = {
        {"Printer", "Pix", "5", [](auto& s) { return QString::number(s.printer.pix); }, "5"},
        {"Printer", "Pix", "4", [](auto& s) { return QString::number(s.printer.pix); }, "3"},
        {"Printer", "Pix", "99999999999999999999999",
         [](auto& s) { return QString::number(s.printer.pix); }, "3"},
        {"Copy", "Pix", "-1", [](auto& s) { return QString::number(s.copy.pix); }, "1"},
        {"Printer", "HLin", "16", [](auto& s) { return QString::number(s.printer.grid.hLin); },
         "5"},
        {"Printer", "HLin", "15", [](auto& s) { return QString::number(s.printer.grid.hLin); },
         "15"},
        {"Printer", "VLin", "3", [](auto& s) { return QString::number(s.printer.grid.vLin); }, "0"},
        {"Copy", "VLin", "15", [](auto& s) { return QString::number(s.copy.grid.vLin); }, "15"},
        {"Viewer", "VLin", "9", [](auto& s) { return QString::number(s.screen.grid.vLin); }, "0"},
        {"Copy", "HPix", "2", [](auto& s) { return QString::number(s.copy.grid.hPix); }, "5"},
        {"Copy", "VPix", "10", [](auto& s) { return QString::number(s.copy.grid.vPix); }, "10"},
        {"Viewer", "HPix", "6", [](auto& s) { return QString::number(s.screen.grid.hPix); }, "3"},
        {"Printer", "HVisible", "2",
         [](auto& s) { return QString::number(s.printer.grid.hVisible); }, "0"},
        {"Text2", "Visible", "2",
         [](auto& s) { return QString::number(s.printer.caption.visible); }, "1"},
        {"Text1", "Alignment", "0",
         [](auto& s) { return QString::number(s.printer.title.alignment); }, "2"},
        {"Copy1", "Alignment", "7", [](auto& s) { return QString::number(s.copy.title.alignment); },
         "2"},
        {"Copy2", "Alignment", "3",
         [](auto& s) { return QString::number(s.copy.caption.alignment); }, "3"},
        {"Legend", "Alignment", "0",
         [](auto& s) { return QString::number(s.printLegend.alignment); }, "0"},
        {"Legend", "Alignment", "1210",
         [](auto& s) { return QString::number(s.printLegend.alignment); }, "1210"},
        {"Printer", "Size", "8,25", [](auto& s) { return fontSizeText(s.printer.font.size); },
         "8.25"},
        {"Printer", "Size", "8.25", [](auto& s) { return fontSizeText(s.printer.font.size); },
         "8.25"},
        {"Printer", "Size", "1e300", [](auto& s) { return fontSizeText(s.printer.font.size); },
         "0"},
        {"Text1", "Size", "большой",
         [](auto& s) { return fontSizeText(s.printer.title.font.size); }, "0"},
        {"Printer", "FontColor", "-1",
         [](auto& s) { return QString::number(s.printer.font.color); }, "0"},
        {"Printer", "FontColor", "16777216",
         [](auto& s) { return QString::number(s.printer.font.color); }, "0"},
        {"Copy", "Bold", "7", [](auto& s) { return QString::number(s.copy.font.bold); }, "1"},
        {"Printer", "ColorP1", "зеленый",
         [](auto& s) { return QString::number(s.printer.colors[0]); }, "16711680"},
        {"Printer", "ColorP1", "255", [](auto& s) { return QString::number(s.printer.colors[0]); },
         "255"},
        {"Copy", "Width", "99999999", [](auto& s) { return QString::number(s.copyTarget.width); },
         "0"},
        {"Copy", "Width", "800", [](auto& s) { return QString::number(s.copyTarget.width); },
         "800"},
        {"Copy", "Dest", "5", [](auto& s) { return QString::number(s.copyTarget.dest); }, "0"},
        {"Copy", "Dest", "1", [](auto& s) { return QString::number(s.copyTarget.dest); }, "1"},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        // Opening for writing truncates, so each row replaces the file of the row before. The
        // three-argument arg() fills its placeholders in one pass, so a percent sign in a value is
        // not expanded again. The temporary behind constData() lives until the whole statement
        // ends, after writeText has used it.
        const QString path = writeText(dir.filePath("Talisk.ini"),
                                       QStringLiteral("[%1]\n%2=%3\n")
                                           .arg(c.section, c.key, QString::fromUtf8(c.value))
                                           .toUtf8()
                                           .constData());
        EXPECT_EQ(c.read(readViewerSettings(IniFile::read(path))), c.expected)
            << c.section << "/" << c.key << "=" << c.value;
    }
}

TEST(PageSettingsFile, SavesWriteEverySectionAndReadBack) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Talisk.ini");
    ViewerSettings s;
    s.printer.colors[4] = rgbValue(1, 2, 3);
    s.printer.pix = 5;
    s.printer.grid = {true, 7, 4, true, true, 12, 9, true};
    // 8.25 is 33/4 and exact in binary, so the font can be compared with == after its trip through
    // text.
    s.printer.font = {"DejaVu Serif", 8.25F, true, false, true, false, rgbValue(0, 0, 128)};
    s.printer.title = {"Котел № 1 %d1", true, kAlignRight, s.printer.font};
    s.printer.caption = {"Подпись", false, kAlignLeft, {}};
    s.printLegend = {QString(), true, 1210, {"DejaVu Sans", 9, false, true, false, true, 5}};
    ASSERT_EQ(writePrinterSettings(path, s.printer, s.printLegend), "");
    PageSettings copy;
    copy.pix = 1;
    copy.title = {"Копия", false, kAlignLeft, {}};
    // Width and height are passed as texts and lose their surrounding blanks before they are
    // stored: " 1024 " becomes 1024 and reads back as a number.
    ASSERT_EQ(writeCopySettings(path, copy, " 1024 ", "768", CopyTarget::Clipboard), "");

    const IniFile file = IniFile::read(path);
    EXPECT_EQ(file.value("Printer", "Size"), "8.25");
    EXPECT_EQ(file.value("Copy", "Width"), "1024");
    EXPECT_EQ(file.value("Legend", "Alignment"), "1210");
    const ViewerSettings back = readViewerSettings(file);
    EXPECT_EQ(back.printer.colors, s.printer.colors);
    EXPECT_EQ(back.printer.pix, 5);
    EXPECT_EQ(back.printer.grid, s.printer.grid);
    EXPECT_EQ(back.printer.font, s.printer.font);
    EXPECT_EQ(back.printer.title, s.printer.title);
    EXPECT_EQ(back.printer.caption, s.printer.caption);
    // The legend is compared field by field, leaving out its text, which was passed as a null
    // string.
    EXPECT_EQ(back.printLegend.visible, true);
    EXPECT_EQ(back.printLegend.alignment, 1210);
    EXPECT_EQ(back.printLegend.font, s.printLegend.font);
    EXPECT_EQ(back.copy.title, copy.title);
    EXPECT_EQ(back.copyTarget, (CopyTarget{1024, 768, CopyTarget::Clipboard}));
    // The printer section's keys in the order the dialog saves them.
    const QString text = readText(path);
    // Positions in the raw text show the order; lookups by key would give the same answers in
    // whatever order the lines stood.
    EXPECT_LT(text.indexOf("ColorP12="), text.indexOf("Pix="));
    EXPECT_LT(text.indexOf("Pix="), text.indexOf("VVisible="));
    EXPECT_LT(text.indexOf("[Text1]"), text.indexOf("[Text2]"));
    EXPECT_LT(text.indexOf("[Text2]"), text.indexOf("[Legend]"));
}

// The first save has to come while the folder is still writable, as it makes the file that must
// survive. Where the folder cannot be set up or locked, the test is skipped.
TEST(PageSettingsFile, AFailedWriteLeavesTheOldFile) {
    talisk::test::ReadOnlyPlace place;
    if (!place.usable())
        GTEST_SKIP() << place.skipReason();
    const QString path = QString::fromStdString(place.filePath("Talisk.ini"));
    ASSERT_EQ(writeLegendWindowState(path, {true, 1, 2, 3, 4}), "");
    const QString before = readText(path);
    if (!place.makeReadOnly())
        GTEST_SKIP() << place.skipReason();
    EXPECT_NE(writePrinterSettings(path, PageSettings{}, TextBlockSpec{}), "");
    EXPECT_EQ(readText(path), before);
    // Nothing may be left beside the old file, such as a half-written temporary one.
    EXPECT_EQ(QDir(QString::fromStdString(place.path())).entryList(QDir::Files),
              QStringList{"Talisk.ini"});
}

TEST(PageSettingsFile, AFullDiskLeavesTheOldFile) {
    talisk::test::TmpfsMount disk(64 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << disk.skipReason();
    const QString path = QString::fromStdString(disk.filePath("Talisk.ini"));
    ASSERT_EQ(writeLegendWindowState(path, {true, 1, 2, 3, 4}), "");
    const QString before = readText(path);
    // Fill the disk, then try to save a title that no longer fits.
    {
        QFile filler(QString::fromStdString(disk.filePath("filler")));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        // QFile buffers small writes, so write() can succeed with no room left; flush() passes the
        // block to the system and reports the failure that ends the loop. The enclosing braces
        // close the filler before the save is tried.
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }
    PageSettings page;
    // 20000 two-byte characters need about 40 kB, which the filled 64 kB disk cannot hold, so the
    // save must run out of room.
    page.title.text = QString(20000, QChar(u'Ж'));
    EXPECT_NE(writePrinterSettings(path, page, TextBlockSpec{}), "");
    EXPECT_EQ(readText(path), before);
}

} // namespace
} // namespace els
