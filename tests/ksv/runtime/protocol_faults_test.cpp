// The protocol writer under faults on the way to the disk: every write, sync, rename and
// removal failing in turn, a disk filling up at every point, and the program killed at every
// point, through the creation of the day's file, its first events and the day change. After
// each: the failure was reported, no file is damaged, every event committed before it is
// there, and the next run starts and logs.
#include "run_fixture.h"
#include "runtime/protocol_writer.h"
#include "test_doubles.h"

#include <fault_injection.h>
#include <tmpfs_mount.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ksv::runtime {
namespace {

using dbtest::Fault;
using dbtest::FaultInjection;
using testing::ManualClock;
using testing::ProtocolEvents;

const QDateTime kBeforeMidnight(QDate(2024, 12, 14), QTime(23, 59, 50));
const QDateTime kAfterMidnight(QDate(2024, 12, 15), QTime(0, 0, 5));

// A project with one device and three references, in `folder`.
ProjectModel SmallProject(const QString& folder) {
    ProjectModel model;
    model.ProjectFileName = QDir(folder).filePath(QStringLiteral("line1.ksv"));
    ObjectRecord interface;
    interface.Num = -1;
    model.Objects.append(interface);
    ObjectRecord device;
    device.Num = 1;
    model.Objects.append(device);
    for (const char* description : {"Температура", "Давление", "Расход"}) {
        ReferenceRecord reference;
        reference.Description = QString::fromUtf8(description);
        reference.Visible = true;
        reference.Num = 2;
        reference.Frame = 1;
        model.References.append(reference);
    }
    return model;
}

// Events of a run that meets no fault: two creations, start, three values, one, stop.
constexpr qsizetype kEventsOfTheRun = 8;

// What a run reported and which events it saw committed ("Event text|reference").
struct RunRecord {
    QStringList errors;
    QStringList committed;
    bool eventNotWritten = false; // the start, an event or a batch failed
    bool writerSaidSo = false;    // ProtocolWriter::anyWriteFailed() at the end
};

QString EventKey(const QString& event, int reference) {
    return QStringLiteral("%1|%2").arg(event).arg(reference);
}

// The run: the day's file made, started, a poll's values, midnight, a value, stopped.
// `note` hears each committed event as it is committed.
RunRecord RunAcrossMidnight(const QString& folder, const dbtest::Note& note = {}) {
    ProjectModel model = SmallProject(folder);
    ManualClock clock(kBeforeMidnight);
    ProtocolWriter writer(model, clock);
    RunRecord record;
    writer.setNoticeHook([&](const QString& text) { record.errors << text; });
    auto committed = [&](const QString& key) {
        record.committed << key;
        if (note) {
            note(key);
        }
    };
    auto check = [&](const QString& error, const QStringList& keys) {
        if (!error.isEmpty()) {
            record.errors << error;
            return;
        }
        for (const QString& key : keys) {
            committed(key);
        }
    };
    // Failures of writes lose events; a failed day change or close loses none.
    auto write = [&](const QString& error, const QStringList& keys) {
        record.eventNotWritten = record.eventNotWritten || !error.isEmpty();
        check(error, keys);
    };
    if (const QString error = writer.AnalSbrosFile(); !error.isEmpty()) {
        record.errors << error;
        record.eventNotWritten = true;
        record.writerSaidSo = writer.anyWriteFailed();
        return record;
    }
    committed(EventKey(kFileCreatedEventText, 0));
    write(writer.MkSbros(kEventProcessStarted, 0, 0, 0, 0),
          {EventKey(EventText(kEventProcessStarted), 0)});
    writer.BeginValueBatch();
    QStringList batch;
    for (int r = 1; r <= 3; ++r) {
        write(writer.MkSbros(kEventValueSaved, 1, 2, r, 10.0F * static_cast<float>(r)), {});
        batch << EventKey(EventText(kEventValueSaved), r);
    }
    write(writer.EndValueBatch(), batch);
    clock.set(kAfterMidnight);
    const QString before = writer.currentProtocolPath();
    check(writer.CheckDayChange(), {});
    if (writer.currentProtocolPath() != before) {
        committed(EventKey(kFileCreatedEventText, 0));
    }
    write(writer.MkSbros(kEventValueSaved, 1, 2, 2, 25.0F),
          {EventKey(EventText(kEventValueSaved), 2)});
    write(writer.MkSbros(kEventProcessStopped, 0, 0, 0, 0),
          {EventKey(EventText(kEventProcessStopped), 0)});
    check(writer.Close(), {});
    record.writerSaidSo = writer.anyWriteFailed();
    return record;
}

// Every event of the day files of `folder` ("Event text|reference"), in file order.
QStringList StoredEvents(const QString& folder) {
    QStringList events;
    for (const QString& name : {QStringLiteral("12142024.ksl"), QStringLiteral("12152024.ksl")}) {
        const QString path = QDir(folder).filePath(name);
        if (!QFileInfo::exists(path)) {
            continue;
        }
        auto db = dbengine::Database::openForReading(path);
        if (!db) {
            events << QStringLiteral("<cannot open %1: %2>").arg(name, db.error().message);
            continue;
        }
        auto rs = db->openRecordset(protocol_schema::kProtocolTable);
        for (; rs && !rs->eof(); (void)rs->moveNext()) {
            events << EventKey(rs->value(protocol_schema::kEvent).valueOr({}).toString(),
                               rs->value(protocol_schema::kReference).valueOr({}).toInt());
        }
    }
    return events;
}

// What every fault must leave: a whole database in every file of the protocol folder, the
// committed events in the day files, and a next run that starts and logs.
void CheckWhatTheFaultLeft(const QString& projectFolder, const QStringList& committed) {
    const QDir folder(QDir(projectFolder).filePath(QStringLiteral("line1")));
    for (const QString& name : folder.entryList(QDir::Files)) {
        if (name.endsWith(QLatin1String("-wal")) || name.endsWith(QLatin1String("-shm")) ||
            name.endsWith(QLatin1String("-journal"))) {
            continue;
        }
        const QString path = folder.filePath(name);
        if (name.contains(QLatin1String(".unfinished-")) || name.endsWith(kScratchSuffix)) {
            continue; // a scratch file of a creation that failed: never a day file
        }
        EXPECT_EQ(dbtest::IntegrityCheck(path), QStringLiteral("ok")) << name.toStdString();
        EXPECT_FALSE(name.contains(QLatin1String(".damaged-"))) << "a fault damaged a file";
    }
    QStringList stored = StoredEvents(folder.path());
    for (const QString& key : committed) {
        EXPECT_TRUE(stored.removeOne(key)) << "lost: " << key.toStdString();
    }

    // The next run, without faults, starts and logs on the new day.
    ProjectModel model = SmallProject(projectFolder);
    ManualClock clock(kAfterMidnight.addSecs(60));
    ProtocolWriter writer(model, clock);
    ASSERT_EQ(writer.AnalSbrosFile(), QString());
    ASSERT_EQ(writer.MkSbros(kEventProcessStarted, 0, 0, 0, 0), QString());
    EXPECT_EQ(writer.Close(), QString());
    const QStringList events = ProtocolEvents(folder.filePath(QStringLiteral("12152024.ksl")));
    EXPECT_EQ(events.value(events.size() - 1), EventText(kEventProcessStarted));
    EXPECT_EQ(events.value(0), kFileCreatedEventText);
}

// A folder per fault point, in memory where possible.
class ProtocolFaultTest : public ::testing::TestWithParam<Fault> {
protected:
    static void SetUpTestSuite() { FaultInjection::Install(); }

    QString FreshFolder(int at) {
        const QString folder = root_.filePath(QStringLiteral("run%1").arg(at));
        EXPECT_TRUE(QDir().mkpath(folder));
        return folder;
    }

    QTemporaryDir root_{dbtest::FaultLoopDirTemplate()};
};

TEST_P(ProtocolFaultTest, EveryFaultPointIsReportedAndLosesNoCommittedEvent) {
    const Fault fault = GetParam();
    const int faulted = dbtest::ForEveryFaultPoint(fault, [&](int at) {
        SCOPED_TRACE(::testing::Message() << dbtest::FaultName(fault) << " at " << at);
        const QString folder = FreshFolder(at);
        const RunRecord run = RunAcrossMidnight(folder);
        FaultInjection::Disarm();
        if (run.errors.isEmpty()) {
            // Unreported only when it cost nothing: a journal already written back that
            // could not be removed as the file closed.
            EXPECT_EQ(run.committed.size(), kEventsOfTheRun) << "a failure nobody was told of";
        }
        for (const QString& error : run.errors) {
            EXPECT_FALSE(error.trimmed().isEmpty());
        }
        // What the headless run's exit status tells.
        EXPECT_EQ(run.writerSaidSo, run.eventNotWritten);
        CheckWhatTheFaultLeft(folder, run.committed);
    });
    RecordProperty("fault_points", faulted);
    EXPECT_GT(faulted, 30);
}

INSTANTIATE_TEST_SUITE_P(Faults, ProtocolFaultTest,
                         ::testing::Values(Fault::IoOnce, Fault::IoPersistent, Fault::DiskFull),
                         dbtest::FaultTestName);

class ProtocolKillTest : public ProtocolFaultTest {};

TEST_F(ProtocolKillTest, AKillAtAnyPointLosesNoCommittedEvent) {
    int points = 0;
    for (int at = 1; at <= 2000; ++at) {
        SCOPED_TRACE(::testing::Message() << "kill at " << at);
        const QString folder = FreshFolder(at);
        const dbtest::KilledRun run = dbtest::RunKilledAt(
            at, [&](const dbtest::Note& note) { (void)RunAcrossMidnight(folder, note); });
        CheckWhatTheFaultLeft(folder, run.notes);
        if (!run.killed || HasFatalFailure()) {
            break;
        }
        ++points;
    }
    RecordProperty("kill_points", points);
    EXPECT_GT(points, 30);
}

// The first fault of the issue on a real small disk: the day's file is made while only a
// little space is left, for every amount from nothing to what a day's file needs.
TEST(ProtocolOnASmallDiskTest, AFullDiskLeavesNoDamagedFileAndTheNextRunLogs) {
    talisk::test::TmpfsMount disk(200 * 1024);
    if (!disk.mounted()) {
        GTEST_SKIP() << disk.skipReason();
    }
    const QString folder = QString::fromStdString(disk.path());
    const QString filler = QDir(folder).filePath(QStringLiteral("filler"));
    int refused = 0;
    for (qint64 leave = 0; leave <= 120 * 1024; leave += 8 * 1024) {
        SCOPED_TRACE(::testing::Message() << "free bytes left: " << leave);
        QDir(QDir(folder).filePath(QStringLiteral("line1"))).removeRecursively();
        QFile::remove(filler);
        {
            QFile fill(filler);
            ASSERT_TRUE(fill.open(QIODevice::WriteOnly));
            const QByteArray block(4096, 'f');
            while (static_cast<qint64>(disk.freeBytes()) > leave + 4096 &&
                   fill.write(block) == block.size() && fill.flush()) {
            }
        }
        ProjectModel model = SmallProject(folder);
        ManualClock clock(kBeforeMidnight);
        RunRecord run;
        {
            ProtocolWriter writer(model, clock);
            const QString error = writer.AnalSbrosFile();
            if (!error.isEmpty()) {
                ++refused;
                run.errors << error;
            } else {
                run.committed << EventKey(kFileCreatedEventText, 0);
                for (int i = 0; i < 50; ++i) {
                    if (writer.MkSbros(kEventValueSaved, 1, 2, 1, 1.0F).isEmpty()) {
                        run.committed << EventKey(EventText(kEventValueSaved), 1);
                    }
                }
            }
        }
        QFile::remove(filler); // space again
        CheckWhatTheFaultLeft(folder, run.committed);
        if (HasFatalFailure()) {
            return;
        }
    }
    EXPECT_GT(refused, 0) << "the disk was never too full to make the day's file";
}

} // namespace
} // namespace ksv::runtime
