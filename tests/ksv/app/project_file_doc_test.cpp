// The project file's reference for integrators builds a project with sqlite3: that project,
// exactly as the page shows it, is read by ksv without a single problem.
#include "app_test_support.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ksv {
namespace {

// The page is the only source of the SQL here, so editing the example in the page changes what
// this test builds. The steps depend on one another: extract the SQL, let sqlite3 build the file,
// then have ksv dump it as JSON.
TEST(ProjectFileReference, ItsExampleProjectIsReadWithoutProblems) {
    QFile page(QStringLiteral(TALISK_SOURCE_DIR "/docs/project-file.md"));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(page.readAll());
    // The lazy group ends at the first closing fence, so just the first sql block of the page is
    // taken. The dot has to match line breaks too, because the SQL runs over many lines.
    const QRegularExpressionMatch sql =
        QRegularExpression(QStringLiteral("```sql\n(.*?)```"),
                           QRegularExpression::DotMatchesEverythingOption)
            .match(text);
    ASSERT_TRUE(sql.hasMatch()) << "no SQL example in the page";

    QTemporaryDir dir;
    const QString project = dir.filePath(QStringLiteral("line1.ksv"));
    QProcess sqlite;
    // With -bail sqlite3 stops at the first failing statement, so a broken example shows up in the
    // exit code and not later as an odd, half-built project.
    sqlite.start(QStringLiteral("sqlite3"), {QStringLiteral("-bail"), project});
    ASSERT_TRUE(sqlite.waitForStarted(10000)) << "sqlite3 is not installed";
    sqlite.write(sql.captured(1).toUtf8());
    // sqlite3 reads statements until its input ends. Without closing the channel it would keep
    // waiting and the next wait would time out.
    sqlite.closeWriteChannel();
    ASSERT_TRUE(sqlite.waitForFinished(30000));
    ASSERT_EQ(sqlite.exitCode(), 0) << sqlite.readAllStandardError().toStdString();

    const KsvRun run = RunKsv({QStringLiteral("--dump"), project});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QJsonObject dump = QJsonDocument::fromJson(run.out).object();
    // Comparing with an empty array, with the problems printed on failure, tells which part of the
    // example ksv objects to.
    EXPECT_EQ(dump[QStringLiteral("problems")].toArray(), QJsonArray())
        << QJsonDocument(dump[QStringLiteral("problems")].toArray()).toJson().toStdString();
    const QJsonArray objects = dump[QStringLiteral("objects")].toArray();
    ASSERT_EQ(objects.size(), 2);
    // The order of the dump matters: the entry with Num -1 comes first and the device second.
    EXPECT_EQ(objects[0][QStringLiteral("Num")].toInt(), -1);
    const QJsonObject device = objects[1].toObject();
    EXPECT_EQ(device[QStringLiteral("Typ")].toString(), QStringLiteral("GL-70"));
    EXPECT_GT(device[QStringLiteral("CatalogueIndex")].toInt(), 0);
    // The two lines of the device's text are separated by a lone carriage return, not by a line
    // feed.
    EXPECT_EQ(device[QStringLiteral("Text")].toString(),
              QStringLiteral("Двухканальный ПИД-регулятор\rGL-70"));
    const QJsonArray references = dump[QStringLiteral("references")].toArray();
    ASSERT_EQ(references.size(), 1);
    EXPECT_EQ(references[0][QStringLiteral("Text")].toString(), QStringLiteral("Котел: # °C"));
    EXPECT_TRUE(references[0][QStringLiteral("Visible")].toBool());
    EXPECT_EQ(dump[QStringLiteral("zones")].toArray().size(), 6);
}

} // namespace
} // namespace ksv
