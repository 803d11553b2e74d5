// The program on the demo plant kept in a folder whose name is not UTF-8 (as a USB stick may
// name one): read, drawn and run there, with the protocol beside it, checked by the names'
// bytes; messages show the path as given.
#include <demo_plant.h>
#include <raw_run.h>
#include <simulator_process.h>

#include <QDate>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace ksv {
namespace {

using talisk::test::namesIn;
using talisk::test::runRaw;

class OddPathsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        // Written under a name Qt carries, then given the name it cannot.
        const QString error = demo::WriteDemoPlant(home.filePath(QStringLiteral("plain")));
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        ASSERT_EQ(std::rename(Path("plain").constData(), folder.constData()), 0);
    }

    QByteArray Path(const char* rest) const { return QFile::encodeName(home.path()) + '/' + rest; }

    talisk::test::RawRun Ksv(std::vector<QByteArray> arguments, const QByteArray& ports = {}) {
        arguments.insert(arguments.begin(), QByteArray(KSV_PROGRAM));
        std::vector<QByteArray> env{"TMPDIR=" + QFile::encodeName(home.path())};
        if (!ports.isEmpty()) {
            env.push_back("TALISK_PORTS=" + ports);
        }
        return runRaw(std::move(arguments), std::move(env));
    }

    // Qt cannot remove names that are not UTF-8.
    void TearDown() override { runRaw({"/bin/rm", "-rf", QFile::encodeName(home.path())}, {}); }

    QTemporaryDir home;
    const QByteArray folder = Path("\xff\xfe");
    const QByteArray project = folder + "/plant.ksv";
};

// What a command leaves in the folder, and how it ends.
struct OutcomeCase {
    const char* what;
    std::vector<QByteArray> arguments; // "@" stands for the folder
    int status;
    QByteArray written; // the one name it adds to the folder, or none
    const char* said;   // part of stderr
};

TEST_F(OddPathsTest, BatchFormsWorkInTheFolderAndRefuseNamesQtCannotGive) {
    const std::vector<OutcomeCase> cases = {
        {"render", {"--render", "@/scheme.png", "@/plant.ksv"}, 0, "scheme.png", ""},
        {"render, zone",
         {"--render", "@/zone.png", "--zone", "1", "@/plant.ksv"},
         0,
         "zone.png",
         ""},
        {"picture name", {"--render", "@/\xe4.png", "@/plant.ksv"}, 2, "", "не в кодировке UTF-8"},
        {"project missing", {"--dump", "@/none.ksv"}, 3, "", "\xff\xfe/none.ksv"},
    };
    for (const OutcomeCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<QByteArray> arguments;
        for (QByteArray a : c.arguments) {
            arguments.push_back(a.replace('@', folder));
        }
        QList<QByteArray> names = namesIn(folder);
        const talisk::test::RawRun run = Ksv(arguments);
        EXPECT_EQ(run.status, c.status) << run.err.toStdString();
        if (!c.written.isEmpty()) {
            names.append(c.written);
            std::sort(names.begin(), names.end());
        }
        EXPECT_EQ(namesIn(folder), names);
        // The path as given, readable: U+FFFD for what is not UTF-8, never a held name.
        EXPECT_TRUE(QString::fromUtf8(run.err).contains(QFile::decodeName(c.said)))
            << run.err.toStdString();
        EXPECT_FALSE(run.err.contains("/proc/self/fd")) << run.err.toStdString();
    }
    QFile picture(QFile::decodeName(Path("plain.png")));
    ASSERT_EQ(std::rename((folder + "/scheme.png").constData(), Path("plain.png").constData()), 0);
    ASSERT_TRUE(picture.open(QIODevice::ReadOnly));
    EXPECT_TRUE(picture.read(8).startsWith("\x89PNG"));
}

TEST_F(OddPathsTest, DumpReadsTheProjectAndNamesItAsGiven) {
    const QByteArray utf8 = Path("Котельная №1/plant.ksv");
    ASSERT_TRUE(demo::WriteDemoPlant(home.filePath(QStringLiteral("Котельная №1"))).isEmpty());
    for (const QByteArray& path : {project, utf8}) {
        SCOPED_TRACE(path.toStdString());
        const talisk::test::RawRun run = Ksv({"--dump", path});
        ASSERT_EQ(run.status, 0) << run.err.toStdString();
        const QJsonObject dump = QJsonDocument::fromJson(run.out).object();
        EXPECT_EQ(dump.value(QStringLiteral("file")).toString(), QFile::decodeName(path));
        EXPECT_GT(dump.value(QStringLiteral("objects")).toArray().size(), 10);
        EXPECT_TRUE(dump.value(QStringLiteral("canSave")).toBool());
    }
}

// The protocol folder takes the project's name beside it; one named by bytes Qt cannot give
// is refused before anything is made.
TEST_F(OddPathsTest, HeadlessLogsIntoTheProtocolFolderBesideTheProject) {
    QFile config(QFile::decodeName(Path("plant.conf")));
    ASSERT_EQ(std::rename((folder + "/plant.conf").constData(), Path("plant.conf").constData()), 0);
    ASSERT_TRUE(config.open(QIODevice::ReadOnly));
    talisk::test::SimulatorProcess sim(config.readAll().toStdString());
    const QByteArray ports = QByteArray::fromStdString(sim.portMapPath());

    const QString before = QDate::currentDate().toString(QStringLiteral("MMddyyyy"));
    const talisk::test::RawRun run = Ksv({"--headless", "--run-for", "2", project}, ports);
    const QString after = QDate::currentDate().toString(QStringLiteral("MMddyyyy"));
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    const QList<QByteArray> days = namesIn(folder + "/plant");
    ASSERT_EQ(days.size(), 1) << run.err.toStdString();
    EXPECT_TRUE(days[0] == (before + ".ksl").toLatin1() || days[0] == (after + ".ksl").toLatin1());
    const QString out = QString::fromUtf8(run.out);
    EXPECT_TRUE(out.contains(QStringLiteral("Протокол: ") +
                             QFile::decodeName(folder + "/plant/" + days[0])))
        << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("/proc/self/fd"))) << out.toStdString();

    ASSERT_EQ(std::rename(project.constData(), (folder + "/\xe4.ksv").constData()), 0);
    const talisk::test::RawRun refused =
        Ksv({"--headless", "--run-for", "2", folder + "/\xe4.ksv"}, ports);
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(QString::fromUtf8(refused.err).contains(QStringLiteral("не в кодировке UTF-8")))
        << refused.err.toStdString();
    EXPECT_EQ(namesIn(folder), QList<QByteArray>({"plant", "\xe4.ksv"}));
}

} // namespace
} // namespace ksv
