/*
 * Runs ksv with --dump and --render on project files made in temporary folders, then checks the
 * exit status, stdout, stderr and what is left on disk. Most tests save the full test model first,
 * alter the file or its surroundings if the case needs it, run the program, and compare the result
 * with the model in memory. A dump is parsed from stdout as one JSON object, whose "problems"
 * array holds the messages a user would read. Cases that need a special mount are skipped where
 * the machine cannot provide one. The order matters throughout: a database connection or file must
 * be closed before ksv starts on it.
 */
#include "app_test_support.h"

#include <dbengine/database.h>
#include <tmpfs_mount.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace ksv {
namespace {

// A pseudo-terminal standing in for a serial port; closed at the end.
class PseudoTerminal {
public:
    // grantpt and unlockpt must both succeed before the other side can be opened, so the path is
    // taken after them. If any step fails, slave_ stays empty, and that is how a test learns the
    // terminal is unusable.
    PseudoTerminal() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0) {
            slave_ = QString::fromLocal8Bit(ptsname(master_));
        }
    }
    ~PseudoTerminal() {
        if (master_ >= 0) {
            close(master_);
        }
    }
    // The object owns the descriptor; a copy would close the same number twice.
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;
    const QString& slavePath() const { return slave_; }

private:
    // -1 means nothing was opened, and the destructor then closes nothing.
    int master_ = -1;
    QString slave_;
};

TEST(KsvDump, PrintsTheProjectAsReadWithDetectedPorts) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("Схема.ksv"));
    const ProjectModel model = SaveFullModel(file);
    ASSERT_TRUE(QFileInfo::exists(file));

    // COM2 is a pseudo-terminal; every other COM number leads nowhere.
    PseudoTerminal com2;
    ASSERT_FALSE(com2.slavePath().isEmpty());
    QString map = QStringLiteral("# test ports\n");
    // Each COM number gets a line, so none is left to the machine's real ports. For n = 2 the line
    // is COM2= and the terminal's path; for n = 5 it points to no-tty5 in the temporary folder,
    // which does not exist.
    for (int n = 1; n <= 8; ++n) {
        map +=
            QStringLiteral("COM%1=%2\n")
                .arg(n)
                .arg(n == 2 ? com2.slavePath() : dir.filePath(QStringLiteral("no-tty%1")).arg(n));
    }
    const QString mapFile = dir.filePath(QStringLiteral("ports.conf"));
    {
        // The block ends before ksv is run, because closing the file is what flushes the buffered
        // text to disk.
        QFile out(mapFile);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(map.toUtf8());
    }

    const KsvRun run = RunKsv({QStringLiteral("--dump"), file}, mapFile);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    QJsonParseError error;
    // A failed parse gives an empty object here, so the error is asserted next, before missing
    // keys could produce misleading failures.
    const QJsonObject dump = QJsonDocument::fromJson(run.out, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << run.out.toStdString();

    EXPECT_EQ(dump[QStringLiteral("file")].toString(), file);
    EXPECT_TRUE(dump[QStringLiteral("problems")].toArray().isEmpty())
        << QJsonDocument(dump[QStringLiteral("problems")].toArray()).toJson().toStdString();
    const QJsonArray ports = dump[QStringLiteral("ports")].toArray();
    ASSERT_EQ(ports.size(), 3); // stored COM1 and COM3, detected COM2 appended
    EXPECT_EQ(ports[0][QStringLiteral("Num")].toInt(), 1);
    EXPECT_EQ(ports[1][QStringLiteral("Num")].toInt(), 3);
    // The detected port stands last although its number is lower than 3: the array is not sorted
    // by number.
    EXPECT_EQ(ports[2][QStringLiteral("Num")].toInt(), 2);
    EXPECT_EQ(ports[2][QStringLiteral("Top")].toInt(), 10);

    const QJsonArray objects = dump[QStringLiteral("objects")].toArray();
    ASSERT_EQ(objects.size(), model.Objects.count());
    // The dump's arrays count from 0 while the model's Objects and Texts count from 1, so
    // objects[1] is compared with Objects[2]. Zones count from 0 on both sides.
    EXPECT_EQ(objects[1][QStringLiteral("Comment")].toString(), model.Objects[2].Comment);
    EXPECT_EQ(objects[3][QStringLiteral("Typ")].toString(), QStringLiteral("GL-50 v.02"));
    EXPECT_EQ(objects[3][QStringLiteral("CatalogueIndex")].toInt(), 17);
    EXPECT_EQ(dump[QStringLiteral("texts")].toArray()[0][QStringLiteral("Text")].toString(),
              model.Texts[1].Text);
    const QJsonArray references = dump[QStringLiteral("references")].toArray();
    ASSERT_EQ(references.size(), 4);
    EXPECT_FALSE(references[1][QStringLiteral("Visible")].toBool());

    const QJsonArray zones = dump[QStringLiteral("zones")].toArray();
    ASSERT_EQ(zones.size(), 6);
    // PictureBytes is the length of the stored picture data, while PictureSize gives the
    // dimensions in pixels, 2 by 2 for this bitmap.
    EXPECT_EQ(zones[0][QStringLiteral("PictureBytes")].toInt(), test::SmallBitmap(1).size());
    EXPECT_EQ(zones[0][QStringLiteral("PictureSize")][QStringLiteral("width")].toInt(), 2);
    EXPECT_EQ(zones[0][QStringLiteral("PictureSize")][QStringLiteral("height")].toInt(), 2);
    EXPECT_EQ(zones[0][QStringLiteral("FileName")].toString(), model.Zones[0].FileName);
    // A missing key would read as undefined, which isNull() does not accept, so the key must be
    // present and hold null.
    EXPECT_TRUE(zones[1][QStringLiteral("PictureSize")].isNull());
}

// A file that cannot be opened gives a marker text instead of an empty array, so it does not
// compare equal to an empty file.
QByteArray Bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// EXPECT is used because the ASSERT macros return without a value and cannot stand in a function
// that returns one. After a failed run the caller still gets an object, possibly an empty one.
QJsonObject DumpOf(const QString& file) {
    const KsvRun run = RunKsv({QStringLiteral("--dump"), file});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    return QJsonDocument::fromJson(run.out).object();
}

// Keeps the order of the dump. A missing "problems" key gives an empty list, the same as no
// problems.
QStringList ProblemsOf(const QJsonObject& dump) {
    QStringList problems;
    for (const QJsonValue& problem : dump[QStringLiteral("problems")].toArray()) {
        problems << problem.toString();
    }
    return problems;
}

// --dump only reads: a database that is no project stays byte for byte, and is said to be
// none.
TEST(KsvDump, ChangesNothingInTheFile) {
    QTemporaryDir dir;
    const QString foreign = dir.filePath(QStringLiteral("foreign.db"));
    ASSERT_TRUE(test::MakeForeignDatabase(foreign));
    const QByteArray before = Bytes(foreign);
    const KsvRun run = RunKsv({QStringLiteral("--dump"), foreign});
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_TRUE(QString::fromUtf8(run.err).contains(QStringLiteral("не является файлом процесса")))
        << run.err.toStdString();
    EXPECT_EQ(Bytes(foreign), before);
    // Comparing the file's bytes would not notice a write-ahead log created beside it, so that is
    // looked for separately.
    EXPECT_FALSE(QFileInfo::exists(foreign + QStringLiteral("-wal")));
}

// A project on a read-only mount (or in a folder without write permission) is read whole,
// and the dump says it cannot be saved there.
TEST(KsvDump, AProjectInAReadOnlyPlaceIsReadAndSaidUnsaveable) {
    talisk::test::ReadOnlyPlace place;
    if (!place.usable()) {
        GTEST_SKIP() << place.skipReason();
    }
    const QString file = QString::fromStdString(place.filePath("Схема.ksv"));
    const ProjectModel model = SaveFullModel(file);
    ASSERT_TRUE(QFileInfo::exists(file));
    {
        // The connection lives in its own block so that it is gone before the place turns
        // read-only.
        auto db = dbengine::Database::open(file); // written in place once: WAL mode
        ASSERT_TRUE(db);
        // Sets the column to its own value: a real write to the database that leaves the project's
        // content as the model has it.
        ASSERT_TRUE(db->execute(u"UPDATE Main SET \"Top\" = \"Top\""));
    }
    if (!place.makeReadOnly()) {
        GTEST_SKIP() << place.skipReason();
    }
    const QJsonObject dump = DumpOf(file);
    EXPECT_EQ(dump[QStringLiteral("objects")].toArray().size(), model.Objects.count());
    EXPECT_FALSE(dump[QStringLiteral("canSave")].toBool());
    const QStringList problems = ProblemsOf(dump);
    // Exactly one problem is expected, which shows that the read-only place adds its own message
    // and nothing else; the assertion also guards problems[0] below.
    ASSERT_EQ(problems.size(), 1) << problems.join('\n').toStdString();
    EXPECT_TRUE(problems[0].startsWith(QStringLiteral("Сохранение невозможно")))
        << problems[0].toStdString();
}

// References whose numbers the protocol's 16-bit fields cannot hold are named when the
// project loads.
TEST(KsvDump, SaysWhichReferencesCannotBeLogged) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("big.ksv"));
    const ProjectModel model = SaveFullModel(file);
    ASSERT_TRUE(QFileInfo::exists(file));
    {
        // Beyond what the project file's own "Pos" holds too: written as another program would.
        auto db = dbengine::Database::open(file);
        ASSERT_TRUE(db);
        // The recursion starts at 5, after the model's four references, and adds one while i is
        // below 32770, so 32770 is the last row. A signed 16-bit field ends at 32767, which leaves
        // 32768, 32769 and 32770: the three the message must name.
        ASSERT_TRUE(db->execute(
            u"WITH RECURSIVE n(i) AS (SELECT 5 UNION ALL SELECT i + 1 FROM n WHERE i < 32770) "
            u"INSERT INTO \"References\" (Description, Visible, Pos, Num, Frame, Channel, "
            u"\"Interval\") SELECT 'Ссылка', 1, i, 2, 1, 1, 10 FROM n"));
    }
    const QStringList problems = ProblemsOf(DumpOf(file));
    EXPECT_TRUE(problems.contains(QStringLiteral(
        "Ссылки 32768–32770 (всего 3) не записываются в протокол: номер ссылки больше 32767 не "
        "помещается в его поле \"Reference\".")))
        << problems.join('\n').toStdString();
}

// Encodes the image in memory through a buffer that writes straight into the returned array.
QByteArray PictureBytes(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format));
    return bytes;
}

// Zone pictures that cannot be shown are named with their reason, once, in Russian, and
// nothing of the image library reaches the console; sizes are those of pictures that decode.
// The decoder here may take 1 MB, so a real 1024 x 1024 picture is too large for it.
TEST(KsvDump, SaysWhichZonePicturesCannotBeShownAndWhy) {
    // At 4 bytes a pixel this decodes to 1024 × 1024 × 4 = 4,194,304 bytes, over the 1 MB limit,
    // whereas the 40 × 30 picture needs 4,800. Being one flat colour, it still makes a small PNG
    // file.
    QImage picture(1024, 1024, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QByteArray garbage = PictureBytes(QImage(40, 30, QImage::Format_RGB32), "BMP");
    // In a BMP the 4-byte width starts at offset 18 and the 4-byte height follows, so 8 bytes
    // replace both. The length is passed explicitly because the literal contains a zero byte,
    // where a plain C string would end.
    garbage.replace(18, 8, QByteArray("\x7f\x96\x98\x00\xff\xff\xff\x7f", 8)); // header sizes
    // Keeps the 14 + 40 bytes of headers and cuts off nearly all the pixel data.
    garbage.truncate(60);
    struct Case {
        // Indexes both the model's Zones and the dump's array.
        int zone;
        QByteArray bytes;
        QJsonValue size;
        QString problem; // empty: none
    };
    const std::vector<Case> cases{
        {1,
         PictureBytes(QImage(40, 30, QImage::Format_RGB32), "BMP"),
         QJsonObject{{"width", 40}, {"height", 30}},
         {}},
        {2, garbage, QJsonValue::Null,
         QStringLiteral("Фоновый рисунок зоны отображения № 2 не является изображением и не "
                        "показан.")},
        {3, PictureBytes(picture, "PNG"), QJsonValue::Null,
         QStringLiteral("Фоновый рисунок зоны отображения № 3 слишком велик (1024 × 1024 точек) "
                        "и не показан.")},
        {4, QByteArray("not a picture at all"), QJsonValue::Null,
         QStringLiteral("Фоновый рисунок зоны отображения № 4 не является изображением и не "
                        "показан.")},
    };
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("pictures.ksv"));
    {
        // The model is built here rather than by SaveFullModel because the pictures must be
        // replaced before it is saved.
        const DeviceCatalogue catalogue;
        const FixedTextMeasurer measurer(test::kCharWidth, test::kLineHeight);
        const InterfaceTypeTable interfaces(measurer);
        test::FakePortProbe noPorts;
        ProjectModel model = test::FullModel(catalogue, interfaces);
        for (const Case& c : cases) {
            model.Zones[c.zone].Picture = c.bytes;
        }
        ASSERT_TRUE(ProjectFile(catalogue, interfaces, noPorts, measurer).SaveFile(model, file).ok);
    }
    // The variable is Qt's limit on the memory for one decoded image, in megabytes.
    QProcessEnvironment smallDecoder;
    smallDecoder.insert(QStringLiteral("QT_IMAGEIO_MAXALLOC"), QStringLiteral("1"));
    const KsvRun run = RunKsv({QStringLiteral("--dump"), file}, {}, {}, smallDecoder);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Three unusable pictures neither fail the dump nor print anything: they are reported inside
    // the JSON.
    EXPECT_EQ(run.err, QByteArray());
    const QJsonObject dump = QJsonDocument::fromJson(run.out).object();
    const QStringList problems = ProblemsOf(dump);
    const QJsonArray zones = dump[QStringLiteral("zones")].toArray();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        const QJsonObject zone = zones[c.zone].toObject();
        EXPECT_EQ(zone[QStringLiteral("Zone")].toInt(), c.zone);
        EXPECT_EQ(zone[QStringLiteral("PictureSize")], c.size);
        if (!c.problem.isEmpty()) {
            EXPECT_EQ(problems.count(c.problem), 1) << problems.join('\n').toStdString();
        }
    }
    // The loop does not check that zone 1 has no message; this total does, and it also rules out
    // messages about other zones.
    EXPECT_EQ(problems.filter(QStringLiteral("Фоновый рисунок")).size(), 3)
        << problems.join('\n').toStdString();

    // Drawing the zone says the same once, without the library's lines.
    const QString picturePath = dir.filePath(QStringLiteral("zone3.png"));
    const KsvRun render = RunKsv({QStringLiteral("--render"), picturePath, QStringLiteral("--zone"),
                                  QStringLiteral("3"), file},
                                 {}, {}, smallDecoder);
    ASSERT_EQ(render.exitCode, 0) << render.err.toStdString();
    const QString said = QString::fromUtf8(render.err);
    // cases[2] is the entry for zone 3, the one drawn. Unlike the dump, rendering puts the message
    // on stderr, and still exits with 0.
    EXPECT_EQ(said.count(cases[2].problem), 1) << said.toStdString();
    // The output path itself ends in .png, so stderr must not quote it either.
    EXPECT_FALSE(said.contains(QRegularExpression(QStringLiteral("image|png|alloc"),
                                                  QRegularExpression::CaseInsensitiveOption)))
        << said.toStdString();
}

TEST(KsvRender, DrawsTheSchemeOrOneZoneIntoAPicture) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("Схема.ksv"));
    SaveFullModel(file);
    ASSERT_TRUE(QFileInfo::exists(file));

    const QString whole = dir.filePath(QStringLiteral("whole.png"));
    const KsvRun run = RunKsv({QStringLiteral("--render"), whole, file});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QImage picture(whole);
    ASSERT_FALSE(picture.isNull());
    EXPECT_GE(picture.width(), 320);
    EXPECT_GE(picture.height(), 240);

    const QString zone = dir.filePath(QStringLiteral("zone2.png"));
    EXPECT_EQ(RunKsv({QStringLiteral("--render"), zone, QStringLiteral("--zone"),
                      QStringLiteral("2"), file})
                  .exitCode,
              0);
    EXPECT_FALSE(QImage(zone).isNull());
    // Without this, a --zone that was accepted but ignored would pass, as it would draw the whole
    // scheme again.
    EXPECT_NE(QImage(zone), picture);
}

// A full disk: one line that names the cause, and no picture under the final name.
TEST(KsvRender, FullDiskLeavesNoPicture) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Схема.ksv"));
    SaveFullModel(file);
    talisk::test::TmpfsMount disk(64 * 1024);
    if (!disk.mounted()) {
        GTEST_SKIP() << disk.skipReason();
    }
    // The space is used up before ksv starts, so the failure comes while the picture is being
    // written.
    ASSERT_TRUE(disk.fill());
    const QString out = QString::fromStdString(disk.filePath("scheme.png"));
    const KsvRun run = RunKsv({QStringLiteral("--render"), out, file});
    EXPECT_EQ(run.exitCode, 1);
    // The scheme's own warnings come first; the failure is one line after them.
    const QStringList lines =
        QString::fromUtf8(run.err).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.back(),
              QStringLiteral("ksv: рисунок не записан в «%1»: на диске нет места").arg(out))
        << run.err.toStdString();
    EXPECT_FALSE(run.err.contains("libpng")) << run.err.toStdString();
    // Hidden entries are listed too, so a partial picture left under a temporary dotted name would
    // also fail the test.
    EXPECT_EQ(QDir(QString::fromStdString(disk.path()))
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("filler")});
}

TEST(KsvRender, BadUsageAndMissingFilesFailWithOneRussianLine) {
    // The exit statuses of a command-line fault and of an unreadable project.
    constexpr int kExitUsage = 2;
    // Usage faults must win over file faults: p.ksv and q.ksv do not exist, yet their cases expect
    // 2 and not 3.
    constexpr int kExitProjectUnreadable = 3;
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("x.png"));
    const struct {
        // What follows --render; the first entry is therefore the picture's path, and an empty
        // list leaves the option without one. Zone 6 is just past the end, since the six zones
        // count from 0.
        QStringList arguments;
        int exitCode;
        const char* says;
    } cases[] = {
        {{out}, kExitUsage, "не указан файл процесса"},
        {{}, kExitUsage, "не указан файл рисунка"},
        {{out, QStringLiteral("--zone"), QStringLiteral("6"), QStringLiteral("p.ksv")},
         kExitUsage,
         "неверная зона «6» у --zone"},
        {{out, QStringLiteral("--zone")}, kExitUsage, "у параметра --zone нет значения"},
        {{out, QStringLiteral("p.ksv"), QStringLiteral("q.ksv")},
         kExitUsage,
         "лишний аргумент «q.ksv»"},
        {{out, QStringLiteral("/nonexistent/p.ksv")},
         kExitProjectUnreadable,
         "нет файла проекта «/nonexistent/p.ksv»"},
    };
    for (const auto& c : cases) {
        const KsvRun run = RunKsv(QStringList{QStringLiteral("--render")} + c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.says;
        EXPECT_TRUE(QString::fromUtf8(run.err).contains(QString::fromUtf8(c.says)))
            << run.err.toStdString();
        // Qt's own note on a missing XDG_RUNTIME_DIR (no login session) is no fault of ours.
        const QStringList lines =
            QString::fromUtf8(run.err)
                .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                .filter(QRegularExpression(QStringLiteral("^(?!QStandardPaths)")));
        // A usage fault prints a second line after filtering, an unreadable project just the one.
        EXPECT_EQ(lines.size(), c.exitCode == kExitUsage ? 2 : 1) << run.err.toStdString();
    }
    EXPECT_EQ(RunKsv({QStringLiteral("--unknown")}).exitCode, kExitUsage);
    // Checked after all the cases, since they share this output path.
    EXPECT_FALSE(QFileInfo::exists(out));
}

} // namespace
} // namespace ksv
