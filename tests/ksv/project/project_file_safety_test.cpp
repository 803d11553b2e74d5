// The project file under faults and in awkward places: a save that meets a failing or full
// disk or is killed half way leaves the file whole (old or new); reading changes nothing; a
// project in a read-only place is read and saving it is refused with a reason.
#include "test_support.h"

#include <dbengine/database.h>
#include <dbengine/files.h>
#include <fault_injection.h>
#include <tmpfs_mount.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <string_view>

#include <sys/wait.h>
#include <unistd.h>

namespace ksv {
namespace {

using dbtest::Fault;
using dbtest::FaultInjection;

// A file that cannot be opened gives a marker text instead of an empty array, so a lost file does
// not compare equal to an empty one.
QByteArray Bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Holds two models that differ only in their texts, and tells which of them a file contains. The
// tests save the old model undisturbed, disturb the saving of the new one and then ask Holds.
class ProjectFileSafetyTest : public testing::Test {
protected:
    ProjectFileSafetyTest()
        : measurer_(test::kCharWidth, test::kLineHeight), interfaces_(measurer_),
          file_(catalogue_, interfaces_, probe_, measurer_) {
        oldModel_ = test::FullModel(catalogue_, interfaces_);
        newModel_ = oldModel_;
        // The full model has 3 texts, so the new one has 43. Holds tells the two apart by these
        // extra texts.
        for (int n = 0; n < 40; ++n) {
            newModel_.Texts.append(TextRecord{QStringLiteral("Новый текст %1").arg(n), 1,
                                              std::int16_t(n), 0, 10, 10, 0, false, 0, false, 0,
                                              FontLook{}});
        }
    }

    // Which of the two models the file holds: "old", "new", or what went wrong.
    std::string Holds(const QString& path) {
        // Integrity is checked first, because a damaged file might still yield readable texts.
        const QString integrity = dbtest::IntegrityCheck(path);
        if (integrity != QStringLiteral("ok")) {
            return "damaged: " + integrity.toStdString();
        }
        ProjectModel read;
        const QStringList problems = file_.ReadFile(read, path);
        if (!problems.isEmpty()) {
            return "problems: " + problems.join('\n').toStdString();
        }
        if (read.Texts == oldModel_.Texts) {
            return "old";
        }
        // A file with only part of the new texts equals neither model and is reported as
        // "neither".
        return read.Texts == newModel_.Texts ? "new" : "neither";
    }

    QTemporaryDir dir_{dbtest::FaultLoopDirTemplate()};
    // The order of these members matters: they are initialized as declared, interfaces_ is built
    // from measurer_, and file_ is given all four before it.
    const DeviceCatalogue catalogue_;
    const FixedTextMeasurer measurer_;
    const InterfaceTypeTable interfaces_;
    test::FakePortProbe probe_;
    ProjectFile file_;
    ProjectModel oldModel_;
    ProjectModel newModel_;
};

class ProjectSaveFaultTest : public ProjectFileSafetyTest,
                             public testing::WithParamInterface<Fault> {
protected:
    // Runs once before the suite's first test, so fault injection is in place before a fixture
    // opens a file.
    static void SetUpTestSuite() { FaultInjection::Install(); }
};

TEST_P(ProjectSaveFaultTest, TheFileIsWholeOldOrNewAndTheFailureIsReported) {
    const Fault fault = GetParam();
    // The body runs once for each position of the fault. An ASSERT inside it leaves only that one
    // run, not the whole test.
    const int faulted = dbtest::ForEveryFaultPoint(fault, [&](int at) {
        SCOPED_TRACE(testing::Message() << dbtest::FaultName(fault) << " at " << at);
        // Each position gets its own file, so what one fault leaves behind cannot affect the next
        // run.
        const QString path = dir_.filePath(QStringLiteral("p%1.ksv").arg(at));
        // Faults are off while the old file is written and again while the result is examined;
        // only the save of the new model meets them.
        FaultInjection::Disarm();
        ASSERT_TRUE(file_.SaveFile(oldModel_, path).ok);
        FaultInjection::Arm(fault, at);
        const SaveOutcome outcome = file_.SaveFile(newModel_, path);
        FaultInjection::Disarm();
        // A save may succeed in spite of the fault, but then the new contents must really be
        // there.
        if (outcome.ok) {
            EXPECT_EQ(Holds(path), "new");
            return;
        }
        EXPECT_FALSE(outcome.error.isEmpty());
        // A failed save may leave either version, since the fault can strike before or after the
        // new contents take effect. A mixture or a damaged file is not accepted.
        const std::string holds = Holds(path);
        EXPECT_TRUE(holds == "old" || holds == "new") << holds;
        // Saving again works.
        ASSERT_TRUE(file_.SaveFile(newModel_, path).ok);
        EXPECT_EQ(Holds(path), "new");
    });
    RecordProperty("fault_points", faulted);
    // Guards against a test that passes because hardly any fault was ever triggered.
    EXPECT_GT(faulted, 10);
}

INSTANTIATE_TEST_SUITE_P(Faults, ProjectSaveFaultTest,
                         testing::Values(Fault::IoOnce, Fault::IoPersistent, Fault::DiskFull),
                         dbtest::FaultTestName);

TEST_F(ProjectFileSafetyTest, AKillAtAnyPointOfASaveLeavesTheFileWhole) {
    // This test uses the base fixture, which does not install fault injection by itself.
    FaultInjection::Install();
    int points = 0;
    // The kill moves one point further in each round until a save runs to its end. The limit of
    // 1000 only keeps the loop finite.
    for (int at = 1; at <= 1000; ++at) {
        SCOPED_TRACE(testing::Message() << "kill at " << at);
        const QString path = dir_.filePath(QStringLiteral("k%1.ksv").arg(at));
        ASSERT_TRUE(file_.SaveFile(oldModel_, path).ok);
        // The note records how the save ended. It is examined only for a run that was not killed,
        // because a killed one may never get that far.
        const dbtest::KilledRun run = dbtest::RunKilledAt(at, [&](const dbtest::Note& note) {
            note(file_.SaveFile(newModel_, path).ok ? QStringLiteral("saved")
                                                    : QStringLiteral("failed"));
        });
        const std::string holds = Holds(path);
        if (run.killed) {
            EXPECT_TRUE(holds == "old" || holds == "new") << holds;
            ++points;
        } else {
            EXPECT_EQ(run.notes, QStringList{QStringLiteral("saved")});
            EXPECT_EQ(holds, "new");
            // The first round that survives lies past the last kill point. If a save had 25
            // points, round 26 would end the loop with points at 25.
            break;
        }
    }
    RecordProperty("kill_points", points);
    EXPECT_GT(points, 10);
}

// The scratch files of saves of `path` beside it (a save's file and its journal).
QStringList SaveLeftovers(const QString& path) {
    const QFileInfo info(path);
    return info.dir()
        .entryList(QDir::Files | QDir::Hidden)
        .filter(QRegularExpression(
            QStringLiteral("^\\.%1\\.saving-").arg(QRegularExpression::escape(info.fileName()))));
}

// Sets the files' modification time an hour back, as if the kill happened then.
void AgeFiles(const QDir& folder, const QStringList& names) {
    for (const QString& name : names) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                     QFileDevice::FileModificationTime));
    }
}

// A save killed while it writes leaves its scratch file and journal; the next open or save of
// the project removes them, and the project holds what it held.
TEST_F(ProjectFileSafetyTest, WhatAKilledSaveLeftGoesAtTheNextOpenOrSave) {
    FaultInjection::Install();
    struct Case {
        const char* next;
        std::string holdsAfter;
    };
    for (const Case& c : {Case{"open", "old"}, Case{"save", "new"}}) {
        SCOPED_TRACE(c.next);
        const QString path = dir_.filePath(QStringLiteral("%1.ksv").arg(c.next));
        ASSERT_TRUE(file_.SaveFile(oldModel_, path).ok);
        // The first kill point after which the save's file and its journal are left.
        QStringList left;
        for (int at = 1; at <= 1000 && left.filter(QStringLiteral("-journal")).isEmpty(); ++at) {
            const dbtest::KilledRun run = dbtest::RunKilledAt(
                at, [&](const dbtest::Note&) { (void)file_.SaveFile(newModel_, path); });
            ASSERT_TRUE(run.killed) << "no kill left a journal";
            left = SaveLeftovers(path);
        }
        ASSERT_EQ(left.size(), 2) << left.join(' ').toStdString();
        AgeFiles(QDir(dir_.path()), left);
        if (std::string(c.next) == "open") {
            ProjectModel read;
            (void)file_.ReadFile(read, path);
        } else {
            ASSERT_TRUE(file_.SaveFile(newModel_, path).ok);
        }
        EXPECT_EQ(SaveLeftovers(path), QStringList());
        EXPECT_EQ(Holds(path), c.holdsAfter);
    }
}

// A save in progress in another process is never taken for a leftover, however old its file:
// the other process stops just before it puts its finished file in place, this one opens and
// saves the project meanwhile, and the other save then completes.
TEST_F(ProjectFileSafetyTest, ALiveSaveOfAnotherProcessIsLeftAlone) {
    const QString path = dir_.filePath(QStringLiteral("shared.ksv"));
    ASSERT_TRUE(file_.SaveFile(oldModel_, path).ok);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dbengine::setFileOperationHook([](const char* operation, const QString&) {
            if (std::string_view(operation) == "rename") {
                ::raise(SIGSTOP);
            }
            return 0;
        });
        ::_exit(file_.SaveFile(newModel_, path).ok ? 0 : 1);
    }
    // A failed check must not leave the child stopped.
    struct Reap {
        pid_t pid;
        bool done = false;
        ~Reap() {
            if (!done) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
        }
    } reap{child};
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, WUNTRACED), child);
    ASSERT_TRUE(WIFSTOPPED(status));
    const QStringList live = SaveLeftovers(path);
    ASSERT_EQ(live.size(), 1) << live.join(' ').toStdString();
    AgeFiles(QDir(dir_.path()), live);

    ProjectModel read;
    (void)file_.ReadFile(read, path);
    EXPECT_TRUE(file_.SaveFile(oldModel_, path).ok);
    EXPECT_EQ(SaveLeftovers(path), live);

    ::kill(child, SIGCONT);
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    reap.done = true;
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(SaveLeftovers(path), QStringList());
    EXPECT_EQ(Holds(path), "new");
}

TEST_F(ProjectFileSafetyTest, ReadingChangesNeitherAProjectNorAForeignFile) {
    // A project written in place (as another program may), so it is in WAL mode.
    const QString project = dir_.filePath(QStringLiteral("wal.ksv"));
    ASSERT_TRUE(file_.SaveFile(oldModel_, project).ok);
    {
        // The inner block closes the database before the file's bytes are taken for comparison.
        auto db = dbengine::Database::open(project);
        ASSERT_TRUE(db);
        ASSERT_TRUE(db->execute(u"UPDATE Main SET \"Left\" = 7"));
    }
    const QString foreign = dir_.filePath(QStringLiteral("foreign.db"));
    ASSERT_TRUE(test::MakeForeignDatabase(foreign));
    for (const QString& path : {project, foreign}) {
        const QByteArray before = Bytes(path);
        ProjectModel model;
        (void)file_.ReadFile(model, path);
        // Comparing bytes also catches a change that leaves the data alone, such as a switch of
        // the journal mode in the file header. The side files of WAL mode must not be left behind
        // either.
        EXPECT_EQ(Bytes(path), before) << path.toStdString();
        EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-wal")));
        EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-shm")));
    }
}

// What cannot be read as a project at all is said (the headless run and --dump stop there);
// a project, even one of an older layout with only some of the tables, can be read.
TEST_F(ProjectFileSafetyTest, WhatIsNoProjectIsToldApart) {
    const QString project = dir_.filePath(QStringLiteral("line1.ksv"));
    ASSERT_TRUE(file_.SaveFile(oldModel_, project).ok);
    const QString older = dir_.filePath(QStringLiteral("older.ksv"));
    {
        auto db = dbengine::Database::create(older);
        ASSERT_TRUE(db);
        // A single known table with one field is enough for the file to count as a project.
        ASSERT_TRUE(db->createTable(
            {QStringLiteral("Objects"), {dbengine::FieldDef::integer(QStringLiteral("Pos"))}}));
    }
    const QString foreign = dir_.filePath(QStringLiteral("foreign.db"));
    ASSERT_TRUE(test::MakeForeignDatabase(foreign));
    // Returns the full path. The file is closed when the lambda ends, so the bytes are on disk
    // before the check reads them. The check inside is an EXPECT because an ASSERT cannot be used
    // in a function that returns a value.
    auto write = [&](const char* name, const QByteArray& bytes) {
        QFile out(dir_.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return out.fileName();
    };
    const QString empty = write("empty.ksv", {});
    const QString text = write("notes.ksv", "COM1=/dev/ttyUSB0\n");
    const QString folder = dir_.filePath(QStringLiteral("folder.ksv"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString missing = dir_.filePath(QStringLiteral("missing.ksv"));

    // Each path is paired with the expected message. An empty message means that the file can be
    // read, and one ending in ": " is only the beginning, to be followed by a reason.
    const std::pair<QString, QString> cases[] = {
        {project, {}},
        {older, {}},
        {missing, QStringLiteral("Файл процесса \"%1\" не найден.").arg(missing)},
        {folder, QStringLiteral("\"%1\" — папка, а не файл процесса.").arg(folder)},
        {empty, QStringLiteral("Файл процесса не читается: ")},
        {text, QStringLiteral("Файл процесса не читается: ")},
        {foreign, QStringLiteral("Файл \"%1\" не является файлом процесса: в нём нет ни одной "
                                 "из таблиц Main, Ports, Objects, Texts, References, Frames.")
                      .arg(foreign)},
    };
    for (const auto& [path, said] : cases) {
        SCOPED_TRACE(path.toStdString());
        // The folder and the missing path have no contents to compare.
        const QByteArray before = QFileInfo(path).isFile() ? Bytes(path) : QByteArray();
        const QString why = ProjectFile::CheckCanRead(path);
        if (said.endsWith(QStringLiteral(": "))) {
            // The length check makes sure that a reason really follows the colon.
            EXPECT_TRUE(why.startsWith(said) && why.size() > said.size()) << why.toStdString();
        } else {
            EXPECT_EQ(why, said);
        }
        if (QFileInfo(path).isFile()) {
            EXPECT_EQ(Bytes(path), before) << "the check changed the file";
            EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-wal")));
        }
    }
}

TEST(ProjectInAReadOnlyPlaceTest, IsReadWholeAndSavingItIsRefused) {
    talisk::test::ReadOnlyPlace place;
    // Where such a place cannot be set up, the test is skipped instead of failing.
    if (!place.usable()) {
        GTEST_SKIP() << place.skipReason();
    }
    const DeviceCatalogue catalogue;
    const FixedTextMeasurer measurer(test::kCharWidth, test::kLineHeight);
    const InterfaceTypeTable interfaces(measurer);
    test::FakePortProbe probe({1, 3});
    const ProjectFile file(catalogue, interfaces, probe, measurer);
    ProjectModel saved = test::FullModel(catalogue, interfaces);
    // The Cyrillic file name also takes a path outside ASCII through saving, reading and the
    // database.
    const QString path = QString::fromStdString(place.filePath("Котельная.ksv"));
    ASSERT_TRUE(file.SaveFile(saved, path).ok);
    {
        // Written in place once, so the file is in WAL mode, as files other programs wrote.
        auto db = dbengine::Database::open(path);
        ASSERT_TRUE(db);
        // Assigning the column to itself is a real write but changes no value, so the file still
        // matches the saved model below.
        ASSERT_TRUE(db->execute(u"UPDATE Main SET \"Top\" = \"Top\""));
    }
    // Saving is possible at first, so the later refusal must come from the place having become
    // read-only. That step has to follow all the writes above.
    EXPECT_TRUE(ProjectFile::CheckCanSave(path).ok);
    if (!place.makeReadOnly()) {
        GTEST_SKIP() << place.skipReason();
    }

    ProjectModel read;
    const QStringList problems = file.ReadFile(read, path);
    EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
    EXPECT_EQ(read.Objects.count(), saved.Objects.count());
    EXPECT_EQ(read.Texts, saved.Texts);

    const SaveOutcome check = ProjectFile::CheckCanSave(path);
    EXPECT_FALSE(check.ok);
    EXPECT_TRUE(check.error.startsWith(QStringLiteral("Сохранение невозможно")))
        << check.error.toStdString();
    const SaveOutcome save = file.SaveFile(read, path);
    EXPECT_FALSE(save.ok);
    // The check made beforehand and the save itself must give the same reason, so a user is told
    // the same thing either way.
    EXPECT_EQ(save.error, check.error);
}

} // namespace
} // namespace ksv
