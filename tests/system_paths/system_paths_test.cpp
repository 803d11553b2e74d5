// Paths given as the system's bytes, reached through names Qt can carry.
#include <system_paths/system_paths.h>

#include <raw_run.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

#include <sys/stat.h>

namespace talisk {
namespace {

QByteArray Raw(const QTemporaryDir& dir, const char* rest) {
    return QFile::encodeName(dir.path()) + '/' + rest;
}

// A folder "\xff" holding plant.ksv and "\xfe.ksv", each with its own content.
class SystemPathsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_EQ(::mkdir(Raw(dir, "\xff").constData(), 0700), 0);
        removed = std::make_unique<test::RemovedAtEnd>(Raw(dir, "\xff"));
        Write("\xff/plant.ksv", "plant");
        Write("\xff/\xfe.ksv", "odd");
    }
    void Write(const char* rest, const QByteArray& content) {
        FILE* file = std::fopen(Raw(dir, rest).constData(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(content.constData(), 1, std::size_t(content.size()), file);
        std::fclose(file);
    }
    static QByteArray Content(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unread)");
    }

    QTemporaryDir dir;
    std::unique_ptr<test::RemovedAtEnd> removed; // QTemporaryDir cannot remove that name
};

struct ReachCase {
    const char* rest;   // after the temporary folder
    QByteArray content; // what the name reached reads; empty: nothing there
    bool held;          // reached through a held descriptor
};

TEST_F(SystemPathsTest, ReachesEveryExistingPathAndShowsItAsGiven) {
    const std::vector<ReachCase> cases = {
        {"\xff/plant.ksv", "plant", true}, // through its folder, keeping its own name
        {"\xff/\xfe.ksv", "odd", true},    // the file itself
        {"\xff", "", true},                // a folder
        {"\xff/missing.ksv", "", true},    // a file to be made there: its folder is held
        {"\xfd/plant.ksv", "", false},     // nothing to hold: missing, with a readable name
    };
    SystemPaths paths;
    for (const ReachCase& c : cases) {
        SCOPED_TRACE(c.rest);
        const QByteArray raw = Raw(dir, c.rest);
        const QString reached = paths.reach(raw);
        EXPECT_EQ(SystemPaths::heldDescriptor(reached) >= 0, c.held) << reached.toStdString();
        if (!c.content.isEmpty()) {
            EXPECT_EQ(Content(reached), c.content);
        }
        EXPECT_EQ(paths.shown(QStringLiteral("«%1»").arg(reached)),
                  QStringLiteral("«%1»").arg(QFile::decodeName(raw)));
    }
}

TEST_F(SystemPathsTest, TextPassesUnchanged) {
    const QByteArray utf8 = QFile::encodeName(dir.filePath(QStringLiteral("Котельная/plant.ksv")));
    QByteArray utf8Copy = utf8;
    QByteArray option("--select");
    QByteArray condition("\xff");
    std::vector<char*> argv{utf8Copy.data(), option.data(), condition.data()};
    SystemPaths paths;
    EXPECT_EQ(paths.arguments(int(argv.size()), argv.data(), 0, {QStringLiteral("--select")}),
              QStringList({QFile::decodeName(utf8), QStringLiteral("--select"),
                           QString::fromLocal8Bit(condition)}));
    EXPECT_EQ(paths.shown(QStringLiteral("/proc/self/fd/0 stays")),
              QStringLiteral("/proc/self/fd/0 stays"))
        << "only names given here are shown otherwise";
}

TEST(SystemPathsNames, HeldDescriptorIsReadFromTheNameOnly) {
    const std::vector<std::pair<QString, int>> cases = {
        {QStringLiteral("/proc/self/fd/7"), 7},
        {QStringLiteral("/proc/self/fd/7/plant/01042027.ksl"), 7},
        {QStringLiteral("/proc/self/fd/7x"), -1},
        {QStringLiteral("/media/proc/self/fd/7"), -1},
        {QStringLiteral("plant.ksv"), -1},
    };
    for (const auto& [path, fd] : cases)
        EXPECT_EQ(SystemPaths::heldDescriptor(path), fd) << path.toStdString();
}

} // namespace
} // namespace talisk
