#include "test_support.h"

#include <dbengine/database.h>
#include <tmpfs_mount.h>

#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace ksv {
namespace {

struct KsvRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

KsvRun RunKsv(const QStringList& arguments, const QString& portMap = {}) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!portMap.isEmpty()) {
        environment.insert(QStringLiteral("TALISK_PORTS"), portMap);
    }
    // These options need no display.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(KSV_PROGRAM), arguments);
    KsvRun run;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(10000);
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// A pseudo-terminal standing in for a serial port; closed at the end.
class PseudoTerminal {
public:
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
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;
    const QString& slavePath() const { return slave_; }

private:
    int master_ = -1;
    QString slave_;
};

// A project that uses every field, saved at `file`; returns it.
ProjectModel SaveFullModel(const QString& file) {
    const DeviceCatalogue catalogue;
    const FixedTextMeasurer measurer(test::kCharWidth, test::kLineHeight);
    const InterfaceTypeTable interfaces(measurer);
    test::FakePortProbe noPorts;
    ProjectModel model = test::FullModel(catalogue, interfaces);
    const SaveOutcome saved =
        ProjectFile(catalogue, interfaces, noPorts, measurer).SaveFile(model, file);
    EXPECT_TRUE(saved.ok) << saved.error.toStdString();
    return model;
}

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
    for (int n = 1; n <= 8; ++n) {
        map +=
            QStringLiteral("COM%1=%2\n")
                .arg(n)
                .arg(n == 2 ? com2.slavePath() : dir.filePath(QStringLiteral("no-tty%1")).arg(n));
    }
    const QString mapFile = dir.filePath(QStringLiteral("ports.conf"));
    {
        QFile out(mapFile);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(map.toUtf8());
    }

    const KsvRun run = RunKsv({QStringLiteral("--dump"), file}, mapFile);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    QJsonParseError error;
    const QJsonObject dump = QJsonDocument::fromJson(run.out, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << run.out.toStdString();

    EXPECT_EQ(dump[QStringLiteral("file")].toString(), file);
    EXPECT_TRUE(dump[QStringLiteral("problems")].toArray().isEmpty())
        << QJsonDocument(dump[QStringLiteral("problems")].toArray()).toJson().toStdString();
    const QJsonArray ports = dump[QStringLiteral("ports")].toArray();
    ASSERT_EQ(ports.size(), 3); // stored COM1 and COM3, detected COM2 appended
    EXPECT_EQ(ports[0][QStringLiteral("Num")].toInt(), 1);
    EXPECT_EQ(ports[1][QStringLiteral("Num")].toInt(), 3);
    EXPECT_EQ(ports[2][QStringLiteral("Num")].toInt(), 2);
    EXPECT_EQ(ports[2][QStringLiteral("Top")].toInt(), 10);

    const QJsonArray objects = dump[QStringLiteral("objects")].toArray();
    ASSERT_EQ(objects.size(), model.Objects.count());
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
    EXPECT_EQ(zones[0][QStringLiteral("PictureBytes")].toInt(), test::SmallBitmap(1).size());
    EXPECT_EQ(zones[0][QStringLiteral("PictureSize")][QStringLiteral("width")].toInt(), 2);
    EXPECT_EQ(zones[0][QStringLiteral("PictureSize")][QStringLiteral("height")].toInt(), 2);
    EXPECT_EQ(zones[0][QStringLiteral("FileName")].toString(), model.Zones[0].FileName);
    EXPECT_TRUE(zones[1][QStringLiteral("PictureSize")].isNull());
}

TEST(KsvDump, MissingFileAndBadUsageFail) {
    const KsvRun missing = RunKsv({QStringLiteral("--dump"), QStringLiteral("/nonexistent/x.ksv")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.out.isEmpty());
    EXPECT_FALSE(missing.err.isEmpty());
    EXPECT_EQ(RunKsv({QStringLiteral("--dump")}).exitCode, 2);
}

QByteArray Bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QJsonObject DumpOf(const QString& file) {
    const KsvRun run = RunKsv({QStringLiteral("--dump"), file});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    return QJsonDocument::fromJson(run.out).object();
}

QStringList ProblemsOf(const QJsonObject& dump) {
    QStringList problems;
    for (const QJsonValue& problem : dump[QStringLiteral("problems")].toArray()) {
        problems << problem.toString();
    }
    return problems;
}

// --dump only reads: a database that is no project stays byte for byte.
TEST(KsvDump, ChangesNothingInTheFile) {
    QTemporaryDir dir;
    const QString foreign = dir.filePath(QStringLiteral("foreign.db"));
    {
        auto db = dbengine::Database::create(foreign);
        ASSERT_TRUE(db);
        ASSERT_TRUE(
            db->createTable({QStringLiteral("Customers"),
                             {dbengine::FieldDef::text(QStringLiteral("Name"), 50, true)}}));
    }
    const QByteArray before = Bytes(foreign);
    const QJsonObject dump = DumpOf(foreign);
    EXPECT_FALSE(ProblemsOf(dump).isEmpty());
    EXPECT_TRUE(dump[QStringLiteral("canSave")].toBool());
    EXPECT_EQ(Bytes(foreign), before);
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
        auto db = dbengine::Database::open(file); // written in place once: WAL mode
        ASSERT_TRUE(db);
        ASSERT_TRUE(db->execute(u"UPDATE Main SET \"Top\" = \"Top\""));
    }
    if (!place.makeReadOnly()) {
        GTEST_SKIP() << place.skipReason();
    }
    const QJsonObject dump = DumpOf(file);
    EXPECT_EQ(dump[QStringLiteral("objects")].toArray().size(), model.Objects.count());
    EXPECT_FALSE(dump[QStringLiteral("canSave")].toBool());
    const QStringList problems = ProblemsOf(dump);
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
    EXPECT_NE(QImage(zone), picture);
}

TEST(KsvRender, BadUsageAndMissingFilesFail) {
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("x.png"));
    EXPECT_EQ(RunKsv({QStringLiteral("--render"), out}).exitCode, 2);
    EXPECT_EQ(RunKsv({QStringLiteral("--render"), out, QStringLiteral("--zone"),
                      QStringLiteral("6"), QStringLiteral("p.ksv")})
                  .exitCode,
              2);
    EXPECT_EQ(
        RunKsv({QStringLiteral("--render"), out, QStringLiteral("/nonexistent/p.ksv")}).exitCode,
        1);
    EXPECT_EQ(RunKsv({QStringLiteral("--unknown")}).exitCode, 2);
    EXPECT_FALSE(QFileInfo::exists(out));
}

} // namespace
} // namespace ksv
