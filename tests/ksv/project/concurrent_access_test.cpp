/*
 * Checks that one project file can be read and appended to by two processes at once. The test
 * saves a full model, then starts the helper tool as reader and as writer. Their ready and done
 * files set the order: the writer waits for the first read, and the reader makes a last read once
 * the writer is finished.
 */
#include "test_support.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ksv {
namespace {

// One process reads a project file over and over while another appends to it.
TEST(ConcurrentAccess, ReaderAndWriterProcessesBothSucceed) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("shared.ksv"));
    const QString ready = dir.filePath(QStringLiteral("ready"));
    const QString done = dir.filePath(QStringLiteral("done"));
    {
        // The objects used for saving go out of scope before the child processes start.
        const DeviceCatalogue catalogue;
        const FixedTextMeasurer measurer(test::kCharWidth, test::kLineHeight);
        const InterfaceTypeTable interfaces(measurer);
        test::FakePortProbe probe;
        const ProjectFile project(catalogue, interfaces, probe, measurer);
        ProjectModel model = test::FullModel(catalogue, interfaces);
        ASSERT_TRUE(project.SaveFile(model, file).ok);
    }
    constexpr int kAppended = 400;
    const QString tool = QStringLiteral(KSV_PROJECT_FILE_TOOL);

    QProcess reader;
    QProcess writer;
    reader.start(tool, {QStringLiteral("read"), file, ready, done});
    writer.start(tool, {QStringLiteral("append"), file, QString::number(kAppended), ready, done});
    ASSERT_TRUE(reader.waitForStarted(30000));
    ASSERT_TRUE(writer.waitForStarted(30000));
    const bool writerEnded = writer.waitForFinished(180000);
    const bool readerEnded = reader.waitForFinished(180000);
    // A helper that hangs is killed and waited for, so that no QProcess is destroyed while its
    // child still runs.
    if (!writerEnded) {
        writer.kill();
        writer.waitForFinished(10000);
    }
    if (!readerEnded) {
        reader.kill();
        reader.waitForFinished(10000);
    }
    ASSERT_TRUE(writerEnded && readerEnded);
    EXPECT_EQ(writer.exitCode(), 0) << writer.readAllStandardError().toStdString();
    EXPECT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
    const QString output = QString::fromUtf8(reader.readAllStandardOutput()).trimmed();
    RecordProperty("reader", output.toStdString());
    // The saved model has 3 texts, so the last read must find 3 + 400 = 403.
    EXPECT_TRUE(output.endsWith(QStringLiteral("texts=%1").arg(3 + kAppended)))
        << output.toStdString();
}

} // namespace
} // namespace ksv
