// els --graph, the batch report, run as cron would run it: the program itself on protocol
// files written by the process manager's protocol writer, without a display. The pictures
// are read pixel by pixel, the PDF through pdftoppm; with TALISK_SCREENSHOT_DIR set they
// are also kept there.
#include "els_raw_run.h"

#include <protocol_fixture.h>
#include <tmpfs_mount.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

namespace {

// The status stays -1 for a run that did not exit normally, so a crash can't be taken for the exit
// codes 0, 1 or 2 that the tests expect.
struct Outcome {
    int status = -1;
    QString errors;
};

// The two protocols are written once and shared by the whole suite, so a test must not change
// them; one that needs a damaged protocol works on a copy. Settings, pictures and temporary files
// go into `home`, which is new for each test.
class BatchGraphTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = new QTemporaryDir;
        talisk::test::ProtocolFixture plant(folder->path(),
                                            QDateTime(QDate(2009, 2, 14), QTime(10, 0)));
        plant.addReference("Температура");
        plant.addReference("Давление");
        plant.start();
        // Both references change at each step, so their curves have slopes to draw. Reference 1
        // cycles through 20 to 26 and reference 2 through 5 to 7: at i = 8 they log 21 and 7.
        for (int i = 0; i < 30; ++i) {
            plant.advance(60);
            plant.value(1, 20.0F + float(i % 7));
            plant.value(2, 5.0F + float(i % 3));
        }
        plant.stop();
        // The path is taken before the clock is set to the next day, because the same call
        // supplies `second` afterwards.
        first = plant.protocolPath();
        plant.setTime(QDateTime(QDate(2009, 2, 15), QTime(8, 0)));
        plant.start();
        // The second day logs reference 1 alone, so the red of reference 2 can come only from the
        // first day.
        plant.value(1, 30.0F);
        plant.advance(600);
        plant.value(1, 22.0F);
        plant.stop();
        second = plant.protocolPath();
    }
    static void TearDownTestSuite() {
        delete folder;
        folder = nullptr;
    }

    // Runs the program to its end and returns its exit code and stderr; `--graph` is put in front,
    // so callers pass only what follows it. The display variables are removed so that a
    // developer's desktop gives no help that cron would lack. XDG_CONFIG_HOME leads to the folder
    // that writeSettings() fills.
    Outcome els(const QStringList& arguments) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("QT_QPA_PLATFORM");
        env.insert("XDG_CONFIG_HOME", home.filePath("config"));
        env.insert("TMPDIR", home.path());
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(ELS_BINARY), QStringList{"--graph"} + arguments);
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function
        // returning Outcome can't do.
        EXPECT_TRUE(p.waitForFinished(60000));
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromLocal8Bit(p.readAllStandardError())};
    }

    // Opening with WriteOnly truncates, so each call replaces the whole settings file and no key
    // of an earlier call survives. The file is closed on return, so a run started afterwards reads
    // all of it. A failed ASSERT here ends this function only, not the calling test.
    void writeSettings(const char* text) {
        QDir().mkpath(home.filePath("config/talisk"));
        QFile f(home.filePath("config/talisk/Talisk.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    static QTemporaryDir* folder;
    static QString first;
    static QString second;
    QTemporaryDir home;
};

QTemporaryDir* BatchGraphTest::folder = nullptr;
QString BatchGraphTest::first;
QString BatchGraphTest::second;

// Counts exact matches only; blended pixels at the edges of a line are left out, which is why
// callers ask for a minimum and not a precise number. A null picture has no rows and gives 0.
int count(const QImage& image, const QColor& colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y) == colour ? 1 : 0;
    return n;
}

// Does nothing while the variable is unset or empty. The result of save() is not checked, so
// keeping a picture can't change the outcome of a test.
void keep(const QImage& image, const QString& name) {
    const QString folder = qEnvironmentVariable("TALISK_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        image.save(QDir(folder).filePath(name));
}

const QColor kBlue(0, 0, 255); // reference 1
const QColor kRed(255, 0, 0);  // reference 2

TEST_F(BatchGraphTest, PictureOfTheDayWithTheCopySettings) {
    writeSettings("[Copy]\nValue=1\nHVisible=1\nVVisible=1\nTime=1\n"
                  "[Copy1]\nText=Котел %d1\nVisible=1\nAlignment=1\n");
    // The spaces and Cyrillic letters check that such a name passes through the command line to
    // the file whole.
    const QString out = home.filePath("отчет за день.png");
    const Outcome run = els({out, "--size", "900x500", first});
    ASSERT_EQ(run.status, 0) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.isEmpty());
    const QImage picture(out, "PNG");
    ASSERT_EQ(picture.size(), QSize(900, 500));
    EXPECT_GT(count(picture, kBlue), 100);
    EXPECT_GT(count(picture, kRed), 100);
    keep(picture, "batch_graph.png");

    // Without --size: 640 x 480, or the copy dialog's size; a bitmap for .bmp.
    const QString bmp = home.filePath("day.bmp");
    // The settings written above have no Width or Height, so the built-in size applies here. The
    // next settings hold nothing but those two keys, and the same file is then written again at
    // the new size.
    ASSERT_EQ(els({bmp, first}).status, 0);
    EXPECT_EQ(QImage(bmp, "BMP").size(), QSize(640, 480));
    writeSettings("[Copy]\nWidth=1024\nHeight=768\n");
    ASSERT_EQ(els({bmp, first}).status, 0);
    EXPECT_EQ(QImage(bmp, "BMP").size(), QSize(1024, 768));
}

TEST_F(BatchGraphTest, SelectAndMergeAsTheWindowDoes) {
    const QString out = home.filePath("select.png");
    ASSERT_EQ(els({out, first, "--select", "Reference = 2"}).status, 0);
    const QImage onlyTwo(out, "PNG");
    // A picture that failed to load would also have no blue pixels; the count of red ones below
    // rules that out.
    EXPECT_EQ(count(onlyTwo, kBlue), 0);
    EXPECT_GT(count(onlyTwo, kRed), 100);

    const Outcome merged = els({out, first, second});
    ASSERT_EQ(merged.status, 0) << merged.errors.toStdString();
    keep(QImage(out, "PNG"), "batch_merged.png");
}

TEST_F(BatchGraphTest, PdfWithThePrinterSettingsLooksRightWhenRendered) {
    writeSettings("[Printer]\nHVisible=1\nValue=1\nVVisible=1\nTime=1\nPix=3\n"
                  "[Text1]\nText=Протокол %d1 %t1 - %d2 %t2\nVisible=1\nAlignment=2\n"
                  "[Text2]\nText=Подпись под графиком\nVisible=1\nAlignment=3\n");
    const QString pdf = home.filePath("отчет.pdf");
    const Outcome run = els({pdf, first});
    ASSERT_EQ(run.status, 0) << run.errors.toStdString();
    QProcess render;
    // At 60 dots per inch an A4 sheet across is about 702 x 496 pixels, a ratio of 1.415 against
    // 1.414, so rounding to whole pixels stays well inside the tolerance of 0.01. With -singlefile
    // the output is page.png, without a page number in its name.
    render.start(QStringLiteral(PDFTOPPM_PROGRAM),
                 {"-r", "60", "-png", "-singlefile", pdf, home.filePath("page")});
    ASSERT_TRUE(render.waitForFinished(60000));
    ASSERT_EQ(render.exitCode(), 0) << render.readAllStandardError().toStdString();
    const QImage page(home.filePath("page.png"), "PNG");
    ASSERT_FALSE(page.isNull());
    // An A4 sheet across.
    EXPECT_NEAR(double(page.width()) / page.height(), 297.0 / 210.0, 0.01);
    int blueish = 0;
    int redish = 0;
    for (int y = 0; y < page.height(); ++y) {
        for (int x = 0; x < page.width(); ++x) {
            const QColor c = page.pixelColor(x, y);
            // Rendering blends thin lines with the paper, so near colours count too: (40, 40, 255)
            // is taken as blue, while magenta (255, 0, 255) is neither blue nor red.
            blueish += c.blue() > 200 && c.red() < 80 && c.green() < 80 ? 1 : 0;
            redish += c.red() > 200 && c.blue() < 80 && c.green() < 80 ? 1 : 0;
        }
    }
    EXPECT_GT(blueish, 50);
    EXPECT_GT(redish, 50);
    keep(page, "batch_graph_pdf.png");
}

TEST_F(BatchGraphTest, AnyFailureSaysOneRussianLineAndLeavesNoFile) {
    const QString out = home.filePath("x.png");
    // Status 2 is for a command line that is refused: missing or unknown arguments, a bad size, a
    // size given for a PDF, a condition that is not accepted. Status 1 is for correct arguments
    // whose files fail, here a protocol that does not exist and a folder that does not exist.
    const struct {
        QStringList arguments;
        int status;
    } cases[] = {
        {{}, 2},
        {{out}, 2},
        {{home.filePath("x.gif"), first}, 2},
        {{out, "--size", "299x300", first}, 2},
        {{out, "--size", "0x0", first}, 2},
        {{out, "--size", "300x0", first}, 2},
        {{out, first, "--select", QString(64, '(') + "Reference = 1" + QString(64, ')')}, 2},
        {{out, "--size", "big", first}, 2},
        {{home.filePath("x.pdf"), "--size", "800x600", first}, 2},
        {{out, "--colour", first}, 2},
        {{out, first, "--select"}, 2},
        {{out, home.filePath("нет такого.ksl")}, 1},
        {{out, first, "--select", "Reference = 'два'"}, 2},
        {{out, first, "--select", "1 = 1; DROP TABLE Protocol"}, 2},
        {{home.filePath("нет папки/x.png"), first}, 1},
        {{out, "--size", "32000x32000", first}, 2},
    };
    for (const auto& c : cases) {
        const Outcome run = els(c.arguments);
        const std::string what = c.arguments.join(' ').toStdString();
        EXPECT_EQ(run.status, c.status) << what << ": " << run.errors.toStdString();
        EXPECT_EQ(run.errors.count('\n'), 1) << what << ": " << run.errors.toStdString();
        EXPECT_TRUE(run.errors.contains(QRegularExpression("[а-яА-Я]"))) << what;
        // Nothing removes x.png between the cases, so a picture left by one of them would fail the
        // later ones as well.
        EXPECT_FALSE(QFile::exists(out)) << what;
    }
    // The protocol is intact after the condition that tried to drop its table.
    EXPECT_EQ(els({out, first}).status, 0);
}

// A full disk: one line with the cause, and no picture under the final name.
TEST_F(BatchGraphTest, FullDiskLeavesNoPicture) {
    for (const QString name : {"day.png", "day.pdf"}) {
        SCOPED_TRACE(name.toStdString());
        talisk::test::TmpfsMount disk(64 * 1024);
        if (!disk.mounted())
            GTEST_SKIP() << disk.skipReason();
        // The disk is filled before the run, so the program starts with no room for its output.
        ASSERT_TRUE(disk.fill());
        const Outcome run = els({QString::fromStdString(disk.path()) + "/" + name, first});
        EXPECT_EQ(run.status, 1);
        // The two-argument arg() replaces both places in one pass, so a percent sign in the path
        // can't be taken for a placeholder.
        EXPECT_EQ(run.errors, QStringLiteral("els: Файл \"%1/%2\" не записан: на диске нет места\n")
                                  .arg(QString::fromStdString(disk.path()), name));
        // Hidden entries are listed too, so a partly written temporary file under a dotted name
        // would also fail the test.
        EXPECT_EQ(QDir(QString::fromStdString(disk.path()))
                      .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{"filler"});
    }
}

// A folder whose name is not UTF-8 is the system's bytes: the protocol in it is read and the
// picture written into it. A picture name that is not UTF-8 is refused, not rewritten.
TEST_F(BatchGraphTest, NamesThatAreNotUtf8) {
    // The byte 0xFF occurs in no valid UTF-8 text. The path is therefore kept as bytes and handed
    // to the system calls and runElsRaw() directly, since a QString could not carry it unchanged.
    const QByteArray odd = QFile::encodeName(home.path()) + "/\xff";
    ASSERT_EQ(::mkdir(odd.constData(), 0755), 0);
    const talisk::test::RemovedAtEnd removed(odd);
    const QByteArray day = odd + "/02142009.ksl";
    // A hard link shows the shared protocol under the odd folder without copying it; both names
    // lead to the same file, so writing through one would change the other.
    ASSERT_EQ(::link(QFile::encodeName(first).constData(), day.constData()), 0);
    const auto [status, errors] = runElsRaw("--graph", {odd + "/day.png", day}, home.path());
    EXPECT_EQ(status, 0) << errors.toStdString();
    const auto [refused, why] = runElsRaw("--graph", {odd + "/\xe4.png", day}, home.path());
    EXPECT_EQ(refused, 2);
    EXPECT_TRUE(why.contains("не в кодировке UTF-8")) << why.toStdString();
    // The exact list proves both halves: the first run wrote day.png, and the refused one added
    // nothing under any name.
    EXPECT_EQ(namesIn(odd), QList<QByteArray>({"02142009.ksl", "day.png"}));
}

TEST_F(BatchGraphTest, DamagedDateIsNamedAsSuch) {
    const QString damaged = home.filePath("damaged.ksl");
    ASSERT_TRUE(QFile::copy(first, damaged));
    QProcess sqlite;
    // Only one row is spoiled, and that is enough for the whole report to fail with status 1 and
    // the name of the field.
    sqlite.start(QStringLiteral(SQLITE3_PROGRAM),
                 {damaged, "UPDATE Protocol SET EventDate = 'вчера' WHERE rowid = 3"});
    ASSERT_TRUE(sqlite.waitForFinished(30000));
    ASSERT_EQ(sqlite.exitCode(), 0);
    const Outcome run = els({home.filePath("x.png"), damaged});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.errors.contains("поле EventDate содержит не дату."))
        << run.errors.toStdString();
}

// A settings file that is no settings file (a FIFO, a link to /dev/zero) is named in one
// line and the picture drawn with the defaults; a title of 100,000 characters is wrapped.
TEST_F(BatchGraphTest, OddSettingsFilesDoNotHoldTheReport) {
    const QString ini = home.filePath("config/talisk/Talisk.ini");
    // The FIFO and the link are made without writeSettings(), so the folder must exist beforehand.
    QDir().mkpath(QFileInfo(ini).path());
    const QString out = home.filePath("odd.png");
    const struct {
        const char* name;
        std::function<void()> make;
        bool warned;
    } cases[] = {
        {"FIFO", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(ini), 0600), 0); }, true},
        {"link to /dev/zero", [&] { ASSERT_TRUE(QFile::link("/dev/zero", ini)); }, true},
        {"title of 100,000 characters",
         [&] {
             // Each word is five letters, four digits and a space, such as "котел0007 ", so 10,000
             // of them make 100,000 characters.
             QString words;
             for (int i = 0; i < 10000; ++i)
                 words += QStringLiteral("котел%1 ").arg(i, 4, 10, QLatin1Char('0'));
             writeSettings(("[Copy1]\nVisible=1\nText=" + words.toUtf8() + "\n").constData());
         },
         false},
    };
    for (const auto& c : cases) {
        // The previous case's entry must go first: mkfifo() and link() fail on an existing name,
        // and writeSettings() would write through the link into /dev/zero. Removing the picture as
        // well proves that the one measured below comes from this run.
        QFile::remove(ini);
        QFile::remove(out);
        c.make();
        const Outcome run = els({out, first});
        EXPECT_EQ(run.status, 0) << c.name << ": " << run.errors.toStdString();
        EXPECT_EQ(run.errors.count('\n'), c.warned ? 1 : 0) << c.name;
        if (c.warned) {
            EXPECT_TRUE(run.errors.contains("не обычный файл")) << run.errors.toStdString();
        }
        // None of the cases sets a Width or Height, so the default size is expected from all of
        // them.
        EXPECT_EQ(QImage(out, "PNG").size(), QSize(640, 480)) << c.name;
    }
}

// --help and --version answer on stdout with status 0, with no display as cron has none.
TEST(ElsCommandLine, HelpAndVersionAnswerOnStdout) {
    const struct {
        const char* argument;
        const char* says;
    } cases[] = {
        {"--help", "els --export"}, {"-h", "els --graph"}, {"--version", "els "}, {"-V", "els "}};
    for (const auto& c : cases) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("QT_QPA_PLATFORM");
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(ELS_BINARY), {QString::fromLatin1(c.argument)});
        ASSERT_TRUE(p.waitForFinished(30000)) << c.argument;
        EXPECT_EQ(p.exitCode(), 0) << c.argument;
        const QByteArray out = p.readAllStandardOutput();
        EXPECT_TRUE(out.contains(c.says)) << c.argument << ": " << out.toStdString();
        // Stdout and stderr are read apart, so an answer mixed with warnings, for example about
        // the absent display, fails here.
        EXPECT_TRUE(p.readAllStandardError().isEmpty()) << c.argument;
    }
}

} // namespace
