// `els --export FORMAT OUT FILE.ksl... [--select "CONDITION"]` as cron runs it: without any
// display, silent on success, one Russian line and a non-zero status on any failure.

#include "../reader/print_helpers.h"
#include "els_raw_run.h"

#include <protocol_fixture.h>
#include <tmpfs_mount.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <vector>

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs the real els program on protocols made for each test and judges it by exit status, output,
// error text and the files left behind. The fixture writes two days of known rows, 13 and 4, from
// which the expected counts and sums follow. Exported SQLite files are read back with the separate
// sqlite3 program, so the check does not lean on els itself. A run that crashes or does not end in
// time keeps status -1, which no test expects. Later tests arrange the failures: bad arguments,
// full or read-only places, damaged input, killed runs and odd file names.
struct ElsRun {
    int status = -1;
    QString out;
    QString err;
};

// els with no display of any kind in its environment, and `tempDir` as its temporary folder.
ElsRun runEls(const QStringList& arguments, const QString& tempDir) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Variables inherited from a developer's desktop would let the program find a display and hide
    // a dependence on one.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XAUTHORITY"})
        env.remove(QString::fromLatin1(name));
    // Qt takes its temporary folder from TMPDIR, so a test can look through the folder for files
    // left behind.
    env.insert(QStringLiteral("TMPDIR"), tempDir);
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(ELS_BINARY), QStringList{"--export"} + arguments);
    ElsRun run;
    if (!process.waitForFinished(60000)) {
        // The second wait lets the killed process end before its QProcess is destroyed. The run
        // goes back with status -1 and empty texts.
        process.kill();
        process.waitForFinished();
        return run;
    }
    // After a crash the exit code means nothing, so it is replaced by -1.
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// Runs one statement and returns the lines printed, with columns joined by "|". Neither the exit
// status nor the error text is looked at, so a failed query shows only as missing lines.
QStringList sqlite(const QString& file, const QString& sql) {
    QProcess process;
    process.start(QStringLiteral(SQLITE3_PROGRAM), {"-batch", "-noheader", file, sql});
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

class BatchExportTest : public ::testing::Test {
protected:
    // Plants both days. The first has 13 rows: created, started, five pairs of values and stopped.
    // The values add up to 20 + 21 + 22 + 23 + 24 + 5 * 1.5 = 117.5. The second has one value and
    // so 4 rows.
    BatchExportTest() {
        talisk::test::ProtocolFixture plant(dir.path(),
                                            QDateTime(QDate(2009, 2, 14), QTime(10, 0)));
        plant.addReference("Температура");
        plant.addReference("Давление");
        plant.start();
        for (int i = 0; i < 5; ++i) {
            plant.advance(60);
            plant.value(1, 20.0F + float(i));
            plant.value(2, 1.5F);
        }
        plant.stop();
        // Has to be read before the clock moves on, because the path is that of the current day's
        // protocol.
        first = plant.protocolPath();
        plant.setTime(QDateTime(QDate(2009, 2, 15), QTime(8, 0)));
        plant.start();
        plant.value(1, 30.0F);
        plant.stop();
        second = plant.protocolPath();
        // Kept apart from the protocols and the outputs, so that a listing of it shows only what a
        // run left there.
        QDir(dir.path()).mkdir("tmp");
    }

    QString out(const QString& name) const { return dir.filePath(name); }
    ElsRun els(const QStringList& arguments) const { return runEls(arguments, out("tmp")); }

    QTemporaryDir dir;
    QString first;  // 14 February: created, started, 10 values, stopped
    QString second; // 15 February: created, started, 1 value, stopped
};

TEST_F(BatchExportTest, ExportsOneFileWithoutADisplay) {
    const ElsRun run = els({"sqlite", out("day.sqlite"), first});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    // Cron mails whatever a job prints, so success must be silent on both streams.
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(sqlite(out("day.sqlite"), "SELECT count(*), min(EventDate), sum(EventValue) "
                                        "FROM Events"),
              QStringList{"13|2009-02-14|117.5"});
}

TEST_F(BatchExportTest, SeveralFilesMergeInTheOrderOfTheirDays) {
    // The later day is named first on purpose; the order of the arguments must not decide the
    // order of the rows.
    const ElsRun run = els({"sqlite", out("days.sqlite"), second, first});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    // Sorting the groups by their lowest rowid shows the order in which the days were written;
    // sorting by date would hide a wrong one.
    EXPECT_EQ(
        sqlite(out("days.sqlite"),
               "SELECT EventDate, count(*) FROM Events GROUP BY EventDate ORDER BY min(rowid)"),
        QStringList({"2009-02-14|13", "2009-02-15|4"}));
    // The merge file is gone with the run.
    EXPECT_EQ(QDir(out("tmp")).entryList(QDir::Files | QDir::Hidden), QStringList());
}

TEST_F(BatchExportTest, ConditionSelectsThroughTheStrictTranslator) {
    // Counts over both days: Reference 2 has five values, all on the first day; there is one start
    // a day; Reference 1 has one value on the 15th; "Темп*" matches five values and one. The
    // #month/day/year# date and the * wildcard are not SQLite's own forms, so these cases pass
    // only if the condition is translated.
    const QList<std::pair<QString, QString>> cases{
        {"Reference = 2", "5"},
        {"Event = 'Запуск процесса'", "2"},
        {"EventDate = #02/15/2009# AND Reference = 1", "1"},
        {"Description Like 'Темп*'", "6"},
    };
    for (const auto& [condition, count] : cases) {
        SCOPED_TRACE(condition.toStdString());
        // Without this, a run that wrote nothing could be taken for a success by the file of the
        // case before.
        QFile::remove(out("chosen.sqlite"));
        const ElsRun run =
            els({"sqlite", out("chosen.sqlite"), first, second, "--select", condition});
        ASSERT_EQ(run.status, 0) << run.err.toStdString();
        EXPECT_EQ(sqlite(out("chosen.sqlite"), "SELECT count(*) FROM Events"), QStringList{count});
    }
}

// "((( ... Reference = 1 ... )))" with `depth` parentheses.
QString deepCondition(int depth) {
    // A depth of 2 gives "((Reference = 1))". The brackets always balance, so only their depth can
    // be the ground for refusal.
    return QString(depth, QLatin1Char('(')) + "Reference = 1" + QString(depth, QLatin1Char(')'));
}

// "Reference = 1 OR Reference = 2 OR ..." with `terms` comparisons.
QString longCondition(int terms) {
    QStringList parts;
    // Three terms give "Reference = 1 OR Reference = 2 OR Reference = 3": flat, so it tests the
    // number of comparisons and not the nesting.
    for (int i = 1; i <= terms; ++i)
        parts.append(QStringLiteral("Reference = %1").arg(i));
    return parts.join(QStringLiteral(" OR "));
}

TEST_F(BatchExportTest, FailuresSayWhyOnOneLine) {
    struct Case {
        QStringList arguments;
        // 2 is for a call that is wrong in itself, 1 for a file that cannot be read or written,
        // and 8 for a server that cannot be reached.
        int status;
        // Only a part of the message, so that the wording around it may change.
        QString text;
    };
    // "1 = 1) OR (Reference > 0" would become valid if it were simply put between brackets, so it
    // must be refused as it stands. The limits are 32 levels and 500 comparisons, and the cases go
    // past them with 64 and 1000. In two cases the output is one of the inputs, once the only one
    // and once the second of two. The last case depends on the build: with TALISK_NET the server
    // is tried, otherwise the option is refused.
    const QList<Case> cases{
        {{"csv", out("x.csv"), first}, 2, "Неизвестный формат \"csv\""},
        {{"xlsx", out("x.xlsx")}, 2, "Вызов: els --export"},
        {{"xlsx", out("x.xlsx"), first, "--zzz"}, 2, "Неизвестный параметр --zzz"},
        {{"xlsx", out("x.xlsx"), first, "--select"}, 2, "После --select нужно условие"},
        {{"xlsx", out("x.xlsx"), first, "--select", "Reference = 'два'"},
         2,
         "Условие --select не принято"},
        {{"xlsx", out("x.xlsx"), first, "--select", "1 = 1) OR (Reference > 0"},
         2,
         "Условие --select не принято"},
        {{"xlsx", out("x.xlsx"), first, "--select", "Reference = 1; DROP TABLE Protocol"},
         2,
         "Условие --select не принято"},
        {{"xlsx", out("x.xlsx"), out("absent.ksl")}, 1, "не найден"},
        {{"dbf", out("нет папки/x.dbf"), first}, 1, "не найдена"},
        {{"sqlite", first, first}, 1, "это протокол, из которого идёт выгрузка"},
        {{"sqlite", second, first, second}, 1, "это протокол, из которого идёт выгрузка"},
        {{"xlsx", out("x.xlsx"), first, "--select", deepCondition(64)}, 2, "вложено больше 32"},
        {{"xlsx", out("x.xlsx"), first, "--select", longCondition(1000)}, 2, "больше 500"},
        {{"xlsx", out("x.xlsx"), "--site", "line1", "--from", "2009-02-14"},
         2,
         "нужен и ключ --db"},
#ifdef TALISK_NET
        {{"xlsx", out("x.xlsx"), "--db", "host=" + out("none"), "--site", "line1", "--from",
          "2009-02-14"},
         8,
         "сервер недоступен"},
#else
        {{"xlsx", out("x.xlsx"), "--db", "host=" + out("none"), "--site", "line1", "--from",
          "2009-02-14"},
         2,
         "в этой сборке недоступно"},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const ElsRun run = els(c.arguments);
        EXPECT_EQ(run.status, c.status);
        EXPECT_TRUE(run.err.startsWith("els: ")) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(c.text)) << run.err.toStdString();
        // One line break in all: the message has its own at the end and none inside.
        EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
        // Many cases share this name, so a file left by any of them would also fail the ones after
        // it.
        EXPECT_FALSE(QFile::exists(out("x.xlsx")));
    }
    // The protocol is as it was.
    EXPECT_EQ(sqlite(first, "SELECT count(*) FROM Protocol"), QStringList{"13"});
}

// A merge killed before it could delete its file leaves it unlocked; the next merge of any
// run takes it away, and leaves alone what is not a merge file.
TEST_F(BatchExportTest, MergeFilesOfKilledRunsGoAtTheNextMerge) {
    // The first three are a merge file with its two SQLite side files, the fourth a journal whose
    // main file is already gone. ELS.txt only begins like them and has to stay.
    for (const char* name : {"ELSdead01.TMP", "ELSdead01.TMP-wal", "ELSdead01.TMP-shm",
                             "ELSgone02.TMP-journal", "ELS.txt"}) {
        QFile f(QDir(out("tmp")).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("left behind");
    }
    // Two inputs, because the clearing away belongs to a merge.
    const ElsRun run = els({"sqlite", out("days.sqlite"), first, second});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(QDir(out("tmp")).entryList(QDir::Files | QDir::Hidden), QStringList{"ELS.txt"});
}

// A year of days exported in one run: the files are read one after another, never all open
// at once, so that a process's descriptors suffice however many days there are.
TEST_F(BatchExportTest, ManyDaysNeedNoMoreDescriptorsThanOne) {
    // A folder of its own keeps these days apart from the two that the fixture planted.
    talisk::test::ProtocolFixture plant(out("year"), QDateTime(QDate(2009, 3, 1), QTime(9, 0)));
    plant.addReference("Температура");
    QStringList days;
    for (int day = 0; day < 60; ++day) {
        // The clock is set before each start, so every day gets its own protocol with 4 rows:
        // created, started, one value and stopped.
        plant.setTime(QDateTime(QDate(2009, 3, 1).addDays(day), QTime(9, 0)));
        plant.start();
        plant.value(1, float(day));
        plant.stop();
        days.append(plant.protocolPath());
    }
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), out("tmp"));
    process.setProcessEnvironment(env);
    // The shell lowers its own limit to 48 descriptors, fewer than the 60 inputs, and then exec
    // puts els in its place, so the limit and the exit code are those of els. The argument after
    // the script becomes $0, the program, and the rest become "$@", which keeps every path whole.
    process.start(QStringLiteral("/bin/sh"),
                  QStringList{"-c", "ulimit -n 48 && exec \"$0\" \"$@\"", ELS_BINARY, "--export",
                              "sqlite", out("year.sqlite")} +
                      days);
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    // 60 days of 4 rows make 240, and the values 0 to 59 add up to 1770.
    EXPECT_EQ(sqlite(out("year.sqlite"), "SELECT count(*), sum(EventValue) FROM Events"),
              QStringList{"240|1770.0"});
}

// One day named twice, under any of its names, would be merged twice.
TEST_F(BatchExportTest, AFileNamedTwiceIsRefused) {
    // Both links carry the names of other days, so the names alone give no hint that the contents
    // are the same file.
    const QString linked = out("02162009.ksl");
    const QString hard = out("02172009.ksl");
    ASSERT_TRUE(QFile::link(first, linked));
    ASSERT_EQ(::link(QFile::encodeName(first).constData(), QFile::encodeName(hard).constData()), 0);
    // Leads to the same file from the current folder, which the child process inherits.
    const QString relative = QDir::current().relativeFilePath(first);
    // When both paths end in the same file name, the message says it is named twice; when the
    // names differ, it gives both, in the order of the arguments.
    const QList<std::pair<QStringList, QString>> cases{
        {{first, second, first}, "указан для слияния дважды"},
        {{first, relative}, "указан для слияния дважды"},
        {{first, second, linked}, "\"02142009.ksl\" и \"02162009.ksl\" — один и тот же файл"},
        {{hard, first}, "\"02172009.ksl\" и \"02142009.ksl\" — один и тот же файл"},
    };
    for (const auto& [files, text] : cases) {
        SCOPED_TRACE(files.join(' ').toStdString());
        const ElsRun run = els(QStringList{"sqlite", out("x.sqlite")} + files);
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(run.err.startsWith("els: ")) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(text)) << run.err.toStdString();
        EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
        EXPECT_FALSE(QFile::exists(out("x.sqlite")));
    }
}

TEST_F(BatchExportTest, OutputThatCannotBeWritten) {
    talisk::test::ReadOnlyPlace place;
    // Where such a place cannot be set up, the test is skipped and not failed.
    if (!place.usable())
        GTEST_SKIP() << place.skipReason();
    const QString old = QString::fromStdString(place.filePath("old.xlsx"));
    QFile oldFile(old);
    // The old report has to be created while the folder still takes new files.
    ASSERT_TRUE(oldFile.open(QIODevice::WriteOnly));
    oldFile.close();
    if (!place.makeReadOnly())
        GTEST_SKIP() << place.skipReason();
    // A new name in the folder: here the message is about the folder, while the next run meets a
    // file that is already there.
    const ElsRun run = els({"xlsx", QString::fromStdString(place.filePath("day.xlsx")), first});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.startsWith("els: В папку")) << run.err.toStdString();
    EXPECT_EQ(run.err.count('\n'), 1);
    // The message of a file that cannot be deleted gets its name.
    const ElsRun kept = els({"xlsx", old, first});
    EXPECT_EQ(kept.status, 1);
    EXPECT_EQ(kept.err, "els: old.xlsx: Невозможно удалить существующий файл. Возможно, он "
                        "используется другим приложением.\n");
    EXPECT_TRUE(QFile::exists(old));
}

TEST_F(BatchExportTest, FullDiskIsOneLineToo) {
    const QList<std::pair<QString, QString>> cases{
        {"day.xlsx", "ошибка записи книги Excel: на диске нет места"},
        {"day.dbf", "ошибка записи таблицы dBASE: на диске нет места"},
    };
    for (const auto& [name, why] : cases) {
        SCOPED_TRACE(name.toStdString());
        // A fresh small disk for each format, so nothing from one case can take room or show up in
        // the next.
        talisk::test::TmpfsMount disk(64 * 1024);
        if (!disk.mounted())
            GTEST_SKIP() << disk.skipReason();
        // All the room is taken before the run, by the one file that the listing below allows.
        ASSERT_TRUE(disk.fill());
        const ElsRun run =
            els({name.section('.', 1), QString::fromStdString(disk.path()) + "/" + name, first});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, QStringLiteral("els: Файл \"%1\" не записан: %2.\n").arg(name, why));
        // Neither a partial table nor a scratch folder may stay on the full disk.
        EXPECT_EQ(QDir(QString::fromStdString(disk.path()))
                      .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{"filler"});
    }
}

TEST_F(BatchExportTest, FailedExportKeepsThePreviousReport) {
    const QString damaged = out("damaged.ksl");
    ASSERT_TRUE(QFile::copy(first, damaged));
    // Row 12 is the last value of the day, the one before the stop. The export therefore meets
    // good rows first and fails late, when a report written in place would already be spoilt.
    sqlite(damaged, "UPDATE Protocol SET EventDate = 'вчера' WHERE rowid = 12");
    for (const QString format : {"dbf", "sqlite", "xlsx"}) {
        SCOPED_TRACE(format.toStdString());
        const QString report = out("day." + format);
        QFile old(report);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // Known text in place of a real report, so that any touch by the failed run shows.
        old.write("yesterday's report");
        old.close();
        const ElsRun run = els({format, report, damaged});
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.err.contains("повреждён")) << run.err.toStdString();
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        // The old bytes are still there, so the report is replaced only by an export that has
        // succeeded.
        EXPECT_EQ(old.readAll(), "yesterday's report");
        old.close();
    }
}

// A killed export leaves at most an empty scratch folder (the table itself has no name until
// it is complete), and the next export into that folder removes it. Folders of a live export
// and folders that are not such leftovers stay.
TEST_F(BatchExportTest, KilledExportLeavesNothingThatPilesUp) {
    const QString big = out("big.ksl");
    ASSERT_TRUE(QFile::copy(first, big));
    // Each pass doubles the table: 13 * 2^13 = 106496 rows, enough for the export to be still at
    // work when it is killed.
    for (int i = 0; i < 13; ++i) // 13 rows doubled: about 100,000
        sqlite(big, "INSERT INTO Protocol SELECT * FROM Protocol");
    QDir(dir.path()).mkdir("reports");
    const QDir reports(out("reports"));
    // The names begin with a dot, so the listing finds them only with the Hidden filter.
    auto leftovers = [&] {
        return reports.entryList({".els-export-*"}, QDir::AllEntries | QDir::Hidden);
    };

    QProcess killed;
    // Started directly and not through els(), which would wait for the run to end.
    killed.start(QStringLiteral(ELS_BINARY), {"--export", "dbf", reports.filePath("big.dbf"), big});
    ASSERT_TRUE(killed.waitForStarted());
    QElapsedTimer waited;
    waited.start();
    // The scratch folder is the sign that the export has begun. It is looked for every 0.2 ms, for
    // 20 seconds at most, so as to catch the run early.
    while (leftovers().isEmpty() && waited.elapsed() < 20000)
        QThread::usleep(200);
    ASSERT_EQ(leftovers().size(), 1);
    QThread::msleep(20); // into the rows
    // On Unix this is SIGKILL, which a process cannot catch, so els gets no chance to tidy up
    // after itself.
    killed.kill();
    killed.waitForFinished();
    ASSERT_EQ(leftovers().size(), 1);
    // Only the owner file is in the folder; the unfinished table has no name in it and went with
    // the process.
    EXPECT_EQ(QDir(reports.filePath(leftovers().front()))
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"owner"});
    EXPECT_FALSE(reports.exists("big.dbf"));

    // A folder some live export holds (its owner file locked) and a folder of another kind.
    ASSERT_TRUE(reports.mkpath(".els-export-live01"));
    QFile live(reports.filePath(".els-export-live01/owner"));
    ASSERT_TRUE(live.open(QIODevice::WriteOnly));
    // The lock lasts as long as `live` is open, which is to the end of the test, so the next
    // export finds this folder in use.
    ASSERT_EQ(::flock(live.handle(), LOCK_EX | LOCK_NB), 0);
    // Here "owner" is a folder and not a file, and in the next one it is missing altogether, so
    // neither looks like the folder a killed export leaves.
    ASSERT_TRUE(reports.mkpath(".els-export-dir001/owner"));
    ASSERT_TRUE(reports.mkpath(".els-export-keep01"));

    const ElsRun run = els({"dbf", reports.filePath("day.dbf"), first});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    // Only the folder of the killed run has gone; the three planted ones remain, listed by name.
    EXPECT_EQ(leftovers(),
              QStringList({".els-export-dir001", ".els-export-keep01", ".els-export-live01"}));
}

// Names that are not UTF-8 are the system's bytes end to end: an input so named is read, an
// output so named is written under exactly that name, in a folder so named too.
TEST_F(BatchExportTest, NamesThatAreNotUtf8) {
    // The bytes ff and fe occur in no UTF-8 text. The path is built as bytes and passed to the
    // system call as it is, because a QString could not carry it there and back unchanged.
    const QByteArray folder = QFile::encodeName(dir.path()) + "/\xff\xfe";
    ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    const talisk::test::RemovedAtEnd removed(folder);
    // Two days in that folder, for a merge, and one day under a name of its own.
    for (const QString& day : {first, second}) {
        // Hard links give the protocols names in the odd folder without copying them.
        ASSERT_EQ(::link(QFile::encodeName(day).constData(),
                         (folder + '/' + QFile::encodeName(QFileInfo(day).fileName())).constData()),
                  0);
    }
    const QByteArray odd = folder + "/\xe4\xe5\xed\xfc.ksl"; // "день" in cp1251
    ASSERT_EQ(::link(QFile::encodeName(first).constData(), odd.constData()), 0);

    struct Case {
        // Kept as bytes, since turning them into QString on the way would lose the very names
        // under test.
        std::vector<QByteArray> arguments;
        QByteArray written; // in `folder`
        // Left empty for the dbf output, which sqlite3 is not asked to read.
        QString count;
    };
    // One day alone gives 13 rows; the merge of both days gives 13 + 4 = 17.
    const QList<Case> cases{
        {{"sqlite", folder + "/\xee\xf2\xf7\xb8\xf2.sqlite", odd},
         "\xee\xf2\xf7\xb8\xf2.sqlite",
         "13"},
        {{"sqlite", folder + "/days.sqlite", folder + "/02152009.ksl", folder + "/02142009.ksl"},
         "days.sqlite",
         "17"},
        {{"dbf", folder + "/\xff.dbf", odd}, "\xff.dbf", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written.toHex().toStdString());
        // Used in place of els(), whose arguments are QStrings.
        const auto [status, errors] = runElsRaw("--export", c.arguments, out("tmp"));
        ASSERT_EQ(status, 0) << errors.toStdString();
        EXPECT_TRUE(namesIn(folder).contains(c.written));
        if (!c.count.isEmpty()) {
            // Read back through a link of a plain name.
            const QString copy = out("copy.sqlite");
            // link() fails if the new name exists, so the link of the case before has to go first.
            QFile::remove(copy);
            ASSERT_EQ(
                ::link((folder + '/' + c.written).constData(), QFile::encodeName(copy).constData()),
                0);
            EXPECT_EQ(sqlite(copy, "SELECT count(*) FROM Events"), QStringList{c.count});
        }
    }
    // Nothing else is left: no name with U+FFFD, no scratch folder.
    EXPECT_EQ(namesIn(folder), QList<QByteArray>({"02142009.ksl", "02152009.ksl", "days.sqlite",
                                                  "\xe4\xe5\xed\xfc.ksl",
                                                  "\xee\xf2\xf7\xb8\xf2.sqlite", "\xff.dbf"}));
}

TEST_F(BatchExportTest, ExistingOutputIsReplaced) {
    QFile old(out("day.dbf"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // This text is 18 bytes long, so the size below cannot come from the old file.
    old.write("yesterday's report");
    old.close();
    const ElsRun run = els({"dbf", out("day.dbf"), first});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    // More than 13 * 443 = 5759 bytes, so the file now holds a table and not the old text.
    EXPECT_GT(QFileInfo(out("day.dbf")).size(), 13 * 443);
}

} // namespace
