// `els --export FORMAT OUT FILE.ksl... [--select "CONDITION"]` as cron runs it: without any
// display, silent on success, one Russian line and a non-zero status on any failure.

#include "../reader/print_helpers.h"

#include <protocol_fixture.h>
#include <tmpfs_mount.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

struct ElsRun {
    int status = -1;
    QString out;
    QString err;
};

// els with no display of any kind in its environment, and `tempDir` as its temporary folder.
ElsRun runEls(const QStringList& arguments, const QString& tempDir) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XAUTHORITY"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("TMPDIR"), tempDir);
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(ELS_BINARY), QStringList{"--export"} + arguments);
    ElsRun run;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

QStringList sqlite(const QString& file, const QString& sql) {
    QProcess process;
    process.start(QStringLiteral(SQLITE3_PROGRAM), {"-batch", "-noheader", file, sql});
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

class BatchExportTest : public ::testing::Test {
protected:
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
        first = plant.protocolPath();
        plant.setTime(QDateTime(QDate(2009, 2, 15), QTime(8, 0)));
        plant.start();
        plant.value(1, 30.0F);
        plant.stop();
        second = plant.protocolPath();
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
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(sqlite(out("day.sqlite"), "SELECT count(*), min(EventDate), sum(EventValue) "
                                        "FROM Events"),
              QStringList{"13|2009-02-14|117.5"});
}

TEST_F(BatchExportTest, SeveralFilesMergeInTheOrderOfTheirDays) {
    const ElsRun run = els({"sqlite", out("days.sqlite"), second, first});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(
        sqlite(out("days.sqlite"),
               "SELECT EventDate, count(*) FROM Events GROUP BY EventDate ORDER BY min(rowid)"),
        QStringList({"2009-02-14|13", "2009-02-15|4"}));
    // The merge file is gone with the run.
    EXPECT_EQ(QDir(out("tmp")).entryList(QDir::Files | QDir::Hidden), QStringList());
}

TEST_F(BatchExportTest, ConditionSelectsThroughTheStrictTranslator) {
    const QList<std::pair<QString, QString>> cases{
        {"Reference = 2", "5"},
        {"Event = 'Запуск процесса'", "2"},
        {"EventDate = #02/15/2009# AND Reference = 1", "1"},
        {"Description Like 'Темп*'", "6"},
    };
    for (const auto& [condition, count] : cases) {
        SCOPED_TRACE(condition.toStdString());
        QFile::remove(out("chosen.sqlite"));
        const ElsRun run =
            els({"sqlite", out("chosen.sqlite"), first, second, "--select", condition});
        ASSERT_EQ(run.status, 0) << run.err.toStdString();
        EXPECT_EQ(sqlite(out("chosen.sqlite"), "SELECT count(*) FROM Events"), QStringList{count});
    }
}

TEST_F(BatchExportTest, FailuresSayWhyOnOneLine) {
    struct Case {
        QStringList arguments;
        int status;
        QString text;
    };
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const ElsRun run = els(c.arguments);
        EXPECT_EQ(run.status, c.status);
        EXPECT_TRUE(run.err.startsWith("els: ")) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(c.text)) << run.err.toStdString();
        EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
        EXPECT_FALSE(QFile::exists(out("x.xlsx")));
    }
    // The protocol is as it was.
    EXPECT_EQ(sqlite(first, "SELECT count(*) FROM Protocol"), QStringList{"13"});
}

// A merge killed before it could delete its file leaves it unlocked; the next merge of any
// run takes it away, and leaves alone what is not a merge file.
TEST_F(BatchExportTest, MergeFilesOfKilledRunsGoAtTheNextMerge) {
    for (const char* name : {"ELSdead01.TMP", "ELSdead01.TMP-wal", "ELSdead01.TMP-shm",
                             "ELSgone02.TMP-journal", "ELS.txt"}) {
        QFile f(QDir(out("tmp")).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("left behind");
    }
    const ElsRun run = els({"sqlite", out("days.sqlite"), first, second});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(QDir(out("tmp")).entryList(QDir::Files | QDir::Hidden), QStringList{"ELS.txt"});
}

// A year of days exported in one run: the files are read one after another, never all open
// at once, so that a process's descriptors suffice however many days there are.
TEST_F(BatchExportTest, ManyDaysNeedNoMoreDescriptorsThanOne) {
    talisk::test::ProtocolFixture plant(out("year"), QDateTime(QDate(2009, 3, 1), QTime(9, 0)));
    plant.addReference("Температура");
    QStringList days;
    for (int day = 0; day < 60; ++day) {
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
    process.start(QStringLiteral("/bin/sh"),
                  QStringList{"-c", "ulimit -n 48 && exec \"$0\" \"$@\"", ELS_BINARY, "--export",
                              "sqlite", out("year.sqlite")} +
                      days);
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    EXPECT_EQ(sqlite(out("year.sqlite"), "SELECT count(*), sum(EventValue) FROM Events"),
              QStringList{"240|1770.0"});
}

// One day named twice, under any of its names, would be merged twice.
TEST_F(BatchExportTest, AFileNamedTwiceIsRefused) {
    const QString linked = out("02162009.ksl");
    const QString hard = out("02172009.ksl");
    ASSERT_TRUE(QFile::link(first, linked));
    ASSERT_EQ(::link(QFile::encodeName(first).constData(), QFile::encodeName(hard).constData()), 0);
    const QString relative = QDir::current().relativeFilePath(first);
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
    if (!place.usable())
        GTEST_SKIP() << place.skipReason();
    const QString old = QString::fromStdString(place.filePath("old.xlsx"));
    QFile oldFile(old);
    ASSERT_TRUE(oldFile.open(QIODevice::WriteOnly));
    oldFile.close();
    if (!place.makeReadOnly())
        GTEST_SKIP() << place.skipReason();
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
    talisk::test::TmpfsMount disk(64 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << disk.skipReason();
    QFile filler(QString::fromStdString(disk.filePath("filler")));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
    filler.write(QByteArray(qsizetype(disk.freeBytes()), 'x'));
    filler.close();
    const ElsRun run = els({"xlsx", QString::fromStdString(disk.filePath("day.xlsx")), first});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "els: Файл \"day.xlsx\" не записан: ошибка записи книги Excel: на диске "
                       "нет места.\n");
    EXPECT_EQ(QDir(QString::fromStdString(disk.path()))
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"filler"});
}

TEST_F(BatchExportTest, ExistingOutputIsReplaced) {
    QFile old(out("day.dbf"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("yesterday's report");
    old.close();
    const ElsRun run = els({"dbf", out("day.dbf"), first});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_GT(QFileInfo(out("day.dbf")).size(), 13 * 443);
}

} // namespace
