// Several days exported as they stand, one file after another, give the very file that the
// export of their merge file gives; days whose rows are out of order one after another are
// exported from their merge file.

#include "print_helpers.h"
#include "readers.h"

#include <export/exporter.h>
#include <reader/batch_inputs.h>
#include <reader/merge.h>
#include <reader/protocol_schema.h>

#include <protocol_fixture.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace els::exports::test {
namespace {

QByteArray contents(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

// Three days of a plant; with `clockSetBack` the second day's clock goes back an hour in
// the middle of the day, so that its rows are no longer in time order.
QStringList writeDays(const QString& folder, bool clockSetBack) {
    talisk::test::ProtocolFixture plant(folder, QDateTime(QDate(2009, 2, 14), QTime(10, 0)));
    plant.addReference(QStringLiteral("Температура котла, °C"));
    plant.addReference(QStringLiteral("Давление пара"));
    QStringList days;
    for (int day = 0; day < 3; ++day) {
        plant.setTime(QDateTime(QDate(2009, 2, 14 + day), QTime(10, 0)));
        plant.start();
        for (int i = 0; i < 40; ++i) {
            plant.advance(30);
            plant.value(1 + i % 2, 20.5F + float(i) / 8 + float(day));
            if (clockSetBack && day == 1 && i == 20)
                plant.advance(-3600);
        }
        plant.stop();
        days.append(plant.protocolPath());
    }
    return days;
}

struct DaysCase {
    const char* name;
    bool clockSetBack;
    const char* condition;
    bool readAsTheyStand; // no merge file is made
};

TEST(MergedDays, ExportAsTheyStandIsTheExportOfTheirMerge) {
    const DaysCase cases[] = {
        {"days in order", false, "", true},
        {"a condition", false, "Reference = 2 OR Event = 'Запуск процесса'", true},
        {"a clock set back", true, "", false},
    };
    const ExportFormat formats[] = {ExportFormat::Sqlite, ExportFormat::Dbase, ExportFormat::Excel};
    for (const DaysCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        QDir(dir.path()).mkdir("tmp");
        const QString temp = dir.filePath("tmp");
        const QStringList days = writeDays(dir.path(), c.clockSetBack);

        auto inputs =
            openBatchInputs({days, QString::fromUtf8(c.condition)}, temp, MergeWhen::Needed);
        ASSERT_TRUE(inputs.ok()) << inputs.error().message.toStdString();
        EXPECT_EQ(inputs->days, days);
        auto merged = mergeProtocols(days, temp);
        ASSERT_TRUE(merged.ok()) << merged.error().message.toStdString();

        for (const ExportFormat format : formats) {
            const QString suffix = formatInfo(format).suffix;
            SCOPED_TRACE(suffix.toStdString());
            const QString streamed = dir.filePath("streamed." + suffix);
            const QString fromMerge = dir.filePath("merged." + suffix);
            int merges = 0;
            const ExportSource source{{}, inputs->query, days, [&]() -> dbengine::Result<QString> {
                                          ++merges;
                                          return merged->file->path();
                                      }};
            auto done = exportEvents(format, source, streamed);
            ASSERT_TRUE(done.ok()) << done.error().message.toStdString();
            EXPECT_EQ(merges, c.readAsTheyStand ? 0 : 1);
            auto expected = exportEvents(format, {merged->file->path(), inputs->query}, fromMerge);
            ASSERT_TRUE(expected.ok()) << expected.error().message.toStdString();
            EXPECT_EQ(done->written, expected->written);
            EXPECT_GT(done->written, 3);
            if (format == ExportFormat::Excel) {
                // A workbook records the time it was made; its cells are compared.
                EXPECT_EQ(readWorkbook(streamed).rows, readWorkbook(fromMerge).rows);
            } else {
                EXPECT_EQ(contents(streamed), contents(fromMerge));
            }
        }
    }
}

} // namespace
} // namespace els::exports::test
