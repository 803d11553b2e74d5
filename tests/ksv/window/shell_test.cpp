// The window's headless parts: the command line, the marker file, the report viewer.
#include <window/command_line.h>
#include <window/marker_file.h>
#include <window/report_viewer.h>

#include <system_paths/system_paths.h>

#include "window_fixture.h"

#include <raw_run.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include <sys/stat.h>

namespace ksv::window {
namespace {

using testing::RunUntil;

// One command line and the options it must give. The first flag of the expected options belongs to
// /TEST, the second to /RUN, and the text is the project path.
struct LineCase {
    std::vector<const char*> arguments;
    StartOptions expected;
};

// GoogleTest finds this function by its name and prints a failing case with it. The quotes keep
// blanks inside an argument visible, as in " /test ".
void PrintTo(const LineCase& c, std::ostream* out) {
    for (const char* argument : c.arguments) {
        *out << '"' << argument << "\" ";
    }
}

class CommandLineGrammar : public ::testing::TestWithParam<LineCase> {};

TEST_P(CommandLineGrammar, ReadsTheSwitchesAndTheProject) {
    // The parser asks this function whether a path is a file, so the cases need no files on disk.
    // A path not listed here, such as missing.ksv, counts as absent.
    const auto isFile = [](const QString& path) {
        return path == QLatin1String("/data/line 1.ksv") || path == QLatin1String("plant.ksv") ||
               path == QLatin1String("/run/media/user/USB/line1.ksv") ||
               path == QLatin1String("/testbed/plant.ksv") || path == QLatin1String("/RUNS.ksv");
    };
    QStringList arguments;
    for (const char* argument : GetParam().arguments) {
        arguments.append(QString::fromUtf8(argument));
    }
    EXPECT_EQ(ParseCommandLine(arguments, isFile), GetParam().expected);
}

// Switches are read without regard to case or surrounding blanks. "/data/line" and "1.ksv" are
// joined with a blank into a listed path, whereas after /RUN the rest "/TEST plant.ksv" names no
// file and the project stays empty.
INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineGrammar,
    ::testing::Values(
        LineCase{{}, {}}, LineCase{{"plant.ksv"}, {false, false, "plant.ksv"}},
        LineCase{{"/run", "plant.ksv"}, {false, true, "plant.ksv"}},
        // A path that a shell split at its blank is joined again.
        LineCase{{"/TEST", "/RUN", "/data/line", "1.ksv"}, {true, true, "/data/line 1.ksv"}},
        LineCase{{"/TEST", "/RUN", "/data/line 1.ksv"}, {true, true, "/data/line 1.ksv"}},
        LineCase{{" /test ", "plant.ksv"}, {true, false, "plant.ksv"}},
        // "/RUN" must follow "/TEST": here the rest names no file.
        LineCase{{"/RUN", "/TEST", "plant.ksv"}, {false, true, ""}},
        LineCase{{"/RUN", "missing.ksv"}, {false, true, ""}},
        // Paths that begin like a keyword are paths: a stick mounted under /run, a folder
        // named /testbed, a file named /RUNS.ksv.
        LineCase{{"/run/media/user/USB/line1.ksv"},
                 {false, false, "/run/media/user/USB/line1.ksv"}},
        LineCase{{"/Run", "/run/media/user/USB/line1.ksv"},
                 {false, true, "/run/media/user/USB/line1.ksv"}},
        LineCase{{"/testbed/plant.ksv"}, {false, false, "/testbed/plant.ksv"}},
        LineCase{{"/RUNS.ksv"}, {false, false, "/RUNS.ksv"}},
        LineCase{{"/TEST/plant.ksv"}, {false, false, ""}}));

// Sets the modification time one hour back, as RemoveLeftoverFiles spares young files. Opening for
// reading and writing keeps the contents. A failed assertion ends this helper but not the test
// that called it.
void MakeOld(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                 QFileDevice::FileModificationTime));
}

TEST(MarkerFile, HoldsTheProcessIdAndGoesAtTheEnd) {
    QTemporaryDir dir;
    QString path;
    {
        // The inner block ends the marker's life, so the last check of the test sees what its
        // destructor leaves behind.
        MarkerFile marker(dir.path());
        ASSERT_TRUE(marker.isOpen()) << marker.error().toStdString();
        path = marker.path();
        EXPECT_TRUE(QFileInfo(path).fileName().startsWith(QLatin1String("KSV")));
        EXPECT_TRUE(path.endsWith(QLatin1String(".TMP")));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray record = file.readAll();
        // The record is the bare process id as a 32-bit number in the machine's byte order,
        // without text or line end. It is copied out because the buffer need not be aligned for an
        // integer.
        ASSERT_EQ(record.size(), 4);
        std::int32_t pid = 0;
        std::memcpy(&pid, record.constData(), 4);
        EXPECT_EQ(pid, QCoreApplication::applicationPid());
    }
    EXPECT_FALSE(QFileInfo::exists(path));
}

// Only files that no running instance holds are removed: another instance's marker
// stays, the leftovers of ended instances go.
TEST(MarkerFile, LeftoversOfEndedInstancesAreRemovedOthersKept) {
    QTemporaryDir dir;
    MarkerFile running(dir.path()); // another instance that still runs
    ASSERT_TRUE(running.isOpen());
    // The held marker is made old as well, so its age cannot be what saves it: it has to stay
    // because an instance holds it.
    MakeOld(running.path());
    const QString leftover = dir.filePath(QStringLiteral("KSVabc123.TMP"));
    const QString scratch = dir.filePath(QStringLiteral("KSV.TMP"));
    // This file is not made old below. It stands for an instance that has just created its marker.
    const QString starting = dir.filePath(QStringLiteral("KSVnew000.TMP"));
    // Old and held by nobody, but with another prefix, so it belongs to another program and must
    // stay.
    const QString foreign = dir.filePath(QStringLiteral("ELS123.TMP"));
    for (const QString& path : {leftover, scratch, starting, foreign}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("\x01\x02\x03\x04", 4);
    }
    MakeOld(leftover);
    MakeOld(scratch);
    MakeOld(foreign);

    const QStringList removed = RemoveLeftoverFiles(dir.path());
    // Two of the five files go, the old KSV ones that nobody holds.
    EXPECT_EQ(removed.size(), 2);
    EXPECT_FALSE(QFileInfo::exists(leftover));
    EXPECT_FALSE(QFileInfo::exists(scratch));
    EXPECT_TRUE(QFileInfo::exists(running.path()));
    EXPECT_TRUE(QFileInfo::exists(starting)) << "too young to be a leftover";
    EXPECT_TRUE(QFileInfo::exists(foreign));
}

// A stand-in for the report viewer: records its arguments and folder, then waits.
QString WriteViewer(const QString& directory, const QString& body) {
    const QString path = QDir(directory).filePath(QStringLiteral("els"));
    QFile script(path);
    EXPECT_TRUE(script.open(QIODevice::WriteOnly));
    // The arguments appear whole (renamed into place): a test that sees the file may end the
    // viewer at once.
    script.write("#!/bin/sh\nd=\"$(dirname \"$0\")\"\nprintf '%s|' \"$@\" > \"$d/args.part\"\n"
                 "mv \"$d/args.part\" \"$d/args\"\npwd > \"$d/cwd\"\n" +
                 body.toUtf8() + "\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// Trimming removes the line end that pwd writes. A missing file gives an empty result, so the
// comparison fails there instead of here.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
}

TEST(ReportViewer, MissingProgramIsNotAvailable) {
    QTemporaryDir dir;
    ReportViewer viewer(dir.path());
    EXPECT_FALSE(viewer.available());
    // A failed start is reported by the return value and leaves the viewer idle.
    EXPECT_FALSE(viewer.Start(ReportMode::Table, QStringLiteral("/x/12142024.ksl")));
    EXPECT_FALSE(viewer.running());
}

// The viewer works in the protocol's folder, so its file dialogs start there.
TEST(ReportViewer, StartsWithModeAndPathInTheProtocolsFolderAndIsWatchedToItsEnd) {
    QTemporaryDir dir;
    // 0.3 seconds keep the viewer alive for the second Start below and then let it end by itself.
    WriteViewer(dir.path(), QStringLiteral("sleep 0.3"));
    // The blank in the folder's name checks that the path reaches the viewer as one argument.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("line 1")));
    const QString protocol = dir.filePath(QStringLiteral("line 1/12142024.ksl"));
    ReportViewer viewer(dir.path());
    ASSERT_TRUE(viewer.available());
    QSignalSpy changes(&viewer, &ReportViewer::runningChanged);
    ASSERT_TRUE(viewer.Start(ReportMode::Graph, protocol));
    EXPECT_TRUE(viewer.running());
    EXPECT_FALSE(viewer.Start(ReportMode::Table, QStringLiteral("other"))) << "one at a time";
    ASSERT_TRUE(RunUntil([&] { return !viewer.running(); }, 5000));
    EXPECT_EQ(ReadAll(dir.filePath(QStringLiteral("args"))),
              QStringLiteral("/graph|%1|").arg(protocol).toUtf8());
    // The canonical path is used because the temporary folder may be reached through a symbolic
    // link that pwd resolves.
    EXPECT_EQ(ReadAll(dir.filePath(QStringLiteral("cwd"))),
              QDir(dir.filePath(QStringLiteral("line 1"))).canonicalPath().toUtf8());
    // One change for the start and one for the end; the refused second Start must not signal
    // anything.
    ASSERT_EQ(changes.size(), 2);
    EXPECT_EQ(changes.at(0).at(0).toBool(), true);
    EXPECT_EQ(changes.at(1).at(0).toBool(), false);
}

// A protocol in a folder Qt cannot name is reached through a descriptor held open by the
// process manager: the viewer reads it under the same name.
TEST(ReportViewer, ReadsAProtocolInAFolderQtCannotName) {
    QTemporaryDir dir;
    WriteViewer(dir.path(), QStringLiteral("cat \"$2\" > \"$(dirname \"$0\")/read\""));
    // The byte 0xff is not valid UTF-8, so a QString cannot carry this name. The folder and the
    // file are therefore made with C functions from raw bytes.
    const QByteArray folder = QFile::encodeName(dir.path()) + "/\xff";
    ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
    // Declared after the temporary folder, so it acts first at the end of the test, before the
    // folder around it is removed.
    const talisk::test::RemovedAtEnd removed(folder);
    FILE* day = std::fopen((folder + "/12142024.ksl").constData(), "wb");
    ASSERT_NE(day, nullptr);
    std::fputs("day", day);
    std::fclose(day);
    // Has to stay alive until the viewer has ended, because the name from reach() works through a
    // descriptor held open in this process.
    talisk::SystemPaths paths;
    const QString protocol = paths.reach(folder + "/12142024.ksl");
    ReportViewer viewer(dir.path());
    ASSERT_TRUE(viewer.Start(ReportMode::Table, protocol));
    ASSERT_TRUE(RunUntil([&] { return !viewer.running(); }, 5000));
    EXPECT_EQ(ReadAll(dir.filePath(QStringLiteral("read"))), QByteArray("day"));
    // The working folder is the real one with its raw byte, although the viewer was given another
    // name for the file.
    EXPECT_EQ(ReadAll(dir.filePath(QStringLiteral("cwd"))), folder);
}

TEST(ReportViewer, TerminateEndsARunningViewer) {
    QTemporaryDir dir;
    // exec replaces the shell by sleep, so ending the viewer's process leaves no child behind.
    WriteViewer(dir.path(), QStringLiteral("exec sleep 30"));
    ReportViewer viewer(dir.path());
    ASSERT_TRUE(viewer.Start(ReportMode::Table, QStringLiteral("p.ksl")));
    // Without this wait the viewer could be ended before the script has written its arguments, and
    // the last check would find nothing.
    ASSERT_TRUE(
        RunUntil([&] { return QFileInfo::exists(dir.filePath(QStringLiteral("args"))); }, 5000));
    viewer.Terminate(2000);
    // The viewer would sleep for 30 seconds, so it has stopped because of Terminate and not by
    // itself.
    EXPECT_FALSE(viewer.running());
    EXPECT_EQ(ReadAll(dir.filePath(QStringLiteral("args"))), QByteArray("/tabl|p.ksl|"));
}

} // namespace
} // namespace ksv::window
