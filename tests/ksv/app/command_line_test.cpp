// The command line of ksv's modes without a window: the help and the version on stdout, one
// Russian line per fault naming what is wrong, and an exit status that tells a project that
// cannot be read from a bad command line.
#include "app_test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ksv {
namespace {

TEST(KsvCommandLine, HelpAndVersionGoToStdout) {
    for (const QStringList& args :
         {QStringList{"--help"}, QStringList{"-h"}, QStringList{"--headless", "--help"},
          QStringList{"--dump", "--help"}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const KsvRun run = RunKsv(args);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_TRUE(run.err.isEmpty());
        const QString out = QString::fromUtf8(run.out);
        EXPECT_TRUE(out.startsWith(QStringLiteral("Использование:"))) << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("--run-for СЕКУНДЫ")));
        EXPECT_TRUE(out.contains(QStringLiteral("5 — протокол не записан")));
    }
    for (const char* option : {"--version", "-V"}) {
        const KsvRun run = RunKsv({QString::fromLatin1(option)});
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_TRUE(run.out.startsWith("ksv ")) << run.out.toStdString();
        EXPECT_EQ(run.out.count('\n'), 1);
    }
}

// Each fault is one line naming the bad value, then the way to the help; exit status 2.
TEST(KsvCommandLine, EachFaultIsOneLineThatNamesIt) {
    const QString limit = QStringLiteral("от 1 до 3153600000");
    const struct {
        QStringList args;
        QString said;
    } cases[] = {
        {{}, "не указан режим работы"},
        {{"--window"}, "неизвестный параметр «--window»"},
        {{"--headless"}, "не указан файл процесса"},
        {{"--headless", "--run-for"}, "у параметра --run-for нет значения"},
        {{"--headless", "--run-for", "0", "x.ksv"}, "неверная длительность «0» у --run-for"},
        {{"--headless", "--run-for", "-5", "x.ksv"}, "неверная длительность «-5» у --run-for"},
        {{"--headless", "--run-for", "abc", "x.ksv"}, "неверная длительность «abc» у --run-for"},
        {{"--headless", "--run-for", "1.5", "x.ksv"}, "неверная длительность «1.5» у --run-for"},
        {{"--headless", "--run-for", "10s", "x.ksv"}, "неверная длительность «10s» у --run-for"},
        {{"--headless", "--run-for", "3153600001", "x.ksv"},
         "неверная длительность «3153600001» у --run-for"},
        {{"--headless", "--speed", "x.ksv"}, "неизвестный параметр «--speed»"},
        {{"--headless", "a.ksv", "b.ksv"}, "лишний аргумент «b.ksv»"},
        {{"--dump"}, "не указан файл процесса"},
        {{"--dump", "--test", "x.ksv"}, "неизвестный параметр «--test»"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const KsvRun run = RunKsv(c.args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.out.isEmpty());
        const QStringList lines = QString::fromUtf8(run.err).split('\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 2) << run.err.toStdString();
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral("ksv: ") + c.said))
            << lines[0].toStdString();
        if (c.said.startsWith(QStringLiteral("неверная длительность"))) {
            EXPECT_TRUE(lines[0].endsWith(limit)) << lines[0].toStdString();
        }
        EXPECT_EQ(lines[1], QStringLiteral("Справка: ksv --help"));
    }
}

// A file that is no project stops both modes with status 3 and one line; nothing is run,
// nothing is printed as JSON, and the file is left as it was.
TEST(KsvCommandLine, AFileThatIsNoProjectEndsWithStatus3) {
    QTemporaryDir dir;
    auto write = [&](const char* name, const QByteArray& bytes) {
        QFile out(dir.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return out.fileName();
    };
    const QString text = write("notes.ksv", "COM1=/dev/ttyUSB0\n");
    const QString cases[] = {
        dir.filePath(QStringLiteral("missing.ksv")),
        dir.path(),
        write("empty.ksv", {}),
        text,
    };
    for (const QString& file : cases) {
        for (const char* mode : {"--headless", "--dump"}) {
            SCOPED_TRACE(std::string(mode) + " " + file.toStdString());
            const KsvRun run = RunKsv({QString::fromLatin1(mode), file});
            EXPECT_EQ(run.exitCode, 3);
            EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
            const QString err = QString::fromUtf8(run.err);
            EXPECT_EQ(err.count('\n'), 1) << err.toStdString();
            EXPECT_TRUE(err.startsWith(QStringLiteral("ksv: "))) << err.toStdString();
        }
    }
    QFile notes(text);
    ASSERT_TRUE(notes.open(QIODevice::ReadOnly));
    EXPECT_EQ(notes.readAll(), QByteArray("COM1=/dev/ttyUSB0\n"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2) << "no journal files left";
}

} // namespace
} // namespace ksv
